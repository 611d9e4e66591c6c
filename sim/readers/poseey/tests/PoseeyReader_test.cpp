// The simulated reader on its own: it takes whole, well-formed command frames once, answers after them,
// and hears and speaks without allocating.
#include <gtest/gtest.h>

#include "platform/foundation/RealtimeCheck.h"
#include "sim/readers/poseey/PoseeyReader.h"

namespace sim {
namespace {

// Encodes command frames as the sound a phone would play and pushes them through the simulated
// reader in blocks, then looks at the samples it says back. Two helpers build a frame and turn it
// into samples; Wire carries both directions and keeps a clock for each. Both clocks start at
// zero, so a command has to be played before the stretch of recording that should hold its answer.
constexpr uint32_t kPhoneRate = 16000;

// The phone's code written from its description: a 1 bit is one 1000 Hz period, a 0 bit two 2000 Hz
// periods; preamble, the bytes least significant bit first, 20 ones, silence.
std::vector<int16_t> phoneSignal(const fnd::Bytes& frame) {
    std::vector<int16_t> s(1, 0);
    auto bit = [&](int b) {
        // Either bit lasts 16 samples: two halves of 8 for a 1, four of 4 for a 0. The even number
        // of halves ends each bit negative, so the sign still alternates into the next bit.
        const int half = b ? 8 : 4;
        for (int p = 0; p < (b ? 2 : 4); ++p) s.insert(s.end(), size_t(half), p % 2 ? int16_t(-30000) : int16_t(30000));
    };
    for (int i = 0; i < 32; ++i) bit(1);
    for (int i = 0; i < 4; ++i) bit(0), bit(1);
    for (int i = 0; i < 8; ++i) bit(1);
    for (uint8_t byte : frame)
        for (int k = 0; k < 8; ++k) bit((byte >> k) & 1);
    for (int i = 0; i < 20; ++i) bit(1);
    s.insert(s.end(), 320, int16_t(0));
    return s;
}

fnd::Bytes command(uint8_t serial, const fnd::Bytes& data) {
    fnd::Bytes f(data.size() + 4, 0);
    f[0] = 0x9B;
    f[1] = serial;
    f[2] = uint8_t(data.size());
    std::copy(data.begin(), data.end(), f.begin() + 3);
    // The check byte starts as zero and gathers the XOR of every byte before it; the loop stops
    // short of it.
    for (size_t i = 0; i + 1 < f.size(); ++i) f.back() ^= f[i];
    return f;
}

struct Wire {
    PoseeyReader& reader;
    int64_t heardNs = 0, spokenNs = 0;
    void play(const std::vector<int16_t>& samples) {
        for (size_t pos = 0; pos < samples.size(); pos += 512) {
            const size_t n = std::min<size_t>(512, samples.size() - pos);
            reader.hear(std::span(samples).subspan(pos, n), {fnd::TimePoint(fnd::Duration(heardNs)), kPhoneRate});
            heardNs += int64_t(n) * 1'000'000'000 / kPhoneRate;
        }
    }
    // Samples the reader says over `seconds` of the phone's recording.
    std::vector<int16_t> listen(double seconds) {
        std::vector<int16_t> out(size_t(seconds * 44100));
        for (size_t pos = 0; pos < out.size(); pos += 1000) {
            const size_t n = std::min<size_t>(1000, out.size() - pos);
            // Only the first block, at time zero, is flagged as the start of the stream; later
            // calls to listen continue the same stream.
            reader.speak(std::span(out).subspan(pos, n), {fnd::TimePoint(fnd::Duration(spokenNs)), 44100, spokenNs == 0});
            spokenNs += int64_t(n) * 1'000'000'000 / 44100;
        }
        return out;
    }
    static size_t loud(const std::vector<int16_t>& s) {
        return size_t(std::count_if(s.begin(), s.end(), [](int16_t x) { return x != 0; }));
    }
};

TEST(PoseeyReader, TakesEachCommandOnceAndAnswersAfterIt) {
    // With calibration bursts off, any non-zero sample must belong to an answer.
    PoseeyReader reader({.calibrationKeyAttempt = 0});
    Wire wire{reader};
    const fnd::Bytes level = command(2, {0x00, 0x0F, 0x00, 0x01, 0x55});
    EXPECT_EQ(fnd::toHex(level), "9B0205000F000155C7");
    const auto signal = phoneSignal(level);
    // Nine bytes give 1 + (48 + 72 + 20) * 16 + 320 = 2561 samples, about 0.16 s, closing silence
    // included.
    const double frameSeconds = double(signal.size()) / kPhoneRate;
    wire.play(signal);
    wire.play(signal);  // the repeat a second later
    EXPECT_EQ(reader.framesTaken(), std::vector<fnd::Bytes>{level});
    EXPECT_EQ(reader.repeatsHeard(), 1u);
    const auto said = wire.listen(1.0);
    const size_t first = size_t(std::find_if(said.begin(), said.end(), [](int16_t x) { return x != 0; }) - said.begin());
    EXPECT_NEAR(double(first) / 44100, frameSeconds + 0.005, 0.02) << "the answer begins 5 ms after the command ends";
    // Serial 2 is answered with 3, and 0x11 counts the 17 bytes between it and the XOR; 0x57 is
    // the default battery level, 87.
    EXPECT_EQ(fnd::toHex(reader.replyTo(level)), "5B031100001E00A1B2C3D4E5F6071857010202151C");
}

TEST(PoseeyReader, RejectsBrokenFramesAndHearsNothingUnpowered) {
    PoseeyReader reader({.calibrationKeyAttempt = 0, .minPowerVolume = 0.5f});
    Wire wire{reader};
    fnd::Bytes badXor = command(2, {0x0A, 0x00});
    badXor.back() ^= 1;
    auto cut = phoneSignal(command(2, {0x0A, 0x00}));
    // Samples 700 to 704 end bit 43, in the preamble's last ones, so its second half shrinks from
    // 8 samples to 3.
    cut.erase(cut.begin() + 700, cut.begin() + 705);  // a bit loses samples
    wire.play(cut);
    wire.play(phoneSignal(badXor));
    EXPECT_EQ(reader.framesRejected(), 2u);
    // Below the volume that powers it the reader hears nothing.
    const auto signal = phoneSignal(command(4, {0x0A, 0x00}));
    // Called directly because play passes no volume; 0.3 is under the 0.5 set above.
    reader.hear(signal, {fnd::TimePoint(fnd::Duration(wire.heardNs)), kPhoneRate, false, 0.3f});
    EXPECT_TRUE(reader.framesTaken().empty());
    EXPECT_EQ(Wire::loud(wire.listen(1.0)), 0u);
}

TEST(PoseeyReader, HearsAndSpeaksWithoutAllocating) {
    PoseeyReader reader({.calibrationKeyAttempt = 3, .highTone = true, .badCardFrames = true});
    Wire wire{reader};
    const auto read = phoneSignal(command(2, {0x03, 0x02, 0xFD, 0x41}));
    const auto stop = phoneSignal(command(4, {0xFE, 0x01}));
    std::vector<int16_t> said(2 * 44100);
    // Counting starts only after the signals and the output buffer exist, since building them
    // allocates.
    fnd::AllocationScope allocations;
    wire.play(read);
    for (size_t pos = 0; pos < said.size(); pos += 4410)
        reader.speak(std::span(said).subspan(pos, 4410), {fnd::TimePoint(std::chrono::microseconds(pos * 1'000'000 / 44100)),
                                                         44100, pos == 0});
    wire.play(stop);
    const size_t during = allocations.count();
    EXPECT_GT(Wire::loud(said), 0u);
    EXPECT_EQ(during, 0u);
    EXPECT_EQ(reader.framesTaken().size(), 2u);
}

}  // namespace
}  // namespace sim
