// The phone top-up: the stored number, the checks, the typing limit, the amount list, the contacts and the
// own number, and the order paid from the balance.
#include <gtest/gtest.h>

#include "features/banking/topup/PhoneViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/PickerView.h"

namespace {

using PhoneScreen = PhoneViewController;

// Numbers are entered in two ways on purpose: pasting puts in a text of any length at once, while
// typing is held to eleven bytes, so numbers that are too long can be tested only by pasting.
class PhoneTopUp : public FeatureWorld {
protected:
    std::shared_ptr<PhoneScreen> open() {
        EXPECT_TRUE(openTile("PhoneViewController"));
        return std::dynamic_pointer_cast<PhoneScreen>(navigation->topViewController());
    }
    // Both fields emptied (a field past 11 bytes refuses a clearing of more than one character), then pasted.
    void numbers(PhoneScreen& screen, const std::string& first, const std::string& second) {
        // Setting the text directly passes by the check that guards typing, so it works whatever
        // the field holds. An empty argument then simply leaves its field empty.
        screen.czPhoneNumber->setText("");
        screen.czPhoneNumber2->setText("");
        if (!first.empty()) { ASSERT_TRUE(driver.paste(PhoneScreen::kNumberPrompt, first)) << driver.lastError(); }
        if (!second.empty()) { ASSERT_TRUE(driver.paste(PhoneScreen::kConfirmPrompt, second)) << driver.lastError(); }
    }
    void submit() {
        ASSERT_TRUE(driver.tap(PhoneScreen::kSubmit)) << driver.lastError();
        driver.settle();
    }
};

// The stored number saves typing but not the confirmation: the second field stays empty, so the
// user still has to repeat the number before anything is ordered.
TEST_F(PhoneTopUp, AStoredNumberFillsOnlyTheFirstFieldSoAnAtOnceSubmitIsAMismatch) {
    // Written before the screen opens, since the first field is filled from this file at that
    // moment.
    ASSERT_TRUE(fnd::PropertyList::writeXmlFile(fnd::Value{{"CHARGE_PHONNUMBER", "13912345678"}},
                                                fnd::Sandbox::documents() + "/serverDataList.plist"));
    auto screen = open();
    ASSERT_TRUE(screen) << driver.screenText();
    EXPECT_EQ(driver.title(), "手机充值");
    EXPECT_EQ(screen->helpKey(), "mobile");
    EXPECT_EQ(screen->czPhoneNumber->text(), "13912345678");
    EXPECT_EQ(screen->czPhoneNumber2->text(), "");
    EXPECT_EQ(screen->czMoney->text(), "￥100元");
    // The amount field takes no typing; it changes only through the list of amounts.
    EXPECT_FALSE(screen->czMoney->isEnabled());
    submit();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/两次手机号码不匹配"});
}

// The checks run from the empty first field over the form of the number to the comparison of the
// two. A malformed number is entered in both fields, so the mismatch cannot be what stops it.
TEST_F(PhoneTopUp, TheChecksInOrderWithTheirOwnMarks) {
    auto screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->czPhoneNumber->text(), "");  // nothing stored
    struct Case {
        const char *first, *second, *alert;
    };
    // The first row also has two differing fields, yet the missing number is what gets reported.
    // The last row has two valid numbers that differ in one digit, so only the comparison can
    // refuse it. The closing marks are part of the expected text, some of them ASCII and some full
    // width.
    const Case kCases[] = {
        {"", "13912345678", "提示/请输入要充值的手机号码!"},
        {"1391234567", "1391234567", "提示/请输入正确的手机号！"},
        {"139123456789", "139123456789", "提示/请输入正确的手机号！"},  // pasted past 11
        {"12345678901", "12345678901", "提示/请输入正确的手机号！"},    // no mobile number starts 12
        {"12345678901234567890", "12345678901234567890", "提示/请输入正确的手机号！"},
        {"22912345678", "22912345678", "提示/请输入正确的手机号！"},
        {"1391234567a", "1391234567a", "提示/请输入正确的手机号！"},
        {"13912345678", "13912345679", "提示/两次手机号码不匹配"},
    };
    for (const auto& c : kCases) {
        numbers(*screen, c.first, c.second);
        submit();
        EXPECT_EQ(alertTexts(), std::vector<std::string>{c.alert}) << c.first;
        ASSERT_TRUE(driver.pressAlertButton("确定"));
    }
    EXPECT_EQ(sent("RequestOrder"), 0u);
}

// Every prefix from 13 to 19 is a mobile number, those that came into use after the old list included.
TEST_F(PhoneTopUp, NumbersOfEveryPrefixFromThirteenToNineteenAreToppedUp) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open();
    ASSERT_TRUE(screen);
    // One sample each from 199, 166 and 170 goes through to an order, which shows more than the
    // mere absence of an alert.
    for (const char* number : {"19912345678", "16612345678", "17012345678"}) {
        SCOPED_TRACE(number);
        numbers(*screen, number, number);
        const size_t before = sent("RequestOrder");
        submit();
        EXPECT_TRUE(alertTexts().empty());
        // The amount is the default 100 yuan in fen. The helper also comes back from the payment,
        // as the next round uses the same screen again.
        EXPECT_EQ(orderAmtThenBack(before), "10000");
        EXPECT_EQ(last("RequestOrder")->field("orderDesc"), number);
    }
}

