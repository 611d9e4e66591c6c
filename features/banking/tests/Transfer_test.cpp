// Transfers against the simulator: the demo user's two payees (kind "02"), the add-payee form with its ordered
// checks and the reader, and the transfer form's order for both businesses, paid by card.
#include <gtest/gtest.h>

#include "features/banking/tests/BankingWorld.h"
#include "features/banking/transfer/TransferCardAddViewController.h"
#include "features/banking/transfer/TransferCardTableViewController.h"
#include "features/banking/transfer/TransferViewController.h"
#include "payment/SwipeViewController.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelTradeControl.h"
#include "sim/backend/BackendReply.h"

namespace {

// Walks the transfer screens from the home menu to payment and checks the texts, the order sent
// and the screen on top. A menu tile opens the payee list; a row, or the add form once confirmed,
// hands a payee to the transfer form, whose next button sends RequestOrder and brings up the
// payment screen. The view type travels along this path: 1 is the business with a choice of speed,
// 2 the express one, and it decides title, amount limit, merchant and product. The shared order
// object, the scripted replies and the trade switches are state outside the screens, so tests set
// them just before the step that reads them.
class Transfer : public BankingWorld {
protected:
    // The home menu's tile with the title, as a person taps it.
    std::shared_ptr<TransferCardTableViewController> openPayees(const std::string& title) {
        // The tile's segment is looked up in the same menu list the home screen uses, so a tile
        // may move to another segment without breaking the tests.
        const fnd::Value segments = PlistReader::getDictionary("AppList", "AppList");
        for (size_t s = 0; s < segments.count(); ++s) {
            for (size_t t = 0; t < segments[s].count(); ++t) {
                if (segments[s][t]["title"].stringValue() != title) continue;
                // The segment button is tapped only if another segment is showing; the test
                // compares the list on screen with the one wanted.
                if (centre->listArray() != *segments[s].array()) {
                    // EXPECT rather than ASSERT, because a fatal assertion returns without a value
                    // and will not compile in a function that returns one.
                    EXPECT_TRUE(driver.tap(centre->segView()->btnArray().at(s))) << driver.lastError();
                    advance(1);
                }
                EXPECT_TRUE(driver.tap(title)) << driver.lastError() << driver.screenText();
                advance(1);
                // The baseline 0 assumes that no card list was requested earlier in the test, so
                // this helper has to come before anything else that loads one.
                answered("GetBankCardList2", 0);
                return top<TransferCardTableViewController>();
            }
        }
        ADD_FAILURE() << "no tile " << title;
        return nullptr;
    }
    // The order registered and the payment screen up, paid by card to the result and back to the root.
    void payByCard() {
        ASSERT_TRUE(paymentScreen());
        // The way is chosen only when there are several. View type 1 offers the card alone, view
        // type 2 offers two ways.
        if (offeredWays().size() > 1) chooseWay("刷卡支付");
        cardWay();
        resultToRoot();
    }
};

TEST_F(Transfer, TheHelpTextsCameWithStartUpAndTheWithdrawalListShowsItsFooterText) {
    // No screen has been opened at this point, so the texts must already be in GlobalInfo once the
    // fixture is up.
    for (const char* key : {"transfer", "superTransfer", "MobileDrawings.DrawingInfo"}) {
        EXPECT_FALSE(GlobalInfo::getHelpInfo(key).stringValue().empty()) << key;
    }
    ASSERT_TRUE(openTile("WithdrawCardTableViewController"));
    answered("GetBankCardList2", 0);
    // The footer is searched for by the text GlobalInfo holds, so the test does not depend on its
    // wording.
    EXPECT_TRUE(driver.find(GlobalInfo::getHelpInfo("MobileDrawings.DrawingInfo").stringValue())) << driver.screenText();
}

TEST_F(Transfer, ThePayeeListOfTransferAndRemittanceShowsTheDemoPayeesAndADeleteGoesAtOnce) {
    auto list = openPayees("转账汇款");
    ASSERT_TRUE(list) << driver.screenText();
    EXPECT_EQ(list->viewType, 1);
    EXPECT_EQ(driver.title(), "收款账户列表");
    EXPECT_EQ(list->helpKey(), "transfer");
    EXPECT_TRUE(expectRequest("GetBankCardList2",
                              {{"mobileNo", kMobileNo}, {"bindType", "02"}, {"cardIdx", "0"}, {"cardNum", "10"}}));
    EXPECT_EQ(numbers(list), (std::vector<std::string>{"6222****7889", "6217****5432"}));

    // The delete works in three steps: the row leaves the table at once, BankCardUnBind goes out,
    // and after its success the list is requested again. The baseline 1 below stands for the load
    // that opened the list.
    ASSERT_TRUE(driver.swipeToDelete(list->tblView, ui::IndexPath{0, 0})) << driver.lastError();
    EXPECT_EQ(list->tableData.size(), 1u);  // before the reply
    answered("GetBankCardList2", 1);
    EXPECT_TRUE(expectRequest("BankCardUnBind", {{"mobileNo", kMobileNo}, {"cardIdx", "201"}}));
    // Checked after the reload, this shows that the simulator dropped the payee too and the row
    // did not come back.
    EXPECT_EQ(numbers(list), std::vector<std::string>{"6217****5432"});
}

TEST_F(Transfer, ARefusedDeleteKeepsTheRowOffAndASwitchedOffDeleteKeepsItOn) {
    auto list = openPayees("极速转账");
    ASSERT_TRUE(list) << driver.screenText();
    EXPECT_EQ(list->viewType, 2);
    EXPECT_EQ(list->helpKey(), "superTransfer");
    // The script is set after the list has loaded and touches only BankCardUnBind.
    backend->script("BankCardUnBind",
                    sim::ScriptedReply::of(sim::BackendReply::failure("BankCardUnBind", "0025", "该账户有在途转账")));
    ASSERT_TRUE(driver.swipeToDelete(list->tblView, ui::IndexPath{0, 1}));
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"该账户有在途转账"}; }));
    // The row was removed before the reply came, and a refusal does not put it back, so the list
    // now shows one payee fewer than the backend holds.
    EXPECT_EQ(numbers(list), std::vector<std::string>{"6222****7889"});
    EXPECT_EQ(sent("GetBankCardList2"), 1u);  // no reload after a refusal
    advance(3);

    ModelTradeControl::setModelTradeControlData(
        fnd::Dictionary{{ModelTradeControl::TradeControlKey("BankCardUnBind"),
                         fnd::Value{{"status", "1"}, {"reason", "暂停解绑"}}}});
    // Only the first payee is still listed, so it is now row 0. With the trade switched off the
    // alert comes before the row is removed, which is why the row stays and the unbind count
    // remains at the one refused earlier.
    ASSERT_TRUE(driver.swipeToDelete(list->tblView, ui::IndexPath{0, 0}));
    advance(1);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/暂停解绑"});
    EXPECT_EQ(numbers(list), std::vector<std::string>{"6222****7889"});
    EXPECT_EQ(sent("BankCardUnBind"), 1u);
}

