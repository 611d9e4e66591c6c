// The older ChipSwipe core's transport end to end: identification in the old format and the switch, device
// information, KSN, acknowledgements, repeats, resends, an unknown id, a reset mid-exchange and the quiet
// background stop, over the real engine, the simulated jack and the older firmware's brain.
#include "sim/readers/zenta/tests/ChipSwipe0EndToEndSupport.h"

namespace sim::zenta::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(ChipSwipe0EndToEnd, DeviceInformationAfterTheSwitchToTheOlderCore) {
    chip->getDeviceInfo();
    ASSERT_TRUE(received("onReturnDeviceInfo", 20s)) << ::testing::PrintToString(seen);
    const Lines calls = callsWithin(1s);
    ASSERT_EQ(calls.size(), 1u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0],
              "onReturnDeviceInfo({isSupportedTrack1=YES,isSupportedTrack2=YES,isSupportedTrack3=YES,"
              "hardwareVersion=1.0,bootLoaderVersion=1.05,isUsbConnected=NO,isCharging=NO,batteryLevel=3.871,"
              "batteryPercentage=75,isSupportedNfc=YES,pinKsn=FFFF01A1B2C3D4E5F607,trackKsn=FFFF02A1B2C3D4E50001,"
              "emvKsn=FFFF03A1B2C3D4E50001,uid=313233343536373839304142,csn=43534E30303030303031,"
              "firmwareVersion=8.4.A.02})");
    // The init went first; the parked call followed as the one-byte command 0x08 [10], and the device
    // information was acknowledged.
    const auto heard = brain->heard();
    ASSERT_GE(heard.size(), 3u);
    EXPECT_EQ(heard[0].cmdID, 0x50);
    EXPECT_EQ(heard[1].cmdID, 0x08);
    EXPECT_EQ(heard[1].data, fnd::Bytes{0x10});
    EXPECT_EQ(acksHeardFor(0x09), 1u);
    EXPECT_TRUE(brain->ackErrors().empty()) << ::testing::PrintToString(brain->ackErrors());
}

}  // namespace
}  // namespace sim::zenta::testing

namespace sim::zenta::testing {
namespace {

using namespace std::chrono_literals;

// The link is switched once; the cases below start from there.
class ChipSwipe0Switched : public ChipSwipe0EndToEnd {
public:
    void SetUp() override {
        ChipSwipe0EndToEnd::SetUp();
        chip->getDeviceInfo();
        ASSERT_TRUE(received("onReturnDeviceInfo", 20s));
        takeSeen();
    }
};

TEST_F(ChipSwipe0Switched, SilentKsnIsResentTwiceThenReported) {
    brain->silence(0x2A);
    chip->getKsn();
    EXPECT_EQ(callsWithin(20s), Lines{"onError(7, ErrorType_CommError - DeviceNoRespond)"});
    EXPECT_EQ(brain->heardCount(0x2A), 3u);
}

TEST_F(ChipSwipe0Switched, RepeatedReplyIsAcknowledgedAndDropped) {
    brain->fault(0x2B, ZentaChipSwipe0Brain::Fault::Repeat);
    chip->getKsn();
    const Lines calls = callsWithin(10s);
    ASSERT_EQ(calls.size(), 1u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0].rfind("onReturnKsn({pinKsn=FFFF01A1B2C3D4E5F607,", 0), 0u) << calls[0];
    EXPECT_EQ(acksHeardFor(0x2B), 2u);
    EXPECT_TRUE(brain->ackErrors().empty());
}

TEST_F(ChipSwipe0Switched, UnknownIdResetsBothCoresWithoutAcknowledgement) {
    brain->answer(0x08, {.ackStatus = 0x00, .replies = {{0xEE, {0x01}}}});
    chip->getDeviceInfo();
    EXPECT_EQ(callsWithin(10s),
              Lines{"onError(12, ErrorType_CommandNotAvailable - API do not recognize this command (ChipSwipe0))"});
    EXPECT_EQ(acksHeardFor(0xEE), 0u);
    // The core forgot the reader: its next command identifies it again.
    brain->clearAnswer(0x08);
    const size_t inits = brain->heardCount(0x50);
    chip->getDeviceInfo();
    ASSERT_TRUE(received("onReturnDeviceInfo", 20s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(brain->heardCount(0x50), inits + 1);
}

TEST_F(ChipSwipe0Switched, ResetMidExchangeLeavesNoReportOrResend) {
    brain->silence(0x08);
    chip->getDeviceInfo();
    world().advance(300ms);
    world().runUntilIdle();
    ASSERT_EQ(brain->heardCount(0x08), 2u);
    resetOlderChipSwipeCore();
    EXPECT_TRUE(callsWithin(30s).empty());
    EXPECT_EQ(brain->heardCount(0x08), 2u);
}

TEST_F(ChipSwipe0Switched, BackgroundWithNothingGoingOnStopsQuietly) {
    auto ga = ::zenta::GA_GenericAudioController::sharedController();
    fnd::setApplicationState(fnd::ApplicationState::Background);
    world().advance(100ms);
    world().runUntilIdle();
    EXPECT_TRUE(ga->isStartedAudioPlayerAndRecorder());
    EXPECT_TRUE(callsWithin(fnd::kDeadlineLatency + 1s).empty());
    EXPECT_FALSE(ga->isStartedAudioPlayerAndRecorder());
    fnd::setApplicationState(fnd::ApplicationState::Active);
}

}  // namespace
}  // namespace sim::zenta::testing
