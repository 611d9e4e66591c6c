// Commands and replies of the audio transport end to end: built commands become the modems' command frames,
// and replies rendered by the independent generators pass a seeded channel into the demodulators and the
// audio parser, whose results map to the transport's reactions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reader/corva/CorvaAudioFrame.h"
#include "reader/corva/CorvaResultCodes.h"
#include "reader/corva/tests/CorvaReplyBuilder.h"
#include "reader/corva/tests/CorvaSampleReplies.h"
#include "reader/corva/tests/CorvaTwin.h"

namespace corva::testing {
namespace {

// The value chosen here sets the sample rate, padding, renderer and demodulator together in
// throughAudio, so a reply is never decoded by a demodulator it was not rendered for.
enum class Modem { F2F, FourK, Fsk };

// The reply as the capture handler of a modem would receive and decode it.
fnd::Bytes throughAudio(Modem modem, const fnd::Bytes& frame, uint64_t seed) {
    // Peak of a full-scale reply after the channel's 0.3 gain, about 9830. The noise is sized from
    // this and not from 32767, so it stays in proportion to what the demodulator receives.
    const double level = 32767 * 0.3;
    sim::ChannelConfig channel{.gain = 0.3, .noiseSigma = sigmaFor(level, 30), .seed = seed};
    std::vector<fnd::Bytes> frames;
    switch (modem) {
    case Modem::F2F: {
        channel.sampleRate = 8000;
        CorvaF2FDemodulator demodulator;
        // The one seed goes to both the channel and decodeAll, so a failing case can be repeated
        // with the same input.
        frames = decodeAll(demodulator, throughChannel(padded(squareReply(frame, 32767), 300, 800), channel),
                           CorvaF2FDemodulator::kMaxBlock, seed);
        break;
    }
    case Modem::FourK: {
        channel.sampleRate = 32000;
        CorvaF2F4kDemodulator demodulator;
        frames = decodeAll(demodulator, throughChannel(padded(squareReply(frame, 32767), 500, 3000), channel),
                           CorvaF2F4kDemodulator::kMaxBlock, seed);
        break;
    }
    case Modem::Fsk: {
        channel.sampleRate = 8000;
        CorvaFskDemodulator demodulator;
        frames = decodeAll(demodulator, throughChannel(padded(fskReply(frame, 32760), 300, 800), channel),
                           CorvaFskDemodulator::kMaxBlock, seed);
        break;
    }
    }
    // An ASSERT cannot be used in a function that returns a value. A wrong count is therefore only
    // recorded here, and an empty result is returned instead of calling front() on an empty
    // vector; the caller's comparison with the reply then fails.
    EXPECT_EQ(frames.size(), 1u);
    return frames.empty() ? fnd::Bytes{} : frames.front();
}

// The command frame of the F2F modem carries the command's bytes.
void expectFramed(const std::string& command) {
    std::array<uint8_t, CorvaAudioFrame::kMaxFrame> frame{};
    const auto length = CorvaAudioFrame::MakeCmd(FrameVariant::F2F, command, frame);
    ASSERT_TRUE(length);
    // The command text has two hex digits per byte and the frame puts three bytes ahead of the
    // command, so a 12-digit command is compared with the 6 bytes at offsets 3 to 8.
    EXPECT_EQ(BinToHex(fnd::ByteView(frame).subspan(3, command.size() / 2)), command);
}

// Each case builds its command and parses the decoded reply on one twin. The parse result and the
// received bytes then select the reaction, while the record and the owner's events show what the
// parser extracted and did on the way.
TEST(CorvaAudioLoopback, CommandsAndRepliesThroughEachModem) {
    struct Case {
        const char* name;
        Modem modem;
        CorvaLink link;
        int sendMode;
        int communicationMode;
        std::function<std::string(CorvaCommandSet&)> command;
        fnd::Bytes reply;
        int result;
        CorvaReaction::Callback callback;
        std::string record;
        std::vector<std::string> events;
    };
    const auto swipe = swipeWithMac();
    const std::vector<Case> cases = {
        {"swipe over F2F", Modem::F2F, CorvaLink::AudioF2F, 0, 1,
         [](auto& c) { return *c.startDetector(11, {}, {}, 15); }, corvaReply(0x02, 0x03, 0x00, swipe), -8,
         CorvaReaction::Callback::None,
         "0203/00 cardPlaintext=3632 random=a1 cdmw=e1e2e3 track1Len=5 track2Len=6 track3Len=7 ksn=11 "
         "mac=f1f2f3f4f5f6f7f8 expiry=32353132",
         {"onDecodeCompleted @main", "StopRec @reply", "return @reply"}},
        {"card read over 4k", Modem::FourK, CorvaLink::Audio4k, 0, 2,
         [](auto& c) { return *c.Request_ExtCtrlConOper(1, 1, 1, 1, 31, {}, {}, {}, 60); },
         corvaReply(0x02, 0x93, 0x00, cardRead()), 0, CorvaReaction::Callback::DataArrive,
         "0293/00 psamNo=0102030405060708 hardSerialNo=2122232425262728292a cardEncryption=c1c2 "
         "trackEncryption=d1d2d3 pin=3132333435363738 mac=f1f2f3f4f5f6f7f8",
         {"return @reply"}},
        {"card read waiting over F2F", Modem::F2F, CorvaLink::AudioF2F, 0, 1,
         [](auto& c) { return *c.Request_ExtCtrlConOper(1, 1, 1, 1, 31, {}, {}, {}, 60); },
         corvaReply(0x02, 0x93, 0x80), -4, CorvaReaction::Callback::WaitingForCardSwipe, "0293/00", {"return @reply"}},
        {"swipe waiting over F2F", Modem::F2F, CorvaLink::AudioF2F, 0, 1,
         [](auto& c) { return *c.startDetector(0, {}, {}, 15); }, corvaReply(0x02, 0x03, 0x80), -4,
         CorvaReaction::Callback::WaitingForCardSwipeForDeZero, "0203/80", {"return @reply"}},
        {"KSN over FSK", Modem::Fsk, CorvaLink::AudioFsk, 1, 0, [](auto& c) { return c.Request_GetKsn(); },
         corvaReply(0x02, 0x00, 0x00, ksnAndSerial()), 0,
         CorvaReaction::Callback::DataArrive, "0200/00 hardSerialNo=2122232425262728292a ksn=0102030405060708",
         {"StopRec @reply", "return @reply"}},
    };
    // Incremented before each use, so the five cases run on seeds 41 to 45. A case inserted in the
    // middle shifts the noise of those after it.
    uint64_t seed = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CorvaTwin twin(CorvaTransport::Audio);
        twin.owner.sendMode = c.sendMode;
        twin.owner.communicationMode = c.communicationMode;
        // Building comes before parsing because it leaves the command's mode in the twin's
        // context. The framing is checked with the F2F variant even for the 4k and FSK cases.
        expectFramed(c.command(*twin.commands));
        const auto received = throughAudio(c.modem, c.reply, ++seed);
        // Parsing a damaged reply would only add misleading failures, so a mismatch ends the whole
        // test here.
        ASSERT_EQ(received, c.reply);
        auto record = std::make_unique<CorvaReplyRecord>();
        const int result = twin.parse(received, *record);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(corvaReaction(c.link, result, received).callback, c.callback);
        EXPECT_EQ(describe(*record), c.record);
        EXPECT_EQ(twin.owner.events(), c.events);
    }
}

TEST(CorvaAudioLoopback, ThreePagePrintJobRunsOnTheAcknowledgementsAlone) {
    CorvaTwin twin(CorvaTransport::Audio);
    // Two format digits and 98 characters make a 100-byte line. Two such lines fill a page, so
    // five lines give pages of 2, 2 and 1.
    const std::string line = "11" + std::string(98, 'x');
    ASSERT_EQ(twin.commands->rmPrint3(std::vector<std::string>(5, line), 1, 0), 0);
    ASSERT_EQ(twin.commands->context().snapshot().prtList.size(), 3u);

    // The printer asks for the next page after each one; the last acknowledgement wants nothing more.
    const std::vector<std::pair<uint8_t, int>> acks = {{0x23, 1}, {0x33, 0}, {0x43, 0}};
    uint64_t seed = 70;
    // The high digit of the acknowledged byte is the page wanted and the low digit the page total:
    // 0x23 asks for page 2 of 3, while 0x43 is past the end and sends nothing.
    for (const auto& [pages, expected] : acks) {
        const auto received = throughAudio(Modem::F2F, corvaReply(0x0B, 0x01, 0x00, Payload().u8({pages})), ++seed);
        CorvaReplyRecord record;
        const int result = twin.parse(received, record);
        EXPECT_EQ(result, expected);
        // Result 1 means that pages still remain after the one just sent, and the reaction must
        // then stop the timer of the page before.
        if (result == 1) {
            EXPECT_TRUE(corvaReaction(CorvaLink::AudioF2F, result, received).stopTimer);
        }
    }
    const auto sent = twin.owner.sent();
    ASSERT_EQ(sent.size(), 3u);
    // The byte after the length holds page and total, 13, 23 and 33. The last page has one line,
    // so its length is 0x67, or 103: page byte, copies, line count, format, text length and 98
    // characters.
    const char* heads[] = {"000b011900cb1301", "000b011900cb2301", "000b0119006733010111"};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_TRUE(sent[i].starts_with(heads[i])) << sent[i];
        expectFramed(sent[i]);
    }
}

}  // namespace
}  // namespace corva::testing