TEST_F(Transfer, AnEmptyOrRefusedListReply) {
    backend->script("GetBankCardList2", sim::ScriptedReply::of(sim::BackendReply::success("GetBankCardList2")));
    auto list = openPayees("转账汇款");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->tableData.empty());
    // Without its script the simulator answers from its own store again, so the refresh brings
    // both payees.
    backend->clearScripts();
    list->refresh();
    answered("GetBankCardList2", 1);
    EXPECT_EQ(list->tableData.size(), 2u);
    backend->script("GetBankCardList2",
                    sim::ScriptedReply::of(sim::BackendReply::failure("GetBankCardList2", "0066", "查询失败")));
    list->sendRequest();
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"查询失败"}; }));
    EXPECT_EQ(list->tableData.size(), 2u);  // the rows stay
}

TEST_F(Transfer, ARowOpensTheTransferFormAndTheOrderOfTransferAndRemittanceFollowsTheSpeed) {
    auto list = openPayees("转账汇款");
    ASSERT_TRUE(list);
    ASSERT_TRUE(driver.selectRow(list->tblView, ui::IndexPath{0, 0}));
    advance(1);
    auto form = top<TransferViewController>();
    ASSERT_TRUE(form) << driver.screenText();
    EXPECT_EQ(driver.title(), "转账汇款");
    EXPECT_EQ(form->viewType, 1);
    EXPECT_EQ(form->usernameTxt->text(), "李晓梅");
    EXPECT_EQ(form->bankTxt->text(), "中国工商银行");
    // The form shows the full number, whereas the list masks it; the order needs all the digits.
    EXPECT_EQ(form->cardNoTxt->text(), "6222020200556677889");
    EXPECT_EQ(form->cardCityTxt->text(), "上海 上海市");
    // The limit depends on the business: 50000 here, 100000 for the express transfer.
    EXPECT_EQ(form->moneyTxt->maxNumber(), "50000");
    EXPECT_FALSE(form->typeView->isHidden());
    EXPECT_EQ(form->zhuanzhangTypeButton->currentTitle(), TransferViewController::kFast);

    // The panel's own row changes count only once confirmed; cancelling changes nothing.
    ASSERT_TRUE(driver.tap(TransferViewController::kFast)) << driver.lastError();
    advance(1);
    EXPECT_FALSE(form->pickerParked());
    ASSERT_TRUE(driver.pick(TransferViewController::kNormal)) << driver.lastError();
    ASSERT_TRUE(driver.tap("取消"));
    advance(1);
    EXPECT_TRUE(form->pickerParked());
    // The panel's row was moved to normal speed, but the cancel left the stored type alone.
    EXPECT_EQ(form->zhuanzhangType, TransferViewController::Fast);
    ASSERT_TRUE(driver.tap(TransferViewController::kFast));
    advance(1);
    ASSERT_TRUE(driver.pick(TransferViewController::kNormal));
    ASSERT_TRUE(driver.tap("确定"));
    advance(1);
    EXPECT_EQ(form->zhuanzhangTypeButton->currentTitle(), TransferViewController::kNormal);
    // The button is found by its current title, so after the confirmed change it has to be tapped
    // as kNormal.
    ASSERT_TRUE(driver.tap(TransferViewController::kNormal));
    advance(1);
    ASSERT_TRUE(driver.pick(TransferViewController::kFast));
    ASSERT_TRUE(driver.tap("确定"));
    advance(1);
    // Choosing fast again does not bring back the first title: a confirmed fast choice has its own
    // text, and a later tap by title would have to use that one.
    EXPECT_EQ(form->zhuanzhangTypeButton->currentTitle(), TransferViewController::kFastConfirmed);

    ASSERT_TRUE(driver.tap(TransferViewController::kNext));
    expectMessage("请输入正确的金额!");
    ASSERT_TRUE(driver.type("请输入汇款金额", "12.5")) << driver.lastError();
    // An earlier balance enquiry left its kind on the order.
    ModelQmOrder::shareModelOrder()->orderType = 2;
    ASSERT_TRUE(driver.tap(TransferViewController::kNext));
    ASSERT_TRUE(waitFor([&] { return sent("RequestOrder") == 1; }));
    // The amount is sent in hundredths, so 12.5 becomes 1250. The remark joins name, city code,
    // bank code, branch code and the payee's remark with commas; this payee has no remark, so the
    // text ends in a comma. The product stands for the fast speed.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0002000003"},
                                               {"mobileNo", kMobileNo},
                                               {"productId", "0000000001"},
                                               {"orderAmt", "1250"},
                                               {"orderDesc", "6222020200556677889"},
                                               {"orderRemark", "李晓梅,3100,0102,102290000101,"}}));
    // The payee's card number travels encrypted.
    EXPECT_TRUE(last("RequestOrder")->arrivedEncrypted("orderDesc"));
    // The form has to reset the kind itself, because the order object is shared and would
    // otherwise keep the 2 set above.
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->orderType, 0u);
    EXPECT_EQ(offeredWays(), std::vector<std::string>{"刷卡支付"});
    payByCard();
}

