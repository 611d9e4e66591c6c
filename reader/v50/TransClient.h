#pragma once
// The command client: sends one framed command through its transport and waits for the reply, then
// classifies the exchange. Every method blocks the calling thread for the whole exchange (up to 60 s plus
// the continue window, twice for the two-reply commands); every failure is a status.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "reader/v50/PosCmd.h"
#include "reader/v50/V50Codes.h"

namespace v50 {

// A raw exchange result: a V50LinkStatus and, with kLinkPacketRead, the packet read.
struct BtRsp {
    int status = kLinkNotConnected;
    std::optional<fnd::Bytes> rawData;
};

// A decoded reply: a V50ResultCode, the first two payload bytes and the payload from its third byte on
// (only when there is one).
struct Rsp {
    int status = kResultNotConnected;
    fnd::Bytes header;
    std::optional<fnd::Bytes> content;
};

// What the client needs of a transport.
class TransDelegate {
public:
    virtual ~TransDelegate() = default;
    // A V50LinkStatus: kLinkWritten when the command went out.
    virtual int writeData(const Command& command, bool force) = 0;
    // One packet, waiting at most `timeoutSeconds` for its first notification, then `windowMs` for the rest
    // and, while the packet its length announces is not whole and its pieces come at most 5 s apart, on
    // within those seconds.
    virtual BtRsp readDataWait(int windowMs, int timeoutSeconds) = 0;
    virtual bool hasData() = 0;
    virtual std::optional<fnd::Bytes> readBuffer() = 0;

    int writeData(const Command& command) { return writeData(command, false); }
    BtRsp readDataWithTimeOut(int timeoutSeconds) { return readDataWait(kDefaultWindowMs, timeoutSeconds); }

    static constexpr int kDefaultWindowMs = 400;
    static constexpr int kReplyTimeoutSeconds = 60;
};

class TransClient {
public:
    std::weak_ptr<TransDelegate> delegate;

    BtRsp transmitData(const Command& command, bool force = false);
    BtRsp transmitData(const Command& command, int windowMs, bool force = false);
    Rsp transmit(const Command& command, bool force = false);
    Rsp transmit(const Command& command, int windowMs, bool force = false);
    static Rsp getRsp(const BtRsp& raw);

    // 0 when the reply's status is 0, else 1.
    int SetWorkKey(fnd::ByteView key);
    std::optional<fnd::Bytes> QueryMPosVersion();
    int SetV50IntoUpgrateMode(uint8_t mode);
    // Two replies: the reader's acknowledgement, then the card event it armed (swipe or inserted chip).
    Rsp SetMagsReaderStateOn();
    int SetMagsReaderStateOff();
    // The same command, its answer waited for at most the given seconds.
    int SetMagsReaderStateOff(int replyTimeoutSeconds);
    int GetSwipeCardState();
    int GetCardInsertState();
    int SetICCardReaderPowerOn();
    int SetICCardReaderPowerOff();
    std::optional<fnd::Bytes> TransmitApdu(fnd::ByteView apdu);
    int SetCaptureOff();
    // The same command, its answer waited for at most the given seconds.
    int SetCaptureOff(int replyTimeoutSeconds);
    Rsp GetInputPwd(uint8_t length);
    std::optional<fnd::Bytes> GetInputAmount(uint8_t length);
    std::optional<fnd::Bytes> GetInputPhoneNo(uint8_t length);
    std::optional<fnd::Bytes> GetInputCVV2(uint8_t length);
    std::optional<fnd::Bytes> GetEncryptTrackData();
    int InjectPinKey(fnd::ByteView key);
    int InjectMacKey(fnd::ByteView key);
    int InjectDesKey(fnd::ByteView key);
    std::optional<fnd::Bytes> GetPinBlock(uint8_t argument);
    int CancelConfirmAmtAndGetPlainPinEx();
    // The PIN entry's cancel (the amount confirmation's or the plain entry's), written without waiting: the reader
    // answers it to the entry it ends, whose wait takes that answer. A V50LinkStatus.
    int WriteCancelPinEntry(bool confirmAmount);
    // One reply still owed to an earlier write, waited for at most the given seconds and dropped.
    int TakeOwedReply(int replyTimeoutSeconds);
    // The same command, its answer waited for at most the given seconds.
    int CancelConfirmAmtAndGetPlainPinEx(int replyTimeoutSeconds);
    Rsp ConfirmAmtAndGetPlainPinEx(int32_t amount);
    Rsp SetEncyptMagsReaderStateOn();
    int SetEncyptMagsReaderStateOff();
    std::optional<fnd::Bytes> ConfirmAmtAndGetPinblock(int32_t amount);
    std::optional<fnd::Bytes> GetCpuID();
    int GetKeyCode();
    Rsp GetICCDE55Data(std::string_view text);
    std::optional<fnd::Bytes> GetPinBlockEx();
    Rsp GetField23PanseqNo();
    std::optional<fnd::Bytes> GetReversalData();
    std::optional<fnd::Bytes> FinishTransaction(std::string_view authData, std::string_view authCode,
                                                std::string_view rspCode, std::string_view issuerScript,
                                                std::string_view emvResult, std::string_view reverFlag);
    Rsp GetTrack2Data();
    Rsp SetPassAmount(int32_t amount);
    Rsp SetPassVisualPin(std::string_view pin);
    std::optional<fnd::Bytes> GetMasterKey();
    int SetMasterKey(fnd::ByteView key);
    int ShowBalance(uint32_t amount);

private:
    static std::optional<fnd::Bytes> data(const Rsp& rsp);
    // The second reply of a two-reply command, when the first one succeeded, within the reply time-out counted
    // from the command's ask.
    Rsp secondReply(Rsp first, int windowMs, fnd::TimePoint askedAt);
    // A forced command whose answer is waited for at most the given seconds.
    int forcedWithReplyWait(const Command& command, int replyTimeoutSeconds);
};

}  // namespace v50
