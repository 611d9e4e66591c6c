#pragma once
// Non-secret random draws (shuffles, jitter, simulated noise): xoshiro256** seeded through splitmix64, so
// a seed gives the same sequence on every platform and standard library. The shared generator is seeded
// from the CSPRNG in the application and with a fixed seed for every test. Key material, padding and
// nonces never come from here: use crypto::secureRandom.
#include <cstdint>
#include <mutex>

namespace fnd {

class Random {
public:
    explicit Random(uint64_t seed);
    Random(const Random&) = delete;
    Random& operator=(const Random&) = delete;

    // The process's generator.
    static Random& shared();
    // A seed drawn from the CSPRNG.
    static uint64_t secureSeed();

    void seed(uint64_t seed);

    uint64_t next64();
    uint32_t next32();
    // Uniform in [0, upperBound) without modulo bias; 0 when upperBound is 0 or 1.
    uint32_t uniform(uint32_t upperBound);
    // Uniform in [low, high], both included; low when high < low.
    int64_t between(int64_t low, int64_t high);
    // Uniform in [0, 1) with 53 random bits.
    double unit();

private:
    uint64_t nextLocked();
    std::mutex mutex_;
    uint64_t state_[4];
};

}  // namespace fnd
