/*
 * Checks that device properties, kept in process-wide state, can be overridden and that reset
 * brings the defaults back. The first test ends with two values changed on purpose; the second,
 * defined after it, passes in the same run only if the state is reset between tests.
 */
#include <gtest/gtest.h>

#include "platform/foundation/DeviceInfo.h"

namespace {

using fnd::DeviceInfo;

TEST(DeviceInfo, SettersOverrideAndResetRestoresDefaults) {
    const std::string vendor = DeviceInfo::identifierForVendor();
    EXPECT_EQ(vendor.size(), 36u);
    EXPECT_EQ(DeviceInfo::identifierForVendor(), vendor) << "stable within a run";

    DeviceInfo::setSystemVersion("6.1.3");
    DeviceInfo::setMachine("iPhone5,2");
    DeviceInfo::setScreenBounds({320, 480});
    DeviceInfo::setScreenScale(1);
    DeviceInfo::setIdentifierForVendor("FIXED");
    EXPECT_EQ(DeviceInfo::systemVersion(), "6.1.3");
    EXPECT_EQ(DeviceInfo::machine(), "iPhone5,2");
    EXPECT_EQ(DeviceInfo::screenBounds(), (fnd::ScreenBounds{320, 480}));
    EXPECT_EQ(DeviceInfo::screenScale(), 1);
    EXPECT_EQ(DeviceInfo::identifierForVendor(), "FIXED");

    DeviceInfo::reset();
    EXPECT_EQ(DeviceInfo::systemVersion(), "7.1");
    EXPECT_EQ(DeviceInfo::model(), "iPhone");
    EXPECT_EQ(DeviceInfo::machine(), "iPhone6,2");
    EXPECT_EQ(DeviceInfo::screenBounds(), (fnd::ScreenBounds{320, 568}));
    EXPECT_EQ(DeviceInfo::screenScale(), 2);
    // Compared with the override only, not with the identifier read at the start, so reset is free
    // to hand out a new one.
    EXPECT_NE(DeviceInfo::identifierForVendor(), "FIXED");

    DeviceInfo::setSystemVersion("5.0");
    DeviceInfo::setScreenScale(3);  // left changed for the next test
}

TEST(DeviceInfo, EveryTestStartsFromTheDefaults) {
    // The previous test changed everything; the per-test reset undoes it.
    EXPECT_EQ(DeviceInfo::systemVersion(), "7.1");
    EXPECT_EQ(DeviceInfo::screenScale(), 2);
}

}  // namespace
