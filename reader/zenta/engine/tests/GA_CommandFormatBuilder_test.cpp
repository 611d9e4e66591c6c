/*
 * Pins down the exact bytes that the command builder produces for each client code. A test picks a
 * code, loads that code's default settings and then asks for a frame; the code, together with the
 * format argument and the command byte, decides the layout. Expected frames are put together from
 * hex text, zero runs and a CRC-8 taken over the part that the layout covers, while a few complete
 * frames are fixed literals that do not rely on the CRC helper. Playing time is checked along the
 * way, because it follows from the frame length and the output frequency.
 */
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Value.h"
#include "reader/zenta/engine/GA_Checksums.h"

namespace zenta {
namespace {

// Bytes from hex text with optional spaces.
fnd::Bytes B(std::string hex) {
    std::erase(hex, ' ');
    auto bytes = fnd::fromHex(hex);
    // Bad hex is reported as a failure, but the test goes on with empty bytes.
    EXPECT_TRUE(bytes.has_value()) << hex;
    return bytes.value_or(fnd::Bytes{});
}

fnd::Bytes zeros(size_t n) { return fnd::Bytes(n, 0x00); }

fnd::Bytes cat(std::initializer_list<fnd::Bytes> parts) {
    fnd::Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Uses the project's own CRC-8, so frames built with it prove which bytes are covered, not that
// the algorithm is right.
uint8_t crc(const fnd::Bytes& b) { return GA_getCRC8_CCITT(b); }

// GoogleTest constructs a new fixture for each test, so settings changed in one test do not reach
// another.
class GA_CommandFormatBuilderTest : public ::testing::Test {
protected:
    std::shared_ptr<GA_CommandFormatBuilder> builder = fnd::make<GA_CommandFormatBuilder>();

    // The code must be set first, because the defaults are looked up from it. Calling this again
    // on the same builder switches clients.
    void useClient(int code) {
        builder->clientCode = code;
        builder->setDefaultSettingByClientCode();
    }
};

// Before defaults are loaded the output frequency is 0 and audio is off, although client code 0
// has a row of its own with 4000 and audio on.
TEST_F(GA_CommandFormatBuilderTest, NewBuilderHoldsItsInitialSettings) {
    EXPECT_EQ(builder->clientCode, 0);
    EXPECT_EQ(builder->outputFrequency, 0);
    EXPECT_EQ(builder->audioVolume, 1.0);
    EXPECT_FALSE(builder->isEnableAudio);
    EXPECT_EQ(builder->subProtocolVersion, 0);
}

TEST_F(GA_CommandFormatBuilderTest, DefaultSettingsPerClientCode) {
    struct Case {
        int code, callback;
        double out, in, volume;
        bool history, audio, bt2, bt4;
    };
    // 0.85 and 0.8 as single-precision values widened to double. Plain 0.85 would fail the exact
    // comparison below.
    const double v85 = 0.8500000238418579, v80 = 0.800000011920929;
    const Case kCases[] = {
        {0, 4, 4000, 2000, v85, false, true, false, false},  {1, 3, 11025, 7350, 1.0, false, true, false, false},
        {2, 3, 11025, 7350, 1.0, false, true, false, true},  {3, 1, 3100, 2000, v80, false, true, false, false},
        {4, 3, 3000, 4000, v85, true, true, false, false},   {5, 6, 3150, 2000, v85, true, true, true, false},
        {6, 4, 4000, 2000, v85, false, true, false, false},  {7, 3, 11025, 7350, v85, true, true, true, true},
        {8, 4, 4009, 2000, v85, false, true, false, false},  {9, 4, 4000, 2000, v85, false, true, false, false},
        {10, 5, 3000, 4000, 1.0, true, false, false, true},  {11, 4, 4009, 2000, v85, false, false, false, true},
        {12, 4, 4009, 2000, v85, false, false, false, true}, {13, 4, 11025, 7350, v85, false, true, true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        // A new builder for each row keeps a value left over from the previous row from hiding a
        // missing assignment.
        auto b = fnd::make<GA_CommandFormatBuilder>();
        b->clientCode = c.code;
        b->setDefaultSettingByClientCode();
        EXPECT_EQ(b->audioCallbackCode, c.callback);
        EXPECT_EQ(b->outputFrequency, c.out);
        EXPECT_EQ(b->inputFrequency, c.in);
        EXPECT_EQ(b->audioVolume, c.volume);  // exact: the widened single-precision values
        EXPECT_EQ(b->isEnableCommandHistory, c.history);
        EXPECT_EQ(b->isEnableAudio, c.audio);
        EXPECT_EQ(b->isEnableBTv2, c.bt2);
        EXPECT_EQ(b->isEnableBTv4, c.bt4);
    }
}

TEST_F(GA_CommandFormatBuilderTest, CodesWithoutARowLeaveTheSettingsAlone) {
    // Client 5 is loaded first because its values differ from the initial ones, so both a reset
    // and an overwrite would be noticed.
    useClient(5);
    for (int code : {14, 99, -1}) {
        builder->clientCode = code;
        builder->setDefaultSettingByClientCode();
        EXPECT_EQ(builder->audioCallbackCode, 6);
        EXPECT_EQ(builder->outputFrequency, 3150);
        EXPECT_TRUE(builder->isEnableBTv2);
        // The settings of client 5 are still in place, yet no frame is built: the layout is chosen
        // by the client code, not by the loaded settings.
        EXPECT_FALSE(builder->getWholeCommandData(0x02, false, B("01")).has_value());
    }
}

// Computed independently: 00×16 01 02 80 00 02 01 02, CRC-8(02 80 00 02 01 02) = 0x08, 00.
TEST_F(GA_CommandFormatBuilderTest, C05KnownAnswerAndPlayingTime) {
    useClient(4);
    auto frame = builder->getWholeCommandData(0x02, false, B("0102"), true, true, 0x50);
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, cat({zeros(16), B("01 02 80 00 02 01 02 08 00")}));
    EXPECT_EQ(frame->size(), 25u);
    // 25 bytes of 8 bits at the 3000 Hz output frequency of client 4 last 200 / 3000 s, about
    // 0.067 s.
    EXPECT_NEAR(builder->signalPlayingTime, 25.0 * 8 / 3000, 1e-12);
    EXPECT_EQ(builder->Debug_SendHexString.rfind("[len: 25] ", 0), 0u);

    // Client 4 ignores the preamble and dummy requests.
    auto again = builder->getWholeCommandData(0x02, false, B("0102"), false, false, 0x50);
    EXPECT_EQ(again, frame);
}

TEST_F(GA_CommandFormatBuilderTest, C05ResendByteAcknowledgementAndUnframedCommand) {
    useClient(4);
    struct Case {
        uint8_t cmd;
        bool resend;
        int format;
        fnd::Bytes data;
        fnd::Bytes body;  // the frame without its 00×16 01 preamble and trailing 00
    };
    // The byte after the command combines two flags: 80 for format 0x50 and 01 for a resend, so
    // both together give 81. A two-byte big-endian length follows, and it is present as 00 00 even
    // without data. The 0xF1 row has neither field.
    const Case kCases[] = {
        {0x02, true, 0x50, B("0102"), B("02 81 00 02 01 02")},
        {0x02, false, 0, B("0102"), B("02 00 00 02 01 02")},
        {0x02, true, 0, B("0102"), B("02 01 00 02 01 02")},
        {0xF1, true, 0x50, B("0280"), B("F1 02 80")},  // no resend byte, no length
        {0x10, false, 0, {}, B("10 00 00 00")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.cmd));
        auto frame = builder->getWholeCommandData(c.cmd, c.resend, c.data, true, true, c.format);
        ASSERT_TRUE(frame);
        EXPECT_EQ(*frame, cat({zeros(16), B("01"), c.body, {crc(c.body)}, B("00")}));
    }

    // 42 is a marker value that no calculation here would give, so it shows whether the field was
    // written.
    builder->signalPlayingTime = 42;
    auto raw = builder->getWholeCommandData(0x55, false, B("AA 51 00 BB"), true, true, 0);
    EXPECT_EQ(raw, B("AA 51 00 BB"));
    EXPECT_EQ(builder->signalPlayingTime, 42);  // unframed commands leave the playing time alone

    // Format 1 selects C04.
    auto c04 = builder->getWholeCommandData(0x02, false, B("0102"), true, true, 1);
    ASSERT_TRUE(c04);
    // 80 zeros, the 01 start byte, command and one-byte length, two data bytes, the CRC-8 and a
    // trailing 00 make 87 bytes.
    EXPECT_EQ(c04->size(), 80u + 1 + 2 + 2 + 1 + 1);
}

// The two flags work independently: the first adds the 16 zeros and the 01 in front, the second
// adds the 00 at the end. The CRC-8 covers the body alone, so it is the same in all three frames.
TEST_F(GA_CommandFormatBuilderTest, C05PreambleAndDummyOnRequestForClient7) {
    useClient(7);
    const fnd::Bytes body = B("30 00 00 01 AB");
    EXPECT_EQ(builder->getWholeCommandData(0x30, false, B("AB"), false, false, 0), cat({body, {crc(body)}}));
    EXPECT_EQ(builder->getWholeCommandData(0x30, false, B("AB"), true, false, 0),
              cat({zeros(16), B("01"), body, {crc(body)}}));
    EXPECT_EQ(builder->getWholeCommandData(0x30, false, B("AB"), false, true, 0),
              cat({body, {crc(body)}, B("00")}));
}

// The second byte is 80 here although format 0 is passed, unlike client 4, where format 0 leaves
// it 00. Another command such as 0x51 gives no value at all, which differs from an empty frame.
TEST_F(GA_CommandFormatBuilderTest, Client13BuildsOnlyTheStartUpCommand) {
    useClient(13);
    const fnd::Bytes body = B("50 80 00 01 07");
    EXPECT_EQ(builder->getWholeCommandData(0x50, false, B("07"), true, true, 0),
              cat({zeros(16), B("01"), body, {crc(body)}, B("00")}));
    EXPECT_FALSE(builder->getWholeCommandData(0x51, false, B("07"), true, true, 0).has_value());
}

// The byte layouts of every format, with the checksums taken over the bytes the layout names.
TEST_F(GA_CommandFormatBuilderTest, FrameLayoutsPerFormat) {
    const fnd::Bytes data = B("0A 0B");
    struct Case {
        const char* name;
        int client;
        uint8_t cmd;
        bool resend;
        int format;
        fnd::Bytes expected;
    };
    // The length 2 is written low byte first, as 02 00.
    const fnd::Bytes c03 = B("21 02 00 0A 0B");
    const fnd::Bytes c04 = B("30 02 0A 0B");
    // For command 0x21 the length byte is FF instead of the real length 02.
    const fnd::Bytes c04ff = B("21 FF 0A 0B");
    const fnd::Bytes c06 = B("30 01 00 02 0A 0B");
    const fnd::Bytes c08 = B("30 02 0A 0B");
    // The frame starts with 22 even though the command passed is 0x99. The length 00 04 counts the
    // two bytes 00 03 as well as the two data bytes.
    const fnd::Bytes generic = B("22 FF 00 00 00 04 00 03 0A 0B");
    // Differs from the frame above in the byte just before the data, which is 00 for format 0 and
    // 03 for format 3.
    const fnd::Bytes generic0 = B("22 FF 00 00 00 04 00 00 0A 0B");
    // Preamble and dummy are requested in each row, so "C08 bare", "C09 raw" and "C10" also show
    // layouts that ignore the request. C09 returns the data untouched, and C10 has no CRC-8. The
    // three C07 rows show the format or the command byte leading to another layout.
    const Case kCases[] = {
        {"C03 little-endian length", 1, 0x21, true, 0, cat({zeros(3), B("01"), c03, {crc(c03)}, zeros(2)})},
        {"C04", 0, 0x30, true, 0, cat({zeros(80), B("01"), c04, {crc(c04)}, B("00")})},
        {"C04 0x21 length FF", 0, 0x21, false, 0, cat({zeros(80), B("01"), c04ff, {crc(c04ff)}, B("00")})},
        {"generic, client 0 format 3", 0, 0x99, false, 3, cat({zeros(16), B("01"), generic, {crc(generic)}, B("00")})},
        {"C06", 5, 0x30, true, 0, cat({zeros(8), B("01 02"), c06, {crc(c06)}, B("03 00")})},
        {"C07 to C05", 6, 0x26, false, 7, cat({zeros(16), B("01 26 00 00 02 0A 0B"), {crc(B("26 00 00 02 0A 0B"))}, B("00")})},
        {"C07 to generic", 9, 0x22, false, 0, cat({zeros(16), B("01"), generic0, {crc(generic0)}, B("00")})},
        {"C07 to C04", 6, 0x30, false, 0, cat({zeros(80), B("01"), c04, {crc(c04)}, B("00")})},
        {"C08 with preamble", 8, 0x30, true, 0, cat({zeros(16), B("01"), c08, {crc(c08)}, B("00")})},
        {"C08 bare", 11, 0x30, true, 0, cat({B("01"), c08, {crc(c08)}})},
        {"C09 raw", 10, 0x30, true, 0, data},
        {"C10", 12, 0x30, true, 0, B("00 30 00 02 0A 0B")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        useClient(c.client);
        auto frame = builder->getWholeCommandData(c.cmd, c.resend, data, true, true, c.format);
        ASSERT_TRUE(frame);
        // Compared as hex text so that a mismatch prints readable bytes.
        EXPECT_EQ(fnd::toHex(*frame), fnd::toHex(c.expected));
    }
}

// The F1 itself is not sent: the body is the first two data bytes, and the third, 56, is dropped.
// With a single data byte the result is an empty frame, not a missing one.
TEST_F(GA_CommandFormatBuilderTest, C06AcknowledgementCarriesTwoDataBytes) {
    useClient(5);
    const fnd::Bytes body = B("12 34");
    EXPECT_EQ(builder->getWholeCommandData(0xF1, false, B("12 34 56")),
              cat({zeros(8), B("01 02"), body, {crc(body)}, B("03 00")}));
    EXPECT_EQ(builder->getWholeCommandData(0xF1, false, B("12")), fnd::Bytes{});
}

// With sub-protocol 1, command 0xD0 writes its length as 00 00 02, while 0x30 keeps the single
// byte 02.
TEST_F(GA_CommandFormatBuilderTest, C08ThreeByteLengthUnderSubProtocol1) {
    useClient(11);
    builder->subProtocolVersion = 1;
    const fnd::Bytes d0 = B("D0 00 00 02 0A 0B");
    EXPECT_EQ(builder->getWholeCommandData(0xD0, false, B("0A0B")), cat({B("01"), d0, {crc(d0)}}));
    const fnd::Bytes other = B("30 02 0A 0B");
    EXPECT_EQ(builder->getWholeCommandData(0x30, false, B("0A0B")), cat({B("01"), other, {crc(other)}}));
}

TEST_F(GA_CommandFormatBuilderTest, C01EscapesMarkerBytesAndTheChecksum) {
    useClient(3);
    // Data 9B is escaped inside the markers.
    fnd::Bytes body = B("00 9B");
    auto frame = builder->getWholeCommandData(0x77, false, B("9B"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(*frame, cat({zeros(16), B("01 9B 00 D6 9B"), {crc(body)}, B("B9"), zeros(5)}));
    EXPECT_EQ(builder->Debug_SendHexString.rfind("[EscChar: 1]: ", 0), 0u);

    // A data byte whose CRC-8 (with the leading 00) is 0xB9 gets its checksum escaped.
    int found = -1;
    // With the first byte fixed, CRC-8 maps each second byte to a different result, so exactly one
    // value gives 0xB9. Values that need escaping themselves are skipped, so that the only escape
    // in the frame is the one for the checksum.
    for (int x = 0; x < 256 && found < 0; ++x)
        if (!GA_CommandFormatBuilder::isRequireAppendEscapeChar(uint8_t(x)) && crc({0x00, uint8_t(x)}) == 0xB9)
            found = x;
    ASSERT_GE(found, 0);
    frame = builder->getWholeCommandData(0x77, false, fnd::Bytes{uint8_t(found)});
    // Of the last three bytes before the zeros, D6 is the escape, the first B9 is the checksum and
    // the second B9 is the end marker.
    EXPECT_EQ(*frame, cat({zeros(16), B("01 9B 00"), {uint8_t(found)}, B("D6 B9 B9"), zeros(5)}));
}

// Computed independently: channel data 80 32 00 00 03 01 02 03 has CRC-8 0x06; the frame CRC-8 from the
// volume byte is 0x5B, from the header byte 0x21.
TEST_F(GA_CommandFormatBuilderTest, C11ChannelFrameKnownAnswers) {
    useClient(13);
    GA_ApiCommand command;
    command.apiCommandID = "8032";
    command.apiCommandData = B("010203");
    command.isAudioCommand = true;
    // The id 8032 becomes two bytes, then come the status 00, the length 00 03, the data and a
    // CRC-8 of its own.
    EXPECT_EQ(builder->getChannelData_C11(command), B("80 32 00 00 03 01 02 03 06"));
    EXPECT_EQ(builder->getWholeCommandData_C11(command),
              cat({zeros(16), B("01 10 00 00 00 09 80 32 00 00 03 01 02 03 06 5B 00")}));
    // 16 zeros, the 01, the volume byte 10, a four-byte header, 9 bytes of channel data, the frame
    // CRC-8 and the trailing 00 make 33 bytes.
    EXPECT_NEAR(builder->signalPlayingTime, 33.0 * 8 / 11025, 1e-12);

    // Without audio the preamble, the volume byte and the trailing 00 are gone, so the CRC-8
    // starts one byte later and changes from 5B to 21.
    command.isAudioCommand = false;
    EXPECT_EQ(builder->getWholeCommandData_C11(command), B("00 00 00 09 80 32 00 00 03 01 02 03 06 21"));
}

TEST_F(GA_CommandFormatBuilderTest, C11HeaderBlocksAcknowledgementsAndStartUp) {
    useClient(13);
    GA_ApiCommand ack;  // empty id, no block: a channel acknowledgement
    EXPECT_EQ(builder->getChannelData_C11(ack), fnd::Bytes{});
    fnd::Bytes header = B("00 00 00 00");
    EXPECT_EQ(builder->getWholeCommandData_C11(ack), cat({header, {crc(header)}}));

    ack.intChannelStatus = 0x02;
    ack.isResend = true;
    ack.isRequireChannelEncryption = true;
    // C2 is the status 02 in the low bits plus the two top bits, 80 and 40, for the resend and
    // encryption flags.
    header = B("C2 00 00 00");
    EXPECT_EQ(builder->getWholeCommandData_C11(ack), cat({header, {crc(header)}}));

    GA_ApiCommand block;  // one block of a multi-block transfer goes as it is
    block.apiCommandID = "8032";
    block.apiCommandData = B("DEADBEEF");
    block.maxBlockIndex = 3;
    block.currentBlockIndex = 1;
    // The second byte holds the highest block index 3 in its upper half and the current index 1 in
    // its lower half. The block's data follows without id, status or inner CRC-8, so the length is
    // 4.
    header = B("00 31 00 04 DE AD BE EF");
    EXPECT_EQ(builder->getWholeCommandData_C11(block), cat({header, {crc(header)}}));

    // Id 50 leaves the channel layout and gives the same frame as getWholeCommandData does for
    // command 0x50, with the preamble although no audio flag is set here.
    GA_ApiCommand startUp;
    startUp.apiCommandID = "50";
    startUp.apiCommandData = B("07");
    const fnd::Bytes body = B("50 80 00 01 07");
    EXPECT_EQ(builder->getWholeCommandData_C11(startUp), cat({zeros(16), B("01"), body, {crc(body)}, B("00")}));
}

// Only an empty id gives empty channel data; an id too short to hold a whole byte still sends the status,
// length, data and CRC-8 rather than turning the command into an acknowledgement.
TEST_F(GA_CommandFormatBuilderTest, C11OneDigitIdStillCarriesTheCommand) {
    useClient(13);
    GA_ApiCommand command;
    command.apiCommandID = "5";
    command.cCommandStatus = 0x07;
    command.apiCommandData = B("AB");
    const fnd::Bytes channel = B("07 00 01 AB");
    EXPECT_EQ(builder->getChannelData_C11(command), cat({channel, {crc(channel)}}));
    // The lone digit adds no id byte, so the header length 05 counts the four channel bytes and
    // their CRC-8.
    const fnd::Bytes frame = cat({B("00 00 00 05"), channel, {crc(channel)}});
    EXPECT_EQ(builder->getWholeCommandData_C11(command), cat({frame, {crc(frame)}}));
}

// The dictionary carries the same command as the known-answer test and must give the same bytes.
// It has no block indexes, and the command is still sent as a single whole one.
TEST_F(GA_CommandFormatBuilderTest, C11FromTheDictionaryForm) {
    useClient(13);
    fnd::Dictionary dict{{"apiCommandID", "8032"},
                         {"apiCommandData", fnd::Bytes{0x01, 0x02, 0x03}},
                         {"cCommandStatus", 0},
                         {"isResend", false},
                         {"isAudioCommand", true},
                         {"isRequireChannelEncryption", false}};
    EXPECT_EQ(builder->getWholeCommandData_C11(dict),
              cat({zeros(16), B("01 10 00 00 00 09 80 32 00 00 03 01 02 03 06 5B 00")}));
    EXPECT_EQ(builder->getChannelData_C11(dict), B("80 32 00 00 03 01 02 03 06"));
}

TEST_F(GA_CommandFormatBuilderTest, PlayingTimeNeedsAnOutputFrequency) {
    builder->outputFrequency = 3000;
    builder->updataSignalPlayingTime(40);
    // 40 bytes are 320 bits, and 320 / 3000 is about 0.10667 s.
    EXPECT_NEAR(builder->signalPlayingTime, 0.10667, 1e-5);
    builder->outputFrequency = 0;
    builder->updataSignalPlayingTime(40);
    // A frequency of 0 resets the time to 0, so neither the earlier 0.10667 nor an infinite
    // quotient remains.
    EXPECT_EQ(builder->signalPlayingTime, 0);
}

}  // namespace
}  // namespace zenta
