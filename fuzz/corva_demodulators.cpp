// Arbitrary captured audio into the three Corva demodulators, in blocks of varying size. The first byte
// chooses the options: bits 0-1 the demodulator (F2F, 4k, FSK, or all three), bit 2 how the rest is read
// (raw little-endian samples, or one half-wave per byte: length from the low 6 bits, level from the top 2,
// so that short inputs reach the deeper decoding states), bits 3-7 the block size (0: the largest block
// the demodulator takes, 31: one sample over it). A second byte repeats the signal up to 64 times, so
// that long bursts fill the width, bit and decision lists.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "reader/corva/CorvaF2F4kDemodulator.h"
#include "reader/corva/CorvaF2FDemodulator.h"
#include "reader/corva/CorvaFskDemodulator.h"

namespace {

std::vector<int16_t> samplesOf(const uint8_t* data, size_t size, bool halfWaves, size_t repeat) {
    std::vector<int16_t> one;
    if (!halfWaves) {
        for (size_t i = 0; i + 1 < size; i += 2) one.push_back(static_cast<int16_t>(data[i] | (data[i + 1] << 8)));
    } else {
        static const int16_t kLevels[4] = {30000, 3000, 800, 0};
        bool positive = true;
        for (size_t i = 0; i < size; ++i) {
            const int16_t level = kLevels[data[i] >> 6];
            one.insert(one.end(), (data[i] & 0x3F) + 1u, positive ? level : static_cast<int16_t>(-level));
            positive = !positive;
        }
    }
    std::vector<int16_t> out;
    for (size_t r = 0; r < repeat && out.size() < 60000; ++r) out.insert(out.end(), one.begin(), one.end());
    return out;
}

size_t blockSize(size_t selector, size_t maxBlock) {
    if (selector == 0) return maxBlock;
    if (selector == 31) return maxBlock + 1;
    return selector * maxBlock / 31;
}

template <class Demodulator, class Step>
void feed(Demodulator& demodulator, std::span<const int16_t> samples, size_t block, Step step) {
    for (size_t at = 0; at < samples.size(); at += block) {
        const auto piece = samples.subspan(at, std::min(block, samples.size() - at));
        if (demodulator.inputsample(piece)) step();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t options = data[0];
    const size_t repeat = (data[1] & 0x3F) + 1u;
    const auto samples = samplesOf(data + 2, size - 2, options & 4, repeat);
    const size_t selector = options >> 3;
    const int which = options & 3;

    if (which == 0 || which == 3) {
        corva::CorvaF2FDemodulator demodulator;
        feed(demodulator, samples, blockSize(selector, corva::CorvaF2FDemodulator::kMaxBlock), [&] {
            if (demodulator.getsamples() == corva::CorvaF2FDemodulator::DECODEOK) {
                const auto frame = demodulator.result();
                if (frame.size() < 4 || frame[0] != 0x6D) __builtin_trap();
            }
        });
    }
    if (which == 1 || which == 3) {
        corva::CorvaF2F4kDemodulator demodulator;
        feed(demodulator, samples, blockSize(selector, corva::CorvaF2F4kDemodulator::kMaxBlock), [&] {
            demodulator.getsamples();
            if (demodulator.GetFskData() == corva::CorvaF2F4kDemodulator::DECODEOK) {
                const auto frame = demodulator.result();
                if (frame.size() < 10 || frame[0] != 0x6D) __builtin_trap();
            }
        });
    }
    if (which == 2 || which == 3) {
        corva::CorvaFskDemodulator demodulator;
        feed(demodulator, samples, blockSize(selector, corva::CorvaFskDemodulator::kMaxBlock), [&] {
            if (demodulator.getsamples() == 2) {
                const auto frame = demodulator.GetFskData();
                if (frame.size() < 4 || frame[0] != 0x6D || frame.size() != demodulator.GetFskDataLen()) __builtin_trap();
            }
        });
    }
    return 0;
}
