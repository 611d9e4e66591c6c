#pragma once
// Test helpers shared by the modem tests: the simulated reader's independent reply generators, the
// simulated channel and block-by-block decoding.
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "reader/corva/CorvaF2F4kDemodulator.h"
#include "reader/corva/CorvaF2FDemodulator.h"
#include "reader/corva/CorvaFskDemodulator.h"
#include "sim/channel/AudioChannel.h"
#include "sim/readers/corva/CorvaReplySignals.h"

namespace corva::testing {

using sim::corva_signal::decimate2;
using sim::corva_signal::frameBits;
using sim::corva_signal::fskReply;
using sim::corva_signal::padded;
using sim::corva_signal::randomBytes;
using sim::corva_signal::replyFrame;
using sim::corva_signal::squareBits;
using sim::corva_signal::squareReply;

// The channel at the 8 kHz sample rate.
inline sim::ChannelConfig at8k(sim::ChannelConfig c) {
    c.sampleRate = 8000;
    return c;
}

// A payload length for grid rows marked kRandomLength: drawn from the row's seed, 0 to 380.
inline constexpr size_t kRandomLength = SIZE_MAX;
inline size_t payloadLength(size_t payload, uint64_t seed) {
    return payload == kRandomLength ? size_t(sim::GaussianNoise(seed).nextBits() % 381) : payload;
}

inline std::vector<int16_t> throughChannel(std::span<const int16_t> signal, const sim::ChannelConfig& config) {
    sim::AudioChannel channel(config);
    return channel.pass(signal);
}

// Noise sigma for a signal-to-noise ratio, given the signal's RMS level.
inline double sigmaFor(double signalRms, double snrDb) { return signalRms / std::pow(10.0, snrDb / 20.0); }

// Block sizes: random up to maxBlock with a seed, else maxBlock each.
inline std::vector<size_t> blockSizes(size_t total, size_t maxBlock, uint64_t seed) {
    if (seed) return sim::randomSplits(total, seed, maxBlock);
    std::vector<size_t> splits;
    for (size_t at = 0; at < total; at += maxBlock) splits.push_back(std::min(maxBlock, total - at));
    return splits;
}

// Feeds the samples block by block and returns every frame delivered.
inline std::vector<fnd::Bytes> decodeAll(CorvaF2FDemodulator& demod, std::span<const int16_t> samples,
                                         size_t maxBlock, uint64_t seed = 0) {
    std::vector<fnd::Bytes> frames;
    size_t at = 0;
    for (size_t size : blockSizes(samples.size(), maxBlock, seed)) {
        if (!demod.inputsample(samples.subspan(at, size))) return frames;
        at += size;
        if (demod.getsamples() == CorvaF2FDemodulator::DECODEOK) frames.emplace_back(demod.result().begin(), demod.result().end());
    }
    return frames;
}

inline std::vector<fnd::Bytes> decodeAll(CorvaF2F4kDemodulator& demod, std::span<const int16_t> samples,
                                         size_t maxBlock, uint64_t seed = 0) {
    std::vector<fnd::Bytes> frames;
    size_t at = 0;
    for (size_t size : blockSizes(samples.size(), maxBlock, seed)) {
        if (!demod.inputsample(samples.subspan(at, size))) return frames;
        at += size;
        demod.getsamples();
        if (demod.GetFskData() == CorvaF2F4kDemodulator::DECODEOK) frames.emplace_back(demod.result().begin(), demod.result().end());
    }
    // Capture goes on: later blocks take the records still queued, one each.
    for (int state; (state = demod.GetFskData()) != -1;)
        if (state == CorvaF2F4kDemodulator::DECODEOK) frames.emplace_back(demod.result().begin(), demod.result().end());
    return frames;
}

inline std::vector<fnd::Bytes> decodeAll(CorvaFskDemodulator& demod, std::span<const int16_t> samples,
                                         size_t maxBlock, uint64_t seed = 0) {
    std::vector<fnd::Bytes> frames;
    size_t at = 0;
    for (size_t size : blockSizes(samples.size(), maxBlock, seed)) {
        if (!demod.inputsample(samples.subspan(at, size))) return frames;
        at += size;
        if (demod.getsamples() == 2) {
            auto frame = demod.GetFskData();
            frames.emplace_back(frame.begin(), frame.end());
        }
    }
    return frames;
}

}  // namespace corva::testing
