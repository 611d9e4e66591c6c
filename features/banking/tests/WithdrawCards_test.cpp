// The withdrawal card list against the simulator's card store: the demo user's two "01" cards.
#include <gtest/gtest.h>

#include "features/banking/tests/BankingWorld.h"
#include "features/banking/withdraw/WithdrawCardAddViewController.h"
#include "features/banking/withdraw/WithdrawCardTableViewController.h"
#include "features/banking/withdraw/WithdrawViewController.h"
#include "sim/backend/BackendReply.h"

namespace {

class WithdrawCards : public BankingWorld {
protected:
    // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value. The
    // result is null when another screen is on top, so the tests assert it before use.
    std::shared_ptr<WithdrawCardTableViewController> openList() {
        EXPECT_TRUE(openTile("WithdrawCardTableViewController"));
        answered("GetBankCardList2", 0);
        return std::dynamic_pointer_cast<WithdrawCardTableViewController>(navigation->topViewController());
    }
    // Wraps a hand-made body in a success reply, so that a test can choose the count and the
    // entries independently.
    static sim::BackendReply listReply(const fnd::Value& body) {
        sim::BackendReply reply = sim::BackendReply::success("GetBankCardList2");
        reply.jsonData(body);
        return reply;
    }
};

TEST_F(WithdrawCards, TheListShowsTheBoundCardsAndAnUnbindRemovesTheRowAtOnceThenReloads) {
    auto list = openList();
    ASSERT_TRUE(list) << driver.screenText();
    EXPECT_EQ(driver.title(), "提款借记卡");
    EXPECT_TRUE(expectRequest("GetBankCardList2",
                              {{"mobileNo", kMobileNo}, {"bindType", "01"}, {"cardIdx", "0"}, {"cardNum", "10"}}));
    // The mask keeps the first and last four digits around four stars whatever the length:
    // 6222020200112233445 becomes 6222****3445.
    EXPECT_EQ(numbers(list), (std::vector<std::string>{"6222****3445", "6217****5678"}));

    ASSERT_TRUE(driver.swipeToDelete(list->tblView, ui::IndexPath{0, 0})) << driver.lastError();
    // No time is advanced between the swipe and this check, so the row is removed without waiting
    // for the server.
    EXPECT_EQ(list->tableData.size(), 1u);  // before the reply
    // One list request went out on opening; the one awaited here is the reload after the unbind.
    answered("GetBankCardList2", 1);
    // The card is named by its own cardIdx, 101, and not by its row number, 0.
    EXPECT_TRUE(expectRequest("BankCardUnBind", {{"mobileNo", kMobileNo}, {"cardIdx", "101"}}));
    EXPECT_EQ(numbers(list), std::vector<std::string>{"6217****5678"});
}

TEST_F(WithdrawCards, ARefusedUnbindKeepsTheRowOffUntilTheScreenComesBack) {
    auto list = openList();
    ASSERT_TRUE(list);
    // Scripted after the list has loaded, so the refusal meets the unbind alone.
    backend->script("BankCardUnBind",
                    sim::ScriptedReply::of(sim::BackendReply::failure("BankCardUnBind", "0024", "该卡有未完成的提款")));
    ASSERT_TRUE(driver.swipeToDelete(list->tblView, ui::IndexPath{0, 1}));
    // The refusal shows as a passing overlay, so there is no button to press.
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"该卡有未完成的提款"}; }));
    EXPECT_EQ(numbers(list), std::vector<std::string>{"6222****3445"});
    // Still the request from opening: a refused unbind does not reload the list, which is why the
    // row stays off although the server kept the card.
    EXPECT_EQ(sent("GetBankCardList2"), 1u);
    advance(3);

    // Covering the list and uncovering it makes it appear again, and that triggers the reload.
    navigation->pushViewController(fnd::make<VarnelViewController>(), false);
    driver.settle();
    navigation->popViewControllerAnimated(false);
    driver.settle();
    answered("GetBankCardList2", 1);
    EXPECT_EQ(numbers(list).size(), 2u);
}

TEST_F(WithdrawCards, NumOfCardZeroShowsNothingAndOffersNoDeleteWhileAMissingCountReadsTheList) {
    // The first reply contradicts itself on purpose: a count of zero beside one entry. The count
    // must win.
    const fnd::Value entry{{"cardIdx", "9"}, {"accountNo", "6222020200112233445"}, {"bankId", "0102"}};
    backend->script("GetBankCardList2",
                    sim::ScriptedReply::of(listReply(fnd::Value{{"numOfCard", "0"}, {"resultBean", fnd::Array{entry}}})));
    auto list = openList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->tableData.empty());
    EXPECT_FALSE(list->hasCard);
    // tableData is empty, so row 0 does not exist and both answers have to come without reading
    // it.
    EXPECT_FALSE(list->tableViewCanEditRow(*list->tblView, ui::IndexPath{0, 0}));
    EXPECT_EQ(list->tableViewEditingStyleForRow(*list->tblView, ui::IndexPath{0, 0}),
              ui::TableViewCellEditingStyle::None);

    // The zero-count script is dropped first, so the next request cannot meet it again.
    backend->clearScripts();
    // The same entry without numOfCard: a missing count must not be taken for zero.
    backend->script("GetBankCardList2", sim::ScriptedReply::of(listReply(fnd::Value{{"resultBean", fnd::Array{entry}}})));
    list->requestCardInfo();
    answered("GetBankCardList2", 1);
    EXPECT_TRUE(list->hasCard);
    EXPECT_EQ(numbers(list), std::vector<std::string>{"6222****3445"});
}

TEST_F(WithdrawCards, ARowOpensTheAmountScreenForItsCardAndTheAddControlOpensTheBindingForm) {
    auto list = openList();
    ASSERT_TRUE(list);
    // Row 1 is the second card, so a screen that took the first card regardless would fail the
    // cardIdx check below.
    ASSERT_TRUE(driver.selectRow(list->tblView, ui::IndexPath{0, 1}));
    advance(1);
    auto amount = std::dynamic_pointer_cast<WithdrawViewController>(navigation->topViewController());
    ASSERT_TRUE(amount) << driver.screenText();
    EXPECT_EQ(amount->bankcard.cardIdx, "102");
    EXPECT_EQ(amount->bankcard.cardBankName, "中国建设银行");
    ASSERT_TRUE(driver.goBack());
    advance(1);
    // It is the same list object, not a new one, so the add control can be tapped on it next.
    EXPECT_EQ(navigation->topViewController(), list);
    ASSERT_TRUE(driver.tap(WithdrawCardTableViewController::kAdd));
    driver.settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<WithdrawCardAddViewController>(navigation->topViewController()));
}

}  // namespace
