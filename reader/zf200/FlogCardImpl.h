#pragma once
// One card read on a connected zf200 reader, from the first prompt to the finished card data record, on a
// background thread. The reader reads the stripe or runs its chip kernel, takes the PIN and encrypts; this
// flow chooses what to send, supplies a fresh random parameter to every encryption and strings the
// answers into one record (type 1 chip, 2 stripe). One instance per process (fnd::Shared).
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"
#include "reader/zf200/arq/ArqEmvLibCpp.h"
#include "reader/zf200/arq/ArqEncryptionCpp.h"
#include "reader/zf200/arq/ArqLcdCpp.h"
#include "reader/zf200/arq/ArqMagcCpp.h"
#include "reader/zf200/arq/EmvReturn.h"

namespace zf200 {

// Where the flow reports (all on the card-read thread) and what it asks.
class FlotCardListener {
public:
    virtual ~FlotCardListener() = default;
    virtual void onBankCardNo(const std::string& cardNo, bool onlyReadCard) = 0;
    // 2 track data encrypted, PIN entry begins; 3 PIN taken, MAC step begins; 5 the read loop ended.
    virtual void onBackTransStatus(int status) = 0;
    virtual void onBackDesData(const std::string& hexData, const std::string& cardNo, int type) = 0;
    virtual void onFlotError(int code, const std::string& msg) = 0;
    virtual void onBackCancelFLot() = 0;
    virtual bool getConnectState() = 0;
    virtual bool isNewVersion() = 0;
    // The reader's device information as hexadecimal text, or nothing.
    virtual std::optional<std::string> getFlotDeviceInfo() = 0;
};

class FlogCardImpl : public fnd::Object {
public:
    static constexpr int kChipRecord = 1;
    static constexpr int kSwipeRecord = 2;
    // The cardholder did not type the PIN on the reader's pad within its wait: the read ends with this code and text.
    static constexpr int kPinTimedOut = ArqEmvLibCpp::kPinTimedOut;
    static constexpr const char* kPinTimedOutText = "输入密码超时";

    static std::shared_ptr<FlogCardImpl> getFlotCardCtr(std::shared_ptr<FlotCardListener> listener);

    // 1 when the read started on a background queue, -1 while one runs, or the kernel start's failure.
    int startFlotCard(int type, const std::string& cash, const std::string& transNO, const std::string& orderId,
                      bool readCardNo);
    // byRequest false ends the read unconditionally; true is the user's request, which also ends the reader's PIN
    // entry or chip kernel run when the read is in one.
    void stopFlotCard(bool byRequest);
    // The second EMV step with the host's answer. False, with nothing shown or sent, when the host's field
    // 55 cannot be handed on whole: a length above 0 without bytes, or more bytes than the kernel takes.
    bool sendPayResult(bool approved, const std::string& reason, const std::optional<fnd::Bytes>& filed55,
                       int length);
    bool getFlotCardStatus() const { return transFlag_; }
    // A read was stopped and its loop still runs: it ends once the reader command it waits for returns.
    bool windingDown() const { return inTrade_ && !transFlag_; }
    // Waits, at most `bound`, until no read loop runs; true when none does. A read that failed or was stopped
    // still shows its end on the reader and reports it after its outcome went out.
    bool waitForLoopEnd(fnd::Duration bound);
    // After a stop by request, when the person cancelled the read: a card its card wait still takes goes with it
    // (the card may be another person's), as does a card kept for the next read.
    void dropCardAfterStop();
    // Forgets a card kept for the next read (the link is released).
    void releaseInfo();

    std::shared_ptr<FlotCardListener> flotListener() const;
    void setFlotListener(std::shared_ptr<FlotCardListener> listener);

