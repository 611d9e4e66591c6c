// The credit cards to repay: both lists against the simulator's cards, deleting a card from each, and the
// add-card form with its checks, the reader, the repayment-day panel and the return key.
#include <gtest/gtest.h>

#include "features/banking/creditcard/CreditCardAddViewController.h"
#include "features/banking/creditcard/CreditCardLists.h"
#include "features/banking/creditcard/CreditcardPaymentViewController.h"
#include "features/banking/tests/BankingWorld.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Toolbar.h"
#include "sim/backend/BackendReply.h"

namespace {

// Runs the two credit-card lists and the add-card form against the simulated backend, following a
// card from the list or the form into the repayment form. `openList` waits for the first list
// reply, so request counts in those tests start at 1, while `openForm` pushes the form directly
// and needs no list. A scripted reply is set before the request meant to get it and cleared before
// the backend's ordinary answer is wanted again. Request counts, overlay messages and alerts
// together show what a screen did with a reply.
constexpr const char* kDemoCard = "6259660012345678";  // the demo account's credit card (bind type "04")

class CreditCards : public BankingWorld {
protected:
    // Opens the tile and waits for its first list request, the count having been 0 before. It uses
    // EXPECT because gtest's ASSERT cannot stand in a function that returns a value; callers check
    // the result, which is null when another screen is on top.
    template <class T>
    std::shared_ptr<T> openList(const std::string& className) {
        EXPECT_TRUE(openTile(className));
        answered("GetBankCardList2", 0);
        return top<T>();
    }
    std::shared_ptr<CreditCardAddViewController> openForm() {
        navigation->pushViewController(fnd::make<CreditCardAddViewController>(), false);
        driver.settle();
        return top<CreditCardAddViewController>();
    }
    // Clears the three fields first, since one form is filled again and again in the case loop. An
    // empty argument leaves its field empty.
    void fill(const std::string& name, const std::string& number, const std::string& again) {
        for (const char* field : {CreditCardAddViewController::kNamePrompt, CreditCardAddViewController::kCardPrompt,
                                  CreditCardAddViewController::kConfirmPrompt}) {
            ASSERT_TRUE(driver.clear(field)) << driver.lastError();
        }
        if (!name.empty()) { ASSERT_TRUE(driver.type(CreditCardAddViewController::kNamePrompt, name)); }
        if (!number.empty()) { ASSERT_TRUE(driver.type(CreditCardAddViewController::kCardPrompt, number)); }
        if (!again.empty()) { ASSERT_TRUE(driver.type(CreditCardAddViewController::kConfirmPrompt, again)); }
    }
    // Opens the day panel; the panel's wheel.
    std::shared_ptr<ui::PickerView> openPanel(CreditCardAddViewController& form) {
        // The panel opens on touching down, not on a completed tap. The second after it lets the
        // panel come up before the wheel is used.
        EXPECT_TRUE(driver.touchDown(form.selectview1->button)) << driver.lastError();
        advance(1);
        return form.datePicker;
    }
};

TEST_F(CreditCards, TheRepaymentTileListsTheServersCreditCardsAndARowOpensTheRepaymentForm) {
    auto list = openList<CreditCardListViewController>("CreditCardListViewController");
    ASSERT_TRUE(list) << driver.screenText();
    EXPECT_EQ(driver.title(), "信用卡列表");
    EXPECT_TRUE(expectRequest("GetBankCardList2",
                              {{"mobileNo", kMobileNo}, {"bindType", "04"}, {"cardIdx", "0"}, {"cardNum", "10"}}));
    ASSERT_EQ(list->cards.size(), 1u);
    EXPECT_EQ(list->cards[0].cardCardNo, kDemoCard);
    EXPECT_EQ(list->helpKey(), "credit_refund");
    EXPECT_EQ(list->table->rowHeight, 70);

    // Rows show the first and last four digits, so 6259660012345678 is found as 6259****5678. The
    // repayment form shows the same mask but must receive the full number in its card.
    ASSERT_TRUE(driver.selectRow("6259****5678")) << driver.lastError() << driver.screenText();
    advance(1);
    auto payment = top<CreditcardPaymentViewController>();
    ASSERT_TRUE(payment) << driver.screenText();
    EXPECT_EQ(payment->card.cardCardNo, kDemoCard);
    EXPECT_EQ(payment->cardNameTxt->text(), "演示用户");
    EXPECT_EQ(payment->cardNumberTxt->text(), "6259****5678");
}

TEST_F(CreditCards, AReplyNamedTheOldListIsAListReplyAndAFailedListKeepsTheRows) {
    auto list = openList<CreditCardListViewController>("CreditCardListViewController");
    ASSERT_TRUE(list);
    sim::BackendReply old = sim::BackendReply::success("GetBankCardList");
    // The reply carries the name GetBankCardList although it answers GetBankCardList2. The list
    // has to accept it by that older name and read its two cards.
    old.jsonData(fnd::Value{{"resultBean", fnd::Array{fnd::Value{{"accountNo", "5100220033004400"}, {"name", "甲"}},
                                                      fnd::Value{{"accountNo", "4000111122223333"}, {"name", "乙"}}}}});
    backend->script("GetBankCardList2", sim::ScriptedReply::of(old));
    list->queryBankList();
    // Opening the list sent the first request, so this waits for the second.
    answered("GetBankCardList2", 1);
    ASSERT_EQ(list->cards.size(), 2u);
    EXPECT_EQ(list->cards[1].cardUserName, "乙");

    backend->clearScripts();
    backend->script("GetBankCardList2",
                    sim::ScriptedReply::of(sim::BackendReply::failure("GetBankCardList2", "0099", "查询失败")));
    list->queryBankList();
    // `answered` would wait until no overlay is left, and the message looked for here is itself an
    // overlay, so the text is awaited directly.
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"查询失败"}; }))
        << driver.screenText();
    // The two cards are those of the previous reply; a failure must not empty the list.
    EXPECT_EQ(list->cards.size(), 2u);
    backend->clearScripts();
}

