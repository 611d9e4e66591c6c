/*
 * Draws numbers from four 64-bit words of state guarded by a mutex. The public draws all go
 * through next64, which takes the lock for one step, so threads may share a generator, though
 * their draws then interleave.
 */
#include "platform/foundation/Random.h"

#include "platform/foundation/Crypto.h"

namespace fnd {

namespace {

uint64_t splitmix64(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Random::Random(uint64_t seedValue) { seed(seedValue); }

Random& Random::shared() {
    static Random generator(secureSeed());
    return generator;
}

uint64_t Random::secureSeed() {
    // The eight random bytes are packed into one number, first byte highest.
    Bytes b = crypto::secureRandom(8);
    uint64_t seed = 0;
    for (uint8_t byte : b) seed = seed << 8 | byte;
    return seed;
}

void Random::seed(uint64_t seedValue) {
    std::lock_guard lock(mutex_);
    uint64_t x = seedValue;
    for (auto& word : state_) word = splitmix64(x);
}

// The caller must hold mutex_. The result and `t` are taken from state_[1] before the mixing
// changes it.
uint64_t Random::nextLocked() {
    const uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
}

uint64_t Random::next64() {
    std::lock_guard lock(mutex_);
    return nextLocked();
}

uint32_t Random::next32() { return uint32_t(next64() >> 32); }

uint32_t Random::uniform(uint32_t upperBound) {
    if (upperBound < 2) return 0;
    // Reject the low values that would make some results more likely than others.
    const uint32_t threshold = uint32_t(-upperBound) % upperBound;
    for (;;) {
        const uint32_t r = next32();
        if (r >= threshold) return r % upperBound;
    }
}

int64_t Random::between(int64_t low, int64_t high) {
    if (high <= low) return low;
    // Unsigned subtraction holds even the widest span: -2 to 3 gives 5.
    const uint64_t span = uint64_t(high) - uint64_t(low);
    // The full range has 2^64 values, so span + 1 would wrap to 0 and the remainder would divide
    // by zero.
    if (span == UINT64_MAX) return int64_t(next64());
    const uint64_t range = span + 1;
    // This is 2^64 mod range: for 6 values it is 4, so draws 0 to 3 are rejected.
    const uint64_t threshold = (0 - range) % range;
    for (;;) {
        const uint64_t r = next64();
        if (r >= threshold) return int64_t(uint64_t(low) + r % range);
    }
}

double Random::unit() { return double(next64() >> 11) * 0x1.0p-53; }

}  // namespace fnd
