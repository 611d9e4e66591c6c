#pragma once
// The Corva reply parser of one transport: decodes the reply to the command that was sent into the reply
// record, makes the result deliveries itself (on the main thread, or on its own thread where the Bluetooth
// listener is called directly), continues print jobs and the CA public-key repair, and returns the result
// code that the transport turns into one more callback (CorvaResultCodes.h).
//
// Every length read from the reply is checked against the reply and the record's arrays. A reply whose
// lengths do not fit is malformed: the record keeps only the raw bytes, class, code and status, nothing is
// delivered or sent, and the result is 0.
//
// The parser may block (it waits for some deliveries and pauses before a print page), so it runs on the
// thread a decoded frame is handed to, never in a real-time audio callback. The Bluetooth owner stops its
// reply timer before it calls the parser.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "reader/corva/CorvaCommandSet.h"
#include "reader/corva/CorvaReplyRecord.h"

namespace corva {

class CorvaReplyCursor;

class CorvaReplyParser {
public:
    // Reply statuses the parser acts on.
    enum Status : uint8_t {
        kSuccess = 0x00,
        kReaderTimeout = 0x01,
        kWaitingForCard = 0x80,
        kTrackUnreadable = 0x81,
        kWaitingForUser = 0x84,
        kIcFailed = 0x86,
        kAccepted = 0x87,
        kUnknownSubcommand = 0xF2,
        kCommandFailed = 0xFC,
    };

    explicit CorvaReplyParser(std::shared_ptr<CorvaCommandSet> commands);

    // The reply as the transport reassembled it: 3 bytes of frame header, 0x00, class, code, status, the
    // big-endian payload length and the payload. A reply over the record's 1024 raw bytes is read as its
    // first 1024 bytes.
    int ParseResult(fnd::ByteView reply, CorvaReplyRecord& res);

private:
    int dispatch(CorvaReplyCursor& c, CorvaReplyRecord& r, const CorvaCommandValues& context);
    int swipe(CorvaReplyCursor& c, CorvaReplyRecord& r, const CorvaCommandValues& context);
    int ksn(CorvaReplyCursor& c, CorvaReplyRecord& r);
    int printAck(CorvaReplyCursor& c, CorvaReplyRecord& r);
    int cardRead(CorvaReplyCursor& c, CorvaReplyRecord& r, const CorvaCommandValues& context);
    int secondIssuance(CorvaReplyCursor& c, CorvaReplyRecord& r);
    int terminalParameters(CorvaReplyCursor& c, CorvaReplyRecord& r, const CorvaCommandValues& context);
    int deviceKind(CorvaReplyCursor& c, CorvaReplyRecord& r);
    int emvLayoutA(CorvaReplyCursor& c, CorvaReplyRecord& r, const CorvaCommandValues& context);
    int emvLayoutB(CorvaReplyCursor& c, CorvaReplyRecord& r, const CorvaCommandValues& context);

    bool audio() const { return transport_ == CorvaTransport::Audio; }
    bool audioMode2() const;
    void stopRec();

    // Delivery operations: run on the main thread, waiting or not, each calling the listener.
    void calldelegateICCompleted(const std::array<std::string, 16>& texts);
    void calldelegateksn(const std::string& ksn, const std::string& version);
    void calldelegateIcReturnData(const std::array<std::string, 3>& texts, bool wait);
    void calldelegateParam(const std::string& param, bool repairRunning);
    void calldelegateKind(const std::string& kind);
    void calldelegateUser();
    void publickeyRepairFinished();
    // Runs a listener call on the main thread while the command set (and so its owner) lives.
    void onMain(bool wait, std::function<void(CorvaReplyOwner&)> call);

    std::shared_ptr<CorvaCommandSet> commands_;
    CorvaTransport transport_;
    CorvaReplyOwner& owner_;
};

}  // namespace corva