TEST_F(Transfer, NormalSpeedAsksTheOtherProduct) {
    auto list = openPayees("转账汇款");
    ASSERT_TRUE(list);
    ASSERT_TRUE(driver.selectRow(list->tblView, ui::IndexPath{0, 0}));
    advance(1);
    ASSERT_TRUE(driver.tap(TransferViewController::kFast));
    advance(1);
    ASSERT_TRUE(driver.pick(TransferViewController::kNormal));
    ASSERT_TRUE(driver.tap("确定"));
    advance(1);
    ASSERT_TRUE(driver.type("请输入汇款金额", "3"));
    ASSERT_TRUE(driver.tap(TransferViewController::kNext));
    ASSERT_TRUE(waitFor([&] { return sent("RequestOrder") == 1; }));
    // Only the product tells the speeds apart: it ends in 0 for normal and in 1 for fast. The
    // amount 3 becomes 300.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"productId", "0000000000"}, {"orderAmt", "300"}}));
}

TEST_F(Transfer, ExpressTransferHidesTheSpeedOffersBothWaysAndCarriesTheRemark) {
    auto list = openPayees("极速转账");
    ASSERT_TRUE(list);
    ASSERT_TRUE(driver.selectRow(list->tblView, ui::IndexPath{0, 1}));
    advance(1);
    auto form = top<TransferViewController>();
    ASSERT_TRUE(form);
    EXPECT_EQ(driver.title(), "极速转账");
    EXPECT_TRUE(form->typeView->isHidden());
    EXPECT_EQ(form->moneyLbl->text(), "转账金额");
    EXPECT_EQ(form->moneyTxt->maxNumber(), "100000");
    ASSERT_TRUE(driver.type("请输入转账金额", "20")) << driver.lastError();
    ASSERT_TRUE(driver.tap(TransferViewController::kNext));
    ASSERT_TRUE(waitFor([&] { return sent("RequestOrder") == 1; }));
    // The express business has its own merchant and a single product, and this payee's remark
    // fills the last field that stayed empty for the other payee.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"merchantId", "0002000005"},
                                               {"productId", "0000000002"},
                                               {"orderAmt", "2000"},
                                               {"orderDesc", "6217000010098765432"},
                                               {"orderRemark", "王建国,1000,0105,105100000202,房租"}}));
    EXPECT_EQ(ModelQmOrder::shareModelOrder()->merchantName, "极速转账");
    EXPECT_EQ(offeredWays().size(), 2u);
    payByCard();
}

