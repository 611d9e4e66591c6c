/*
 * Drives output and input queues against a recording endpoint on the headset jack and compares
 * samples, block times and callbacks with exact values. Tests allocate and enqueue buffers, start
 * the queue, then advance virtual time, during which the queue's callbacks refill or record. The
 * recorders reserve their storage beforehand because the fixture fails a test whose real-time
 * callbacks allocate. Expected times come from frame counts, plus a fixed latency where a callback
 * is involved.
 */
#include "platform/device/AudioQueue.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/device/AudioHardware.h"
#include "platform/foundation/RealtimeCheck.h"
#include "platform/device/SystemVolume.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"

namespace dev {
namespace {

using namespace std::chrono_literals;
using ::fnd::testing::world;
// Added to expected callback times, since a callback runs this long after its deadline. Block
// times on the jack are compared without it.
constexpr fnd::Duration L = fnd::kDeadlineLatency;

// Time that n frames take, rounded up to a whole nanosecond: 512 frames at 16000 Hz are exactly 32
// ms, while at 44100 Hz 11609977.3 ns becomes 11609978.
fnd::Duration frames(uint64_t n, uint32_t rate) {
    return fnd::Duration(int64_t((n * 1'000'000'000ull + rate - 1) / rate));
}

// Records what the phone plays; feeds the phone a signal made by `make(i)` for wire sample i of a stream.
struct Endpoint : AudioEndpoint {
    std::vector<int16_t> played;
    std::vector<AudioBlock> outBlocks, inBlocks, ended;
    // The default signal is a ramp, so a lost, repeated or reordered sample shows up as a wrong
    // value.
    int16_t (*make)(uint64_t) = [](uint64_t i) { return int16_t(i); };
    // Counts the samples handed out so far and runs on across blocks. It does not advance while no
    // input is being captured.
    uint64_t next = 0;
    Endpoint() {
        // Room for 262144 samples, about 16 s at 16000 Hz. The callbacks below drop what does not
        // fit rather than grow a vector.
        played.reserve(1 << 18);
        outBlocks.reserve(1024);
        inBlocks.reserve(1024);
        ended.reserve(64);
    }
    void phoneOutputEnded(const AudioBlock& b) noexcept override {
        if (ended.size() < ended.capacity()) ended.push_back(b);
    }
    void phoneOutput(const AudioBlock& b, std::span<const int16_t> s) noexcept override {
        if (outBlocks.size() < outBlocks.capacity()) outBlocks.push_back(b);
        for (int16_t v : s)
            if (played.size() < played.capacity()) played.push_back(v);
    }
    void phoneInput(const AudioBlock& b, std::span<int16_t> out) noexcept override {
        if (inBlocks.size() < inBlocks.capacity()) inBlocks.push_back(b);
        for (auto& s : out) s = make(next++);
    }
};

// A player in the manner of the audio-jack readers: copies up to one buffer of its samples per refill,
// then asks the queue to stop once everything was handed over.
struct Player {
    std::shared_ptr<AudioQueue> queue;
    std::vector<int16_t> samples;
    // The next sample to hand over; it moves on when a buffer is filled, not when it is played.
    size_t position = 0;
    uint32_t perBuffer = 512;
    std::vector<fnd::Duration> returned;
    std::vector<std::string> threads;
    std::vector<std::pair<fnd::Duration, bool>> running;
    // Set by the test just before start, so recorded times are relative to it.
    fnd::TimePoint t0;
    Player() {
        returned.reserve(64);
        threads.reserve(64);
    }

    static void refill(void* self, AudioQueue* q, AudioQueueBuffer* b) {
        auto* p = static_cast<Player*>(self);
        if (p->returned.size() < p->returned.capacity()) p->returned.push_back(fnd::Clock::now() - p->t0);
        p->fill(q, b);
    }
    void fill(AudioQueue* q, AudioQueueBuffer* b) {
        // With nothing left, the buffer is not enqueued again and the queue is asked to stop after
        // playing what it still holds. Later refills take this path too.
        if (position >= samples.size()) {
            q->stop(false);
            return;
        }
        size_t n = std::min<size_t>(perBuffer, samples.size() - position);
        auto* out = static_cast<int16_t*>(b->audioData);
        // The buffer is cleared first so that a short last portion is followed by silence, not by
        // samples left from its previous use.
        std::fill(out, out + perBuffer, int16_t(0));
        std::copy_n(samples.begin() + std::ptrdiff_t(position), n, out);
        position += n;
        // Always the full size, two bytes per 16-bit sample, even when fewer samples were copied:
        // 512 samples make 1024 bytes.
        b->audioDataByteSize = perBuffer * 2;
        q->enqueueBuffer(b);
    }
    // Records the time, the state and the thread of each running change, so the test can check
    // where the listener was called.
    static void onRunning(void* self, AudioQueue* q, QueueProperty) {
        auto* p = static_cast<Player*>(self);
        p->running.push_back({fnd::Clock::now() - p->t0, q->isRunning()});
        p->threads.push_back(fnd::Thread::current().name());
    }
};

class AudioQueueTest : public ::testing::Test {
protected:
    std::shared_ptr<Endpoint> endpoint = std::make_shared<Endpoint>();
    // Read when the fixture is built, before the test body runs, so TearDown compares against the
    // count from before any queue existed.
    uint64_t allocationsBefore = fnd::realtimeAllocationCount();
    // Each test gets a fresh endpoint, plugged in before any queue is created.
    void SetUp() override { AudioHardware::shared()->plugHeadset(endpoint, true); }
    void TearDown() override { EXPECT_EQ(fnd::realtimeAllocationCount(), allocationsBefore) << "a queue callback allocated"; }
};

TEST_F(AudioQueueTest, OutputPlaysItsBuffersBackToBackThenDrainsAndStops) {
    Player player;
    player.samples.resize(1408);
    for (size_t i = 0; i < player.samples.size(); ++i) player.samples[i] = int16_t(i + 1);
    ASSERT_EQ(AudioQueue::newOutput(StreamFormat::pcm16(16000, 1), &Player::refill, &player, player.queue), kNoErr);
    auto& q = *player.queue;
    ASSERT_EQ(q.addPropertyListener(QueueProperty::IsRunning, &Player::onRunning, &player), kNoErr);
    AudioQueueBuffer* buffers[3];
    for (auto& b : buffers) ASSERT_EQ(q.allocateBuffer(1024, &b), kNoErr);
    player.t0 = fnd::Clock::now();
    // The same fill that serves the callback primes the queue. The three buffers take 512, 512 and
    // 384 samples, so everything is handed over before start and the first returned buffer already
    // triggers the stop.
    for (auto* b : buffers) player.fill(&q, b);
    ASSERT_EQ(q.start(), kNoErr);
    world().advance(1s);

    // 512 + 512 + 384 samples (the last buffer full-size, its tail silent), then the queue stops.
    ASSERT_EQ(endpoint->played.size(), 1536u);
    for (size_t i = 0; i < 1408; ++i) ASSERT_EQ(endpoint->played[i], int16_t(i + 1)) << i;
    // The first sample after the signal comes from the cleared tail of the third buffer.
    EXPECT_EQ(endpoint->played[1408], 0);
    ASSERT_EQ(player.returned.size(), 3u);
    // Buffers come back after 32, 64 and 96 ms, each with the latency added.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(player.returned[k], frames(512 * (k + 1), 16000) + L) << k;
    ASSERT_EQ(endpoint->outBlocks.size(), 3u);
    // Only the first block of a stream is marked as a break; the third must follow the second
    // without a gap.
    EXPECT_TRUE(endpoint->outBlocks[0].discontinuity);
    EXPECT_FALSE(endpoint->outBlocks[2].discontinuity);
    // The third block starts after 1024 frames, 64 ms into the stream.
    EXPECT_EQ(endpoint->outBlocks[2].time - player.t0, frames(1024, 16000));
    EXPECT_EQ(endpoint->outBlocks[2].sampleRate, 16000u);
    EXPECT_FLOAT_EQ(endpoint->outBlocks[2].systemVolume, 0.5f) << "the system volume travels with the output";
    ASSERT_EQ(player.running.size(), 2u);
    EXPECT_EQ(player.running[0], std::make_pair(fnd::Duration(0), true));
    // The stop is reported once all 1536 frames have played, at 96 ms plus latency, although it
    // was requested when the first buffer came back.
    EXPECT_EQ(player.running[1], std::make_pair(frames(1536, 16000) + L, false));
    EXPECT_EQ(player.threads[0], q.thread().name());
    EXPECT_EQ(q.thread().name().rfind("audio.queue.out.", 0), 0u);
    EXPECT_FALSE(q.isRunning());
    EXPECT_EQ(q.dispose(true), kNoErr);
}

// A busy machine holds up a queue's thread: the hardware kept its pace, so the output plays every buffer late,
// back to back on its own timeline, and the input hands over every buffer late, in a burst, with its own time
// stamp and nothing lost. Only an output that has ended tells the jack that silence follows.
TEST_F(AudioQueueTest, AQueueThreadHeldUpLosesNothingAndOnlyAnEndIsSilence) {
    Player player;
    // Eight buffers of 32 ms each, 256 ms in all. Three are queued before the start, so the other
    // five depend on refills from the delayed thread.
    player.samples.resize(512 * 8);
    for (size_t i = 0; i < player.samples.size(); ++i) player.samples[i] = int16_t(i + 1);
    ASSERT_EQ(AudioQueue::newOutput(StreamFormat::pcm16(16000, 1), &Player::refill, &player, player.queue), kNoErr);
    struct Recorder {
        std::vector<AudioTimeStamp> stamps;
        std::vector<int16_t> heard;
        static void input(void* self, AudioQueue* q, AudioQueueBuffer* b, const AudioTimeStamp* t, uint32_t packets,
                          const void*) {
            auto* r = static_cast<Recorder*>(self);
            if (r->stamps.size() < r->stamps.capacity()) r->stamps.push_back(*t);
            const auto* samples = static_cast<const int16_t*>(b->audioData);
            // The loop stops at the reserved 16384 samples, which is 32 buffers; the time stamps
            // go on being recorded after that.
            for (uint32_t i = 0; i < packets && r->heard.size() < r->heard.capacity(); ++i) r->heard.push_back(samples[i]);
            // A buffer that comes back once the queue no longer runs is not enqueued again.
            if (q->isRunning()) q->enqueueBuffer(b);
        }
    } recorder;
    recorder.stamps.reserve(64);
    recorder.heard.reserve(1 << 14);
    std::shared_ptr<AudioQueue> input;
    ASSERT_EQ(AudioQueue::newInput(StreamFormat::pcm16(16000, 1), &Recorder::input, &recorder, input), kNoErr);
    for (int i = 0; i < 3; ++i) {
        AudioQueueBuffer* b = nullptr;
        ASSERT_EQ(player.queue->allocateBuffer(1024, &b), kNoErr);
        player.fill(player.queue.get(), b);
        ASSERT_EQ(input->allocateBuffer(1024, &b), kNoErr);
        ASSERT_EQ(input->enqueueBuffer(b), kNoErr);
    }
    player.t0 = fnd::Clock::now();
    ASSERT_EQ(player.queue->start(), kNoErr);
    ASSERT_EQ(input->start(), kNoErr);
    // Both threads away for seven buffers' time (224 ms at 512 frames of 16000 Hz).
    for (auto* q : {player.queue.get(), input.get()}) fnd::performOnThread(q->thread(), [] { fnd::sleepFor(224ms); }, false);
    // The threads are free again at 224 ms, so by 240 ms the output has been refilled late but
    // still has signal to play.
    world().advance(240ms);
    EXPECT_TRUE(endpoint->ended.empty()) << "a late output is not silence";
    world().advance(1s);

    ASSERT_EQ(endpoint->played.size(), player.samples.size());
    for (size_t i = 0; i < player.samples.size(); ++i) ASSERT_EQ(endpoint->played[i], int16_t(i + 1)) << i;
    ASSERT_EQ(endpoint->outBlocks.size(), 8u);
    for (size_t k = 0; k < 8; ++k) {
        // Although refills were late, each block keeps its place on the timeline: block 3 starts
        // at 96 ms and block 7 at 224 ms.
        EXPECT_EQ(endpoint->outBlocks[k].time - player.t0, frames(512 * k, 16000)) << k;
        EXPECT_EQ(endpoint->outBlocks[k].discontinuity, k == 0) << k;
    }
    ASSERT_EQ(endpoint->ended.size(), 1u);
    // The end is announced once, at 256 ms, exactly where the eighth buffer finishes.
    EXPECT_EQ(endpoint->ended[0].time - player.t0, frames(512 * 8, 16000));

    // In 1240 ms of capture 38 buffers of 32 ms are completed; the bound leaves a little room.
    ASSERT_GE(recorder.stamps.size(), 35u);
    // Stamps must rise by exactly 512 frames, so a buffer lost during the delay would leave a
    // jump.
    for (size_t k = 0; k < recorder.stamps.size(); ++k) EXPECT_EQ(recorder.stamps[k].sampleTime, double(512 * k)) << k;
    for (size_t i = 0; i < recorder.heard.size(); ++i) ASSERT_EQ(recorder.heard[i], int16_t(i)) << i;
    // Disposed while the recorder and player still exist, since the queues hold plain pointers to
    // them.
    EXPECT_EQ(input->dispose(true), kNoErr);
    EXPECT_EQ(player.queue->dispose(true), kNoErr);
}

TEST_F(AudioQueueTest, ImmediateStopAndVolume) {
    Player player;
    // Far more samples than the test plays, so the player never asks for a stop itself. The
    // constant value makes scaling easy to check.
    player.samples.assign(100000, 1000);
    ASSERT_EQ(AudioQueue::newOutput(StreamFormat::pcm16(44100, 1), &Player::refill, &player, player.queue), kNoErr);
    auto& q = *player.queue;
    ASSERT_EQ(q.setVolume(0.5f), kNoErr);
    SystemVolume::shared()->setVolume(0.9f);
    AudioQueueBuffer* buffers[3];
    for (auto& b : buffers) {
        ASSERT_EQ(q.allocateBuffer(1024, &b), kNoErr);
        player.fill(&q, b);
    }
    ASSERT_EQ(q.start(), kNoErr);
    // Long enough for two buffers of about 11.6 ms to play and come back, but not for the third.
    world().advance(frames(512 * 2, 44100) + 2 * L);
    EXPECT_EQ(player.returned.size(), 2u);
    ASSERT_EQ(q.stop(true), kNoErr);
    EXPECT_FALSE(q.isRunning());
    world().advance(1s);
    EXPECT_EQ(player.returned.size(), 2u) << "nothing more comes back after an immediate stop";
    // The jack receives a buffer's samples as a whole when it begins, so the third counts in full
    // even though it was cut short.
    ASSERT_EQ(endpoint->played.size(), 512u * 3) << "two played, the third begun; the refills wait behind it";
    // 1000 scaled by 0.5 gives 500.
    EXPECT_EQ(endpoint->played[5], 500) << "the queue's volume scales the samples";
    // The system level is carried beside the samples in the block; if it were applied to them too,
    // the value above would be 450.
    EXPECT_FLOAT_EQ(endpoint->outBlocks[0].systemVolume, 0.9f) << "the system volume does not";
    // The queue starts again with the buffers it still has... none: they were dropped.
    ASSERT_EQ(q.start(), kNoErr);
    world().advance(100ms);
    // The count has not moved, so the restarted queue had nothing to play.
    EXPECT_EQ(endpoint->played.size(), 512u * 3);
}

// Captures into preallocated storage and re-enqueues while the queue runs.
struct InputRecorder {
    std::shared_ptr<AudioQueue> queue;
    std::vector<int16_t> samples;
    std::vector<uint32_t> packets;
    std::vector<fnd::Duration> at;
    std::vector<LevelMeter> levels;
    fnd::TimePoint t0;
    // Cleared by a test that wants buffers to stay with it after they are delivered.
    bool requeue = true;
    InputRecorder() {
        // Storage is reserved here because input runs as a queue callback and must not allocate.
        samples.reserve(1 << 18);
        packets.reserve(256);
        at.reserve(256);
        levels.reserve(256);
    }
    static void input(void* self, AudioQueue* q, AudioQueueBuffer* b, const AudioTimeStamp*, uint32_t n, const void*) {
        auto* r = static_cast<InputRecorder*>(self);
        r->packets.push_back(n);
        r->at.push_back(fnd::Clock::now() - r->t0);
        auto* s = static_cast<const int16_t*>(b->audioData);
        for (uint32_t i = 0; i < n && r->samples.size() < r->samples.capacity(); ++i) r->samples.push_back(s[i]);
        LevelMeter m;
        // The level is recorded only if the query succeeds; with metering off it returns an error
        // and the list stays empty.
        if (q->currentLevelMeterDB(m) == kNoErr) r->levels.push_back(m);
        if (r->requeue && q->isRunning()) q->enqueueBuffer(b);
    }
};

TEST_F(AudioQueueTest, InputDeliversContinuousBuffersWithTheirLevel) {
    // A 1000 Hz sine with a peak of 16384, half of 32768. It is computed from the sample index
    // alone, so the test can call it again for the expected values.
    endpoint->make = [](uint64_t i) { return int16_t(std::lround(16384 * std::sin(2 * M_PI * 1000 * double(i) / 44100))); };
    InputRecorder rec;
    ASSERT_EQ(AudioQueue::newInput(StreamFormat::pcm16(44100, 1), &InputRecorder::input, &rec, rec.queue), kNoErr);
    auto& q = *rec.queue;
    EXPECT_EQ(q.thread().name().rfind("audio.queue.in.", 0), 0u);
    ASSERT_EQ(q.enableLevelMetering(true), kNoErr);
    for (int i = 0; i < 3; ++i) {
        AudioQueueBuffer* b;
        // 8820 frames of two bytes are 200 ms at 44100 Hz.
        ASSERT_EQ(q.allocateBuffer(8820 * 2, &b), kNoErr);
        ASSERT_EQ(q.enqueueBuffer(b), kNoErr);
    }
    rec.t0 = fnd::Clock::now();
    ASSERT_EQ(q.start(), kNoErr);
    // Exactly five buffers are filled in one second; the extra latency lets the fifth callback
    // run.
    world().advance(1s + 2 * L);
    ASSERT_EQ(rec.packets, (std::vector<uint32_t>{8820, 8820, 8820, 8820, 8820}));
    // Deliveries are expected at 200, 400, 600, 800 and 1000 ms, each plus the latency.
    for (size_t k = 0; k < rec.at.size(); ++k) EXPECT_EQ(rec.at[k], frames(8820 * (k + 1), 44100) + L) << k;
    ASSERT_EQ(rec.samples.size(), 5u * 8820);
    // Comparing with the generator across all 44100 samples shows that nothing is lost where
    // buffers meet.
    for (size_t i = 0; i < rec.samples.size(); ++i) ASSERT_EQ(rec.samples[i], endpoint->make(i)) << i;
    ASSERT_EQ(endpoint->inBlocks.size(), 5u);
    EXPECT_TRUE(endpoint->inBlocks[0].discontinuity);
    EXPECT_FALSE(endpoint->inBlocks[1].discontinuity);
    // The second block begins 200 ms after the start, without the callback latency.
    EXPECT_EQ(endpoint->inBlocks[1].time - rec.t0, frames(8820, 44100));
    // A sine of half full scale: peak −6.02 dB, average (RMS) −9.03 dB.
    ASSERT_EQ(rec.levels.size(), 5u);
    EXPECT_NEAR(rec.levels[0].peakPower, -6.02, 0.01);
    EXPECT_NEAR(rec.levels[0].averagePower, -9.03, 0.01);

    // An immediate stop hands back the buffer being filled with no packets; nothing comes after.
    rec.requeue = false;
    // Stops the capture about halfway through the sixth buffer. Two others were already enqueued,
    // so capture goes on although buffers are no longer given back.
    world().advance(100ms);
    ASSERT_EQ(q.stop(true), kNoErr);
    world().advance(1s);
    EXPECT_EQ(rec.packets.size(), 6u);
    // The unfinished buffer is returned with a count of zero, not with the part captured so far.
    EXPECT_EQ(rec.packets.back(), 0u);
}

// A new queue is made ready and started by the caller as the platform's queues are: its stream begins when
// start() is called, however late its own thread first runs (a busy machine). A capture started just after a
// command was played so hears the reply that follows it.
TEST_F(AudioQueueTest, ANewQueueStartsWhenStartIsCalledHoweverLateItsThreadFirstRuns) {
    // Both directions run the same steps, with the message naming the one that failed.
    for (const bool output : {false, true}) {
        const char* what = output ? "output" : "input";
        // The endpoint is shared by both rounds. Clearing keeps the reserved capacity, so the
        // callbacks still need no allocation.
        endpoint->outBlocks.clear();
        endpoint->inBlocks.clear();
        Player player;
        player.samples.assign(512 * 4, 1000);
        InputRecorder rec;
        // A reference to the recorder's or player's own pointer, which newOutput or newInput fills
        // in.
        auto& queue = output ? player.queue : rec.queue;
        ASSERT_EQ(output ? AudioQueue::newOutput(StreamFormat::pcm16(16000, 1), &Player::refill, &player, queue)
                         : AudioQueue::newInput(StreamFormat::pcm16(8000, 1), &InputRecorder::input, &rec, queue),
                  kNoErr);
        // The queue's thread is held up for 300 ms before it first runs anything.
        fnd::performOnThread(queue->thread(), [] { fnd::sleepFor(300ms); }, false);
        const fnd::TimePoint called = fnd::Clock::now();
        for (int i = 0; i < 3; ++i) {
            AudioQueueBuffer* b = nullptr;
            ASSERT_EQ(queue->allocateBuffer(1024, &b), kNoErr) << what;
            if (output) {
                player.fill(queue.get(), b);
            } else {
                ASSERT_EQ(queue->enqueueBuffer(b), kNoErr) << what;
            }
        }
        ASSERT_EQ(queue->start(), kNoErr) << what;
        // Virtual time has not moved, so allocating, enqueuing and starting did not wait for the
        // delayed thread.
        EXPECT_EQ(fnd::Clock::now(), called) << what << ": the calls waited";
        world().advance(1s);
        const auto& blocks = output ? endpoint->outBlocks : endpoint->inBlocks;
        ASSERT_FALSE(blocks.empty()) << what;
        // The first block carries the time of the start call, not the time 300 ms later when the
        // thread became free.
        EXPECT_EQ(blocks[0].time, called) << what << ": the stream began when its thread first ran";
        // The player and recorder end with this round, so the queue that points to them must be
        // disposed of first.
        EXPECT_EQ(queue->dispose(true), kNoErr) << what;
    }
}

TEST_F(AudioQueueTest, InputWithoutBuffersLosesTheSignalAndRestartsTheStream) {
    InputRecorder rec;
    // The single buffer is kept after delivery, which leaves the queue running with nothing to
    // fill.
    rec.requeue = false;
    ASSERT_EQ(AudioQueue::newInput(StreamFormat::pcm16(8000, 1), &InputRecorder::input, &rec, rec.queue), kNoErr);
    auto& q = *rec.queue;
    AudioQueueBuffer* b;
    // 1600 frames are 200 ms at 8000 Hz, so the buffer is delivered well before the 500 ms pass
    // and about 300 ms go uncaptured.
    ASSERT_EQ(q.allocateBuffer(1600 * 2, &b), kNoErr);
    ASSERT_EQ(q.enqueueBuffer(b), kNoErr);
    ASSERT_EQ(q.start(), kNoErr);
    world().advance(500ms);
    ASSERT_EQ(rec.packets.size(), 1u);
    // The same buffer is enqueued again by hand, and the queue takes it up without another start.
    ASSERT_EQ(q.enqueueBuffer(b), kNoErr);
    world().advance(500ms);
    ASSERT_EQ(rec.packets.size(), 2u);
    ASSERT_EQ(endpoint->inBlocks.size(), 2u);
    // The pause makes the second block a new stretch of signal, so it is marked as a break.
    EXPECT_TRUE(endpoint->inBlocks[1].discontinuity);
    EXPECT_EQ(endpoint->inBlocks[1].time - endpoint->inBlocks[0].time, 500ms) << "capture resumed at the enqueue";
    // This stop is not immediate, so the test lets the pending work finish before it checks the
    // state.
    EXPECT_EQ(q.stop(false), kNoErr);
    world().runUntilIdle();
    EXPECT_FALSE(q.isRunning());
}

TEST_F(AudioQueueTest, RejectsBadFormatsBuffersAndScriptedFailures) {
    std::shared_ptr<AudioQueue> q;
    // Does nothing with returned buffers, so a buffer enqueued in this test plays once.
    auto noop = [](void*, AudioQueue*, AudioQueueBuffer*) {};
    for (double rate : {8000.0, 16000.0, 32000.0, 44100.0})
        EXPECT_EQ(AudioQueue::newOutput(StreamFormat::pcm16(rate, 1), noop, nullptr, q), kNoErr) << rate;
    EXPECT_EQ(AudioQueue::newOutput(StreamFormat::pcm16(22050, 1), noop, nullptr, q), kFormatUnsupportedDataFormat);
    // The variable still held the queue for 44100 Hz, so this shows that a refused format clears
    // it.
    EXPECT_EQ(q, nullptr);
    ASSERT_EQ(AudioQueue::newOutput(StreamFormat::pcm16(16000, 2), noop, nullptr, q), kNoErr);
    std::shared_ptr<AudioQueue> other;
    ASSERT_EQ(AudioQueue::newOutput(StreamFormat::pcm16(16000, 1), noop, nullptr, other), kNoErr);
    AudioQueueBuffer *mine, *theirs;
    ASSERT_EQ(q->allocateBuffer(400, &mine), kNoErr);
    ASSERT_EQ(other->allocateBuffer(400, &theirs), kNoErr);
    // A buffer can be enqueued only on the queue that allocated it.
    EXPECT_EQ(q->enqueueBuffer(theirs), kQueueErrInvalidBuffer);
    // Allocating sets the capacity but not the amount of data, so the buffer is refused until its
    // byte size is set.
    EXPECT_EQ(q->enqueueBuffer(mine), kQueueErrBufferEmpty);
    mine->audioDataByteSize = 400;
    EXPECT_EQ(q->enqueueBuffer(mine), kNoErr);
    EXPECT_EQ(q->enqueueBuffer(mine), kQueueErrInvalidBuffer) << "already queued";
    LevelMeter m;
    EXPECT_EQ(q->currentLevelMeterDB(m), kQueueErrInvalidParameter) << "metering off";

    auto& script = AudioHardware::shared()->script();
    // The scripted error applies to one start only; the second call below succeeds.
    script.fail("queue.start", -66681);
    EXPECT_EQ(q->start(), -66681);
    EXPECT_FALSE(q->isRunning());
    EXPECT_EQ(q->start(), kNoErr);
    world().advance(100ms);
    // 400 bytes are 100 stereo frames of two 16-bit samples, and one sample per frame is played.
    ASSERT_EQ(endpoint->played.size(), 100u) << "stereo: the left channel reaches the jack";
    EXPECT_EQ(q->dispose(true), kNoErr);
    // A disposed queue answers with an error instead of starting again.
    EXPECT_EQ(q->start(), kQueueErrDisposalPending);
    // The four enqueue calls on this queue include three that were refused, so the script counts
    // attempts and not successes.
    EXPECT_GE(script.count("queue.enqueue"), 4u);
}

}  // namespace
}  // namespace dev