    // The display text of a transaction type.
    static std::string convertTransType(int type);
    // The sequence number as three ASCII digits, and the first four characters of an expiry text.
    static fnd::Bytes createPanSer(const std::string& value);
    static fnd::Bytes processExpDate(const std::string& value);
    // What the chip read takes from its tag replies: the card number of a 5A TLV, the value after a TLV
    // header of `header` characters, and the chip data plaintext of track 2 equivalent data and field 55.
    static std::string panOfTlv(fnd::ByteView tlv);
    static std::string valueAfter(fnd::ByteView tlv, size_t header);
    static std::string chipPlainText(const std::string& track2Value, fnd::ByteView field55);
    // The card number of a stripe read: the ten account bytes as hexadecimal, only the decimal digits.
    static std::string cardNoOfAccount(fnd::ByteView account);
    // The hexadecimal text padded with `fill` to a multiple of `multiple` characters, as bytes.
    static fnd::Bytes padded(std::string hex, char fill, size_t multiple);

private:
    struct Param {
        fnd::Bytes bytes;   // four random bytes, 0xFF, the trace number
        fnd::Bytes random;  // the four random bytes
    };

    void processFlotCard();
    void transBeginShow(int type, const std::string& text, double cash, bool readCardNo);
    void show(const std::string& text, double cash) { transBeginShow(myTransType_, text, cash, myReadCardNo_); }
    double cashValue() const;
    void backOnErr(int code, const std::optional<std::string>& msg);
    Param makeParam();
    bool stopped() const { return !transFlag_; }
    void append(const fnd::Bytes& bytes, bool mac);
    void appendByte(int value) { append(fnd::Bytes{uint8_t(value)}, false); }
    int desMacData(int type, const std::string& cardNo);
    // The reader's device information as bytes; without it the read ends with its error (none once stopped).
    std::optional<fnd::Bytes> deviceInfo();

    // Stripe. A card wait that no reply passing the link's checks answered gives kNoReply.
    static constexpr int kNoReply = -1000;
    // How long the reader waits for a swipe; a card kept for the next read is kept as long.
    static constexpr int kCardWaitMs = 15000;
    // The reader's card wait is not cut short by the phone's stop and may still take a card after it: unless the
    // person cancelled the read, that card is kept for the next read (the order was dropped for a new one, whose
    // read the card at the reader serves, as a chip card left in the slot does).
    void keepForNextRead(MagcCard card);
    std::optional<MagcCard> takeCardForNextRead();
    int processMagcFlot();
    int processDownTrans();
    int desMagcData(const std::string& cardNo, const fnd::Bytes& expdate, const fnd::Bytes& track2,
                    const std::optional<fnd::Bytes>& track3);
    int startInputPin(const std::string& cardNo, const fnd::Bytes& expdate);

    // Chip.
    int processIccFlot(int type, const std::string& cash);
    int startEmv(int contactless, int type, const std::string& cash);
    std::string createIccPinKey();
    void retEmvDeal();
    void readIccCardData();
    void showTransResult(int outcome, int result);
    void stopEmv(int x);
    int desIccData(const std::string& plainText, const std::string& pan, const std::string& panSer,
                   const std::string& expdate);
    int getEmvData(const std::vector<int>& tags, fnd::Bytes& tlv);

    std::atomic<bool> transFlag_{false};
    std::atomic<bool> myReadCardNo_{false};
    std::atomic<bool> onlyIccTrans_{false};
    std::atomic<bool> showIccAlert_{false};
    std::atomic<bool> isCanStop_{true};
    std::atomic<bool> selfStopFlot_{false};
    std::atomic<bool> inTrade_{false};
    // The person cancelled the read being stopped (cleared when its loop ends).
    std::atomic<bool> cardGoesWithStop_{false};
    fnd::Mutex loopLock_;  // with loopEnded_, wakes whoever waits for the loop's end
    fnd::ConditionVariable loopEnded_;
    std::atomic<int> myTransType_{0};

    mutable std::mutex m_;
    // Guarded by m_.
    std::optional<std::array<uint8_t, 8>> pin_;
    std::string myTransNo_, myOrderId_, myCash_ = "0", iccDesPinRandom_;
    fnd::Bytes dataBuffer_, macBuffer_;
    std::shared_ptr<ArqLcd> arqLcd_;
    std::shared_ptr<ArqMagc> arqMagc_;
    std::shared_ptr<ArqEncryption> marqEncryTion_;
    std::shared_ptr<ArqIcc> mArqIcc_;
    std::shared_ptr<ArqEmvLib> mEmvLib_;
    EmvReturn mEmvReturn_;
    std::optional<MagcCard> cardForNextRead_;
    fnd::TimePoint cardForNextReadUntil_{};
    std::shared_ptr<FlotCardListener> flotListener_;
};

}  // namespace zf200
