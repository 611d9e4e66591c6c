#include "reader/zf200/arq/ArqService.h"

#include <algorithm>
#include <chrono>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Shared.h"
#include "reader/zf200/arq/ArqConverts.h"
#include "reader/zf200/arq/CRC16.h"
#include "reader/zf200/arq/Log.h"

namespace zf200 {

namespace {
constexpr const char* kTag = "ArqService";
}  // namespace

std::shared_ptr<ArqService> ArqService::sharedInstance() { return fnd::Shared<ArqService>::instance(); }

void ArqService::setDataTransmit(std::shared_ptr<DataTransmitWrapper> wrapper) {
    std::lock_guard guard(slots_);
    dataTransmit_ = std::move(wrapper);
}

void ArqService::setTransceiver(std::shared_ptr<ArqTransceiver> transceiver) {
    std::lock_guard guard(slots_);
    transceiver_ = std::move(transceiver);
}

std::shared_ptr<ArqTransceiver> ArqService::getTransceiver() const {
    std::lock_guard guard(slots_);
    return transceiver_;
}

uint8_t ArqService::frameSequence() const {
    std::lock_guard lock(lock_);
    return frame_sequence;
}

fnd::Bytes ArqService::packetframe(const uint8_t* package) const {
    const int n = int(ArqConverts::bcd2Dec(package, 2, 2));
    fnd::Bytes frame;
    frame.reserve(size_t(n) + 11);
    frame.insert(frame.end(), {0x02, 0x81, 0x01, frame_sequence});
    frame.insert(frame.end(), package, package + n + 4);
    const uint16_t crc = CRC16::crc16(0, frame.data(), 1, int(frame.size()) - 1);
    frame.insert(frame.end(), {uint8_t(crc & 0xFF), uint8_t(crc >> 8), 0x03});
    return frame;
}

int ArqService::arqSendFrame(const uint8_t* package, int /*len*/) {
    std::shared_ptr<DataTransmitWrapper> wrapper;
    {
        std::lock_guard guard(slots_);
        wrapper = dataTransmit_;
    }
    if (!wrapper) {
        Log::e(kTag, "mDataTransmit == null");
        return -1000;
    }
    const fnd::Bytes frame = packetframe(package);
    const int32_t sent = wrapper->_arq_send_frame(frame.data(), int32_t(frame.size()));
    return sent == int32_t(frame.size()) ? 0 : -1;
}

int ArqService::arqSendReceive(const uint8_t* package, int len, int timeOutMs,
                               std::shared_ptr<ArqTransceiver> transceiver) {
    if (!transceiver) transceiver = getTransceiver();
    if (!transceiver) return -1;
    std::unique_lock lock(lock_);
    const uint64_t mine = ++exchanges_;
    receiveCondition_.notifyAll();
    frame_sequence = frame_sequence < 255 ? uint8_t(frame_sequence + 1) : uint8_t(1);
    // A new exchange starts clean: nothing of an earlier frame or finish signal carries over.
    reassembly_.reset();
    finished_ = false;
    const int sent = arqSendFrame(package, len);
    if (sent != 0) {
        Log::e(kTag, "Send frame failed. ret = %d", sent);
        return sent;
    }
    if (!transceiver->getReceiveFlag()) {
        Log::d(kTag, "wait for frame receiving...");
        waiting_ = transceiver;
        replyBegunAt_.reset();
        const fnd::TimePoint deadline = fnd::Clock::now() + std::chrono::milliseconds(std::max(timeOutMs, 0));
        while (!transceiver->getReceiveFlag() && !finished_ && exchanges_ == mine) {
            // Once the reader has begun to answer (bytes came that made no good reply yet), it no longer waits
            // for the cardholder: the rest is due within a reply's own wait, however long the command's is.
            const fnd::TimePoint until =
                replyBegunAt_ ? std::min(deadline, *replyBegunAt_ + std::chrono::milliseconds(kReplyRestMs)) : deadline;
            if (fnd::Clock::now() >= until) break;
            receiveCondition_.waitUntil(lock, until);
        }
        // A newer request now owns the wait: what it set up stays as it is.
        if (exchanges_ == mine) {
            waiting_.reset();
            replyBegunAt_.reset();
            reassembly_.reset();
        }
    }
    const bool received = transceiver->getReceiveFlag();
    lock.unlock();
    Log::d(kTag, "arqReceiveLock unlocked");
    const int result = received ? 0 : -1;
    if (!received) Log::d(kTag, "Recv error...");
    Log::i(kTag, "arqSendReceive return: " + std::to_string(result));
    return result;
}

int ArqService::arqOnFrameReceived(const uint8_t* bytes, int len) {
    std::unique_lock lock(lock_);
    const std::shared_ptr<ArqTransceiver> transceiver = waiting_;
    if (!transceiver) {
        // Nobody waits: a late or unsolicited reply must not complete a later exchange.
        if (!getTransceiver()) Log::e(kTag, "arqOnFrameReceived: mTransceiver NULL");
        reassembly_.reset();
        return -1;
    }
    // Bytes that begin or continue a frame, or make a frame that fails, are the reader's answer under way or damaged.
    const auto begun = [this] {
        if (!replyBegunAt_) {
            replyBegunAt_ = fnd::Clock::now();
            receiveCondition_.notifyAll();
        }
    };
    // Bytes without a start byte while no frame is under way begin no answer to this exchange: they are the rest of
    // a reply begun before it (a late one to another command), or strays, and leave its wait as it is.
    const bool beginsNothing = !reassembly_.collecting() && (bytes == nullptr || len <= 0 || bytes[0] != 0x02);
    const int frameLen = reassembly_.take(bytes, len);
    if (frameLen <= 0) {
        if (!beginsNothing) begun();
        return frameLen;
    }
    const int parsed = transceiver->receiveframe(reassembly_.frame(), frameLen);
    // A reply carries at least its two status bytes.
    if (parsed < 6) {
        Log::e(kTag, "receive frame error. ret = %d", parsed < 0 ? parsed : -1);
        begun();
        return -1;
    }
    const uint8_t* package = transceiver->getTransceiverBuffer();
    if (package[0] != transceiver->getCurrentCmdType() || package[1] != transceiver->getCurrentCmdId()) {
        // A whole reply to another command (a late one): the reply waited for has not begun.
        replyBegunAt_.reset();
        return parsed;
    }
    transceiver->setReceiveFlag(true);
    receiveCondition_.notifyAll();
    return parsed;
}

void ArqService::OnFinishService() {
    std::lock_guard lock(lock_);
    finished_ = true;
    receiveCondition_.notifyAll();
}

}  // namespace zf200
