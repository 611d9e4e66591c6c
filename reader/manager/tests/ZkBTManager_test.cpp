// The shared Bluetooth central the facade creates at start: Bluetooth counts as on only once the radio
// has reported the powered-on state.
#include "reader/zf200/ZkBTManager.h"

#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "reader/manager/QmPOSManager.h"
#include "sim/ble/SimBleRadio.h"

namespace {

using fnd::testing::world;

TEST(ZkBTManager, EnabledFollowsTheRadiosReportedState) {
    auto radio = sim::SimBleRadio::install();
    QmPOSManager::sharedQmPOSManager();
    EXPECT_FALSE(zf200::ZkBTManager::BTIsEnable()) << "unknown until the radio reports";
    world().runUntilIdle();
    EXPECT_TRUE(zf200::ZkBTManager::BTIsEnable());
    radio->setState(dev::BleManagerState::PoweredOff);
    world().runUntilIdle();
    EXPECT_FALSE(zf200::ZkBTManager::BTIsEnable());
}

TEST(ZkBTManager, NoRadioMeansBluetoothIsOff) {
    zf200::ZkBTManager::sharedBTManager();
    world().runUntilIdle();
    EXPECT_FALSE(zf200::ZkBTManager::BTIsEnable());
}

}  // namespace
