/*
 * Tests the contact picker in two halves. The first feeds the static helpers that clean a mobile
 * number and join a name. The second opens the people picker over a simulated address book, drives
 * it through ui::Driver and looks at what the callback received. The world has to run until idle
 * after each pick or tap, before the presented controller and the delivered values are checked.
 */
#include "common/ZkPickContactsInfo.h"

#include <gtest/gtest.h>

#include "platform/device/AddressBook.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/Driver.h"
#include "platform/ui/PeoplePickerNavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

TEST(ZkPickContactsInfoNumbers, MobileNumbersLoseFormattingAndOnlyLeadingPrefixes) {
    struct Case {
        const char* written;
        const char* delivered;
    };
    // Prefixes can follow one another: "+8617951 13812345678" loses +86 and then 17951. In "138
    // 1795 1678" the digits 17951 appear once the spaces are gone, and removing them there would
    // leave only 138678.
    const Case cases[] = {
        {"(+86)138-1234-5678", "13812345678"},
        {"+86 138 1234 5678", "13812345678"},
        {"17951 13812345678", "13812345678"},
        {"+8617951 13812345678", "13812345678"},
        {"138 1795 1678", "13817951678"},  // the prefix digits inside a number stay
        {"13812345678", "13812345678"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ZkPickContactsInfo::cleanMobile(c.written), c.delivered) << c.written;
}

// The order is fixed, so 三 and 张 give 三张 with the family name last. Parts that are not set add
// nothing, and a person without names gives an empty string.
TEST(ZkPickContactsInfoNumbers, NamesJoinFirstMiddleLastWithoutSeparators) {
    dev::Person zhang;
    zhang.firstName = "三";
    zhang.lastName = "张";
    EXPECT_EQ(ZkPickContactsInfo::joinedName(zhang), "三张");
    dev::Person full{"Anna", "B", "Chen", {}};
    EXPECT_EQ(ZkPickContactsInfo::joinedName(full), "AnnaBChen");
    EXPECT_EQ(ZkPickContactsInfo::joinedName(dev::Person{}), "");
}

class PickContacts : public ::testing::Test {
protected:
    void SetUp() override {
        // The home number comes first on purpose of the check: taking the first number instead of
        // the mobile one would deliver the wrong digits.
        dev::Person zhang{"三", std::nullopt, "张",
                          {{dev::kPhoneLabelHome, "010-6512-3456"}, {dev::kPhoneLabelMobile, "(+86) 139-0000-1111"}}};
        dev::Person homeOnly{"Li", std::nullopt, "Si", {{dev::kPhoneLabelHome, "021-5555-6666"}}};
        dev::AddressBookSimulator::setPeople({zhang, homeOnly});
        dev::AddressBookSimulator::setAuthorizationStatus(dev::kAddressBookAuthorized);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    // Starts a pick; the picker object lives only as long as the test keeps it, as a caller keeps it.
    void pick() {
        // Assigning a new picker lets go of the fixture's hold on the previous one. The callback
        // writes into the fixture, joining name and phone with a bar so that one string comparison
        // covers both.
        picker = fnd::make<ZkPickContactsInfo>();
        picker->pickContactsPhone([this](const std::string& name, const std::string& phone) {
            delivered.push_back(name + "|" + phone);
        });
    }
    std::shared_ptr<ui::Window> window = fnd::make<ui::Window>();
    std::shared_ptr<ui::ViewController> root = fnd::make<ui::ViewController>();
    std::shared_ptr<ZkPickContactsInfo> picker;
    std::vector<std::string> delivered;
    ui::Driver driver;
};

TEST_F(PickContacts, PickingAPersonDismissesThePickerAndDeliversTheNameAndMobileOnce) {
    for (const char* system : {"7.1", "8.0"}) {
        SCOPED_TRACE(system);
        fnd::DeviceInfo::setSystemVersion(system);
        // Without this the second system would still see the first one's entry. Comparing with a
        // list of exactly one entry also proves that the callback ran once.
        delivered.clear();
        pick();
        fnd::testing::world().runUntilIdle();
        ASSERT_TRUE(std::dynamic_pointer_cast<ui::PeoplePickerNavigationController>(root->presentedViewController()));
        // The row is found by the picker's own text, which has a space between the names, while
        // the delivered name has none.
        ASSERT_TRUE(driver.selectRow("三 张")) << driver.lastError();
        fnd::testing::world().runUntilIdle();
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_EQ(delivered, std::vector<std::string>{"三张|13900001111"}) << "the mobile, not the home number";
        EXPECT_FALSE(picker->pickContactsPhoneBlock()) << "the block is cleared after its call";
    }
}

TEST_F(PickContacts, CancelOrAPersonWithoutMobileCallsNothing) {
    pick();
    fnd::testing::world().runUntilIdle();
    ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
    fnd::testing::world().runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());

    // The second pick starts from a dismissed picker, and the empty list checked at the end covers
    // both picks.
    pick();
    fnd::testing::world().runUntilIdle();
    ASSERT_TRUE(driver.selectRow("Li Si")) << driver.lastError();
    fnd::testing::world().runUntilIdle();
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_TRUE(delivered.empty());
    EXPECT_TRUE(picker->pickContactsPhoneBlock()) << "the block stays in place";
}

}  // namespace
