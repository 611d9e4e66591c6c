#pragma once
// The simulated audio path between a phone and a reader on the jack: gain, seeded Gaussian noise, DC
// offset, polarity, a first-order low-pass, clock drift (by resampling), delay, dropouts and clipping to
// 16 bits. The channel streams: its state carries across calls, so any split of a signal into blocks
// gives the same output as passing it whole.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct ChannelConfig {
    double gain = 1.0;
    double noiseSigma = 0.0;  // standard deviation of added Gaussian noise, in 16-bit sample units
    double dcOffset = 0.0;    // in 16-bit sample units
    bool invert = false;      // polarity inversion
    double lowPassHz = 0.0;   // corner of a first-order low-pass; 0 = none
    double drift = 0.0;       // +0.01: the sender's clock runs 1 % fast, so the signal arrives 1 % faster
    size_t delaySamples = 0;  // silence before the signal
    double sampleRate = 44100.0;
    size_t dropoutEvery = 0;  // every this many output samples ...
    size_t dropoutLength = 0; // ... this many are lost (replaced by silence plus noise)
    uint64_t seed = 1;
};

// Gaussian draws by Box–Muller over splitmix64, so sequences are identical on every standard library.
class GaussianNoise {
public:
    explicit GaussianNoise(uint64_t seed) : state_(seed) {}
    double next();
    uint64_t nextBits();

private:
    uint64_t state_;
    bool haveSpare_ = false;
    double spare_ = 0.0;
};

class AudioChannel {
public:
    explicit AudioChannel(const ChannelConfig& config);

    std::vector<int16_t> pass(std::span<const int16_t> input);

    // The same without allocating, for real-time callers: writes into `out`, which must hold
    // maxOutput(input.size()) samples, and returns the count written. Allocates nothing once reserve() has
    // covered the largest input block.
    size_t passInto(std::span<const int16_t> input, std::span<int16_t> out);
    size_t maxOutput(size_t inputSize) const;
    void reserve(size_t maxInputBlock);
    // Starts a new stream at `sampleRate`: the delay, filter, resampler and dropout phase begin again; the
    // noise sequence goes on. Allocates nothing.
    void restart(double sampleRate);

private:
    double shape(double sample);

    ChannelConfig config_;
    GaussianNoise noise_;
    double lowPassAlpha_ = 1.0;
    double lowPassState_ = 0.0;
    // Resampling: the input position of the next output sample, relative to history_[0].
    double position_ = 0.0;
    std::vector<double> history_;  // input samples not yet fully consumed by the interpolator
    size_t delayLeft_ = 0;
    size_t produced_ = 0;
};

// Block sizes (each 1..maxBlock) that add up to total, for testing a receiver against arbitrary splits.
std::vector<size_t> randomSplits(size_t total, uint64_t seed, size_t maxBlock);

// A mono 16-bit PCM WAV file, for listening to or plotting a failing case.
bool writeWav(const std::string& path, std::span<const int16_t> samples, int sampleRate);

}  // namespace sim
