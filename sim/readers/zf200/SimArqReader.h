#pragma once
// A simulated zf200 reader on the request/reply link: it reassembles host frames, checks every field,
// records each request, answers through scripted handlers in chunks after a virtual latency, and can be
// told to misbehave on its next reply.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"

namespace sim {

struct ArqRequest {
    uint8_t sequence = 0;
    uint8_t type = 0;
    uint8_t id = 0;
    fnd::Bytes params;
    fnd::Bytes frame;
};

struct ArqReply {
    uint16_t status = 0;
    fnd::Bytes data;
};

// Faults applied to the next reply (one each, in the order injected).
enum class ArqFault { BadCrc, Header0181, Header8181, TrailingBytes, WrongTypeId, Silence, SplitInsideHeader };

// A card as the magnetic read reports it.
struct ArqSwipedCard {
    fnd::Bytes account = fnd::Bytes(10, 0);
    fnd::Bytes expiry = fnd::Bytes(4, 0);
    fnd::Bytes service = fnd::Bytes(3, 0);
    std::string track1, track2, track3;
};

class SimArqReader {
public:
    // Answers a request, or nothing for silence.
    using Handler = std::function<std::optional<ArqReply>(const ArqRequest&)>;

    SimArqReader();

    // Bytes from the host; returns the count accepted (all of them).
    int receive(fnd::ByteView bytes);
    // Where reply chunks go, on the main queue after the latency.
    void setOutput(std::function<void(const fnd::Bytes&)> output) { output_ = std::move(output); }
    void setChunkSize(size_t size) { chunkSize_ = size == 0 ? 1 : size; }
    void setLatency(fnd::Duration latency) { latency_ = latency; }

    void on(uint8_t type, uint8_t id, Handler handler) { handlers_[{type, id}] = std::move(handler); }
    // A fixed answer to (type, id).
    void reply(uint8_t type, uint8_t id, uint16_t status, fnd::Bytes data = {});
    void inject(ArqFault fault) { faults_.push_back(fault); }
    // Sends a reply frame nobody asked for (a reply that arrives after its time-out).
    void sendUnsolicited(uint8_t type, uint8_t id, const ArqReply& reply, fnd::Duration delay);

    // The card the next magnetic read returns; without one the read times out on the reader (0x0302).
    void swipe(ArqSwipedCard card) { card_ = std::move(card); }
    // The outcome data of the next EMV start (status 0).
    void setEmvOutcome(fnd::Bytes outcome) { emvOutcome_ = std::move(outcome); }
    void setSystemInfo(int index, std::string value) { systemInfo_[index] = std::move(value); }
    const std::string& date() const { return date_; }

    const std::vector<ArqRequest>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    // Host frames refused by the checks, with the reason.
    const std::vector<std::string>& rejected() const { return rejected_; }

    // The reply data of an EMV outcome: results as given (before their +10000 offset), an optional PIN block
    // and the chip data.
    static fnd::Bytes emvOutcome(int transRet, int result, const std::optional<fnd::Bytes>& pinBlock,
                                 const fnd::Bytes& chipData);
    // A whole reply frame (sequence, header bytes as given).
    static fnd::Bytes frame(uint8_t sequence, uint8_t type, uint8_t id, const ArqReply& reply, uint8_t header1 = 0x81,
                            uint8_t header2 = 0x01);

private:
    void take();
    void handle(const ArqRequest& request);
    void send(fnd::Bytes frame, fnd::Duration delay);
    std::optional<ArqReply> digest(const ArqRequest& request, bool sha256);

    std::function<void(const fnd::Bytes&)> output_;
    size_t chunkSize_ = 20;
    fnd::Duration latency_ = std::chrono::milliseconds(30);
    std::map<std::pair<uint8_t, uint8_t>, Handler> handlers_;
    std::vector<ArqFault> faults_;
    fnd::Bytes inbox_;
    std::vector<ArqRequest> requests_;
    std::vector<std::string> rejected_;

    std::optional<ArqSwipedCard> card_;
    fnd::Bytes emvOutcome_;
    std::map<int, std::string> systemInfo_;
    std::string date_ = "20260101000000";
    fnd::Bytes digestInput_;
    int digestChunk_ = 0;
};

}  // namespace sim
