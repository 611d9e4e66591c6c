// The older ChipSwipe core's reactions to the link engine's events, plug and unplug, and the background
// stop, in virtual time.
#include "platform/foundation/ApplicationState.h"
#include "reader/zenta/padswiper/tests/ChipSwipe0TestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;

class ChipSwipeLifecycle : public ChipSwipeFixture {
protected:
    // The application state is set through a free function, not through the engine, so a test that
    // ends in Background would pass that state on to the next test if it were not put back here.
    void TearDown() override {
        fnd::setApplicationState(fnd::ApplicationState::Active);
        ChipSwipeFixture::TearDown();
    }
};

TEST_F(ChipSwipeLifecycle, EngineEvents) {
    struct Case {
        int event;
        bool background;
        Calls reports;
        bool reset, audioStopped;
    };
    // Events 2 and 3 have two rows each because Background silences them completely: no report, no
    // reset and no audio stop. Event 8 shows that a reset can come without a report, while 4, 12
    // and 15 leave the pending command alone.
    const Case kCases[] = {
        {0, false, {"noDevice"}, true, false},
        {1, false, {"error 60 GlobalEmvEnum_ErrorType_AudioFailToStart: Initialization fail"}, true, true},
        {2, false, {"error 60 GlobalEmvEnum_ErrorType_AudioFailToStart: Err_FTS_1"}, true, true},
        {2, true, {}, false, false},
        {3, false, {"error 57 ERROR: Failed to stop audio session."}, true, false},
        {3, true, {}, false, false},
        {4, false, {}, false, false},
        {5, false, {"interrupted"}, true, false},
        {6, false, {"error 69 GlobalEmvEnum_ErrorType_AudioNotYetStarted: Err_FTS_2"}, true, false},
        {7, false, {"error 69 GlobalEmvEnum_ErrorType_AudioNotYetStarted: Err_FTS_3"}, true, false},
        {8, false, {}, true, false},
        {10, false, {"error 57 GlobalEmvEnum_ErrorType_Unknown: Err_UKN_4"}, true, true},
        {11, false, {"error 71 GlobalEmvEnum_ErrorType_AudioFailToStart_OtherAudioIsPlaying"}, true, true},
        {12, false, {}, false, false},
        {15, false, {}, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.event);
        fnd::setApplicationState(c.background ? fnd::ApplicationState::Background : fnd::ApplicationState::Active);
        // Plants a non-zero id before each event, since an earlier row may have cleared it; a zero
        // afterwards then shows that this event did the reset.
        engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.currCmdID = 0x2A; });
        host->audioStops = 0;
        engine->onEvent(c.event);
        EXPECT_EQ(calls(), c.reports);
        EXPECT_EQ(engine->cmdTempData().currCmdID == 0, c.reset);
        EXPECT_EQ(host->audioStops > 0, c.audioStopped);
    }
}

TEST_F(ChipSwipeLifecycle, PlugAndUnplugForgetAChipSwipeReader) {
    engine->setCommandFormat(0);
    engine->onDeviceUnplugged();
    EXPECT_EQ(calls(), Calls{"unplugged"});
    const auto temp = engine->cmdTempData();
    EXPECT_EQ(std::as_const(temp.unifiedDeviceInfoDict)["commandFormat"].intValue(), -1);
    // With change detection off, plugging in makes no delegate call, yet the command in flight is
    // still forgotten.
    engine->setDetectDeviceChange(false);
    engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.currCmdID = 0x2A; });
    engine->onDevicePlugged();
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(engine->cmdTempData().currCmdID, 0);
}

TEST_F(ChipSwipeLifecycle, NoDelegateDropsReplies) {
    engine->setDelegate({});
    // The reply carries 0x80 as its last argument, but the stored resend byte must read 0 and no
    // frame may go out, so the reply is dropped before it is recorded or acknowledged.
    engine->onDataReceived(0x09, {0x01}, 0x80);
    settle();
    EXPECT_EQ(engine->cmdTempData().currReceivedResendByte, 0);
    EXPECT_TRUE(link->takeSent().empty());
}

TEST_F(ChipSwipeLifecycle, BackgroundWithEmptyHistoryStopsSilentlyAfterATenthSecond) {
    fnd::setApplicationState(fnd::ApplicationState::Background);
    // The stop is due at 0.1 s but runs only after kLatency more, hence no stop at this check and
    // exactly one at the next.
    advance(fnd::fromSeconds(0.1));
    settle();
    EXPECT_EQ(host->audioStops, 0);
    advance(kLatency);
    settle();
    EXPECT_EQ(host->audioStops, 1);
    EXPECT_EQ(host->resets, 1);
    EXPECT_TRUE(calls().empty());
}

TEST_F(ChipSwipeLifecycle, BackgroundAfterAnEmvExchangeStopsTenSecondsAfterTheLastReplyWith68) {
    link->setHistory({0x86, 0xF1});
    fnd::setApplicationState(fnd::ApplicationState::Background);
    advance(5s);
    receive(0x87, {0x00});  // a reply pushes the stop 10 s further
    // Taken after the reply, because the deadline counts from there: background at 0 s and a reply
    // at 5 s put the stop near 15 s.
    const fnd::TimePoint last = fnd::Clock::now();
    advanceTo(last + 10s);
    EXPECT_EQ(host->audioStops, 0);
    advance(kLatency);
    settle();
    EXPECT_EQ(host->audioStops, 1);
    EXPECT_EQ(calls(), Calls{"error 68 GlobalEmvEnum_ErrorType_AudioBackgroundTimeout"});
    EXPECT_TRUE(link->history.empty());
}

TEST_F(ChipSwipeLifecycle, ForegroundCancelsTheStop) {
    fnd::setApplicationState(fnd::ApplicationState::Background);
    fnd::setApplicationState(fnd::ApplicationState::Active);
    // 20 s outlasts both the 0.1 s and the 10 s delay, so a stop that was still pending would show
    // up.
    advance(20s);
    settle();
    EXPECT_EQ(host->audioStops, 0);
}

}  // namespace
}  // namespace zenta::testing
