#pragma once
// Collects one reply frame from the chunks the reader's notifications carry: the first chunk must begin with
// the start byte, the frame's own BCD length says when it is whole, and bytes past its end are ignored.
// Anything that cannot be a frame of this link is dropped and the collection starts over.
#include <array>
#include <cstdint>

#include "reader/zf200/arq/ArqTransceiver.h"

namespace zf200 {

class ArqFrameAssembler {
public:
    static constexpr int kHeaderSize = 8;  // start, two header bytes, sequence, type, id, BCD length
    static constexpr int kMaxFrame = ArqTransceiver::kPackageSize + 7;

    // Takes a chunk: 0 while the frame is incomplete, its length once whole (frame() holds it), or -1 when the
    // chunk was dropped (no start byte, or a length this link never carries).
    int take(const uint8_t* bytes, int len);
    const uint8_t* frame() const { return buffer_.data(); }
    // Whether a frame is under way (its first chunks taken, its end not yet).
    bool collecting() const { return held_ > 0; }
    void reset() { held_ = 0; }

private:
    std::array<uint8_t, kMaxFrame> buffer_{};
    int held_ = 0;
};

}  // namespace zf200
