#pragma once
// The Corva Bluetooth frames: the 'M' command frame (0x4D, big-endian length, command, XOR of all before) and
// the reassembly of 'm' reply frames (0x6D, big-endian length L, L data bytes, XOR of all before) from
// notification chunks. One frame is gathered at a time.
#include <optional>

#include "platform/foundation/Bytes.h"

namespace corva {

// The frame buffer holds 2048 bytes: commands longer than 2044 bytes are refused (nothing).
inline constexpr size_t kCorvaBleFrameBuffer = 2048;
std::optional<fnd::Bytes> corvaCommandFrame(fnd::ByteView command);

class CorvaBleFrame {
public:
    enum class Outcome {
        Pending,      // more chunks needed
        Ignored,      // empty chunk, or a chunk not starting with 0x6D while idle
        Complete,     // frame() holds a checked frame
        LengthError,  // more bytes than the frame announced
        CheckError,   // the last byte is not the XOR of the others
    };

    // Takes one notification chunk. After Complete, LengthError or CheckError the state is idle again.
    Outcome accept(fnd::ByteView chunk);
    // The last complete frame, header and check byte included.
    const fnd::Bytes& frame() const { return frame_; }
    bool accepting() const { return accepting_; }
    // Drops a frame half gathered: a new link starts with the first chunk of a new frame.
    void reset();

private:
    Outcome finish();

    bool accepting_ = false;
    fnd::Bytes acceptData_;
    size_t acceptDatalen_ = 0;
    size_t acceptDataSumLen_ = 0;
    fnd::Bytes frame_;
};

}  // namespace corva
