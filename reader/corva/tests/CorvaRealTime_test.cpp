// The capture and playback paths run on audio threads and must not allocate: this executable counts
// every operator new, and the per-block demodulation and the modulation into the play buffer are run
// with the count watched.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/foundation/Settings.h"
#include "reader/corva/CorvaF2FModulator.h"
#include "reader/corva/CorvaFskModulator.h"
#include "reader/corva/tests/LoopbackHarness.h"

namespace {
std::atomic<size_t> gAllocations{0};

[[gnu::noinline]] void* acquire(size_t size) {
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(size_t size) { return acquire(size); }
void* operator new[](size_t size) { return acquire(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }

namespace corva::testing {
namespace {

template <class Demodulator, class Step>
size_t allocationsWhileFeeding(Demodulator& demodulator, const std::vector<int16_t>& samples, size_t block, Step step) {
    const size_t before = gAllocations.load();
    for (size_t at = 0; at < samples.size(); at += block) {
        demodulator.inputsample(std::span(samples).subspan(at, std::min(block, samples.size() - at)));
        step();
    }
    return gAllocations.load() - before;
}

TEST(CorvaRealTime, DemodulatorsAllocateNothingPerBlock) {
    {
        const size_t before = gAllocations.load();
        int* volatile counted = new int(3);
        delete counted;
        ASSERT_GT(gAllocations.load(), before) << "the allocation counter is not in effect";
    }
    const auto key = fnd::Settings::current().hexBytes("corva.fskMacKey").value_or(fnd::Bytes(8));
    const auto frame = replyFrame(randomBytes(40, 1));
    const auto f2f = padded(squareReply(frame, 20000), 300, 1200);
    CorvaFskModulator fskModulator(key);
    const auto fsk = padded(decimate2(fskModulator.GetPlayData(frame)), 300, 1200);

    CorvaF2FDemodulator f2fDemodulator;
    int delivered = 0;
    EXPECT_EQ(allocationsWhileFeeding(f2fDemodulator, f2f, 700, [&] {
                  delivered += f2fDemodulator.getsamples() == CorvaF2FDemodulator::DECODEOK;
              }), 0u);
    CorvaF2F4kDemodulator fourKDemodulator;
    EXPECT_EQ(allocationsWhileFeeding(fourKDemodulator, f2f, 700, [&] {
                  fourKDemodulator.getsamples();
                  delivered += fourKDemodulator.GetFskData() == CorvaF2F4kDemodulator::DECODEOK;
              }), 0u);
    CorvaFskDemodulator fskDemodulator;
    EXPECT_EQ(allocationsWhileFeeding(fskDemodulator, fsk, 700, [&] {
                  if (fskDemodulator.getsamples() == 2) delivered += !fskDemodulator.GetFskData().empty();
              }), 0u);
    EXPECT_EQ(delivered, 3);
}

TEST(CorvaRealTime, ModulationAllocatesNothing) {
    CorvaF2FModulator f2f, fourK(CorvaF2FModulator::Rate::F2F4k);
    CorvaFskModulator fsk(fnd::Bytes(8, 1));
    const std::string command(300, '5');
    const fnd::Bytes frame(150, 0x33);
    const size_t before = gAllocations.load();
    EXPECT_FALSE(f2f.GetCmdData(command).empty());
    EXPECT_FALSE(fourK.GetCmdData(command).empty());
    EXPECT_FALSE(fsk.GetPlayData(frame).empty());
    EXPECT_EQ(gAllocations.load() - before, 0u);
}

}  // namespace
}  // namespace corva::testing
