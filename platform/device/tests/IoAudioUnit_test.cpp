/*
 * Drives the input and output audio unit as an application would, against simulated hardware with
 * a scripted endpoint on the headset jack. The endpoint injects a ramp, the client's render
 * callback pulls it in and plays it back one higher, so a lost, repeated or shifted sample shows
 * up as a wrong value. The tests advance the world's clock to computed due times, which makes the
 * number of render cycles exact. The unit has to be found, created, configured, initialised and
 * started in that order, which setUp does for most tests.
 */
#include "platform/device/IoAudioUnit.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/device/AudioHardware.h"
#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/PeriodicTask.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"

namespace dev {
namespace {

using ::fnd::testing::world;

// Injects a ramp (the wire's running sample count) into the phone and records what the phone plays.
struct RampEndpoint : AudioEndpoint {
    // Counts the samples handed to the phone, so a captured value equals its position on the wire.
    // The longest run is 8478 samples, well inside the range of int16_t.
    int16_t next = 0;
    std::vector<int16_t> played;
    std::vector<AudioBlock> inputBlocks, outputBlocks;
    RampEndpoint() {
        // Room is reserved up front because the callbacks run in the render cycle, where one test
        // checks that nothing is allocated. The longest run needs 8192 blocks, one per cycle at
        // one frame each.
        played.reserve(1 << 16);
        inputBlocks.reserve(1 << 14);
        outputBlocks.reserve(1 << 14);
    }
    void phoneOutput(const AudioBlock& b, std::span<const int16_t> s) noexcept override {
        // When full, further entries are dropped, since growing the vector would allocate inside
        // the render cycle.
        if (outputBlocks.size() < outputBlocks.capacity()) outputBlocks.push_back(b);
        for (int16_t v : s)
            if (played.size() < played.capacity()) played.push_back(v);
    }
    void phoneInput(const AudioBlock& b, std::span<int16_t> out) noexcept override {
        if (inputBlocks.size() < inputBlocks.capacity()) inputBlocks.push_back(b);
        for (auto& s : out) s = next++;
    }
};

// The application side: captures the input of each cycle and plays it back, one higher, as big-endian
// stereo (the layout the audio-jack readers use).
struct Client {
    // Not owned. setUp fills it in before start, because render uses it without a check.
    IoAudioUnit* unit = nullptr;
    std::vector<int16_t> captured;
    // 16384 bytes hold 8192 mono 16-bit samples, twice the largest cycle of 4096 frames.
    std::vector<uint8_t> scratch;
    std::vector<OSStatus> renderStatuses;
    std::vector<uint32_t> frames;
    StreamFormat inFormat = StreamFormat::pcm16(44100, 1);
    Client() {
        captured.reserve(1 << 16);
        scratch.assign(1 << 14, 0);
        renderStatuses.reserve(1 << 14);
        frames.reserve(1 << 14);
    }
    // A static function, as the unit stores a plain function and a pointer. That pointer is the
    // Client itself, so the Client must outlive the last cycle.
    static OSStatus render(void* ref, uint32_t* flags, const AudioTimeStamp* ts, uint32_t, uint32_t n,
                           AudioBufferList* io) {
        auto* self = static_cast<Client*>(ref);
        AudioBufferList in;
        in.buffers[0] = {1, uint32_t(self->scratch.size()), self->scratch.data()};
        // Element 1 is the input side. The cycle's own flags and time stamp are passed on, and the
        // samples land in scratch.
        OSStatus s = self->unit->render(flags, ts, 1, n, &in);
        if (self->renderStatuses.size() < self->renderStatuses.capacity()) self->renderStatuses.push_back(s);
        if (self->frames.size() < self->frames.capacity()) self->frames.push_back(n);
        // The status and frame count are already noted, so failed cycles are counted too. Nothing
        // is written to the output, and the endpoint gets silence for this cycle.
        if (s != kNoErr) return s;
        std::vector<int16_t>& cap = self->captured;
        auto* bytes = self->scratch.data();
        auto* out = static_cast<uint8_t*>(io->buffers[0].data);
        for (uint32_t i = 0; i < n; ++i) {
            // The capture format is little-endian, low byte first: the bytes 00 02 give 512.
            int16_t v = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
            if (cap.size() < cap.capacity()) cap.push_back(v);
            // Adding one makes the output differ from the input, so the echo cannot be mistaken
            // for the captured samples themselves.
            uint16_t w = uint16_t(v + 1);
            // A stereo frame takes four bytes, with the same sample in both channels, high byte
            // first: 512 is written as 02 00 02 00.
            for (int c = 0; c < 2; ++c) {
                out[4 * i + 2 * c] = uint8_t(w >> 8);
                out[4 * i + 2 * c + 1] = uint8_t(w);
            }
        }
        return kNoErr;
    }
};

// The set-up sequence of the audio-jack engine; returns the first failing status.
OSStatus setUp(std::shared_ptr<IoAudioUnit>& unit, Client& client) {
    const AudioComponent* component =
        findAudioComponent({kUnitTypeOutput, kUnitSubTypeRemoteIO, uint32_t(fourCC("xxxx")), 0, 0});
    // The lookup gives a null pointer and not a status, which is why a scripted failure of -1 on
    // unit.find is expected to surface as kComponentErrNotFound.
    if (!component) return kComponentErrNotFound;
    if (OSStatus s = IoAudioUnit::newInstance(component, unit)) return s;
    client.unit = unit.get();
    if (OSStatus s = unit->enableIO(UnitScope::Input, 1, true)) return s;
    // Scopes are seen from the unit: the input scope of element 0 takes what the application
    // plays, and the output scope of element 1 below gives what it captures.
    if (OSStatus s = unit->setStreamFormat(UnitScope::Input, 0, StreamFormat::pcm16(44100, 2, true))) return s;
    if (OSStatus s = unit->setStreamFormat(UnitScope::Output, 1, client.inFormat)) return s;
    if (OSStatus s = unit->setRenderCallback(UnitScope::Input, 0, &Client::render, &client)) return s;
    if (OSStatus s = unit->initialize()) return s;
    return unit->start();
}

TEST(IoAudioUnit, EachSetUpStepCanFailWithItsStatus) {
    struct Case {
        const char* call;
        int skip;
        OSStatus status;
        OSStatus expected;
    } cases[] = {
        {"unit.find", 0, -1, kComponentErrNotFound},
        {"unit.new", 0, -2, -2},
        {"unit.enableIO", 0, -3, -3},
        {"unit.setStreamFormat", 0, -4, -4},
        {"unit.setStreamFormat", 1, -5, -5},
        {"unit.setRenderCallback", 0, -6, -6},
        {"unit.initialize", 0, -7, -7},
        {"unit.start", 0, -8, -8},
    };
    auto hardware = AudioHardware::shared();
    for (auto& c : cases) {
        // One failure after c.skip successful calls. The skip of 1 lets the playback format
        // through and fails the capture format, as both are set by the same call.
        hardware->script().fail(c.call, c.status, 1, c.skip);
        std::shared_ptr<IoAudioUnit> unit;
        Client client;
        EXPECT_EQ(setUp(unit, client), c.expected) << c.call << " " << c.skip;
        // Long enough for several cycles had the unit been started, so an empty frame list shows
        // that none ran.
        world().advance(std::chrono::milliseconds(100));
        EXPECT_TRUE(client.frames.empty()) << c.call;
        // A failed lookup returns before any unit is created, so the pointer may still be null.
        if (unit) {
            EXPECT_FALSE(unit->isRunning());
        }
    }
    std::shared_ptr<IoAudioUnit> unit;
    Client client;
    EXPECT_EQ(setUp(unit, client), kNoErr);
    // One scripted failure and this success; the other rows stop before they reach start.
    EXPECT_EQ(hardware->script().count("unit.start"), 2u);
    EXPECT_EQ(unit->stop(), kNoErr);
    EXPECT_EQ(unit->stop(), kNoErr) << "stopping twice is harmless";
    hardware->script().fail("unit.dispose", -9);
    EXPECT_EQ(unit->dispose(), -9);
    EXPECT_EQ(unit->dispose(), kNoErr);
    EXPECT_EQ(unit->start(), kParamErr) << "a disposed unit";
}

TEST(IoAudioUnit, RenderCycleDeliversExactlyTheInjectedInputAndPlaysTheOutput) {
    const uint64_t allocationsBefore = fnd::realtimeAllocationCount();
    for (uint32_t n : {1u, 64u, 471u, 512u, 1024u, 4096u}) {
        SCOPED_TRACE(n);
        auto hardware = AudioHardware::shared();
        hardware->setFramesPerCycle(n);
        auto endpoint = std::make_shared<RampEndpoint>();
        hardware->plugHeadset(endpoint, true);
        std::shared_ptr<IoAudioUnit> unit;
        Client client;
        const fnd::TimePoint start = fnd::Clock::now();
        ASSERT_EQ(setUp(unit, client), kNoErr);
        // Enough cycles to cover 8192 frames.
        const uint64_t cycles = (8192 + n - 1) / n;
        // Cycle 0 falls due one period after the start, so the due time of index cycles - 1 is
        // reached after exactly that many cycles.
        world().advance(fnd::PeriodicTask::dueTime(start, cycles - 1, n, 44100) - start);
        ASSERT_EQ(unit->cycles(), cycles);
        ASSERT_EQ(client.captured.size(), cycles * n);
        for (size_t i = 0; i < client.captured.size(); ++i) ASSERT_EQ(client.captured[i], int16_t(i)) << i;
        for (uint32_t f : client.frames) ASSERT_EQ(f, n);
        // What was played is the input plus one, from the left channel of the big-endian stereo output.
        ASSERT_EQ(endpoint->played.size(), cycles * n);
        for (size_t i = 0; i < endpoint->played.size(); ++i) ASSERT_EQ(endpoint->played[i], int16_t(i + 1)) << i;
        // Cycle k captures [k·n, (k+1)·n) frames after the start and plays from its due time on.
        for (uint64_t k = 0; k < cycles; ++k) {
            ASSERT_EQ(endpoint->outputBlocks[k].time, fnd::PeriodicTask::dueTime(start, k, n, 44100));
            ASSERT_EQ(endpoint->inputBlocks[k].time,
                      k == 0 ? start : fnd::PeriodicTask::dueTime(start, k - 1, n, 44100));
            // Only the first block has no predecessor to follow on from.
            ASSERT_EQ(endpoint->inputBlocks[k].discontinuity, k == 0);
        }
        ASSERT_EQ(unit->stop(), kNoErr);
        // Even at 4096 frames a cycle lasts about 93 ms, so 200 ms would show at least two more
        // cycles if the unit still ran.
        world().advance(std::chrono::milliseconds(200));
        EXPECT_EQ(client.captured.size(), cycles * n) << "no cycle after stop";
        hardware->unplugHeadset();
    }
    EXPECT_EQ(fnd::realtimeAllocationCount(), allocationsBefore) << "the render cycle allocated";
}

TEST(IoAudioUnit, AFailedInputRenderSkipsThatCycleAndPlaysSilence) {
    auto hardware = AudioHardware::shared();
    hardware->setFramesPerCycle(256);
    auto endpoint = std::make_shared<RampEndpoint>();
    hardware->plugHeadset(endpoint, true);
    hardware->failInputRender(-10863, 2);
    std::shared_ptr<IoAudioUnit> unit;
    Client client;
    const fnd::TimePoint start = fnd::Clock::now();
    ASSERT_EQ(setUp(unit, client), kNoErr);
    // Index 3 is the fourth cycle: two that fail and two that work.
    world().advance(fnd::PeriodicTask::dueTime(start, 3, 256, 44100) - start);
    ASSERT_EQ(client.renderStatuses, (std::vector<OSStatus>{-10863, -10863, kNoErr, kNoErr}));
    // The input of the failed cycles is gone (the wire went on); the output of those cycles is silence.
    ASSERT_EQ(client.captured.size(), 512u);
    // Two lost cycles of 256 frames used up the ramp values 0 to 511.
    EXPECT_EQ(client.captured.front(), 512);
    ASSERT_EQ(endpoint->played.size(), 1024u);
    EXPECT_EQ(endpoint->played[0], 0);
    EXPECT_EQ(endpoint->played[511], 0);
    // The first sample after the silence is the captured 512 plus one.
    EXPECT_EQ(endpoint->played[512], 513);
    unit->dispose();
}

TEST(IoAudioUnit, RejectsWhatTheHardwareCannotDo) {
    std::shared_ptr<IoAudioUnit> unit;
    // Zero fields in the description match anything, so the type alone finds the unit.
    ASSERT_EQ(IoAudioUnit::newInstance(findAudioComponent({kUnitTypeOutput, 0, 0, 0, 0}), unit), kNoErr);
    EXPECT_EQ(findAudioComponent({uint32_t(fourCC("aumx")), 0, 0, 0, 0}), nullptr);
    StreamFormat floatFormat = StreamFormat::pcm16(44100, 1);
    floatFormat.formatFlags = kFormatFlagIsFloat;
    EXPECT_EQ(unit->setStreamFormat(UnitScope::Input, 0, floatFormat), kUnitErrFormatNotSupported);
    EXPECT_EQ(unit->setStreamFormat(UnitScope::Global, 0, StreamFormat::pcm16(44100, 1)), kUnitErrInvalidElement);
    EXPECT_EQ(unit->enableIO(UnitScope::Global, 1, true), kUnitErrInvalidScope);
    EXPECT_EQ(unit->start(), kUnitErrUninitialized);
    ASSERT_EQ(unit->enableIO(UnitScope::Input, 1, true), kNoErr);
    // The playback side still has its default rate, because the only format offered to it was
    // refused. Setting 8000 for capture is accepted on its own; the mismatch is found by
    // initialize.
    ASSERT_EQ(unit->setStreamFormat(UnitScope::Output, 1, StreamFormat::pcm16(8000, 1)), kNoErr);
    EXPECT_EQ(unit->initialize(), kUnitErrFormatNotSupported) << "one rate for both directions";
    uint32_t flags = 0;
    AudioBufferList list;
    // Input can be pulled only from within a render cycle, and this call is made from the test
    // body.
    EXPECT_EQ(unit->render(&flags, nullptr, 1, 16, &list), kUnitErrCannotDoInCurrentContext);
}

}  // namespace
}  // namespace dev
