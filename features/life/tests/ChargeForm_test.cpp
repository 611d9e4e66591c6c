// The charge form's quantity rule and list picker, and the game card's amount in fen, on the form itself in
// the launched application.
#include <gtest/gtest.h>

#include "features/life/game/GameDetailViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/testing/TestWorld.h"

namespace {

// Calls the static parser directly, so no form is needed. An entry without a dash gives equal
// bounds and fixed set, even when it holds no digits and counts as 0. An entry with a dash is a
// range whose smaller end becomes minValue, whichever side it was written on.
TEST(ChargeFormRule, AnEntryGivesAFixedCountOrARangeSmallerFirst) {
    struct Case {
        const char* entry;
        int32_t minValue, maxValue;
        bool fixed;
    };
    // A missing side of the dash reads as 0, so "-5" is 0 to 5, and "7-" is 7 and 0, swapped to 0
    // to 7. Parts after the second number are ignored ("3-9-1" is 3 to 9), letters after the
    // digits are dropped ("8x-2y" is 2 to 8), and a number too large for int32_t stops at
    // INT32_MAX instead of wrapping.
    const Case kCases[] = {
        {"5", 5, 5, true},         {"10-100", 10, 100, false}, {"100-10", 10, 100, false},
        {"-5", 0, 5, false},       {"7-", 0, 7, false},        {"abc", 0, 0, true},
        {"", 0, 0, true},          {"3-9-1", 3, 9, false},     {" 12", 12, 12, true},
        {"8x-2y", 2, 8, false},    {"99999999999", INT32_MAX, INT32_MAX, true},
    };
    for (const auto& c : kCases) {
        const auto q = BaseChargeViewController::quantityOf(c.entry);
        EXPECT_EQ(q.minValue, c.minValue) << c.entry;
        EXPECT_EQ(q.maxValue, c.maxValue) << c.entry;
        EXPECT_EQ(q.fixed, c.fixed) << c.entry;
    }
    // The repeated "5" gives one key, kept at its first place, and the keys stay in text order
    // here; sorting shows up only in the picker's rows.
    const fnd::Dictionary list = BaseChargeViewController::avaliableList("1,5,10-100,5");
    EXPECT_EQ(list.keys(), (std::vector<std::string>{"1", "5", "10-100"}));
    EXPECT_EQ(list["10-100"].stringValue(), "10-100");
}

// The price is multiplied by the count before the fraction is dropped: 0.125 yuan x 3 is 37.5 fen,
// hence 37, while cutting the price to 12 fen first would give 36.
TEST(ChargeFormRule, TheGameAmountIsExactWithTheFractionOfAFenDropped) {
    struct Case {
        const char* pervalue;
        int64_t count;
        // No value means the price or the product is refused, which differs from a valid amount of
        // 0, as 0.005 x 1 gives.
        std::optional<Money::Fen> fen;
    };
    // Binary floating point would fail here: 0.29 * 100 comes out just under 29 and would be cut
    // to 28. The last row's price is 9223372036854775807 fen, the largest signed 64-bit number, so
    // doubling it must give no value rather than overflow. Signs, exponents and trailing text are
    // refused too.
    const Case kCases[] = {
        {"9.9", 1, 990},          {"0.1", 3, 30},          {"10", 20, 20000},     {"0.29", 1, 29},
        {"0.125", 3, 37},         {"0.015", 3, 4},         {"0.005", 1, 0},       {"", 4, std::nullopt},
        {"1.5元", 2, std::nullopt}, {"-1", 2, std::nullopt}, {"1e2", 1, std::nullopt},
        {"0.01", 2147483647, 2147483647},                  {"92233720368547758.07", 2, std::nullopt},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(GameDetailViewController::amountOf(c.pervalue, c.count), c.fen) << c.pervalue << " x " << c.count;
    }
}

class ChargeForm : public FeatureWorld {
protected:
    // The card form for a card with that quantity list, pushed on the app centre.
    std::shared_ptr<GameDetailViewController> openCard(const std::string& amounts) {
        // The card's dictionary has to be in place before the push, because the form fills its
        // segment and count from it on opening.
        auto form = fnd::make<GameDetailViewController>();
        form->gameDetailDic = fnd::Value{{"cardid", "C9"},        {"cardname", "测试点卡"}, {"pervalue", "1"},
                                         {"amounts", amounts},    {"accountdesc", "游戏帐号"}};
        navigation->pushViewController(form, false);
        driver.settle();
        return form;
    }
    // The picker's rows after a tap on the segment field.
    std::vector<std::string> pickerRows(const std::shared_ptr<GameDetailViewController>& form) {
        // EXPECT is used because an ASSERT macro returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(driver.tap(form->chargeSegmentsTextField)) << driver.lastError();
        advance(1);
        // With no picker shown, or another kind of content in the shadow view, the pointer is null
        // and the caller gets an empty list, so its comparison fails instead of the test crashing.
        auto picker = form->pickerShadowView ? std::dynamic_pointer_cast<CustomPickerView>(
                                                   form->pickerShadowView->contentView())
                                             : nullptr;
        if (!picker || picker->keysArray().empty()) return {};
        // The outer vector holds the picker's columns; the entries are in the first.
        return picker->keysArray()[0];
    }
};

TEST_F(ChargeForm, ThePickerListsEntriesByTheirFirstNumberTiesInTextOrder) {
    struct Case {
        const char* amounts;
        std::vector<std::string> rows;
    };
    // The order is numeric, since "2" comes before "10". The key is the number written first, not
    // the range's minimum: "10-5" sorts as 10, ties with "10" and follows it as the longer text.
    // By its minimum 5 it would stand between "2" and "10".
    const Case kCases[] = {
        {"1,5,10-100", {"1", "5", "10-100"}},
        {"10-100,5", {"5", "10-100"}},
        {"10,10-5,2", {"2", "10", "10-5"}},
        {"10-5,10", {"10-5", "10"}},
    };
    for (const auto& c : kCases) {
        auto form = openCard(c.amounts);
        EXPECT_EQ(pickerRows(form), c.rows) << c.amounts;
        // The tap on the field opens the picker without starting text editing.
        EXPECT_FALSE(form->chargeSegmentsTextField->isEditing());
        ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
        advance(1);
    }
}

TEST_F(ChargeForm, ASingleNumberFixesTheCountARangeBoundsItAndCancelChangesNothing) {
    NEEDS_VIRTUAL_TIME();
    // The range is written larger end first and before the smaller entry, so the opening choice
    // differs from the picker's first row: the form shows "100-10" although "5" sorts first, and
    // the count starts at the range's minimum, 10.
    auto form = openCard("100-10,5");
    // The first entry of the text is set when the form opens.
    EXPECT_EQ(form->chargeSegmentsTextField->text(), "100-10");
    EXPECT_EQ(form->chargeNumTextField->text(), "10");
    EXPECT_TRUE(form->chargeNumTextField->isEnabled());
    EXPECT_EQ(form->chargeNumTextField->minNumber(), "10");
    EXPECT_EQ(form->chargeNumTextField->maxNumber(), "100");
    EXPECT_EQ(driver.placeholder("请输入充值数量"), "请输入充值数量");

    // Typing appends to the "10" already there. The upper bound is checked at each key, so "101"
    // never appears, while "100" is exactly at the bound and passes.
    ASSERT_TRUE(driver.type(form->chargeNumTextField, "1"));
    EXPECT_EQ(form->chargeNumTextField->text(), "10");  // 101 refused
    ASSERT_TRUE(driver.type(form->chargeNumTextField, "0"));
    EXPECT_EQ(form->chargeNumTextField->text(), "100");
    ASSERT_TRUE(driver.clear(form->chargeNumTextField));
    // A count below the minimum has to be allowed while typing, as "3" may become "30". The lower
    // bound is applied only when editing ends, and then the field is emptied, not raised to 10.
    ASSERT_TRUE(driver.type(form->chargeNumTextField, "3"));
    driver.dismissKeyboard();
    EXPECT_EQ(form->chargeNumTextField->text(), "");  // below the range

    // Cancelling the picker, or touching the dimmed area, leaves both fields as they are.
    EXPECT_EQ(pickerRows(form), (std::vector<std::string>{"5", "100-10"}));
    // Moving the wheel alone applies nothing; the choice reaches the fields with the confirming
    // button.
    ASSERT_TRUE(driver.pick("5"));
    ASSERT_TRUE(driver.tap("取消"));
    advance(1);
    EXPECT_EQ(form->chargeSegmentsTextField->text(), "100-10");
    // Still empty from the step above, so cancelling does not put the range's minimum back either.
    EXPECT_EQ(form->chargeNumTextField->text(), "");

    // A single number: both fields show it and the count cannot be typed.
    pickerRows(form);
    ASSERT_TRUE(driver.pick("5"));
    ASSERT_TRUE(driver.tap("完成"));
    advance(1);
    EXPECT_EQ(form->chargeSegmentsTextField->text(), "5");
    EXPECT_EQ(form->chargeNumTextField->text(), "5");
    EXPECT_FALSE(form->chargeNumTextField->isEnabled());
    EXPECT_FALSE(driver.type(form->chargeNumTextField, "1"));

    // Re-opening preselects the shown entry; back to the range enables the field with its minimum.
    pickerRows(form);
    auto picker = std::dynamic_pointer_cast<CustomPickerView>(form->pickerShadowView->contentView());
    ASSERT_TRUE(picker);
    // The rows are "5" and "100-10", so the shown "5" is row 0 of the single column.
    EXPECT_EQ(picker->indexArray(), std::vector<int>{0});
    ASSERT_TRUE(driver.pick("100-10"));
    ASSERT_TRUE(driver.tap("完成"));
    advance(1);
    EXPECT_EQ(form->chargeSegmentsTextField->text(), "100-10");
    EXPECT_EQ(form->chargeNumTextField->text(), "10");
    EXPECT_TRUE(form->chargeNumTextField->isEnabled());
}

TEST_F(ChargeForm, FixedOpeningsAndTheFormsFirstRefusal) {
    NEEDS_VIRTUAL_TIME();
    struct Opening {
        const char* amounts;
        const char* segment;
        const char* count;
        bool enabled;
    };
    // "-5" is the range 0 to 5, so its count opens at 0 and can be edited. "abc" parses as a fixed
    // 0, yet the count field shows the entry's own text.
    const Opening kOpenings[] = {
        {"1,2,5", "1", "1", false},
        {"", "", "", false},
        {"-5", "-5", "0", true},
        {"abc", "abc", "abc", false},
    };
    for (const auto& o : kOpenings) {
        auto form = openCard(o.amounts);
        EXPECT_EQ(form->chargeSegmentsTextField->text(), o.segment) << o.amounts;
        EXPECT_EQ(form->chargeNumTextField->text(), o.count) << o.amounts;
        EXPECT_EQ(form->chargeNumTextField->isEnabled(), o.enabled) << o.amounts;
        EXPECT_EQ(form->title(), "测试点卡");
        EXPECT_TRUE(driver.isVisible("单价：1元"));
    }

    struct Case {
        const char* amounts;
        const char* account;
        const char* again;
        const char* message;
    };
    // Each case satisfies the checks of the cases before it, which pins their order: account,
    // repeated account, equality of the two with letter case counted, then quantity. The last case
    // is refused because "-5" leaves the count at 0.
    const Case kCases[] = {
        {"1,2,5", "", "", "请输入游戏帐号"},
        {"1,2,5", "abc123", "", "请再次输入游戏帐号"},
        {"1,2,5", "abc123", "ABC123", "两次输入的帐号不一致"},
        {"", "abc123", "abc123", "请选择充值数量"},
        {"abc", "abc123", "abc123", "请选择充值数量"},
        {"-5", "abc123", "abc123", "请选择充值数量"},
    };
    for (const auto& c : kCases) {
        auto form = openCard(c.amounts);
        // An empty string here means the field is left untouched.
        if (*c.account) {
            ASSERT_TRUE(driver.type(form->desAccountTextField, c.account));
        }
        if (*c.again) {
            ASSERT_TRUE(driver.type(form->desAccountTextField2, c.again));
        }
        driver.dismissKeyboard();
        ASSERT_TRUE(driver.tap(form->nextBtn)) << driver.lastError();
        // Comparing the whole list proves that a form with several faults shows just the first
        // message: the first case lacks both account entries.
        EXPECT_EQ(overlayTexts(), std::vector<std::string>{c.message}) << c.amounts << "/" << c.account;
        // Lets the message go before the next case, which expects its own text alone.
        advance(3);
    }
    // Checked once after the loop, so it covers all the refused forms.
    EXPECT_EQ(sent("RequestOrder"), 0u);
}

}  // namespace
