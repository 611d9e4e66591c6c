// How the life-service forms let a person put the keyboard away: a touch on the charge forms' empty space
// (which also ends the count's editing with its range rule), and a downward swipe on the shopping-card form.
#include <gtest/gtest.h>

#include "features/life/QCoin/QQCoinViewController.h"
#include "features/life/VuxJifen/JiFenChargeViewController.h"
#include "features/life/ShoppingCard/ShoppingCardPayViewController.h"
#include "features/life/game/GameDetailViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/GestureRecognizer.h"

namespace {

class LifeEditingEnds : public FeatureWorld {
protected:
    // A template so that the caller gets its own screen type back and can reach its fields. Data
    // the screen needs on opening must be set before the call.
    template <class Screen>
    std::shared_ptr<Screen> pushLifeForm(std::shared_ptr<Screen> screen) {
        navigation->pushViewController(screen, false);
        driver.settle();
        return screen;
    }
};

TEST_F(LifeEditingEnds, ATouchOnTheChargeFormsEmptySpaceEndsTheEditing) {
    NEEDS_VIRTUAL_TIME();
    auto game = fnd::make<GameDetailViewController>();
    game->gameDetailDic = fnd::Value{{"cardid", "C9"},     {"cardname", "测试点卡"}, {"pervalue", "1"},
                                     {"amounts", "10-100"}, {"accountdesc", "游戏帐号"}};
    pushLifeForm(game);
    // The count opens at the range's minimum, "10". Without clearing it, the typed "3" would make
    // 103, over the maximum of 100.
    ASSERT_TRUE(driver.clear(game->chargeNumTextField));
    ASSERT_TRUE(driver.type(game->chargeNumTextField, "3"));
    ASSERT_TRUE(driver.tapEmptySpace()) << driver.lastError();
    EXPECT_FALSE(game->chargeNumTextField->isFirstResponder());
    EXPECT_EQ(game->chargeNumTextField->text(), "") << "a count below the range is let go when editing ends";

    ASSERT_TRUE(openTile("QQCoinViewController"));
    // The tile creates the screen itself, so the test takes it from the top of the navigation
    // stack; a null cast means another screen was opened.
    auto qq = std::dynamic_pointer_cast<QQCoinViewController>(navigation->topViewController());
    ASSERT_TRUE(qq);
    ASSERT_TRUE(driver.type(qq->QQTextField, "12345"));
    ASSERT_TRUE(qq->QQTextField->isFirstResponder());
    ASSERT_TRUE(driver.tapEmptySpace()) << driver.lastError();
    EXPECT_FALSE(qq->QQTextField->isFirstResponder());
    // The number field has no range rule, so ending the editing the same way keeps its text,
    // unlike the count above.
    EXPECT_EQ(qq->QQTextField->text(), "12345");
}

// A form sent while its amount or count is still being typed ends the editing first: the field's own rule
// has run and it shows what is charged.
TEST_F(LifeEditingEnds, SendingAFormEndsTheEditingOfItsAmountOrCount) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(openTile("JiFenChargeViewController"));
    auto points = std::dynamic_pointer_cast<JiFenChargeViewController>(navigation->topViewController());
    ASSERT_TRUE(points);
    // Has half a fen too much on purpose: ending the editing rounds 1.115 to 1.12, and the order
    // must then carry 112 fen, the amount on display.
    ASSERT_TRUE(driver.type(points->amountField, "1.115"));
    ASSERT_TRUE(points->amountField->isFirstResponder());
    // Taken before the tap, so that the order this form sends can be told from earlier ones. It is
    // taken again for the second form, since the first has sent an order by then.
    size_t before = sent("RequestOrder");
    ASSERT_TRUE(driver.tap("提交")) << driver.lastError();
    EXPECT_FALSE(points->amountField->isFirstResponder());
    EXPECT_EQ(points->amountField->text(), "￥1.12");
    EXPECT_EQ(orderAmtThenBack(before), "112");
    // Takes the points form off the stack before the next form is opened.
    navigation->popToRootViewControllerAnimated(false);
    driver.settle();

    ASSERT_TRUE(openTile("QQCoinViewController"));
    auto qq = std::dynamic_pointer_cast<QQCoinViewController>(navigation->topViewController());
    ASSERT_TRUE(qq);
    ASSERT_TRUE(driver.type(qq->QQTextField, "10001"));
    ASSERT_TRUE(driver.type(qq->QQ2TextField, "10001"));
    // The count is rounded to a whole number when editing ends: 5.5 becomes 6 and the order is 600
    // fen. An order made from the typed text would have been 550.
    ASSERT_TRUE(driver.type(qq->qBNumTextField, "5.5"));
    before = sent("RequestOrder");
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    EXPECT_EQ(qq->qBNumTextField->text(), "6");
    EXPECT_EQ(orderAmtThenBack(before), "600");
}

TEST_F(LifeEditingEnds, ASwipeDownOnTheShoppingCardFormHidesTheKeyboard) {
    NEEDS_VIRTUAL_TIME();
    auto form = fnd::make<ShoppingCardPayViewController>();
    // The "amounts" range also appears in the count field's placeholder, by which the field is
    // found below; changing one means changing the other.
    form->product = fnd::Value{{"cardname", "京东E卡100元"}, {"amounts", "1-5"}, {"agentprice", "99.50"}};
    pushLifeForm(form);
    ASSERT_TRUE(driver.type("请输入卡数量（1-5个）", "2")) << driver.lastError();
    // The driver reports false because nothing on the view takes an upward swipe, and the field
    // must keep its focus. This shows that the later hiding comes from the direction, not from
    // just any swipe.
    EXPECT_FALSE(driver.swipe(form->view(), ui::SwipeUp));
    EXPECT_TRUE(form->amounts->isFirstResponder()) << "only a downward swipe";
    ASSERT_TRUE(driver.swipe(form->view(), ui::SwipeDown)) << driver.lastError();
    EXPECT_FALSE(form->amounts->isFirstResponder());
    // 2 lies within 1 to 5, so it is kept when editing ends.
    EXPECT_EQ(form->amounts->text(), "2");
}

}  // namespace
