#pragma once
// Phone -> reader audio code of the Poseey reader: a two-frequency bit code at 1000 bit/s for playback at
// 16000 samples per second. A 1 bit is one period of a 1000 Hz square wave, a 0 bit two periods of a
// 2000 Hz one (16 samples each, full scale); bits go least significant first, with no start or stop bits.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/foundation/Bytes.h"

namespace poseey {

// The two 16-sample bit cells: entry 0 sends a 1 bit, entry 1 a 0 bit.
extern const int16_t wave_data[2][16];

// Samples the encoder writes for a frame of `count` bytes: a leading zero sample, the preamble, the
// bits, the tail of 1 bits and 20 ms of silence.
constexpr size_t audencode_written_samples(size_t count) { return 1409 + 128 * count; }

// Encodes one command frame into `samples` and returns the number of samples to play (the written count
// with its lowest bit cleared, which drops the last silent sample). A frame whose signal does not fit
// `samples` writes nothing and returns 0.
size_t audencode_encode_old(fnd::ByteView bytes, std::span<int16_t> samples);

}  // namespace poseey
