// Loopback through audio queues: an output queue plays a signal into the jack, an echo peer returns it
// through the channel, an input queue records it.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/AudioHardware.h"
#include "platform/device/AudioQueue.h"
#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/World.h"
#include "sim/audio/Jack.h"
#include "sim/audio/LoopbackPeer.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/audio/tests/SignalMeasures.h"

namespace sim {
namespace {

using namespace std::chrono_literals;
using ::fnd::testing::world;

// Runs signals through an output queue, the jack and its echo peer, and back through an input
// queue, then compares what was recorded with what the channel should have made of it. Streamer
// feeds the output queue from a prepared signal and Capture collects the input queue's samples;
// each hands its queue a raw pointer to itself, so it must stay in place until that queue is
// disposed. The fixture's loop() keeps that order: plug, record, wait, play, wait, dispose. The
// tests then index the recording by sample, counting from the start of the capture.
struct Streamer {
    std::shared_ptr<dev::AudioQueue> queue;
    std::vector<int16_t> signal;
    size_t position = 0;
    static constexpr uint32_t kFrames = 1024;

    static void refill(void* self, dev::AudioQueue* q, dev::AudioQueueBuffer* b) {
        static_cast<Streamer*>(self)->fill(q, b);
    }
    void fill(dev::AudioQueue* q, dev::AudioQueueBuffer* b) {
        auto* out = static_cast<int16_t*>(b->audioData);
        // position keeps counting past the end of the signal, so later buffers carry zeros and the
        // queue plays silence instead of running dry.
        for (uint32_t i = 0; i < kFrames; ++i, ++position) out[i] = position < signal.size() ? signal[position] : 0;
        b->audioDataByteSize = kFrames * 2;
        q->enqueueBuffer(b);
    }
    void start(uint32_t rate) {
        ASSERT_EQ(dev::AudioQueue::newOutput(dev::StreamFormat::pcm16(rate, 1), &refill, this, queue), dev::kNoErr);
        for (int i = 0; i < 3; ++i) {
            dev::AudioQueueBuffer* b;
            ASSERT_EQ(queue->allocateBuffer(kFrames * 2, &b), dev::kNoErr);
            // Fills and enqueues all three buffers before the start, so playback begins with
            // sample 0 of the signal; 3 x 1024 frames are about 70 ms at 44100 Hz.
            fill(queue.get(), b);
        }
        ASSERT_EQ(queue->start(), dev::kNoErr);
    }
};

struct Capture {
    std::shared_ptr<dev::AudioQueue> queue;
    std::vector<int16_t> heard;
    // Room for 131072 samples, almost 3 s at 44100 Hz. input() stops storing at the capacity, so
    // push_back never reallocates inside the callback, which matters to the allocation check in
    // TearDown.
    Capture() { heard.reserve(1 << 17); }
    static void input(void* self, dev::AudioQueue* q, dev::AudioQueueBuffer* b, const dev::AudioTimeStamp*, uint32_t n,
                      const void*) {
        auto& heard = static_cast<Capture*>(self)->heard;
        auto* s = static_cast<const int16_t*>(b->audioData);
        for (uint32_t i = 0; i < n && heard.size() < heard.capacity(); ++i) heard.push_back(s[i]);
        // A buffer goes back only while the queue runs, so a stopping queue is not handed new
        // work.
        if (q->isRunning()) q->enqueueBuffer(b);
    }
    void start(uint32_t rate) {
        ASSERT_EQ(dev::AudioQueue::newInput(dev::StreamFormat::pcm16(rate, 1), &input, this, queue), dev::kNoErr);
        for (int i = 0; i < 3; ++i) {
            dev::AudioQueueBuffer* b;
            ASSERT_EQ(queue->allocateBuffer(rate / 10 * 2, &b), dev::kNoErr);  // 0.1 s
            ASSERT_EQ(queue->enqueueBuffer(b), dev::kNoErr);
        }
        ASSERT_EQ(queue->start(), dev::kNoErr);
    }
};

std::vector<int16_t> sine(size_t n, double hz, double amplitude, double rate) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * double(i) / rate)));
    return s;
}

