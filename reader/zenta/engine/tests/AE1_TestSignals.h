#pragma once
// Signals for the audio tests: command waveforms played through the generator, the right (data) channel
// taken back out of its big-endian stereo output, and square waves built from interval lists.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "reader/zenta/engine/AE1_CommandGenerator.h"

namespace zenta::testsignals {

// A short reply frame: the tests send it through the channel and expect it back unchanged.
inline const fnd::Bytes kReplyFrame = {0x02, 0x80, 0x00, 0x02, 0x01, 0x02, 0x08};

// A reply as the reader sends it: 16 zero bytes of preamble, the 0x01 that ends it, the frame, and a
// trailing zero byte that the decoder needs to finish the frame's last byte.
inline fnd::Bytes replyBytes(fnd::ByteView frame, size_t preambleBytes = 16) {
    fnd::Bytes out(preambleBytes, 0x00);
    out.push_back(0x01);
    out.insert(out.end(), frame.begin(), frame.end());
    out.push_back(0x00);
    return out;
}

// The length in 16-bit values that the engine passes for a Manchester command at this bit rate.
inline int manchesterLength(double bitRate, size_t bytes) {
    return 2 * int(44100.0 / bitRate * 8.0 * double(bytes));
}

inline int16_t valueAt(const std::vector<uint8_t>& out, size_t index) {
    return int16_t(uint16_t(out[2 * index] << 8 | out[2 * index + 1]));
}

// Plays whatever the generator holds for `frames` frames in blocks of `block`, returning both channels
// interleaved (left, right, left, ...).
inline std::vector<int16_t> play(AE1_CommandGenerator& generator, size_t frames, size_t block) {
    std::vector<int16_t> values;
    values.reserve(frames * 2);
    std::vector<uint8_t> out(block * 4);
    for (size_t done = 0; done < frames; done += block) {
        const size_t n = std::min(block, frames - done);
        generator.playerCallbackHandler(uint32_t(n), std::span<uint8_t>(out.data(), n * 4));
        for (size_t i = 0; i < n * 2; ++i) values.push_back(valueAt(out, i));
    }
    return values;
}

inline std::vector<int16_t> rightChannel(std::span<const int16_t> stereo) {
    std::vector<int16_t> right;
    right.reserve(stereo.size() / 2);
    for (size_t i = 1; i < stereo.size(); i += 2) right.push_back(stereo[i]);
    return right;
}

// The data channel of a Manchester command at bitRate as routine C03 plays it, followed by `tail` frames of
// silence.
inline std::vector<int16_t> manchesterSignal(double bitRate, fnd::ByteView bytes, size_t block = 512,
                                             size_t tail = 400) {
    AE1_CommandGenerator generator;
    generator.setAudioCallbackCode(3);
    generator.setCmdOutputFrequency(bitRate);
    const int length = manchesterLength(bitRate, bytes.size());
    generator.GenerateTone_Command(bytes, length);
    return rightChannel(play(generator, size_t(length / 2) + tail, block));
}

// A square wave of +amplitude / −amplitude that changes level after each interval (in samples).
inline std::vector<int16_t> squareWave(std::span<const int> intervals, int16_t amplitude) {
    std::vector<int16_t> samples;
    int16_t level = amplitude;
    for (int interval : intervals) {
        samples.insert(samples.end(), size_t(interval), level);
        level = int16_t(-level);
    }
    return samples;
}

inline void append(std::vector<int16_t>& to, std::span<const int16_t> more) { to.insert(to.end(), more.begin(), more.end()); }

}  // namespace zenta::testsignals
