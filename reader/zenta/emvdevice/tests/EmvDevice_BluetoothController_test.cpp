// The Bluetooth controller: its input checks and error table, the one-attempt-at-a-time rule, the
// reconnect timing of a dropped LE attempt, and what a disconnect reports.
#include <gtest/gtest.h>

#include "platform/foundation/World.h"
#include "reader/zenta/emvdevice/tests/EmvDeviceCommandTestSupport.h"

namespace zenta::testing {
namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

// Turns each callback into one text line in arrival order, errors as "number message". Tests
// compare the whole list, so an extra or reordered callback fails them as surely as a missing one.
class RecordingBluetoothDelegate : public EmvDevice_BluetoothControllerDelegate {
public:
    // Hands over the collected lines and leaves the list empty, so each expectation covers only
    // what was reported since the previous take().
    Lines take() { return std::exchange(lines_, {}); }
    void onBTControllerBTv4Connected() override { lines_.push_back("connected"); }
    void onBTControllerBTv4Disconnected() override { lines_.push_back("disconnected"); }
    void onBTControllerBTv4ConnectTimeout() override { lines_.push_back("connectTimeout"); }
    void onBTControllerBTv2Disconnected() override { lines_.push_back("BTv2 disconnected"); }
    void onBTControllerRequestEnableBluetoothInSettings() override { lines_.push_back("enableBluetooth"); }
    void onBTControllerReturnError(int type, const std::string& message) override {
        lines_.push_back(std::to_string(type) + " " + message);
    }

private:
    Lines lines_;
};

class BluetoothControllerTest : public EmvCoreTest {
public:
    // The controller is a shared object, so the recorder and the unknown mode are set again before
    // each test body. The base SetUp runs first.
    void SetUp() override {
        EmvCoreTest::SetUp();
        bt = EmvDevice_BluetoothController::sharedController();
        bt->setDelegate(recorder);
        setMode(CommunicationMode_Unknown);
    }
    int mode() { return EmvDeviceController::commModeController()->objCommunicationMode(); }

