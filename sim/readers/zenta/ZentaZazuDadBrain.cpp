#include "sim/readers/zenta/ZentaZazuDadBrain.h"

#include <algorithm>
#include <mutex>

namespace sim::zenta {
namespace {

constexpr uint8_t kAck = 0xF1;
constexpr uint8_t kPowerOff = 0x34;

}  // namespace

void ZentaZazuDadBrain::answer(uint8_t cmdID, Answer answer) {
    std::lock_guard guard(lock_);
    answers_[cmdID] = std::move(answer);
}

void ZentaZazuDadBrain::silence(uint8_t cmdID) {
    std::lock_guard guard(lock_);
    answers_.erase(cmdID);
}

std::vector<ZentaZazuDadBrain::Frame> ZentaZazuDadBrain::pieces(uint8_t replyID, fnd::ByteView content, size_t count) {
    count = std::clamp<size_t>(count, 1, 255);
    std::vector<Frame> out;
    const size_t size = (content.size() + count - 1) / count;
    for (size_t n = 0; n < count; ++n) {
        const size_t from = std::min(content.size(), n * size);
        const size_t to = std::min(content.size(), from + size);
        Frame f{replyID, {uint8_t(count), uint8_t(n + 1)}};
        f.data.insert(f.data.end(), content.begin() + from, content.begin() + to);
        out.push_back(std::move(f));
    }
    return out;
}

std::optional<ZentaReply> ZentaZazuDadBrain::onCommand(const ZentaCommand& command) {
    auto replies = onCommandReplies(command);
    if (replies.empty()) return std::nullopt;
    return replies.front();
}

std::vector<ZentaReply> ZentaZazuDadBrain::onCommandReplies(const ZentaCommand& command) {
    std::lock_guard guard(lock_);
    if (poweredOff_) return {};
    heard_.push_back(command);
    if (command.cmdID == kAck) return {};
    const auto it = answers_.find(command.cmdID);
    if (it == answers_.end()) return {};
    const Answer& a = it->second;
    std::vector<ZentaReply> out;
    if (a.ackStatus) {
        fnd::Bytes ack{kAck, command.cmdID, *a.ackStatus};  // acknowledgements carry no resend byte or length
        ack.push_back(crc8(ack));
        out.push_back({.frame = std::move(ack)});
        if (command.cmdID == kPowerOff && *a.ackStatus == 0x00) poweredOff_ = true;
    }
    for (const auto& r : a.replies) out.push_back({.frame = replyFrameC05(r.id, 0x00, r.data)});
    if (a.repeatLast && !a.replies.empty())
        out.push_back({.frame = replyFrameC05(a.replies.back().id, 0x01, a.replies.back().data)});
    return out;
}

std::vector<ZentaCommand> ZentaZazuDadBrain::heard() const {
    std::lock_guard guard(lock_);
    return heard_;
}

size_t ZentaZazuDadBrain::heardCount(uint8_t cmdID) const {
    std::lock_guard guard(lock_);
    return size_t(std::count_if(heard_.begin(), heard_.end(), [cmdID](const auto& c) { return c.cmdID == cmdID; }));
}

bool ZentaZazuDadBrain::isPoweredOff() const {
    std::lock_guard guard(lock_);
    return poweredOff_;
}

}  // namespace sim::zenta