TEST_F(CreditCards, DeletingACardFromTheListShowsARefusalOrAsksForTheListAgain) {
    // The list with card rows: a refused unbind shows the server's message; an unbind asks for the list again.
    auto list = openList<CreditCardListViewController>("CreditCardListViewController");
    ASSERT_TRUE(list);
    // Scripted before the swipe, because the unbind request goes out as soon as the row is
    // deleted.
    backend->script("BankCardUnBind",
                    sim::ScriptedReply::of(sim::BackendReply::failure("BankCardUnBind", "0031", "解绑失败")));
    ASSERT_TRUE(driver.swipeToDelete("6259****5678")) << driver.lastError() << driver.screenText();
    EXPECT_TRUE(list->cards.empty());  // gone at once
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"解绑失败"}; }))
        << driver.screenText();
    EXPECT_TRUE(expectRequest("BankCardUnBind", {{"mobileNo", kMobileNo}, {"cardIdx", "401"}}));
    // Still the one request from opening: a refusal does not fetch the list again, so the removed
    // row stays away until the test asks for the list itself.
    EXPECT_EQ(sent("GetBankCardList2"), 1u);
    advance(3);
    // Without this the second unbind would be refused as well.
    backend->clearScripts();
    list->queryBankList();
    answered("GetBankCardList2", 1);
    ASSERT_EQ(list->cards.size(), 1u);  // still bound
    ASSERT_TRUE(driver.swipeToDelete("6259****5678")) << driver.lastError();
    // The refused unbind was the first such request, so this waits for the second.
    answered("BankCardUnBind", 1);
    // Three list requests by now: the opening, the test's own query, and the one the screen sends
    // after a successful unbind.
    ASSERT_TRUE(waitFor([&] { return sent("GetBankCardList2") == 3 && driver.overlays().empty(); }));
    advance(1);
    EXPECT_TRUE(list->cards.empty());
    EXPECT_TRUE(overlayTexts().empty());

}

