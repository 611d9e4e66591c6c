// The command layer: frames, serials, the send queue, reply acceptance and the local replies.
#include <gtest/gtest.h>

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/poseey/AtCmd.h"
#include "reader/poseey/AudEncode.h"
#include "sim/readers/poseey/PhoneCodeReader.h"
#include "sim/readers/poseey/ReplyGenerator.h"

namespace poseey {
namespace {

using namespace std::chrono_literals;
using ::fnd::testing::world;

// Records what the command layer hands its delegate, so a test can compare complete replies as hex
// text, in order of arrival.
struct Replies : AtCmdRspDelegate {
    std::vector<std::string> got;  // the first L bytes of each record (6 for the local replies), hex
    void cmdRspDelegate(PoseeyCmd_T rsp) override {
        // A reply's byte 2 counts code, status and data, so head, serial, length and XOR make it L
        // + 4 bytes: 5B 03 02 00 00 5A has L = 2 and 6 bytes. Serial 0 marks a local reply, and
        // its length byte cannot be used: the stop reply carries L = 1 but fills 6 bytes. A
        // reader's answer to serial 255 also has serial 0 and is cut at 6, so such an answer must
        // carry no data here.
        const size_t n = rsp.at(0) == 0x5B && rsp.at(1) == 0 ? 6 : size_t(rsp.at(2)) + 4;
        for (size_t k = n; k < PoseeyCmd_T::kSize; ++k) EXPECT_EQ(rsp.at(k), 0) << "byte " << k << " beyond the reply";
        got.push_back(fnd::toHex({rsp.bytes(), n}));
    }
};

class AtCmdTest : public ::testing::Test {
protected:
    std::shared_ptr<AtCmd> at = AtCmd::getAtCmd();
    std::shared_ptr<Replies> replies = std::make_shared<Replies>();
    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        at->cmdRspDelegate = replies;
    }
    // Drops a command that the test left queued and repeating.
    void TearDown() override { at->close(); }

