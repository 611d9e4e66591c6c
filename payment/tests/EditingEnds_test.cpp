// How the payment-entry forms let a person put the keyboard away: the express payment's single tap on the
// screen, the large collection's touch on empty space, the card-to-card transfer's drag of its rows; and the
// keyboard each transfer row brings up.
#include <gtest/gtest.h>

#include "payment/JiSuShouKuanMainViewController.h"
#include "payment/LargeGatherViewController.h"
#include "payment/PaymentViewController.h"
#include "payment/ReceiptViewController.h"
#include "payment/SuperTransViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "protocol/ModelUserInfo.h"

namespace {

class EditingEnds : public PaymentWorld {
protected:
    template <class Screen>
    std::shared_ptr<Screen> openEditingScreen(const std::string& name, const fnd::Value& entry = {}) {
        auto screen = std::dynamic_pointer_cast<Screen>(ui::LayoutRegistry::createScreen(name));
        EXPECT_TRUE(screen) << name;
        if (!screen) return nullptr;
        if (!entry.isNil()) fnd::Registry::call(*screen, "setMenuItem:", {entry});
        navigation->pushViewController(screen, false);
        EXPECT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
        advance(0.5);
        return screen;
    }
    // The editor of a transfer row, by its title.
    std::shared_ptr<ui::TextView> rowEditor(const std::string& title) const {
        return std::dynamic_pointer_cast<ui::TextView>(driver.findByLabel(title));
    }
};

TEST_F(EditingEnds, ATapOnTheExpressPaymentScreenEndsTheAmount) {
    NEEDS_VIRTUAL_TIME();
    ModelUserInfo::setValueOfUserInfo(fnd::Value("3"), "authenFlag");
    auto screen = openEditingScreen<JiSuShouKuanMainViewController>("JiSuShouKuanMainViewController");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.type("请输入收款金额", "12.50")) << driver.lastError();
    ASSERT_TRUE(screen->money->isFirstResponder());
    ASSERT_TRUE(driver.tapEmptySpace()) << driver.lastError();
    EXPECT_FALSE(screen->money->isFirstResponder());
    EXPECT_EQ(screen->money->text(), "12.50");
    // A tap on the help text below is a tap on the screen as well.
    ASSERT_TRUE(driver.tap(screen->money)) << driver.lastError();
    ASSERT_TRUE(driver.tap(screen->textView)) << driver.lastError();
    EXPECT_FALSE(screen->money->isFirstResponder());
}

TEST_F(EditingEnds, ATouchOutsideTheLargeCollectionsAmountEndsIt) {
    NEEDS_VIRTUAL_TIME();
    auto screen = openEditingScreen<LargeGatherViewController>("LargeGatherViewController");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.tap(screen->moneyTextField)) << driver.lastError();
    ASSERT_TRUE(driver.type(screen->moneyTextField, "6000")) << driver.lastError();
    ASSERT_TRUE(screen->moneyTextField->isFirstResponder());
    ASSERT_TRUE(driver.tapEmptySpace()) << driver.lastError();
    EXPECT_FALSE(screen->moneyTextField->isFirstResponder());
}

// As on every form, a touch on the empty space of the face-to-face payment and of the instant collection
// puts the keyboard away; the face-to-face amount then shows what it charges.
TEST_F(EditingEnds, ATouchOnEmptySpaceEndsTheFaceToFaceAndInstantCollectionForms) {
    NEEDS_VIRTUAL_TIME();
    auto faceToFace = openEditingScreen<PaymentViewController>("PaymentViewController");
    ASSERT_TRUE(faceToFace);
    ASSERT_TRUE(driver.type(faceToFace->moneyTxt, "12.345")) << driver.lastError();
    ASSERT_TRUE(faceToFace->moneyTxt->isFirstResponder());
    ASSERT_TRUE(driver.tapEmptySpace()) << driver.lastError();
    EXPECT_FALSE(faceToFace->moneyTxt->isFirstResponder());
    EXPECT_EQ(faceToFace->moneyTxt->text(), "￥12.35");
    navigation->popToRootViewControllerAnimated(false);
    fnd::World::current()->runUntilIdle();

    auto instant = openEditingScreen<ReceiptViewController>("ReceiptViewController");
    ASSERT_TRUE(instant);
    for (const auto& field : {instant->moneyTxt, instant->phoneTxt, instant->memoTxt}) {
        ASSERT_TRUE(driver.type(field, "5")) << driver.lastError();
        ASSERT_TRUE(field->isFirstResponder());
        ASSERT_TRUE(driver.tapEmptySpace()) << driver.lastError();
        EXPECT_FALSE(field->isFirstResponder());
    }
}

TEST_F(EditingEnds, EachTransferRowHasItsKeyboardAndADragEndsTheEditing) {
    NEEDS_VIRTUAL_TIME();
    auto screen = openEditingScreen<SuperTransViewController>("SuperTransViewController", fnd::Value{{"transType", "0"}});
    ASSERT_TRUE(screen);
    const std::pair<const char*, ui::KeyboardType> kRows[] = {
        {"转出卡持卡人姓名", ui::KeyboardType::Default},    {"转出卡持卡人身份证号", ui::KeyboardType::ASCIICapable},
        {"收款人姓名", ui::KeyboardType::Default},          {SuperTransViewController::kCardRow, ui::KeyboardType::NumberPad},
        {SuperTransViewController::kCardAgainRow, ui::KeyboardType::NumberPad},
        {SuperTransViewController::kAmountRow, ui::KeyboardType::DecimalPad},
    };
    for (const auto& [title, keyboard] : kRows) {
        auto editor = rowEditor(title);
        ASSERT_TRUE(editor) << title;
        EXPECT_EQ(editor->keyboardType(), keyboard) << title;
    }
    auto amount = rowEditor(SuperTransViewController::kAmountRow);
    ASSERT_TRUE(driver.type(amount, "12.5")) << driver.lastError();
    ASSERT_TRUE(amount->isFirstResponder());
    screen->scrollViewDidEndDragging(*screen->tableView, false);
    fnd::World::current()->runUntilIdle();
    EXPECT_FALSE(amount->isFirstResponder());
    EXPECT_EQ(amount->text(), "￥12.50元");
    EXPECT_EQ(screen->content(SuperTransViewController::kAmountRow), "1250");
}

}  // namespace