// Of the thirteen characters typed, the first eleven stay. At eleven bytes the field accepts a
// change only if it covers exactly one character.
TEST_F(PhoneTopUp, TypingStopsAfterElevenBytesButOneCharacterCanStillBeReplaced) {
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.type(PhoneScreen::kNumberPrompt, "1391234567890"));
    EXPECT_EQ(screen->czPhoneNumber->text(), "13912345678");
    struct Case {
        const char* text;
        fnd::text::Range range;
        bool accepted;
    };
    // A range is a position and a length. {11, 0} would add a twelfth character and is refused,
    // {10, 1} exchanges the last one and is accepted, and {9, 2} is refused although it would
    // leave only ten.
    const Case kCases[] = {
        {"1391234567", {10, 0}, true},   // ten characters take one more
        {"13912345678", {11, 0}, false},
        {"13912345678", {10, 1}, true},  // deleting or replacing one
        {"13912345678", {9, 2}, false},
        {"139", {3, 0}, true},
    };
    for (const auto& c : kCases) {
        // The text is set directly, so each case starts from its own state without passing through
        // the limit under test.
        screen->czPhoneNumber2->setText(c.text);
        EXPECT_EQ(screen->textFieldShouldChangeCharacters(*screen->czPhoneNumber2, c.range, "9"), c.accepted) << c.text;
    }
}

TEST_F(PhoneTopUp, TheAmountListRisesFromTheBundleAndTheChoiceSetsTheOrder) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open();
    ASSERT_TRUE(screen);
    // The list has no title to tap, so its button is found by its accessibility label.
    ASSERT_TRUE(driver.tap(driver.findByLabel("选择充值金额"))) << driver.lastError();
    advance(1);
    auto wheel = driver.findOf<ui::PickerView>();
    ASSERT_TRUE(wheel) << driver.screenText();
    std::vector<std::string> rows;
    for (int r = 0; r < wheel->numberOfRowsInComponent(0); ++r) rows.push_back(wheel->titleForRow(r, 0));
    EXPECT_EQ(rows, (std::vector<std::string>{"￥10元", "￥20元", "￥30元", "￥50元", "￥100元", "￥200元", "￥300元",
                                              "￥500元"}));
    // Counted from zero, 100 yuan is the fifth row, so the wheel opens on the amount already shown
    // instead of at the top.
    EXPECT_EQ(wheel->selectedRowInComponent(0), 4);  // the amount shown
    ASSERT_TRUE(driver.pick("￥50元")) << driver.lastError();
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    advance(1);
    EXPECT_EQ(screen->czMoney->text(), "￥50元");
    // The field shows the amount with its sign and unit, while `chargeMoney` holds the bare number
    // from which the order's 5000 fen are made.
    EXPECT_EQ(screen->chargeMoney, "50");

    // The user's own number goes into both fields, so the comparison is met without a confirmation
    // being typed.
    ASSERT_TRUE(driver.tap(PhoneScreen::kOwnNumber)) << driver.lastError();
    EXPECT_EQ(screen->czPhoneNumber->text(), kMobileNo);
    EXPECT_EQ(screen->czPhoneNumber2->text(), kMobileNo);
    submit();
    ASSERT_TRUE(paymentScreen());
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0001000001"},
                                               {"mobileNo", kMobileNo},
                                               {"productId", "0000000000"},
                                               {"orderAmt", "5000"},
                                               {"orderDesc", kMobileNo},
                                               {"orderRemark", "备注"}}));
    // A top-up can be paid from the account as well as by card, so a test that pays has to choose
    // a way first.
    EXPECT_EQ(offeredWays(), (std::vector<std::string>{"账户支付", "刷卡支付"}));
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->merchantName, "手机充值");
}

TEST_F(PhoneTopUp, AContactsNumberFillsBothFieldsAndTheDefaultHundredIsPaidFromTheBalance) {
    NEEDS_VIRTUAL_TIME();
    // The people and the permission are set before the contacts are opened. The number is kept in
    // a written form with country code, brackets and hyphens, all of which must be gone when it
    // reaches the fields: "(+86) 139-0013-9000" becomes 13900139000.
    dev::AddressBookSimulator::setPeople(
        {dev::Person{"四", std::nullopt, "李", {{dev::kPhoneLabelMobile, "(+86) 139-0013-9000"}}}});
    dev::AddressBookSimulator::setAuthorizationStatus(dev::kAddressBookAuthorized);
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.tap(PhoneScreen::kContacts)) << driver.lastError();
    advance(1);
    // The row puts the given name before the family name, so 李 四 is found as "四 李".
    ASSERT_TRUE(driver.selectRow("四 李")) << driver.lastError() << driver.screenText();
    advance(1);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(screen->czPhoneNumber->text(), "13900139000");
    EXPECT_EQ(screen->czPhoneNumber2->text(), "13900139000");
    submit();
    ASSERT_TRUE(paymentScreen());
    EXPECT_TRUE(expectRequest("RequestOrder", {{"orderAmt", "10000"}, {"orderDesc", "13900139000"}}));
    chooseWay("账户支付");
    accountWay();
    // The balance is kept in fen, so the default 100 yuan takes 10000 from it. It is read at the
    // simulator, which shows that the payment was really booked there.
    EXPECT_EQ(backend->user(kMobileNo)->balance, kBalance - 10000);
    resultToRoot();
}

}  // namespace
