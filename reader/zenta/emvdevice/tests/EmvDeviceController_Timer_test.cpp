/*
 * Drives the core's reply timer in virtual time and checks when it fires, what it resends and how
 * it gives up. A test arms the timer with a wait, a number of periods and a flag for waiting on
 * the next block, moves the clock, then reads what reached the fake engine and the delegate. The
 * settle calls let queued work run before results are read.
 */
#include "reader/zenta/emvdevice/tests/EmvReplyTestSupport.h"

namespace zenta::replytest {
namespace {

using Lines = std::vector<std::string>;

class TimerTest : public ReplyTest {};

TEST_F(TimerTest, FirstCheckComesAfterTheWaitPlusPlayingTimeAndNotAtIt) {
    NEEDS_VIRTUAL_TIME();
    identified();
    engine->playingTime = 0.3;
    core->startNewTimer(2.0, 1, false, "test");
    settle();
    // A wait of 2.0 s plus 0.3 s of playing time is 2.3 s, and the float cast gives its single
    // precision value, slightly under the double. At that very time nothing may be reported; one
    // deadline latency later the error is due.
    fnd::testing::world().advance(fnd::fromSeconds(double(float(2.3))));
    EXPECT_TRUE(delegate->take().empty());
    fnd::testing::world().advance(fnd::kDeadlineLatency);
    settle();
    EXPECT_EQ(delegate->takeGeneric(), (Lines{"PS_onError: 55 EmvDeviceErrorType_CommError - DeviceNoRespond"}));
    EXPECT_EQ(engine->resetCount, 1);
    EXPECT_EQ(engine->startCount, 1);
}

TEST_F(TimerTest, ResendsOncePerPeriodThenGivesUpOnePeriodAfterTheLast) {
    NEEDS_VIRTUAL_TIME();
    identified();
    core->startNewTimer(1.0, 4, false, "test");
    settle();
    Lines seen;
    for (int period = 1; period <= 4; ++period) {
        // The extra microsecond carries the clock past the deadline. With a count of 4, periods 1
        // to 3 each resend and period 4 reports the error.
        advance(1.0 + 1e-6);
        settle();
        for (const auto& l : engine->takeLines()) seen.push_back(std::to_string(period) + " " + l);
    }
    EXPECT_EQ(seen, (Lines{"1 HostCmd_StartEmv_0x8200", "2 HostCmd_StartEmv_0x8200", "3 HostCmd_StartEmv_0x8200"}));
    EXPECT_EQ(delegate->takeGeneric(), (Lines{"PS_onError: 55 EmvDeviceErrorType_CommError - DeviceNoRespond"}));
}

TEST_F(TimerTest, WaitingForTheNextBlockNacksEachPeriodAndEndsInATimeOut) {
    NEEDS_VIRTUAL_TIME();
    identified();
    // Index 1 received out of a highest index of 3 gives the 1/3 in each NACK.
    data()->setAllReceivedData("maxBlockIndex", 3);
    data()->setAllReceivedData("currMaxReceivedIndex", 1);
    core->startNewTimer(2.0, 4, true, "Waiting Next Block");
    settle();
    for (int period = 0; period < 4; ++period) advance(2.0 + 1e-6);
    settle();
    EXPECT_EQ(engine->takeLines(), (Lines{"NACK 6 1/3", "NACK 6 1/3", "NACK 6 1/3"}));
    EXPECT_EQ(delegate->takeGeneric(), (Lines{"PS_onError: 55 EmvDeviceErrorType_CommError - DeviceNoRespond"}));
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
}

TEST_F(TimerTest, StoppedOrUnarmedTimerDoesNothingAndBluetoothKeepsAudio) {
    NEEDS_VIRTUAL_TIME();
    identified();
    core->Timer_CheckAndNotifyTimeout();
    core->startNewTimer(1.0, 1, false, "test");
    settle();
    core->stopTimerInAllThread();
    advance(5);
    EXPECT_TRUE(delegate->take().empty());

    EmvDeviceController::commModeController()->setCommMode(CommunicationMode_BTv4);
    core->startNewTimer(1.0, 1, false, "test");
    advance(1.1);
    EXPECT_EQ(delegate->takeGeneric().size(), 1u);
    // Over audio the same timeout resets the engine once; over this link the count must stay at 0.
    EXPECT_EQ(engine->resetCount, 0);
}

TEST_F(TimerTest, AcknowledgementsGoOutOnTheSendThreadAsSnapshots) {
    identified();
    core->generateChannelAck(0, 2, 2, "test");
    core->generateResponseAck("HostAck_LargeEmvData_0x8249");
    // Both acknowledgements are requested before the queue is drained, so their differing records
    // show that the second did not overwrite the first.
    settle();
    const auto sent = engine->take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].record["apiCommandID"].stringValue(), "");
    EXPECT_EQ(sent[0].record["currentBlockIndex"].intValue(), 2);
    EXPECT_EQ(sent[1].record["apiCommandID"].stringValue(), "8249");
    for (const auto& s : sent) {
        EXPECT_EQ(s.thread, "sendAndDecodeThread");
        EXPECT_EQ(s.transport, "audio");
        EXPECT_FALSE(s.record["isFSK"].boolValue());
    }
    EmvDeviceController::commModeController()->setCommMode(CommunicationMode_BTv2);
    core->generateChannelAck(6, 1, 2, "test");
    settle();
    EXPECT_EQ(engine->take().at(0).transport, "btv2");
}

}  // namespace
}  // namespace zenta::replytest
