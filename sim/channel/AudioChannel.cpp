/*
 * Simulates a degraded audio link one sample at a time, with helpers for testing it. passInto does
 * the work: it emits the remaining delay as shaped zeros, then the input, resampled when drift is
 * nonzero, passing each sample through shape and clip16. Filter, resampler, delay and dropout
 * state persist between calls, so blocks must arrive in signal order until restart begins a new
 * stream.
 */
#include "sim/channel/AudioChannel.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace sim {

uint64_t GaussianNoise::nextBits() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Each pair of uniforms yields two independent values; the sine half waits in spare_, so every
// second call draws no bits.
double GaussianNoise::next() {
    if (haveSpare_) {
        haveSpare_ = false;
        return spare_;
    }
    // Two uniforms in (0, 1]; 53 random bits each.
    double u1 = (double((nextBits() >> 11) + 1)) * 0x1.0p-53;
    double u2 = (double(nextBits() >> 11)) * 0x1.0p-53;
    // The + 1 in u1 keeps the logarithm's argument above zero, so the radius stays finite.
    double radius = std::sqrt(-2.0 * std::log(u1));
    double angle = 2.0 * 3.14159265358979323846 * u2;
    spare_ = radius * std::sin(angle);
    haveSpare_ = true;
    return radius * std::cos(angle);
}

AudioChannel::AudioChannel(const ChannelConfig& config)
    : config_(config), noise_(config.seed), delayLeft_(config.delaySamples) {
    if (config_.lowPassHz > 0.0) {
        double rc = 1.0 / (2.0 * 3.14159265358979323846 * config_.lowPassHz);
        double dt = 1.0 / config_.sampleRate;
        // Smoothing factor between 0 and 1: a 3000 Hz corner at 44100 Hz gives about 0.30.
        lowPassAlpha_ = dt / (rc + dt);
    }
}

double AudioChannel::shape(double sample) {
    double s = sample * config_.gain;
    if (config_.invert) s = -s;
    if (config_.lowPassHz > 0.0) {
        lowPassState_ += lowPassAlpha_ * (s - lowPassState_);
        s = lowPassState_;
    }
    // produced_ counts delay samples too: with 700 and 5, outputs 0 to 4 are lost, then 700 to
    // 704. The filter has already run, so its state follows the signal through the gap.
    if (config_.dropoutEvery > 0 && (produced_ % config_.dropoutEvery) < config_.dropoutLength) s = 0.0;
    ++produced_;
    s += config_.dcOffset;
    if (config_.noiseSigma > 0.0) s += config_.noiseSigma * noise_.next();
    return s;
}

static int16_t clip16(double s) {
    double r = std::nearbyint(s);
    // Clamp before the cast, since converting an out-of-range double to int16_t is undefined.
    return int16_t(std::clamp(r, -32768.0, 32767.0));
}

std::vector<int16_t> AudioChannel::pass(std::span<const int16_t> input) {
    std::vector<int16_t> out(maxOutput(input.size()));
    out.resize(passInto(input, out));
    return out;
}

size_t AudioChannel::maxOutput(size_t inputSize) const {
    if (config_.drift == 0.0) return delayLeft_ + inputSize;
    // The interpolator emits one sample per (1 + drift) input samples of the history (the leftover of
    // earlier calls is at most two samples), plus one for the boundary.
    return delayLeft_ + size_t(std::ceil(double(inputSize + history_.size() + 1) / (1.0 + config_.drift))) + 1;
}

void AudioChannel::reserve(size_t maxInputBlock) { history_.reserve(history_.size() + maxInputBlock + 4); }

void AudioChannel::restart(double sampleRate) {
    config_.sampleRate = sampleRate;
    lowPassAlpha_ = 1.0;
    if (config_.lowPassHz > 0.0) {
        double rc = 1.0 / (2.0 * 3.14159265358979323846 * config_.lowPassHz);
        double dt = 1.0 / config_.sampleRate;
        lowPassAlpha_ = dt / (rc + dt);
    }
    lowPassState_ = 0.0;
    position_ = 0.0;
    history_.clear();
    delayLeft_ = config_.delaySamples;
    produced_ = 0;
}

size_t AudioChannel::passInto(std::span<const int16_t> input, std::span<int16_t> out) {
    // Checked before any state changes, so after the exception the same block can be passed again
    // with a larger buffer.
    if (out.size() < maxOutput(input.size())) throw std::length_error("AudioChannel::passInto: output too small");
    size_t n = 0;
    for (; delayLeft_ > 0; --delayLeft_) out[n++] = clip16(shape(0.0));

    if (config_.drift == 0.0) {
        for (int16_t x : input) out[n++] = clip16(shape(double(x)));
        return n;
    }
    // Linear interpolation at input positions advancing by (1 + drift) per output sample.
    history_.insert(history_.end(), input.begin(), input.end());
    const double step = 1.0 + config_.drift;
    // Both neighbours must exist, so the newest sample may wait for the next block. With drift 0.3
    // and four samples in history_, outputs fall at 0, 1.3 and 2.6; position 3.9 stops, three
    // samples are dropped and 0.9 carries over.
    while (position_ + 1.0 < double(history_.size())) {
        size_t i = size_t(position_);
        double frac = position_ - double(i);
        double x = history_[i] * (1.0 - frac) + history_[i + 1] * frac;
        out[n++] = clip16(shape(x));
        position_ += step;
    }
    // A step above 1 can carry position_ past the end of history_; the min limits the erase, and
    // the excess stays in position_.
    size_t consumed = std::min(size_t(position_), history_.size());
    if (consumed > 0) {
        history_.erase(history_.begin(), history_.begin() + std::ptrdiff_t(consumed));
        position_ -= double(consumed);
    }
    return n;
}

std::vector<size_t> randomSplits(size_t total, uint64_t seed, size_t maxBlock) {
    GaussianNoise rng(seed);
    std::vector<size_t> sizes;
    maxBlock = std::max<size_t>(1, maxBlock);
    while (total > 0) {
        size_t n = std::min(total, size_t(1 + rng.nextBits() % maxBlock));
        sizes.push_back(n);
        total -= n;
    }
    return sizes;
}

bool writeWav(const std::string& path, std::span<const int16_t> samples, int sampleRate) {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(char((v >> (8 * i)) & 0xFF)); };
    auto put16 = [&](uint16_t v) { out.put(char(v & 0xFF)); out.put(char(v >> 8)); };
    uint32_t dataBytes = uint32_t(samples.size() * 2);
    // The RIFF size omits its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data header make 36.
    out.write("RIFF", 4); put32(36 + dataBytes); out.write("WAVE", 4);
    out.write("fmt ", 4); put32(16); put16(1); put16(1); put32(uint32_t(sampleRate));
    put32(uint32_t(sampleRate) * 2); put16(2); put16(16);
    out.write("data", 4); put32(dataBytes);
    for (int16_t s : samples) put16(uint16_t(s));
    return bool(out);
}

}  // namespace sim