// A typed transfer amount is charged as the field shows it once editing ends; anything an order cannot charge is
// refused before any request. The payee record's values join the remark with a "," inside one encoded.
TEST_F(Transfer, TypedAmountsAreChargedAsShownAndTheRemarkKeepsItsFields) {
    NEEDS_VIRTUAL_TIME();
    // The name and the remark each contain a comma, the very character that separates the fields
    // of the order remark.
    ModelBankCard payee;
    payee.cardUserName = "王,建国";
    payee.cardBankName = "中国农业银行";
    payee.cardCardNo = "6228480402564890018";
    payee.cardProv = "北京";
    payee.cardCity = "北京市";
    payee.bankCityId = "1000";
    payee.bankId = "0103";
    payee.branchBankId = "103100000026";
    payee.remark = "房租,三月";
    auto form = fnd::make<TransferViewController>();
    form->setViewType(2);
    form->setTheBankCard(payee);
    navigation->pushViewController(form, false);
    driver.settle();
    struct Case {
        const char* typed;
        const char* shown;
        const char* orderAmt;  // empty: refused with "请输入正确的金额!"
    };
    // Half a hundredth rounds up: 1.125 becomes 1.13, where rounding to the even digit would give
    // 1.12, and 0.005 becomes 0.01, the smallest amount charged. A sign, letters, an exponent,
    // zero or nothing at all leave the field empty once editing ends, and the order is refused.
    const Case kCases[] = {
        {"1.115", "￥1.12", "112"}, {"1.125", "￥1.13", "113"},  {"0.015", "￥0.02", "2"},  {"0.005", "￥0.01", "1"},
        {"1.999", "￥2.00", "200"}, {"0.01", "￥0.01", "1"},      {"1.10", "￥1.10", "110"}, {"12.30", "￥12.30", "1230"},
        {"0.1", "￥0.10", "10"},    {"99999.99", "￥99999.99", "9999999"},
        {"-5", "", ""},            {"12abc", "", ""},            {"1e3", "", ""},          {"0", "", ""},
        {"", "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(driver.clear(form->moneyTxt)) << driver.lastError();
        if (*c.typed) { ASSERT_TRUE(driver.type(form->moneyTxt, c.typed)) << driver.lastError(); }
        // Ending the edit is what turns the typed text into the shown amount, so it has to happen
        // before the text is compared.
        driver.dismissKeyboard();
        EXPECT_EQ(form->moneyTxt->text(), c.shown);
        // The count is taken anew for each case, since accepted amounts keep raising it while
        // refused ones must leave it unchanged.
        const size_t before = sent("RequestOrder");
        ASSERT_TRUE(driver.tap(TransferViewController::kNext));
        if (*c.orderAmt) {
            EXPECT_EQ(orderAmtThenBack(before), c.orderAmt);
            // The inner commas arrive as %2C, so splitting the remark at "," still gives exactly
            // five fields.
            EXPECT_EQ(last("RequestOrder")->field("orderRemark"), "王%2C建国,1000,0103,103100000026,房租%2C三月");
        } else {
            expectMessage("请输入正确的金额!");
            EXPECT_EQ(sent("RequestOrder"), before);
        }
    }
}

TEST_F(Transfer, TheFormChecksThePayeeFieldsInOrderAndRefusesWithoutAPayee) {
    ModelBankCard full;
    full.cardUserName = "李晓梅";
    full.cardBankName = "中国工商银行";
    full.cardCardNo = "6222020200556677889";
    full.cardProv = "上海";
    full.cardCity = "上海市";
    struct Case {
        // A pointer to member lets each case name the one field that is to be missing.
        std::optional<std::string> ModelBankCard::*field;
        const char* message;
    };
    for (const Case& c : {Case{&ModelBankCard::cardUserName, "请输入收款人!"},
                          Case{&ModelBankCard::cardBankName, "请输入收款银行!"},
                          Case{&ModelBankCard::cardCardNo, "请输入银行卡卡号!"},
                          Case{&ModelBankCard::cardCity, "请输入银行卡开户城市!"}}) {
        // Each case starts from a fresh copy of the complete payee, so exactly one field is absent
        // and the message can only be about that one.
        ModelBankCard payee = full;
        payee.*c.field = std::nullopt;
        auto form = fnd::make<TransferViewController>();
        form->setViewType(2);
        form->setTheBankCard(payee);
        navigation->pushViewController(form, false);
        driver.settle();
        // A valid amount is entered so that the amount check cannot be the one that answers.
        ASSERT_TRUE(driver.type("请输入转账金额", "5"));
        ASSERT_TRUE(driver.tap(TransferViewController::kNext));
        expectMessage(c.message);
        // The form is taken off again so that each case starts from the same stack with only its
        // own form on it.
        navigation->popViewControllerAnimated(false);
        driver.settle();
    }

    // Opened from a menu entry: no payee, no order.
    auto bare = ui::LayoutRegistry::createScreen("TransferViewController");
    // A menu entry passes its view type as text. "0" gives the express title and amount prompt,
    // just as 2 does in the tests above.
    ASSERT_TRUE(fnd::Registry::call(*bare, "setMenuItem:", {fnd::Value{{"viewType", "0"}}}));
    navigation->pushViewController(bare, false);
    driver.settle();
    EXPECT_EQ(driver.title(), "极速转账");
    ASSERT_TRUE(driver.type("请输入转账金额", "5"));
    ASSERT_TRUE(driver.tap(TransferViewController::kNext));
    expectMessage(TransferViewController::kNoPayee);
    EXPECT_EQ(sent("RequestOrder"), 0u);
    EXPECT_EQ(navigation->topViewController(), bare);
}

TEST_F(Transfer, TheAddFormChecksInOrderReadsTheNumberAndOpensTheTransferAfterTheConfirmation) {
    auto list = openPayees("转账汇款");
    ASSERT_TRUE(list);
    ASSERT_TRUE(driver.tap(TransferCardTableViewController::kAdd));
    advance(1);
    auto form = top<TransferCardAddViewController>();
    ASSERT_TRUE(form) << driver.screenText();
    EXPECT_EQ(driver.title(), "添加转账账户信息");
    EXPECT_EQ(form->viewType, 1);
    auto submit = [&] {
        ASSERT_TRUE(driver.tap(TransferCardAddViewController::kSubmit)) << driver.lastError();
        driver.settle();
    };

    // Each step fills what the message before it asked for.
    using Step = std::function<void()>;
    // The fills add up from step to step, so each message shows that the fields before it are now
    // accepted. Eleven digits are too short; the "2" appended next makes twelve, which passes the
    // length check and moves on to the comparison with the still empty second field.
    const std::vector<std::pair<Step, const char*>> steps = {
        {[] {}, "收款人姓名不得为空"},
        {[&] { ASSERT_TRUE(driver.type(TransferCardAddViewController::kNamePrompt, "赵敏")); }, "收款银行不得为空"},
        {[&] { choose(TransferCardAddViewController::kBankPrompt, "中国工商银行", "GetBankHeadQuarter"); },
         "银行卡号不得为空"},
        {[&] { ASSERT_TRUE(driver.type(TransferCardAddViewController::kCardPrompt, "62220202001")); }, "请输入正确卡号"},
        {[&] { ASSERT_TRUE(driver.type(TransferCardAddViewController::kCardPrompt, "2")); }, "两次卡号不一致"},
        {[&] { ASSERT_TRUE(driver.type(TransferCardAddViewController::kCardAgainPrompt, "622202020012")); },
         "收款银行城市不得为空"},
        {[&] {
             choose(TransferCardAddViewController::kProvincePrompt, "上海");
             choose(TransferCardAddViewController::kCityPrompt, "上海市");
         },
         "支行名称不得为空"},
    };
    for (const auto& [fill, message] : steps) {
        fill();
        submit();
        // A missing name also puts the focus in its field.
        if (message == steps.front().second) { EXPECT_TRUE(form->cardName->isFirstResponder()); }
        expectMessage(message);
        // The confirmation may appear only after every check has passed, so no alert is allowed
        // during these steps.
        EXPECT_TRUE(alertTexts().empty()) << message;
    }
    choose(TransferCardAddViewController::kBranchPrompt, "中国工商银行上海徐汇支行", "GetBankBranch");

    // A 19-digit card read on the reader fills both fields in groups of four.
    readCardInto(*form->cardNo, "6222020200112233445", form);
    EXPECT_EQ(form->cardNo->text(), "6222 0202 0011 2233 445");
    EXPECT_EQ(form->cardNo2->text(), "6222 0202 0011 2233 445");

    submit();
    const std::vector<std::string> confirmation{"友情提醒/您确定添加的收款银行卡卡号为：6222 0202 0011 2233 445吗？"};
    EXPECT_EQ(alertTexts(), confirmation);
    // Cancelling keeps the filled form on top, and the next submit asks for confirmation again.
    ASSERT_TRUE(driver.pressAlertButton("取消"));
    driver.settle();
    EXPECT_EQ(navigation->topViewController(), form);
    submit();
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    advance(1);
    auto transfer = top<TransferViewController>();
    ASSERT_TRUE(transfer) << driver.screenText();
    EXPECT_EQ(transfer->viewType, 1);
    // The grouping spaces are removed on the way to the transfer form.
    EXPECT_EQ(transfer->cardNoTxt->text(), "6222020200112233445");
    EXPECT_EQ(transfer->cardCityTxt->text(), "上海 上海市");
    EXPECT_EQ(sent("BankCardBind"), 0u);  // the payee is not sent anywhere

    ASSERT_TRUE(driver.type("请输入汇款金额", "1"));
    ASSERT_TRUE(driver.tap(TransferViewController::kNext));
    ASSERT_TRUE(waitFor([&] { return sent("RequestOrder") == 1; }));
    // The codes in the remark come from the rows picked above: 3100 with the city, 0102 with the
    // bank and 102290000100 with the branch. The add form asks for no remark, so the last field
    // stays empty.
    EXPECT_TRUE(expectRequest("RequestOrder", {{"orderDesc", "6222020200112233445"},
                                               {"orderRemark", "赵敏,3100,0102,102290000100,"}}));
    // Back from the payment screen returns to the transfer form and then the filled add form.
    ASSERT_TRUE(paymentScreen());
    // Two pops, one for the payment screen and one for the transfer form. The add form stayed
    // below them with its entries intact.
    navigation->popViewControllerAnimated(false);
    navigation->popViewControllerAnimated(false);
    driver.settle();
    EXPECT_EQ(navigation->topViewController(), form);
    EXPECT_EQ(form->cardName->text(), "赵敏");
}

TEST_F(Transfer, ACancelledReadLeavesTheFormAsItWas) {
    auto form = fnd::make<TransferCardAddViewController>();
    navigation->pushViewController(form, false);
    driver.settle();
    ASSERT_TRUE(driver.type(TransferCardAddViewController::kCardPrompt, "6222"));
    plugReader(kPOSTypeDefault, CardInfo{kCardData, std::nullopt});
    // The reader is kept from answering so that the swipe prompt stays up and can be cancelled;
    // this has to be set before the read is started.
    fake->answersReads = false;
    form->swipGetCardNo();
    fnd::World::current()->runUntilIdle();
    advance(1);
    ASSERT_TRUE(top<SwipeViewController>()) << driver.screenText();
    ASSERT_TRUE(driver.goBack()) << driver.lastError();  // the prompt's cancel
    advance(1);
    // The form comes back only after the cancel has worked its way through, so the test waits for
    // it instead of checking at once.
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == form; })) << driver.screenText();
    // The typed digits are unchanged and the second field is still empty, so a cancelled read
    // writes to neither of them.
    EXPECT_EQ(form->cardNo->text(), "6222");
    EXPECT_EQ(form->cardNo2->text(), "");
}

}  // namespace
