/*
 * Checks how many contacts are counted, and when, against a simulated address book and a simulated
 * user. The fixture loads three people before each of its tests; a test then sets the user's
 * answer, system version or access status, and only afterwards asks for the shared instance or
 * runs the authorization check. Where the user has to answer, the count arrives later, so the test
 * moves the clock forward before reading it from the instance and from ModelUserInfo. The last
 * test converts people handed to it directly and needs no fixture.
 */
#include "protocol/ZkAddressBook.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "protocol/ModelUserInfo.h"

namespace {

using fnd::testing::world;

// One person with two numbers, one with a full name but no number, and one with a last name only.
// The tests rely on this count and order.
std::vector<dev::Person> threePeople() {
    return {dev::Person{"三", {}, "张", {{dev::kPhoneLabelMobile, "13900001111"}, {dev::kPhoneLabelHome, "01065123456"}}},
            dev::Person{"Li", {}, "Si", {}}, dev::Person{{}, {}, "王", {}}};
}

class AddressBookCount : public ::testing::Test {
protected:
    void SetUp() override {
        window->makeKeyAndVisible();
        dev::AddressBookSimulator::setPeople(threePeople());
    }
    std::shared_ptr<ui::Window> window = fnd::make<ui::Window>();
};

TEST_F(AddressBookCount, TheCountIsStoredOnTheMainThreadWhenTheAnswerComesWithoutBlocking) {
    NEEDS_VIRTUAL_TIME();
    dev::AddressBookSimulator::setUserAnswer(true, fnd::fromSeconds(20));
    // The answer is 20 s away, so an unchanged clock after the call shows that the call did not
    // wait for it.
    const auto start = fnd::Clock::now();
    auto book = ZkAddressBook::sharedZkAddressBook();
    EXPECT_EQ(fnd::Clock::now(), start) << "making the instance does not wait for the user";
    EXPECT_EQ(book->peopleCount(), 0);
    EXPECT_EQ(ModelUserInfo::contacts(), 0);
    // The extra latency goes past the exact moment of the answer, so that its handling is done
    // when the counts are read.
    world().advance(fnd::fromSeconds(20) + fnd::kDeadlineLatency);
    EXPECT_EQ(book->peopleCount(), 3);
    EXPECT_EQ(ModelUserInfo::contacts(), 3);
    // Only the number of people is kept; the contact list itself stays empty.
    EXPECT_TRUE(book->contactsArray().empty());
}

TEST_F(AddressBookCount, RefusedOrUnansweredAccessCountsNobody) {
    dev::AddressBookSimulator::setUserAnswer(false, fnd::fromSeconds(1));
    auto book = ZkAddressBook::sharedZkAddressBook();
    world().advance(fnd::fromSeconds(2));
    // Shows that the refusal has arrived, so the zeros below are its result and not just the
    // starting values.
    EXPECT_EQ(dev::AddressBook::authorizationStatus(), dev::kAddressBookDenied);
    EXPECT_EQ(book->peopleCount(), 0);
    EXPECT_EQ(ModelUserInfo::contacts(), 0);
}

TEST_F(AddressBookCount, OnIOS5TheBookIsReadWithoutAskingAndTheCheckSaysYes) {
    // Set before the instance is made, because the version decides whether the user is asked at
    // all.
    fnd::DeviceInfo::setSystemVersion("5.1");
    auto book = ZkAddressBook::sharedZkAddressBook();
    // The clock is not advanced here: the count is there as soon as the instance is returned.
    EXPECT_EQ(book->peopleCount(), 3);
    EXPECT_TRUE(ZkAddressBook::checkAuthorizationStatus());
    EXPECT_EQ(dev::AddressBookSimulator::accessRequests(), 0);
    EXPECT_TRUE(ui::Application::shared()->visibleAlerts().empty());
}

TEST_F(AddressBookCount, WithoutAccessTheCheckShowsTheSettingsHint) {
    struct Case {
        int status;
        bool granted;
    };
    // Access not yet determined is handled like denied access: the check says no and shows the
    // hint.
    const Case cases[] = {{dev::kAddressBookAuthorized, true},
                          {dev::kAddressBookDenied, false},
                          {dev::kAddressBookNotDetermined, false}};
    const std::string name = fnd::Bundle::infoValue("CFBundleDisplayName").stringValue();
    // The alerts up and waiting: one comes up once the one before it is answered.
    const auto shown = [] {
        // Visible alerts come first and waiting ones after them, so the last element is the newest
        // alert.
        auto all = ui::Application::shared()->visibleAlerts();
        for (const auto& a : ui::Application::shared()->waitingAlerts()) all.push_back(a);
        return all;
    };
    for (const auto& c : cases) {
        dev::AddressBookSimulator::setAuthorizationStatus(c.status);
        // Alerts of earlier rows are not answered and still count, so each row measures growth: 0
        // for authorized, 1 for denied, 1 for not determined.
        const size_t alertsBefore = shown().size();
        EXPECT_EQ(ZkAddressBook::checkAuthorizationStatus(), c.granted) << c.status;
        const auto alerts = shown();
        // Must hold before back() is used below, which needs a non-empty list.
        ASSERT_EQ(alerts.size(), alertsBefore + (c.granted ? 0 : 1)) << c.status;
        if (!c.granted) {
            EXPECT_EQ(alerts.back()->title(), "请打开该" + name + "的通讯录服务");
            EXPECT_EQ(alerts.back()->message(), "位于：【设置】-【隐私】-【通讯录】-【" + name + "】");
        }
    }
}

TEST(AddressBookContacts, EachPersonGivesAllNumbersAndFirstThenLastName) {
    const auto contacts = ZkAddressBook::allContactsInfo(threePeople());
    ASSERT_EQ(contacts.size(), 3u);
    // The first name is put before the last name without a space, so "三" and "张" give "三张".
    EXPECT_EQ(contacts[0]["CONTACTS_NAME"].stringValue(), "三张");
    EXPECT_EQ(contacts[0]["CONTACTS_PHONES"].count(), 2u);
    EXPECT_EQ(contacts[0]["CONTACTS_PHONES"][1].stringValue(), "01065123456");
    // A missing first name adds nothing in front of the last name.
    EXPECT_EQ(contacts[2]["CONTACTS_NAME"].stringValue(), "王");
}

}  // namespace
