/*
 * Frames commands for the Bluetooth link and gathers reply chunks until the announced length is
 * reached. accept collects and counts the bytes, and finish checks a full frame and keeps a good
 * one. Success and failure both end in reset, so the next frame has to start with a chunk that
 * begins with the mark.
 */
#include "reader/corva/CorvaBleFrame.h"

namespace corva {
namespace {

uint8_t xorOf(fnd::ByteView bytes) {
    uint8_t x = 0;
    for (uint8_t b : bytes) x ^= b;
    return x;
}

}  // namespace

std::optional<fnd::Bytes> corvaCommandFrame(fnd::ByteView command) {
    if (command.size() + 4 > kCorvaBleFrameBuffer) return std::nullopt;
    fnd::Bytes frame{0x4D, uint8_t(command.size() >> 8), uint8_t(command.size() & 0xFF)};
    frame.insert(frame.end(), command.begin(), command.end());
    frame.push_back(xorOf(frame));
    return frame;
}

CorvaBleFrame::Outcome CorvaBleFrame::accept(fnd::ByteView chunk) {
    if (chunk.empty()) return Outcome::Ignored;
    if (!accepting_) {
        if (chunk[0] != 0x6D) return Outcome::Ignored;
        acceptData_.assign(chunk.begin(), chunk.end());
        acceptDatalen_ = chunk.size();
        // A first chunk of one or two bytes cannot hold the length yet: wait for it.
        if (chunk.size() < 3) {
            acceptDataSumLen_ = 0;
            accepting_ = true;
            return Outcome::Pending;
        }
        acceptDataSumLen_ = size_t(chunk[1]) << 8 | chunk[2];
    } else {
        acceptData_.insert(acceptData_.end(), chunk.begin(), chunk.end());
        acceptDatalen_ += chunk.size();
        // Zero also stands for a length not yet known, as after a first chunk of under three
        // bytes.
        if (acceptDataSumLen_ == 0 && acceptData_.size() >= 3)
            acceptDataSumLen_ = size_t(acceptData_[1]) << 8 | acceptData_[2];
    }
    if (acceptData_.size() < 3) return Outcome::Pending;
    // The mark, two length bytes and the check byte come on top: length 5 makes 9 bytes.
    const size_t whole = acceptDataSumLen_ + 4;
    if (acceptDatalen_ == whole) return finish();
    if (acceptDatalen_ > whole) {
        reset();
        return Outcome::LengthError;
    }
    accepting_ = true;
    return Outcome::Pending;
}

CorvaBleFrame::Outcome CorvaBleFrame::finish() {
    const fnd::ByteView all(acceptData_);
    const bool ok = xorOf(all.first(all.size() - 1)) == all.back();
    // Copied before reset clears the buffer; after a failed check the earlier frame stays
    // readable.
    if (ok) frame_ = acceptData_;
    reset();
    return ok ? Outcome::Complete : Outcome::CheckError;
}

void CorvaBleFrame::reset() {
    accepting_ = false;
    acceptData_.clear();
    acceptDatalen_ = 0;
    acceptDataSumLen_ = 0;
}

}  // namespace corva