    // The reader's answer to the command on the air.
    void answer(uint8_t status = 0, fnd::ByteView data = {}, int serialDelta = 1) {
        // Needs a queued command, since code and serial come from entry 0. The frame is complete
        // before parseAtCmd runs, because accepting the reply takes that entry off the queue. The
        // cast lets serial 255 wrap to 0, and a serialDelta other than 1 gives a reply that does
        // not match.
        const auto& head = at->entry(0);
        const auto reply = testing::replyFrame(uint8_t(head.Serial + serialDelta), head.code(), status, data);
        at->parseAtCmd(reply.data(), reply.size());
    }
    // What the command layer last encoded, read back independently.
    std::string onTheAir() const {
        auto frame = testing::readPhoneCode(at->pcm());
        return frame ? fnd::toHex(*frame) : "unreadable";
    }
    // Feeds audio through the recorded-block path, in 0.2 s blocks.
    void hear(const std::vector<int16_t>& audio) {
        for (size_t pos = 0; pos < audio.size(); pos += 8820)
            at->readComplete(audio.data() + pos, std::min<size_t>(8820, audio.size() - pos));
    }
    // The 12000 samples of silence are longer than one 8820-sample block, so the decoder is fed
    // past the end of the reply however the blocks fall on it.
    static std::vector<int16_t> replyAudio(fnd::ByteView frame) {
        testing::ReplyGenerator g(3, 1);
        g.silence(3000);
        g.reply(frame);
        g.silence(12000);
        return g.take();
    }
};

TEST_F(AtCmdTest, FramesOnTheAir) {
    // Expected frames: XOR computed independently.
    const uint8_t order[] = {0x41};
    const uint8_t initial[] = {0xAA, 0xBB, 0xCC};
    const uint8_t mac[] = {0x12, 0x34};
    const uint8_t id[] = {0x11, 0x22};
    const uint8_t apdu[] = {0x3F, 0x00};
    const uint8_t psam[] = {0x01, 0x02};
    PSAMRecord_T record;
    record.recordNo = 0x05;
    record.length = 2;
    record.data[0] = 0xAB, record.data[1] = 0xCD;
    struct Case {
        const char* name;
        std::function<PoseeyCmd_T()> build;
        const char* frame;
    };
    // Each frame is 9B, serial, length, the counted bytes starting with the command code, then the
    // XOR of everything before it. For the status command 9B ^ 02 ^ 02 ^ 01 ^ 01 gives 9B again.
    // In the PSAM command the sixth argument does not appear on the air: the length 08 covers 09
    // 00 A4 04 00 02 3F 00.
    const Case kCases[] = {
        {"audio level", [&] { return at->audioLevelCmd(30); }, "9B0205000F000155C7"},
        {"status at 8000", [&] { return at->getPoseeyStatusCmd(); }, "9B020201019B"},
        {"encrypted tracks", [&] { return at->desMsrCmd(0xFF); }, "9B020202FF66"},
        {"card read", [&] { return at->msrBeginCmd(0x02, order, 1); }, "9B02040302FD4120"},
        {"card number", [&] { return at->getPanCmd(); }, "9B02030300FF66"},
        {"MAC", [&] { return at->encryptDataCmd(0x02, 0xFF, mac, 2); }, "9B02060502FF02123443"},
        {"record update", [&] { return at->updateRecordCmd(1, &record); }, "9B020606010502ABCDF9"},
        {"key generation", [&] { return at->generateTKeyCmd(psam, 2); }, "9B020308010291"},
        {"PSAM command", [&] { return at->sendPsamCmd(0x00, 0xA4, 0x04, 0x00, 0x02, 0x00, apdu); },
         "9B02080900A40400023F0005"},
        {"power off", [&] { return at->devicePowerOffCmd(); }, "9B02020A0091"},
        {"set id", [&] { return at->setPoseeyIDCmd(id, 2); }, "9B02030B1122A2"},
        {"get id", [&] { return at->getPoseeyIDCmd(); }, "9B02020C0097"},
        {"public key", [&] { return at->getRsaPublicKeyCmd(0x01); }, "9B02020E0194"},
        {"initial", [&] { return at->initialCmd(initial, 3); }, "9B02050F03AABBCC4D"},
        {"stop", [&] { return at->stopSwiper(); }, "9B0202FE0164"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Closing empties the queue, as a second command would be discarded, and initAtCmd
        // restarts the serials, which is why every expected frame carries serial 02.
        at->close();
        at->initAtCmd();
        at->cmdRspDelegate = replies;
        const PoseeyCmd_T cmd = c.build();
        EXPECT_EQ(fnd::toHex(cmd.frame()), c.frame);
        // The XOR is held twice, in its own field and in data directly behind the len counted
        // bytes.
        EXPECT_EQ(cmd.checksum, cmd.data[cmd.len]);
        EXPECT_EQ(onTheAir(), c.frame);
        // Clearing the lowest bit rounds the encoder's sample count down to an even number, so
        // 1001 would become 1000.
        EXPECT_EQ(at->pcm().size(), (audencode_written_samples(cmd.frame().size())) & ~size_t{1});
        EXPECT_TRUE(at->mIO->resending());
    }
}

// A command takes the counter plus 2 and an accepted reply moves the counter to its own serial,
// one higher. From 0 this runs 2, reply 3, then 5, reply 6, then 8, reply 9, then 11.
TEST_F(AtCmdTest, SerialsAdvanceByTwoPerCommandAndOnePerReply) {
    std::vector<int> serials;
    for (int i = 0; i < 4; ++i) {
        serials.push_back(at->audioLevelCmd(30).Serial);
        answer();
    }
    EXPECT_EQ(serials, (std::vector<int>{2, 5, 8, 11}));
    // A stopped (unanswered) command: the next one carries its serial + 2.
    const int stopped = at->getPanCmd().Serial;
    at->close();
    EXPECT_EQ(at->getPanCmd().Serial, stopped + 2);
    // Closing delivers no reply for the command it drops, so only the four answers are recorded.
    EXPECT_EQ(replies->got.size(), 4u);
    EXPECT_EQ(replies->got[0], "5B030200005A");
}

TEST_F(AtCmdTest, ASecondCommandIsDiscardedWhileOneIsOnTheAir) {
    at->audioLevelCmd(30);
    // The builder returns a filled command even when it is discarded, so the return value does not
    // tell a caller whether anything was sent.
    const PoseeyCmd_T second = at->getPanCmd();
    EXPECT_EQ(at->getPoseeyCmdCount(), 1u);
    EXPECT_EQ(at->entry(0).code(), kCmdAudioLevel);
    EXPECT_EQ(second.Serial, 4) << "built (and its serial taken) but not queued";
    EXPECT_EQ(onTheAir(), "9B0205000F000155C7");
}

TEST_F(AtCmdTest, AStopPreemptsTheCommandAndEndsWithTheStopReply) {
    at->getPanCmd();
    at->stopSwiper();
    EXPECT_EQ(at->getPoseeyCmdCount(), 1u);
    EXPECT_EQ(at->entry(0).code(), kCmdStop);
    EXPECT_EQ(onTheAir(), "9B0402FE0162") << "the stop with its own serial";
    // The local stop reply is due strictly after 0.3 s: at exactly 300 ms nothing has arrived, one
    // microsecond later it has.
    world().advance(300ms);
    EXPECT_TRUE(replies->got.empty());
    world().advance(1us);
    EXPECT_EQ(replies->got, (std::vector<std::string>{"5B0001FE00A4"}));
    EXPECT_EQ(at->getPoseeyCmdCount(), 0u);
    EXPECT_FALSE(at->mIO->resending());
    EXPECT_EQ(at->serialNo(), 4) << "the stop reply does not advance the serial";
}

TEST_F(AtCmdTest, RepliesThatDoNotAnswerTheCommandAreIgnored) {
    const uint8_t data[] = {0x01};
    // Nothing queued.
    const auto early = testing::replyFrame(3, 0x03, 0, data);
    at->parseAtCmd(early.data(), early.size());
    EXPECT_TRUE(replies->got.empty());

    // This command has serial 2, so only a reply with serial 3, head 5B and a correct XOR may end
    // it.
    at->getPanCmd();
    auto badXor = testing::replyFrame(3, 0x03, 0, data);
    badXor.back() ^= 0x01;
    auto badHead = testing::replyFrame(3, 0x03, 0, data);
    badHead[0] = 0x5C;
    // Changing the head from 5B to 5C would also break the XOR. Applying the same difference to
    // the last byte repairs it, so the head is the only reason left to refuse the frame.
    badHead.back() ^= 0x5B ^ 0x5C;
    auto wrongSerial = testing::replyFrame(4, 0x03, 0, data);
    for (const fnd::Bytes* bad : {&badXor, &badHead, &wrongSerial}) at->parseAtCmd(bad->data(), bad->size());
    at->parseAtCmd(data, 0);
    EXPECT_TRUE(replies->got.empty());
    EXPECT_EQ(at->getPoseeyCmdCount(), 1u);
    EXPECT_TRUE(at->mIO->resending()) << "the command keeps repeating";

    answer(0, data);
    EXPECT_EQ(replies->got, (std::vector<std::string>{"5B030303000159"}));
    EXPECT_EQ(at->getPoseeyCmdCount(), 0u);
    EXPECT_FALSE(at->mIO->resending());
}

TEST_F(AtCmdTest, ReplyAudioIsNotParsedWhileTheFirstCalibrationIsPending) {
    at->getPanCmd();
    const auto audio = replyAudio(testing::replyFrame(3, 0x03, 0, fnd::fromHex("0136").value()));
    at->startAudioCalibrate();
    // Feeding ends as soon as the flag clears, because a block after that would be parsed and
    // could produce a reply. The same audio is heard again below and does give one, which shows
    // that the flag held it back and not a bad signal.
    for (size_t pos = 0; pos < audio.size() && at->isFirstCali.load(); pos += 8820)
        at->readComplete(audio.data() + pos, std::min<size_t>(8820, audio.size() - pos));
    EXPECT_TRUE(replies->got.empty());
    EXPECT_EQ(at->getPoseeyCmdCount(), 1u);
    at->isFirstCali = false;
    at->cmdRspDelegate = replies;  // an ended calibration hands over to the device control
    hear(audio);
    EXPECT_EQ(replies->got, (std::vector<std::string>{"5B03040300013668"}));
}

TEST_F(AtCmdTest, CardReadAudioThatCannotBeDecodedGivesTheSwipeFailureReply) {
    at->isFirstCali = false;
    const uint8_t order[] = {0x41};
    at->msrBeginCmd(0x02, order, 1);
    auto bad = testing::replyFrame(3, 0x03, 0, fnd::fromHex("0102030405").value());
    // Only the XOR is damaged, so the signal reads as bytes but fails the frame check. Three such
    // replies make the decoder, in its magnetic mode, report repeated failures instead of staying
    // silent.
    bad.back() ^= 0x01;
    std::vector<int16_t> audio;
    for (int i = 0; i < 3; ++i) {
        const auto one = replyAudio(bad);
        audio.insert(audio.end(), one.begin(), one.end());
    }
    hear(audio);
    // Serial 0 marks the reply as made locally; it has the card read's code 03 and the status FE.
    EXPECT_EQ(replies->got, (std::vector<std::string>{"5B000203FEA5"}));
    EXPECT_EQ(at->serialNo(), 4) << "advanced by two";
    EXPECT_EQ(at->getPoseeyCmdCount(), 1u) << "the card read stays queued";
    EXPECT_TRUE(at->mIO->resending());
}

TEST_F(AtCmdTest, TheHighToneStopsTheCardReadRepeating) {
    at->isFirstCali = false;
    const uint8_t order[] = {0x41};
    at->msrBeginCmd(0x02, order, 1);
    testing::ReplyGenerator g;
    g.silence(1000);
    // 2000 half-waves of 7 samples are 14000 samples, about 0.32 s of a 3150 Hz tone at 44.1 kHz.
    g.halfWaves(7, 2000);
    g.silence(9000);
    hear(g.take());
    EXPECT_FALSE(at->mIO->resending());
    EXPECT_EQ(at->getPoseeyCmdCount(), 1u) << "it waits for its reply";
    EXPECT_TRUE(replies->got.empty());
}

// The expected reply serial is one byte, so 255 + 1 must be matched as 0.
TEST_F(AtCmdTest, TheAnswerToSerial255CarriesZero) {
    at->audioLevelCmd(30);
    answer();  // serial counter 3: the next commands carry odd serials
    int serial = 0;
    while (serial != 255) {
        at->close();
        serial = at->getPanCmd().Serial;
        // Serials run 5, 7, 9 and so on up to 255, and the next would wrap to 1. Seeing 1
        // therefore means 255 was passed over, and the check keeps the loop from running forever.
        ASSERT_NE(serial, 1) << "255 never came";
    }
    answer(0, {}, 1);
    EXPECT_EQ(replies->got.back(), "5B000203005A");
    EXPECT_EQ(at->getPoseeyCmdCount(), 0u);
}

TEST_F(AtCmdTest, TheStopTimerRemovesOnlyItsOwnStop) {
    at->getPanCmd();
    at->stopSwiper();
    answer();  // the reader answers the stop within 0.3 s
    at->getPanCmd();
    ASSERT_EQ(at->getPoseeyCmdCount(), 1u);
    // The timer started by the stop is still pending after the reader's answer. When it fires, its
    // local reply comes as well, so the delegate gets two stop replies, but the newer command must
    // stay queued and repeating.
    world().advance(300ms + 1us);
    EXPECT_EQ(replies->got, (std::vector<std::string>{"5B0502FE00A2", "5B0001FE00A4"}));
    EXPECT_EQ(at->getPoseeyCmdCount(), 1u) << "the card-number read goes on";
    // Reading the card number shares code 03 with the card read; the two differ in the parameters
    // that follow.
    EXPECT_EQ(at->entry(0).code(), kCmdMsrBegin);
    EXPECT_TRUE(at->mIO->resending());
}

TEST_F(AtCmdTest, ConfirmationGoesOutOnceAndBuildersRefuseWhatCannotBeSent) {
    const PoseeyCmd_T confirm = at->confirmRecvCmd();
    EXPECT_EQ(fnd::toHex(confirm.frame()), "9B0203FD000067");
    EXPECT_EQ(at->getPoseeyCmdCount(), 0u);
    EXPECT_FALSE(at->mIO->resending());
    EXPECT_EQ(onTheAir(), "9B0203FD000067");

    // With no record to send, the builder returns an all-zero command and queues nothing.
    const PoseeyCmd_T none = at->updateRecordCmd(0, nullptr);
    const std::vector<uint8_t> long61(61, 0x11);
    const PoseeyCmd_T tooLong = at->msrBeginCmd(0x02, long61, long61.size());  // len 64 + 0: 64 fits
    EXPECT_EQ(tooLong.len, 64);
    // The 61-byte order was accepted and holds the queue. Without closing, the zero count at the
    // end could not show that the 62-byte one, which would need a length of 3 + 62 = 65, was
    // refused.
    at->close();
    const std::vector<uint8_t> long62(62, 0x11);
    const PoseeyCmd_T refused = at->msrBeginCmd(0x02, long62, long62.size());
    for (const auto* cmd : {&none, &refused})
        for (size_t k = 0; k < PoseeyCmd_T::kSize; ++k) ASSERT_EQ(cmd->at(k), 0);
    EXPECT_EQ(at->getPoseeyCmdCount(), 0u);
}

TEST_F(AtCmdTest, RecordedBlocksGoToTheDumpFileOnlyWhenSwitchedOn) {
    const std::string path = fnd::Sandbox::documents() + "/PcmRecord.pcm";
    const std::vector<int16_t> block = {1, -2, 0x0304};
    at->isFirstCali = false;
    at->readComplete(block.data(), block.size());
    EXPECT_FALSE(fnd::Sandbox::readFile(path)) << "off by default";
    at->dumpPcm = true;
    at->readComplete(block.data(), block.size());
    at->readComplete(block.data(), 1);
    // Samples are written low byte first, so -2 becomes FE FF and 0x0304 becomes 04 03. The last
    // 01 00 comes from the second call, which appends to the file instead of replacing it.
    EXPECT_EQ(fnd::toHex(fnd::Sandbox::readFile(path).value_or(fnd::Bytes{})), "0100FEFF04030100");
}

}  // namespace
}  // namespace poseey
