// The simulated reader's own decoders, parser and encoder, checked against what the phone's waveform
// generator plays and against known answers.
#include "sim/readers/zenta/ZentaReaderCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/zenta/engine/AE1_CommandGenerator.h"
#include "reader/zenta/engine/tests/AE1_TestSignals.h"

namespace sim::zenta {
namespace {

using namespace ::zenta::testsignals;

// What the phone plays for these bytes at this bit rate, callback code and mode (one channel).
std::vector<int16_t> played(fnd::ByteView bytes, double rate, int callbackCode, int mode = 0, double toneHz = 0) {
    ::zenta::AE1_CommandGenerator generator;
    generator.setAudioCallbackCode(callbackCode);
    generator.setCmdOutputFrequency(rate);
    // Eight bits a byte at 44100 samples a second, doubled for the two interleaved channels. At
    // 3000 bit/s a bit is 14.7 samples, so the 26 bytes of the decoding test give 3057 samples a
    // channel and a length of 6114.
    const int length = 2 * int(44100.0 / rate * 8.0 * double(bytes.size()));
    if (toneHz > 0)
        generator.GenerateTone_FreqAndCommand(toneHz, 0.02, bytes, length, mode);
    else
        generator.GenerateTone_Command(bytes, length, mode);
    // Mode 2 takes its time from the byte count, 48 frames each, and not from the rate. The 2000
    // extra frames let the last bits still come out when silence precedes the command.
    const size_t frames = size_t(mode == 2 ? 48 * bytes.size() + 2000 : length / 2 + 2000);
    auto signal = rightChannel(play(generator, frames, 512));
    // The reader starts a signal at its first loud sample.
    size_t first = 0;
    while (first < signal.size() && signal[first] == 0) ++first;
    // A signal that is silent throughout comes back empty.
    return std::vector<int16_t>(signal.begin() + ptrdiff_t(first), signal.end());
}

// Puts a run of zero bits before the frame for the reader to measure the rate on, and 0x01 to end
// that run and mark where the frame starts. The closing 0x00 may be decoded as well, so callers
// compare just the frame's own length.
fnd::Bytes withSync(fnd::ByteView frame) {
    fnd::Bytes out(16, 0x00);
    out.push_back(0x01);
    out.insert(out.end(), frame.begin(), frame.end());
    out.push_back(0x00);
    return out;
}

TEST(ZentaReaderCodec, Crc8KnownAnswers) {
    // CRC-8 with polynomial 0x07 and initial value 0: the catalogue check value of "123456789" is 0xF4.
    EXPECT_EQ(crc8(fnd::view("123456789")), 0xF4);
    // Computed independently.
    EXPECT_EQ(crc8(fnd::Bytes{0x01, 0x02, 0x03, 0x04, 0xFF, 0x02, 0x00}), 0x72);
    // With no input the initial value 0 comes back unchanged.
    EXPECT_EQ(crc8(fnd::Bytes{}), 0x00);
}

TEST(ZentaReaderCodec, DecodesWhatThePhonePlays) {
    // 0x00 next to 0xFF gives two runs of eight equal bits, where a decoder that drifts would gain
    // or lose one.
    const fnd::Bytes frame = {0x02, 0x80, 0x00, 0x03, 0xAB, 0x00, 0xFF, 0x5C};
    struct Case {
        const char* name;
        double rate;
        int callbackCode;
        int mode;
        // The slot and frequency-shift decoders take no rate, so lambdas that ignore it fit them
        // to this one pointer type. The pointer's value later tells the Manchester cases from the
        // others.
        std::vector<uint8_t> (*decode)(std::span<const int16_t>, double);
    } cases[] = {
        {"Manchester 3000, code 3", 3000, 3, 0, decodeManchesterBits},
        {"Manchester 3000, code 4", 3000, 4, 0, decodeManchesterBits},
        {"Manchester 4000, code 4", 4000, 4, 0, decodeManchesterBits},
        {"Manchester 3150, code 5", 3150, 5, 0, decodeManchesterBits},
        {"slot shapes 11025", 11025, 4, 0, [](std::span<const int16_t> s, double) { return decodeSlotBits(s); }},
        {"frequency shift", 11025, 4, 2, [](std::span<const int16_t> s, double) { return decodeFskBits(s); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto signal = played(withSync(frame), c.rate, c.callbackCode, c.mode);
        // The reader tells the coding by its shape and measures a Manchester rate on the preamble.
        const bool manchester = c.decode == decodeManchesterBits;
        // Frequency-shift signals must count as slot shaped too, not just the 11025 slot ones.
        EXPECT_EQ(isSlotShaped(signal), !manchester);
        if (manchester) {
            // Bits are not a whole number of samples long, so the measured rate is approximate.
            // The margin at 3000 is 90, which still fails a reading of 3150.
            EXPECT_NEAR(manchesterBitRate(signal), c.rate, c.rate * 0.03);
        }
        const auto bytes = bytesAfterSync(c.decode(signal, c.rate));
        ASSERT_TRUE(bytes);
        // Keeps the copy below within the decoded bytes.
        ASSERT_GE(bytes->size(), frame.size());
        EXPECT_EQ(fnd::Bytes(bytes->begin(), bytes->begin() + ptrdiff_t(frame.size())), frame);
    }
}

TEST(ZentaReaderCodec, TonesByZeroCrossings) {
    for (double hz : {1000.0, 2400.0, 5000.0}) {
        ::zenta::AE1_CommandGenerator generator;
        generator.setAudioCallbackCode(4);
        generator.GenerateTone_Frequency(hz, 0.05);
        // 2205 frames are 0.05 s, which hold 50 periods at 1000 Hz and 250 at 5000 Hz.
        const auto signal = rightChannel(play(generator, 2205, 512));
        EXPECT_NEAR(toneFrequency(signal), hz, hz * 0.01);
    }
    EXPECT_EQ(toneFrequency(std::vector<int16_t>(100, 0)), 0);
}

TEST(ZentaReaderCodec, ManchesterRateNeedsAPreamble) {
    const std::vector<int16_t> fewLevels = {100, 100, -100, -100, 100, 100, -100, -100};
    EXPECT_EQ(manchesterBitRate(fewLevels), 0);
    EXPECT_EQ(manchesterBitRate(std::vector<int16_t>(100, 0)), 0);
    // Silence is not slot shaped either, so a false here does not by itself mean Manchester; the
    // rate of 0 above tells the two apart.
    EXPECT_FALSE(isSlotShaped(std::vector<int16_t>(100, 0)));
}

// A bad check byte still yields a command, with crcOk false, while a frame shorter than its stated
// length, an unknown opening or no bytes at all yield none. The first case also carries a byte
// after its check byte, which must not end up in the data.
TEST(ZentaReaderCodec, ParsesEachFamilysFrames) {
    struct Case {
        const char* name;
        ZentaFamily family;
        fnd::Bytes bytes;
        std::optional<ZentaCommand::Format> format;
        uint8_t cmdID;
        fnd::Bytes data;
        bool crcOk;
    } cases[] = {
        {"C05", ZentaFamily::ChipSwipe, {0x02, 0x01, 0x00, 0x02, 0x01, 0x02, 0x8C, 0x00}, ZentaCommand::Format::C05, 0x02, {0x01, 0x02}, false},
        {"C05 acknowledgement", ZentaFamily::ChipSwipe, {0xF1, 0x12, 0x34, crc8(fnd::Bytes{0xF1, 0x12, 0x34})}, ZentaCommand::Format::C05, 0xF1, {0x12, 0x34}, true},
        {"C05 short of its length", ZentaFamily::ChipSwipe, {0x02, 0x00, 0x00, 0x09, 0x01}, std::nullopt, 0, {}, false},
        {"C04", ZentaFamily::PadSwiper, replyFrameC04(0x05, fnd::Bytes{0x07}), ZentaCommand::Format::C04, 0x05, {0x07}, true},
        {"generic", ZentaFamily::PadSwiper, {0x22, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, crc8(fnd::Bytes{0x22, 0xFF, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02})},
         ZentaCommand::Format::PadSwiperGeneric, 0x22, {0x00, 0x02}, true},
        {"C11", ZentaFamily::EmvDevice, {0x10, 0x40, 0x00, 0x00, 0x01, 0x81, crc8(fnd::Bytes{0x10, 0x40, 0x00, 0x00, 0x01, 0x81})},
         ZentaCommand::Format::C11, 0x81, {0x81}, true},
        {"C11 start-up", ZentaFamily::EmvDevice, replyFrameC05(0x50, 0x80, fnd::Bytes{}), ZentaCommand::Format::C05, 0x50, {}, true},
        {"C11 unknown opening", ZentaFamily::EmvDevice, {0x33, 0x00, 0x00, 0x00, 0x00, 0x00}, std::nullopt, 0, {}, false},
        {"empty", ZentaFamily::ChipSwipe, {}, std::nullopt, 0, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto command = parseCommand(c.family, c.bytes);
        ASSERT_EQ(command.has_value(), c.format.has_value());
        // The refused cases end here; their other expected values are not compared.
        if (!command) continue;
        EXPECT_EQ(command->format, *c.format);
        EXPECT_EQ(command->cmdID, c.cmdID);
        EXPECT_EQ(command->data, c.data);
        EXPECT_EQ(command->crcOk, c.crcOk);
    }
}

TEST(ZentaReaderCodec, EncodedRepliesDecodeAtEachRate) {
    const fnd::Bytes frame = replyFrameC05(0x03, 0x00, fnd::Bytes{0x10, 0xEF});
    // At 7350 a bit is exactly 6 samples, but at 4000 it is 11.025 and at 2000 22.05, so rounding
    // must not add up over the frame.
    for (double rate : {7350.0, 4000.0, 2000.0}) {
        SCOPED_TRACE(rate);
        std::vector<int16_t> out(replySamples(frame.size(), rate));
        const size_t written = encodeReply(frame, rate, 20000, out);
        EXPECT_LE(written, out.size());
        // The buffer may be larger than the signal, so only the samples written are decoded.
        const auto bytes = bytesAfterSync(decodeManchesterBits(std::span<const int16_t>(out).first(written), rate));
        ASSERT_TRUE(bytes);
        fnd::Bytes expected = frame;
        expected.push_back(0x00);  // the dummy byte
        // The whole result is compared, not just its start: one dummy byte follows the frame and
        // nothing else.
        EXPECT_EQ(*bytes, expected);
    }
    std::vector<int16_t> tiny(10);
    // Ten samples are less than one bit at 4000, so the encoder has to stop inside the first bit
    // and return the count that fitted.
    EXPECT_EQ(encodeReply(frame, 4000, 20000, tiny), 10u) << "cut at the buffer's end";
}

}  // namespace
}  // namespace sim::zenta
