/*
 * Answers each command at once from scripted tables: onCommand sorts it by format, onChannelFrame
 * joins the blocks, and onChannelCommand parses the joined payload, records it and looks up its
 * reply. These share the block buffer, the scripts and the records under one lock, which onCommand
 * takes and holds through both private steps.
 */
#include "sim/readers/zenta/ZentaChannelBrain.h"

#include <utility>

namespace sim::zenta {
namespace {

constexpr uint8_t kStatusCrc = 1, kStatusFormat = 2, kStatusMissingBlock = 6;

ZentaReply channelReply(uint8_t header, uint8_t block, fnd::ByteView payload) {
    return {.frame = replyFrameC11(header, block, payload)};
}

}  // namespace

fnd::Bytes startUpNotice() { return {0x66, 0x07, 0x00, 0x3F, 0x00, 0x00, 0x03, 0xE8, 0x01, 0xBD}; }

void ZentaChannelBrain::answer(uint16_t commandID, Answer answer) {
    std::lock_guard guard(lock_);
    answers_[commandID] = std::move(answer);
}

void ZentaChannelBrain::setStartUpReply(fnd::Bytes data) {
    std::lock_guard guard(lock_);
    startUpReply_ = std::move(data);
}

std::optional<ZentaReply> ZentaChannelBrain::onCommand(const ZentaCommand& command) {
    std::lock_guard guard(lock_);
    heard_.push_back(command);
    switch (command.format) {
        case ZentaCommand::Format::StartUp: return ZentaReply{.frame = startUpNotice()};
        case ZentaCommand::Format::C05:
            if (command.cmdID != 0x50 || !command.crcOk) return std::nullopt;
            return ZentaReply{.frame = replyFrameC05(0x51, 0x00, startUpReply_)};
        case ZentaCommand::Format::C11: return onChannelFrame(command);
        default: return std::nullopt;
    }
}

std::optional<ZentaReply> ZentaChannelBrain::onChannelFrame(const ZentaCommand& frame) {
    const uint8_t block = frame.channelBlock;
    // Checked before the empty test, so an empty frame with a bad CRC-8 draws status 1 and does
    // not pass for an acknowledgement.
    if (!frame.crcOk) return channelReply(kStatusCrc, block, {});
    if (frame.data.empty()) return std::nullopt;  // the host's acknowledgement
    // The high nibble numbers the last block, the low nibble this one, from 0: a three-block
    // command comes as 20, 21, 22.
    const int last = block >> 4, current = block & 0x0F;
    if (last == 0) return onChannelCommand(frame.data);
    if (current == 0) {
        blocks_.clear();
        nextBlock_ = 0;
    }
    // If 22 follows 20, the reply carries status 6 and block byte 21; the part joined so far is
    // kept, so the host can go on from there.
    if (current != nextBlock_) return channelReply(kStatusMissingBlock, uint8_t(last << 4 | nextBlock_), {});
    blocks_.insert(blocks_.end(), frame.data.begin(), frame.data.end());
    ++nextBlock_;
    if (current < last) return channelReply(0x00, block, {});
    nextBlock_ = 0;
    // The buffer is emptied for the next command, while the temporary holding the old bytes lives
    // until the call returns.
    return onChannelCommand(std::exchange(blocks_, {}));
}

std::optional<ZentaReply> ZentaChannelBrain::onChannelCommand(fnd::ByteView payload) {
    const auto command = parseChannelData(payload);
    if (!command || !command->crcOk) return channelReply(kStatusFormat, 0x00, {});
    commands_.push_back(*command);
    const auto found = answers_.find(command->id);
    const Answer a = found != answers_.end() ? found->second : Answer{command->id, kStatusNotSupported, {}};
    return channelReply(0x00, 0x00, channelData(a.replyID, a.status, a.data));
}

std::vector<ZentaCommand> ZentaChannelBrain::heard() const {
    std::lock_guard guard(lock_);
    return heard_;
}

std::vector<ZentaChannelData> ZentaChannelBrain::commands() const {
    std::lock_guard guard(lock_);
    return commands_;
}

}  // namespace sim::zenta
