#pragma once
// The link service: one request at a time, framed with a sequence number and a CRC, sent through the
// application's sender; the calling thread waits for the reply of the same type and id, the finish signal or
// the time-out. Received chunks are reassembled into frames and handed to the waiting exchange only. Once
// the reader has begun to answer, the rest of its reply is due within a reply's own wait (kReplyRestMs), also
// in a command's long wait (the chip kernel's, while the cardholder types the PIN): a reply cut short or
// damaged on the link is not waited for to the end of that wait. The sender must not deliver a reply from
// inside its send call: the exchange holds the service while it sends. The reader takes one request at a time:
// a request sent while another waits for its reply supersedes it, and the earlier one ends at once without one.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Sync.h"
#include "reader/zf200/arq/ArqFrameAssembler.h"
#include "reader/zf200/arq/ArqTransceiver.h"
#include "reader/zf200/arq/DataTransmit.h"

namespace zf200 {

class ArqService {
public:
    static constexpr int kReplyRestMs = ArqTransceiver::kDefaultTimeOut;

    static std::shared_ptr<ArqService> sharedInstance();

    void setDataTransmit(std::shared_ptr<DataTransmitWrapper> wrapper);
    void setTransceiver(std::shared_ptr<ArqTransceiver> transceiver);
    std::shared_ptr<ArqTransceiver> getTransceiver() const;

    // The whole frame for the package at `package`, whose own BCD length decides the parameter count.
    fnd::Bytes packetframe(const uint8_t* package) const;
    // Frames the package with the current sequence and hands it to the sender: 0, -1 or -1000.
    int arqSendFrame(const uint8_t* package, int len);
    // Sends the package and waits for the reply on `transceiver` (the current one when absent):
    // 0 (reply held), -1 (none) or the send failure.
    int arqSendReceive(const uint8_t* package, int len, int timeOutMs,
                       std::shared_ptr<ArqTransceiver> transceiver = nullptr);
    // One received chunk: 0 while a frame is incomplete, n + 4 for an accepted frame, or negative.
    int arqOnFrameReceived(const uint8_t* bytes, int len);
    // Wakes a waiting exchange without a reply (the link ended).
    void OnFinishService();

    // The sequence the last request carried (1 to 255).
    uint8_t frameSequence() const;

private:
    mutable std::mutex slots_;  // guards the two pointers below
    std::shared_ptr<DataTransmitWrapper> dataTransmit_;
    std::shared_ptr<ArqTransceiver> transceiver_;

    // Guards everything below; held by an exchange except while it waits.
    mutable fnd::Mutex lock_;
    fnd::ConditionVariable receiveCondition_;
    std::shared_ptr<ArqTransceiver> waiting_;  // the exchange's transceiver while it waits
    // When the waiting exchange first got bytes that made no good reply (a frame under way, or damaged).
    std::optional<fnd::TimePoint> replyBegunAt_;
    bool finished_ = false;
    uint64_t exchanges_ = 0;  // counts the requests sent; a waiting exchange ends once a newer one is sent
    uint8_t frame_sequence = 1;
    ArqFrameAssembler reassembly_;
};

}  // namespace zf200