TEST_F(CreditCards, TheTableScreenEditsFromItsBarButtonAndARefusedDeleteShowsNothing) {
    auto table = openList<CreditCardTableViewController>("CreditCardTableViewController");
    ASSERT_TRUE(table) << driver.screenText();
    EXPECT_EQ(table->table->rowHeight, 50);
    EXPECT_TRUE(table->table->tableFooterView());
    ASSERT_EQ(table->cards.size(), 1u);
    EXPECT_TRUE(driver.isVisible("演示用户 6259****5678")) << driver.screenText();

    // One bar button serves both ways: its title turns from "编辑" to "完成" while the table is being
    // edited, and back again.
    ASSERT_TRUE(driver.tap("编辑")) << driver.lastError() << driver.screenText();
    EXPECT_TRUE(table->table->isEditing());
    EXPECT_TRUE(driver.isVisible("完成"));
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    EXPECT_FALSE(table->table->isEditing());
    EXPECT_TRUE(driver.isVisible("编辑"));

    backend->script("BankCardUnBind",
                    sim::ScriptedReply::of(sim::BackendReply::failure("BankCardUnBind", "0031", "解绑失败")));
    // Rows of this screen hold name and masked number in one text, so the row is named by both.
    ASSERT_TRUE(driver.swipeToDelete("演示用户 6259****5678")) << driver.lastError();
    // `answered` fits here, unlike in the other list's refusal, because this screen puts up no
    // message that would keep the overlays from emptying.
    answered("BankCardUnBind", 0);
    EXPECT_TRUE(table->cards.empty());
    EXPECT_TRUE(overlayTexts().empty());
    EXPECT_TRUE(alertTexts().empty());
    // The row is gone and the list is not fetched again, so after a refusal the screen shows fewer
    // cards than are bound.
    EXPECT_EQ(sent("GetBankCardList2"), 1u);
    backend->clearScripts();
}

