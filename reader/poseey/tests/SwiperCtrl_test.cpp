// The swipe session's own rules: the track record, texts, states and refusals.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "reader/poseey/SwiperCtrl.h"
#include "reader/poseey/tests/PoseeyTestListener.h"

namespace poseey {
namespace {

using Events = std::vector<std::string>;

// Checks that the size is 43 + encrypted + masked bytes, so 24 and 16 give 83. The fixed part is 9
// head bytes, 4 random, 2 of AA, the serial number twice (16), 4 of expiry text, 4 of MAC and 4 of
// MAC random.
TEST(SwiperCtrl, TrackRecordLayout) {
    // Lengths and paddings computed independently from the record's layout.
    struct Case {
        int track2, track3;
        size_t encrypted, masked;
        const char* head;  // bytes 0..8
        size_t size;
    };
    // In the head the third byte is the size less 3: 83 - 3 = 80 = 0x50. The fifth and sixth are
    // the track lengths, two digits to a byte, raised to the next multiple of 8 above: 37 digits
    // give 0x18, 104 give 0x38, and 16 fill 8 bytes exactly yet give 0x10. They follow the digit
    // counts, not the encrypted data supplied.
    const Case kCases[] = {
        {37, 0, 24, 16, "000050001800041210", 83},
        {14, 0, 8, 16, "000040000800041210", 67},
        {16, 0, 8, 16, "000040001000041210", 67},
        {37, 104, 40, 19, "000063001838041213", 102},
    };
    const fnd::Bytes expiry = {0x25, 0x12}, random = {1, 2, 3, 4}, macRandom = {5, 6, 7, 8}, mac = {9, 10, 11, 12};
    const fnd::Bytes ksn = fnd::fromHex("A1B2C3D4E5F60718").value();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.head);
        const fnd::Bytes tracks(c.encrypted, 0xEE);
        const std::string masked = std::string(c.masked, '*');
        SwiperCtrl::TrackFields f{c.track2, c.track3, expiry, fnd::view(masked), random, macRandom, mac, tracks, ksn};
        const std::string hex = fnd::toHex(SwiperCtrl::trackRecord(f));
        ASSERT_EQ(hex.size(), 2 * c.size);
        EXPECT_EQ(hex.substr(0, 18), c.head);
        // Offset in hexadecimal digits, two per byte, of the first byte after the head and the
        // encrypted tracks.
        const size_t e = 2 * (9 + c.encrypted);
        EXPECT_EQ(hex.substr(e, 12), "01020304AAAA");
        EXPECT_EQ(hex.substr(e + 12, 32), "A1B2C3D4E5F60718A1B2C3D4E5F60718");
        EXPECT_EQ(hex.substr(hex.size() - 24), "32353132090A0B0C05060708") << "expiry text, MAC, MAC random";
    }
}

// `str2hex` counts its length in digits and takes both cases. It stops at the first bad pair and
// leaves what it wrote before: "12" is stored, "x4" fails, and the rest of the buffer stays as it
// was. For an error code without a message the text is empty.
TEST(SwiperCtrl, Texts) {
    uint8_t out[3] = {};
    EXPECT_EQ(SwiperCtrl::str2hex("0a1B2c", out, 6), 0);
    EXPECT_EQ(fnd::toHex(out), "0A1B2C");
    uint8_t partial[3] = {};
    EXPECT_EQ(SwiperCtrl::str2hex("12x456", partial, 6), -1);
    EXPECT_EQ(fnd::toHex(partial), "120000");
    struct Case {
        int code;
        const char* message;
    };
    const Case kCases[] = {{1, "没有psam卡"}, {19, ""}, {20, "刷卡失败, 请重试"}, {26, "密钥索引错误"},
                           {30, "密钥索引错误"}, {31, ""}, {0, ""}, {-1, ""}};
    for (const auto& c : kCases) EXPECT_EQ(SwiperCtrl::getErrMsg(c.code), c.message) << c.code;
}

class SwiperCtrlTest : public ::testing::Test {
protected:
    std::shared_ptr<SwiperCtrl> swiper = fnd::make<SwiperCtrl>();
    std::shared_ptr<testing::EventLog> log = std::make_shared<testing::EventLog>();
    void SetUp() override { swiper->setSwiperCtrlListener(log); }
    void TearDown() override { swiper->releaseSwiper(); }
    // Reaches state 2 without a reader or any sound by calling the detection callback directly.
    // The flag has to be set as well, because the device control refuses requests while no reader
    // counts as plugged in.
    void detected() {
        PoseeyCtrl::getPoseeyCtrl()->setPoseeyFlag(true);
        const uint8_t psam[] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
        swiper->bootCallback(0, psam, 5, "0215", "0102");
        log->take();
    }
};

