// Fund collection (the amount's bound, the confirmation, the order paid by card with a signature, an amount
// that cannot be charged refused before the confirmation) and the virtual-currency page.
#include <gtest/gtest.h>

#include <filesystem>

#include "features/banking/fund/FictitiousFundViewController.h"
#include "features/banking/fund/FundCollectionViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/Sandbox.h"

namespace {

using FundScreen = FundCollectionViewController;

// `confirm` ends as soon as the screen has settled, so a test can read the alert or the message
// directly after it.
class FundCollection : public FeatureWorld {
protected:
    std::shared_ptr<FundScreen> open() {
        EXPECT_TRUE(openTile("FundCollectionViewController"));
        // Null when the tile led to another screen, which the tests assert before going on.
        return std::dynamic_pointer_cast<FundScreen>(navigation->topViewController());
    }
    void confirm() {
        ASSERT_TRUE(driver.tap(FundScreen::kConfirm)) << driver.lastError();
        driver.settle();
    }
};

// The bound works while typing: 50000 is taken, and the sixth character, which would make 500001,
// is refused. The confirmation then writes the amount with two decimals.
TEST_F(FundCollection, TheAmountStopsAtFiftyThousandAndTheConfirmationQuotesItAsShown) {
    auto screen = open();
    ASSERT_TRUE(screen) << driver.screenText();
    EXPECT_EQ(driver.title(), "资金归集");
    ASSERT_TRUE(driver.type(FundScreen::kAmountPrompt, "500001"));
    EXPECT_EQ(screen->moneyTxt->text(), "50000");
    confirm();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/您确认支付【￥50000.00】元吗？"});
    ASSERT_TRUE(driver.pressAlertButton("取消"));
    // The order would go out after the alert is gone, so time passes before its absence is
    // checked.
    advance(1);
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_EQ(navigation->topViewController(), screen);
}

// A collection differs from a repayment in its signature: `needHandsign` is set in the shared
// order, and the card payment then uploads one.
TEST_F(FundCollection, ConfirmedTheOrderIsPaidByCardAndSigned) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.type(FundScreen::kAmountPrompt, "12.34"));
    confirm();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/您确认支付【￥12.34】元吗？"});
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    ASSERT_TRUE(paymentScreen());
    // 12.34 yuan is sent as 1234 fen. The description and the remark are fixed texts, as the user
    // enters nothing but the amount.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0015000001"},
                                               {"mobileNo", kMobileNo},
                                               {"productId", "0000000000"},
                                               {"orderAmt", "1234"},
                                               {"orderDesc", "00"},
                                               {"orderRemark", "备注"}}));
    const auto order = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(order->merchantName, "资金一键归集");
    EXPECT_EQ(order->orderType, 0u);
    EXPECT_TRUE(order->needHandsign);
    EXPECT_EQ(offeredWays(), std::vector<std::string>{"刷卡支付"});
    cardWay();
    // This upload is the visible effect of `needHandsign`; without the flag the payment would end
    // with no signature sent.
    EXPECT_TRUE(last("UserSignatureUpload"));
    resultToRoot();
}

// These amounts never reach the question, so the user is not asked to confirm a sum that no order
// could carry. 0.004 yuan is 0.4 fen and comes to nothing in whole fen.
TEST_F(FundCollection, AnAmountThatCannotBeChargedIsRefusedBeforeTheConfirmation) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open();
    ASSERT_TRUE(screen);
    for (const char* typed : {"", "0", "0.004", "-5", "12abc"}) {
        SCOPED_TRACE(typed);
        // The screen is shared by the rounds, so the text of the last one is removed first. For
        // the empty amount nothing more is typed.
        ASSERT_TRUE(driver.clear(FundScreen::kAmountPrompt));
        if (*typed) { ASSERT_TRUE(driver.type(FundScreen::kAmountPrompt, typed)); }
        confirm();
        EXPECT_TRUE(alertTexts().empty());
        EXPECT_EQ(overlayTexts(), std::vector<std::string>{"请输入正确的金额!"});
        // The message of this round has to be gone before the next, because the overlay list is
        // expected to hold exactly one text.
        advance(3);
    }
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_EQ(navigation->topViewController(), screen);
}

// The handler is called directly with an alert whose buttons stand as 确定 at 0 and 取消 at 1. Index 1
// must send nothing and index 0 must send the order, so the title behind the index has to decide.
// An alert with its buttons in another order then needs no change in the handler.
TEST_F(FundCollection, TheConfirmButtonIsKnownByItsTitleNotItsPlace) {
    NEEDS_VIRTUAL_TIME();
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.type(FundScreen::kAmountPrompt, "1"));
    ui::AlertView swapped("友情提示", "", {}, std::string("确定"), {"取消"});
    screen->alertViewDidDismissWithButtonIndex(swapped, 1);
    advance(1);
    EXPECT_EQ(sent("RequestOrder"), 0u);
    screen->alertViewDidDismissWithButtonIndex(swapped, 0);
    ASSERT_TRUE(paymentScreen());
    EXPECT_TRUE(expectRequest("RequestOrder", {{"orderAmt", "100"}}));
}

// The page is a piece of HTML with a relative picture name, so the picture appears only if the
// base address is the folder that holds it. The test follows that path to the file itself.
TEST_F(FundCollection, TheVirtualCurrencyPageShowsTheBundlePictureAcrossThePage) {
    ASSERT_TRUE(openTile("FictitiousFundViewController"));
    advance(1);
    auto page = std::dynamic_pointer_cast<FictitiousFundViewController>(navigation->topViewController());
    ASSERT_TRUE(page) << driver.screenText();
    EXPECT_EQ(driver.title(), "虚拟货币");
    ASSERT_TRUE(page->webview);
    EXPECT_TRUE(page->webview->scalesPageToFit);
    EXPECT_EQ(page->webview->currentHTML(), "<img src=\"fictiousFund.png\" width=\"100%\"/>");
    const std::string base = page->webview->currentURL();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the prefix. Its seven characters are then cut off to leave a plain path.
    ASSERT_EQ(base.rfind("file://", 0), 0u) << base;
    const std::string picture = base.substr(7) + "fictiousFund.png";
    ASSERT_TRUE(std::filesystem::is_regular_file(picture)) << picture;
    const auto bytes = fnd::Sandbox::readFile(picture);
    ASSERT_TRUE(bytes && bytes->size() > 8);
    // A PNG file begins with one byte outside ASCII followed by these three letters, hence the
    // offset of one. The size is checked first so that the range exists.
    EXPECT_EQ(std::string(bytes->begin() + 1, bytes->begin() + 4), "PNG");
}

}  // namespace