// An odd period gives the negative half the extra sample, since period / 2 rounds down.
std::vector<int16_t> square(size_t n, size_t period, int16_t amplitude) {
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = (i % period) < period / 2 ? amplitude : int16_t(-amplitude);
    return s;
}

using sim::testing::frequency;
using sim::testing::rms;

class QueueLoopback : public ::testing::Test {
protected:
    std::shared_ptr<Jack> jack = Jack::create();
    // Initialised after jack, so allocations made while creating it are not counted.
    uint64_t allocationsBefore = fnd::realtimeAllocationCount();
    void TearDown() override { EXPECT_EQ(fnd::realtimeAllocationCount(), allocationsBefore); }

    // Records from now; starts playing `signal` 50 ms later; returns what was heard in `seconds`.
    std::vector<int16_t> loop(const std::vector<int16_t>& signal, const ChannelConfig& channel, uint32_t outRate,
                              uint32_t inRate, fnd::Duration length = 1s) {
        jack->plug(std::make_shared<LoopbackPeer>(), channel);
        Capture capture;
        Streamer streamer;
        streamer.signal = signal;
        capture.start(inRate);
        world().advance(50ms);
        streamer.start(outRate);
        world().advance(length);
        // Both queues go before the locals their callbacks point to, and before heard is read.
        capture.queue->dispose(true);
        streamer.queue->dispose(true);
        return capture.heard;
    }
};

TEST_F(QueueLoopback, SineAndSquareComeBackWithTheChannelsGainAndDelay) {
    struct Case {
        const char* name;
        std::vector<int16_t> signal;
        ChannelConfig channel;
        double level;  // expected RMS of the returned signal
    } cases[] = {
        {"sine", sine(30000, 1000, 12000, 44100), {.gain = 0.5, .delaySamples = 300}, 0.5 * 12000 / std::sqrt(2.0)},
        {"square", square(30000, 50, 8000), {.gain = -1.0, .delaySamples = 0}, 8000},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto heard = loop(c.signal, c.channel, 44100, 44100);
        // Covers every index used below: the sine case reaches furthest, to 2205 + 300 + 30000 +
        // 10 = 32515.
        ASSERT_GE(heard.size(), 40000u);
        // Playing began 50 ms (2205 samples) after recording; the channel adds its delay.
        const size_t onset = 2205 + c.channel.delaySamples;
        for (size_t i = 0; i < onset; ++i) ASSERT_EQ(heard[i], 0) << i;
        for (size_t i = onset; i < onset + c.signal.size(); ++i)
            ASSERT_EQ(heard[i], int16_t(std::nearbyint(c.channel.gain * c.signal[i - onset]))) << i;
        EXPECT_NEAR(rms(std::span<const int16_t>(heard.data() + onset, 20000)), c.level, c.level * 0.01);
        EXPECT_EQ(heard[onset + c.signal.size() + 10], 0) << "silence after the signal";
    }
}

TEST_F(QueueLoopback, DriftStretchesTheSignalAndRatesMayDiffer) {
    auto fast = loop(sine(40000, 1000, 10000, 44100), {.drift = 0.005, .delaySamples = 2000}, 44100, 44100);
    // A drift of 0.005 raises 1000 Hz to 1000 * 1.005 = 1005 Hz. The window starts at 5000, past
    // the onset at 2205 + 2000 = 4205.
    EXPECT_NEAR(frequency(std::span<const int16_t>(fast.data() + 5000, 30000), 44100, 2000), 1005.0, 0.5);

    // Played at 16 000 Hz, recorded at 8 000 Hz (the Corva rates): the tone keeps its pitch.
    auto mixed = loop(sine(16000, 500, 10000, 16000), {}, 16000, 8000);
    // The recording runs 1.05 s, which holds ten full 0.1 s buffers of 800 samples.
    ASSERT_GE(mixed.size(), 8000u);
    EXPECT_NEAR(frequency(std::span<const int16_t>(mixed.data() + 1000, 6000), 8000, 2000), 500.0, 0.5);
}

}  // namespace
}  // namespace sim