    std::shared_ptr<EmvDevice_BluetoothController> bt;
    std::shared_ptr<RecordingBluetoothDelegate> recorder = std::make_shared<RecordingBluetoothDelegate>();
    // A bare object is enough here: these tests need a non-null peripheral and read nothing from
    // it.
    std::shared_ptr<fnd::Object> peripheral = fnd::make<fnd::Object>();
};

// The first three rows stop at the check of the value itself: null, wrong type, empty. "AB-CD"
// passes those checks and fails only at the lookup, hence the different error number.
TEST_F(BluetoothControllerTest, IdentifierChecksAndTimeOutFloor) {
    struct Case {
        fnd::Value uuid;
        Lines reports;
    };
    const Case kCases[] = {
        {fnd::Value(), {"46 EmvDeviceErrorType_InvalidInput: UUID is null."}},
        {fnd::Value(7), {"49 EmvDeviceErrorType_InvalidInput_InvalidDataFormat: UUID need to be NSString data type."}},
        {fnd::Value(""), {"46 EmvDeviceErrorType_InvalidInput: UUID is empty."}},
        {fnd::Value("AB-CD"), {"62 EmvDeviceErrorType_BTv4FailToStart: Do not found peripheral with UUID: 'AB-CD'."}},
    };
    for (const auto& c : kCases) {
        bt->connectBTv4withUUID(c.uuid, 2);
        EXPECT_EQ(recorder->take(), c.reports);
    }
    // The calls asked for 2 seconds and the stored value is 5, so short time-outs are raised, even
    // for calls that ended in an error.
    EXPECT_EQ(bt->connectBTv4Timeout(), 5);
}

TEST_F(BluetoothControllerTest, OneAttemptAtATimeAndANullPeripheralBlocksNothing) {
    // The refusal must leave neither the mode nor the connecting flag changed; otherwise the valid
    // attempt below would be turned away with error 53.
    bt->connectBTv4(nullptr, 30);
    EXPECT_EQ(recorder->take(), Lines{"62 EmvDeviceErrorType_BTv4FailToStart: Peripheral is null."});
    EXPECT_EQ(mode(), CommunicationMode_Unknown);
    EXPECT_FALSE(bt->isConnectingBTv4Device());

    bt->connectBTv4(peripheral);
    EXPECT_EQ(recorder->take(), Lines{});
    // Without an explicit time-out the attempt gets 15 seconds.
    EXPECT_EQ(bt->connectBTv4Timeout(), 15);
    EXPECT_EQ(mode(), CommunicationMode_BTv4);
    // Refused before its time-out is stored: had the 2 been taken, the floor would have made it 5
    // instead of the 15 checked below.
    bt->connectBTv4(peripheral, 2);
    EXPECT_EQ(recorder->take(), Lines{"53 EmvDeviceErrorType_IllegalStateException: Can only connect one BTv4 device."});
    EXPECT_EQ(bt->connectBTv4Timeout(), 15);  // the first attempt is untouched

    // The first attempt was never ended, yet the answer is now 67 and not 53: an existing link is
    // tested before a pending attempt.
    engine->btv4Connected = true;
    bt->connectBTv4(peripheral, 30);
    EXPECT_EQ(recorder->take(), Lines{"67 EmvDeviceErrorType_BTv4AlreadyConnected"});
}

// A drop during the attempt is retried 2.1 s later (a wait fires strictly after its deadline); a drop after
// the attempt's time-out ends it with the connect time-out report.
TEST_F(BluetoothControllerTest, ADroppedAttemptReconnectsAfterTwoPointOneSeconds) {
    auto& world = fnd::testing::world();
    bt->connectBTv4(peripheral, 30);
    bt->handleGACallback_onBTv4DeviceDisconnectedWithDict(std::nullopt);
    // Lets the work queued by the drop run before the clock moves, so the 2.1 s wait is counted
    // from the start of the attempt.
    world.runUntilIdle();
    world.advance(2100ms);
    // At exactly 2100 ms the retry has not fired and the count is still 8; one latency step later
    // it is 7.
    EXPECT_EQ(bt->connectRetryCountBTv4(), 8);
    world.advance(fnd::kDeadlineLatency);
    EXPECT_EQ(bt->connectRetryCountBTv4(), 7);
    EXPECT_TRUE(bt->isRetryingConnectionBTv4());
    EXPECT_EQ(recorder->take(), Lines{});

    // The attempt's time-out is "greater than": exactly 30 s after the start still retries.
    world.advance(30s - 2100ms - fnd::kDeadlineLatency);
    // The clock has moved 2100 ms + latency, then 30 s - 2100 ms - latency, which is exactly 30 s.
    // Equality is not yet a time-out.
    EXPECT_FALSE(bt->Reconnect_isBTv4ConnectTimeout());
    world.advance(fnd::kDeadlineLatency);
    EXPECT_TRUE(bt->Reconnect_isBTv4ConnectTimeout());
    // Seven retries are left, but past the time-out a drop no longer uses them: the attempt
    // closes, reports once and sets the count to 0.
    bt->handleGACallback_onBTv4DeviceDisconnectedWithDict(std::nullopt);
    world.runUntilIdle();
    EXPECT_EQ(recorder->take(), Lines{"connectTimeout"});
    EXPECT_FALSE(bt->isConnectingBTv4Device());
    EXPECT_EQ(bt->connectRetryCountBTv4(), 0);
}

TEST_F(BluetoothControllerTest, AttemptsRunOutAfterEightReconnects) {
    auto& world = fnd::testing::world();
    // Eight waits of 2.1 s take about 16.8 s, far below 120 s, so it is the retry count and not
    // the time-out that ends this attempt.
    bt->connectBTv4(peripheral, 120);
    for (int left = 8; left > 0; --left) {
        bt->handleGACallback_onBTv4Error(0);
        world.runUntilIdle();
        world.advance(2100ms + fnd::kDeadlineLatency);
        EXPECT_EQ(bt->connectRetryCountBTv4(), left - 1);
    }
    EXPECT_EQ(recorder->take(), Lines{});
    // The ninth error finds the count at 0. The report is there without running the queue, and the
    // mode falls back to unknown, which frees it for another transport.
    bt->handleGACallback_onBTv4Error(0);
    EXPECT_EQ(recorder->take(), Lines{"62 EmvDeviceErrorType_BTv4FailToStart: Failed to connect (FIL1)."});
    EXPECT_EQ(mode(), CommunicationMode_Unknown);
}

TEST_F(BluetoothControllerTest, ErrorTableWithoutAttemptsLeft) {
    struct Case {
        int code;
        Lines reports;
    };
    const Case kCases[] = {
        {1, {"62 EmvDeviceErrorType_BTv4FailToStart: Failed to connect (SYS1)."}},
        {2, {"connectTimeout"}},
        {3, {"62 EmvDeviceErrorType_BTv4FailToStart: 01."}},
        {4, {}},
        {5, {"62 EmvDeviceErrorType_BTv4FailToStart: NotTheClassOfCBPeripheral."}},
        {6, {"connectTimeout"}},
        {7, {"62 EmvDeviceErrorType_BTv4FailToStart: 03."}},
        {8, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        bt->connectBTv4(peripheral, 30);
        // Must follow connectBTv4, which fills the count. With 0 left, a code gives its final
        // report at once instead of starting a reconnect.
        bt->updateConnectRetryCountBTv4(0, "test");
        bt->handleGACallback_onBTv4Error(c.code);
        EXPECT_EQ(recorder->take(), c.reports);
        // Codes 4 and 8 report nothing, so the row ends its attempt itself; a pending one would
        // make the next connect fail with error 53. Whatever this disconnect reports is thrown
        // away.
        bt->disconnectBTv4();
        recorder->take();
    }
}

TEST_F(BluetoothControllerTest, DisconnectsAndBluetoothOff) {
    core->updateControllerState(EmvDeviceControllerState_Idle);
    bt->setDelegate(core);  // the core sets its state from the disconnect
    // No attempt is running, so the drop is passed on as a disconnect and not retried.
    bt->handleGACallback_onBTv4DeviceDisconnectedWithDict(std::nullopt);
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_CommLinkUninitialized);
    bt->setDelegate(recorder);
    bt->handleGACallback_onBTv4DeviceDisconnectedWithDict(std::nullopt);
    EXPECT_EQ(recorder->take(), Lines{"disconnected"});

    bt->updateConnectRetryCountBTv4(5, "test");
    bt->setTempConnectingPeripheral({{"peripheral", fnd::Value(peripheral)}});
    // The call returns false here, but still clears the retry count and the remembered peripheral.
    EXPECT_FALSE(bt->disconnectBTv4());
    EXPECT_EQ(bt->connectRetryCountBTv4(), 0);
    EXPECT_TRUE(bt->tempConnectingPeripheral().empty());

    engine->btv4Connected = false;
    engine->poweredOff = true;
    bt->scanBTv4({"M368"});
    bt->connectBTv4(peripheral);
    // One request from the scan and one from the connect. The outer parentheses keep the macro
    // from splitting its argument at the comma inside the braces.
    EXPECT_EQ(recorder->take(), (Lines{"enableBluetooth", "enableBluetooth"}));
    EXPECT_FALSE(bt->isMonitoringBTv4());
}

}  // namespace
}  // namespace zenta::testing