TEST_F(CreditCards, TheAddFormChecksInOrder) {
    auto list = openList<CreditCardTableViewController>("CreditCardTableViewController");
    ASSERT_TRUE(list);
    ASSERT_TRUE(driver.tap(CreditCardListBase::kAdd)) << driver.lastError();
    advance(1);
    auto form = top<CreditCardAddViewController>();
    ASSERT_TRUE(form) << driver.screenText();
    EXPECT_EQ(driver.title(), "新增信用卡");
    struct Case {
        std::string name;
        // Exactly one of `message` and `alert` is set in each case: `message` is the short
        // overlay, `alert` a box that has to be closed.
        const char *number, *again, *message, *alert;
    };
    std::string longest;
    // Thirty characters, but 90 bytes in UTF-8, so a limit of 30 counted in bytes would wrongly
    // turn this name away.
    for (int i = 0; i < 30; ++i) longest += "名";
    // The first two rows fail on the number, the next three on the name, and the last two on the
    // repeated number. The repeat matches the number in the first five, so a mismatch cannot hide
    // the fault being tested.
    const Case kCases[] = {
        {"张三", "", "", "卡号不得为空", nullptr},
        {"张三", "62596600123", "62596600123", "卡号输入不正确", nullptr},  // 11 digits
        {"", "625966001234", "625966001234", "姓名不得为空", nullptr},       // 12 digits pass the length
        {longest + "名", "625966001234", "625966001234", "姓名输入不正确", nullptr},  // a name is at most 30
        {std::string(100, 'a'), "625966001234", "625966001234", "姓名输入不正确", nullptr},
        {longest, "625966001234", "625966001235", nullptr, "错误提示/两次卡号不一致"},  // 30 pass
        {"张三", "625966001234", "625966001235", nullptr, "错误提示/两次卡号不一致"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name + " " + c.number);
        fill(c.name, c.number, c.again);
        ASSERT_TRUE(driver.tap(CreditCardAddViewController::kSave)) << driver.lastError();
        // A null expects an empty list, so each case also proves that the other kind of notice did
        // not appear.
        EXPECT_EQ(overlayTexts(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        EXPECT_EQ(alertTexts(), c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
        if (c.alert) { ASSERT_TRUE(driver.pressAlertButton("确定")); }
        // Lets the short message run out, or the next case would find it still on screen.
        advance(3);
        EXPECT_EQ(navigation->topViewController(), form);
    }
    // None of the rejected inputs may reach the server.
    EXPECT_EQ(sent("QueryCreditInfo"), 0u);
}

TEST_F(CreditCards, TheDayPanelOffersOneToTwentyEightAndOnlyItsConfirmChangesTheDay) {
    auto form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->selectview1->textFiled->text(), "1");
    EXPECT_EQ(form->creditCard().repaymentDate, "1");  // never opened
    auto wheel = openPanel(*form);
    ASSERT_TRUE(wheel);
    // Rows count from 0 and days from 1, so row 0 reads "1" and row 27 reads "28".
    ASSERT_EQ(wheel->numberOfRowsInComponent(0), 28);
    EXPECT_EQ(form->pickerViewTitleForRow(*wheel, 0, 0), "1");
    EXPECT_EQ(form->pickerViewTitleForRow(*wheel, 27, 0), "28");
    EXPECT_TRUE(driver.isVisible(wheel));

    // Turned, then cancelled: the day stays, and the panel shows it again next time.
    ASSERT_TRUE(driver.pick(wheel, 9)) << driver.lastError();
    ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
    advance(1);
    EXPECT_FALSE(driver.isVisible(wheel));
    EXPECT_EQ(form->huankuanDate, 0);
    EXPECT_EQ(form->selectview1->textFiled->text(), "1");
    EXPECT_EQ(openPanel(*form), wheel);  // made once
    // The wheel is the same object that was left on row 9, so it has to be turned back to the
    // stored row when the panel opens.
    EXPECT_EQ(wheel->selectedRowInComponent(0), 0);

    // Row 4 is day 5, which the field shows once "确定" is pressed.
    ASSERT_TRUE(driver.pick(wheel, 4)) << driver.lastError();
    ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
    advance(1);
    EXPECT_FALSE(driver.isVisible(wheel));
    EXPECT_EQ(form->selectview1->textFiled->text(), "5");
    openPanel(*form);
    EXPECT_EQ(wheel->selectedRowInComponent(0), 4);
    // Confirming without turning the wheel keeps the day at 5.
    ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
    advance(1);
    EXPECT_EQ(form->creditCard().repaymentDate, "5");
}

TEST_F(CreditCards, TheReaderFillsBothNumbersAndReturnWalksTheFieldsToTheSave) {
    auto form = openForm();
    ASSERT_TRUE(form);
    // One reading fills the number and its repetition, both shown in groups of four.
    readCardInto(*form->cardNumber, "5100220033004400", form);
    EXPECT_EQ(form->cardNumber->text(), "5100 2200 3300 4400");
    EXPECT_EQ(form->cardNumber2->text(), "5100 2200 3300 4400");

    // Return in the name goes to the number, then to the repeated number; there it saves.
    ASSERT_TRUE(driver.type(CreditCardAddViewController::kNamePrompt, "张三"));
    ASSERT_TRUE(driver.pressReturn());
    // The focus does not move within the key press itself but shortly after, so the test checks
    // before and after a tenth of a second.
    EXPECT_FALSE(form->cardNumber->isFirstResponder());
    advance(0.1);
    EXPECT_TRUE(form->cardNumber->isFirstResponder());
    ASSERT_TRUE(driver.pressReturn());
    advance(0.1);
    EXPECT_TRUE(form->cardNumber2->isFirstResponder());
    ASSERT_TRUE(driver.clear(CreditCardAddViewController::kConfirmPrompt));
    // Differs from the number in its last digit alone, so return in this field runs the save and
    // meets the mismatch alert.
    ASSERT_TRUE(driver.type(CreditCardAddViewController::kConfirmPrompt, "5100220033004401"));
    ASSERT_TRUE(driver.pressReturn());
    advance(0.1);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"错误提示/两次卡号不一致"});
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    ASSERT_TRUE(driver.clear(CreditCardAddViewController::kConfirmPrompt));
    ASSERT_TRUE(driver.type(CreditCardAddViewController::kConfirmPrompt, "5100220033004400"));
    ASSERT_TRUE(driver.pressReturn());
    advance(1);
    auto payment = top<CreditcardPaymentViewController>();
    ASSERT_TRUE(payment) << driver.screenText();
    // The card carries the bare digits, without the spaces the fields show.
    EXPECT_EQ(payment->card.cardCardNo, "5100220033004400");
    EXPECT_EQ(payment->card.cardUserName, "张三");
    // The day panel was never opened, so the form's starting day goes along.
    EXPECT_EQ(payment->card.repaymentDate, "1");
    // Second from the top of the stack: the form stays under the repayment screen, so going back
    // returns to it.
    EXPECT_EQ(navigation->viewControllers().at(navigation->viewControllers().size() - 2), form);
}

}  // namespace