// Walks through the states before a successful detection, and neither unplugged nor plugged lets a
// request reach the queue. The hardware version is 0 until a detection result comes and -1 once a
// failed one has delivered an empty text.
TEST_F(SwiperCtrlTest, RequestsAreRefusedOutsideTheIdleState) {
    EXPECT_EQ(swiper->getPan(), -1);
    swiper->poseeyPluggedCallback();
    EXPECT_EQ(swiper->getPan(), -1) << "plugged, not detected";
    EXPECT_EQ(swiper->startSwipe("order", "000001"), -1);
    EXPECT_EQ(log->take(), (Events{"state 1", "plugged"}));
    EXPECT_EQ(AtCmd::getAtCmd()->getPoseeyCmdCount(), 0u);
    EXPECT_EQ(swiper->getHwVersion(), 0);
    swiper->bootCallback(0xFF, {}, 0, "", "");
    EXPECT_EQ(log->take(), (Events{"state 0", "detected 255  00"}));
    EXPECT_EQ(swiper->getKsn(), std::nullopt);
    EXPECT_EQ(swiper->getHwVersion(), -1);
    EXPECT_TRUE(swiper->isDetected()) << "set by every detection result";
}

TEST_F(SwiperCtrlTest, DetectionTextsAndTheOrderBlock) {
    detected();
    EXPECT_EQ(swiper->getKsn(), "A1B2C3D4E5F60718");
    EXPECT_EQ(swiper->getBattery(), "05");
    EXPECT_EQ(swiper->getSfVersion(), 215);
    ASSERT_EQ(swiper->startSwipe("ABCDEFGHIJKLMNOPQRST", "123456"), 0);
    EXPECT_TRUE(swiper->timerRunning());
    const PoseeyCmd_T& cmd = AtCmd::getAtCmd()->entry(0);
    EXPECT_EQ(cmd.len, 22);
    // Code 03 and mode 02 FD, then 16 of the 20 order characters, then the trace number packed
    // into 3 bytes: 3 + 16 + 3 = 22.
    EXPECT_EQ(fnd::toHex({cmd.data, 22}), "0302FD" + fnd::toHex(fnd::view("ABCDEFGHIJKLMNOP")) + "123456");
    EXPECT_EQ(log->take(), (Events{"state 3"}));
    EXPECT_EQ(swiper->getPan(), -1) << "busy";
}

// A refusal by the queue comes after the session has already entered state 3, so it has to step
// back to 2 and stop its timer. Otherwise every later request would be refused as busy.
TEST_F(SwiperCtrlTest, RequestRefusedByABusyQueueReturnsToIdleAtOnce) {
    detected();
    struct Case {
        const char* name;
        std::function<int()> request;
    };
    const Case kCases[] = {
        {"swipe", [&] { return swiper->startSwipe("order", "000001"); }},
        {"card number", [&] { return swiper->getPan(); }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Fills the queue behind the session's back, so the session still believes it is idle and
        // tries to send.
        PoseeyCtrl::getPoseeyCtrl()->getPSAMInfoRequest();
        ASSERT_EQ(AtCmd::getAtCmd()->getPoseeyCmdCount(), 1u);
        EXPECT_EQ(c.request(), -1);
        EXPECT_EQ(log->take(), (Events{"state 3", "state 2"}));
        EXPECT_FALSE(swiper->timerRunning());
        EXPECT_EQ(AtCmd::getAtCmd()->getPoseeyCmdCount(), 1u) << "nothing queued behind the busy command";
        AtCmd::getAtCmd()->close();
        // Idle again: the next request goes out.
        EXPECT_EQ(c.request(), 0);
        AtCmd::getAtCmd()->close();
        // Ends the request that just succeeded, so the next case starts from state 2 again.
        swiper->cancelCmdCallback(0);
        log->take();
    }
}

// A card number request stands open in every case, whatever result is then delivered, because each
// kind of result has to return the session to state 2 and stop the timer.
TEST_F(SwiperCtrlTest, ResultsEndTheRequest) {
    detected();
    const uint8_t pin[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case {
        const char* name;
        std::function<void()> result;
        Events events;
    };
    // The 16 PIN bytes split into 8 of random and 8 of encrypted PIN. A failed status drops the
    // texts even though data came with it. The initial results are mapped for the application: 5
    // to 0, 28 to -1 and 30 to -2.
    const Case kCases[] = {
        {"PIN", [&] { swiper->desPinCallback(0, pin, 16); }, {"state 2", "pin 0 0102030405060708 090A0B0C0D0E0F10"}},
        {"PIN failed", [&] { swiper->desPinCallback(6, pin, 16); }, {"state 2", "pin 6 - -"}},
        {"initial 5", [&] { swiper->initialCallback(5); }, {"state 2", "initial 0"}},
        {"initial 28", [&] { swiper->initialCallback(28); }, {"state 2", "initial -1"}},
        {"initial 30", [&] { swiper->initialCallback(30); }, {"state 2", "initial -2"}},
        {"card number failed", [&] { swiper->getPanCallback(0xFE, pin, 20); }, {"state 2", "pan 254 -"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(swiper->getPan(), 0);
        // No reader takes the command here, so the queue is emptied by hand; otherwise the next
        // case's request would be refused.
        AtCmd::getAtCmd()->close();
        log->take();
        c.result();
        EXPECT_EQ(log->take(), c.events);
        EXPECT_FALSE(swiper->timerRunning());
    }
}

}  // namespace
}  // namespace poseey
