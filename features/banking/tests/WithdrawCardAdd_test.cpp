// Binding a withdrawal card: from the card list, by the reader, and behind an agreement screen.
#include <gtest/gtest.h>

#include "features/banking/account/CardNumberText.h"
#include "features/banking/tests/BankingWorld.h"
#include "features/banking/withdraw/WithdrawCardAddViewController.h"
#include "features/banking/withdraw/WithdrawCardTableViewController.h"
#include "sim/backend/BackendReply.h"

namespace {

// Stands in for the agreement screen that opens the form.
class AgreementScreen : public VarnelViewController {
public:
    // This name is the one thing that sets the screen apart from the plain VarnelViewController
    // pushed below it in the agreement test, so going back past it has to rest on the name.
    const char* className() const override { return "WithProtocolViewController"; }
};

class WithdrawCardAdd : public BankingWorld {
protected:
    // The order matters: the form refuses a province before a bank and a branch before a city.
    // Bank and branch name the request that fetches their choices; province and city name none.
    void chooseAll() {
        choose(WithdrawCardAddViewController::kBankPrompt, "中国工商银行", "GetBankHeadQuarter");
        choose(WithdrawCardAddViewController::kProvincePrompt, "上海");
        choose(WithdrawCardAddViewController::kCityPrompt, "上海市");
        choose(WithdrawCardAddViewController::kBranchPrompt, "中国工商银行上海徐汇支行", "GetBankBranch");
    }
    // A failed ASSERT in this helper ends the helper, not the test that called it, so the driver's
    // last error is printed here.
    void next() {
        ASSERT_TRUE(driver.tap(WithdrawCardAddViewController::kNext)) << driver.lastError();
        driver.settle();
    }
};

TEST_F(WithdrawCardAdd, FromTheListTheFormAsksInOrderReadsTheNumberAndBindsAfterTheNameIsConfirmed) {
    ASSERT_TRUE(openTile("WithdrawCardTableViewController"));
    // The second argument is the number of such requests already sent: 0 stands for the first one.
    answered("GetBankCardList2", 0);
    auto list = top<WithdrawCardTableViewController>();
    ASSERT_TRUE(list);
    ASSERT_TRUE(driver.tap(WithdrawCardTableViewController::kAdd));
    driver.settle();
    auto form = top<WithdrawCardAddViewController>();
    ASSERT_TRUE(form) << driver.screenText();
    EXPECT_EQ(driver.title(), "增加银行卡");
    // Every button, the swipe button beside the number included, runs the form's own action, named nowhere.
    EXPECT_EQ(namedActionsOn(*form), std::vector<std::string>{});

    // The province is tapped while no bank is chosen; the form answers with a message instead of a
    // choice.
    ASSERT_TRUE(driver.tap(driver.findByLabel(WithdrawCardAddViewController::kProvincePrompt)));
    expectMessage("请先选择开户银行");
    choose(WithdrawCardAddViewController::kBankPrompt, "中国工商银行", "GetBankHeadQuarter");
    // The bank alone is not enough for a branch, because the city is still missing.
    ASSERT_TRUE(driver.tap(driver.findByLabel(WithdrawCardAddViewController::kBranchPrompt)));
    expectMessage("请先选择开户行城市");
    EXPECT_EQ(navigation->topViewController(), form);
    // With just the bank chosen, the first gap is the province, and the message is that field's
    // own prompt.
    next();
    expectMessage(WithdrawCardAddViewController::kProvincePrompt);
    choose(WithdrawCardAddViewController::kProvincePrompt, "上海");
    choose(WithdrawCardAddViewController::kCityPrompt, "上海市");
    choose(WithdrawCardAddViewController::kBranchPrompt, "中国工商银行上海徐汇支行", "GetBankBranch");
    next();
    expectMessage(WithdrawCardAddViewController::kCardPrompt);
    ASSERT_TRUE(driver.type(WithdrawCardAddViewController::kCardPrompt, "62220202001"));
    next();
    expectMessage(WithdrawCardAddViewController::kCardPrompt);  // 11 digits

    // The read number replaces the 11 typed digits and fills the confirmation field too, so
    // nothing has to be typed twice.
    readCardInto(*form->cardNo, "6222020200998877", form);
    EXPECT_EQ(form->cardNo->text(), "6222 0202 0099 8877");
    EXPECT_EQ(form->cardNoConfirm->text(), "6222 0202 0099 8877");

    next();
    // Title and text are joined by a slash. The question shows the number in groups of four, while
    // the request below carries the bare digits.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/您确认所输入的银行卡号(6222 0202 0099 8877)持卡人姓名为【测试用户】吗？"});
    ASSERT_TRUE(driver.pressAlertButton("确认"));
    answered("BankCardBind", 0);
    EXPECT_TRUE(expectRequest("BankCardBind", {{"mobileNo", kMobileNo},
                                               {"bankId", "102290000100"},
                                               {"accountNo", "6222020200998877"},
                                               {"bindType", "01"},
                                               {"cardIdx", "00"}}));
    // The list already sent one request when it opened, so the reload on return is the second.
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == list && sent("GetBankCardList2") >= 2; }));
    // The wait above ends when the request is sent; the reply still needs time to fill the table.
    advance(1);
    // The demo user's two cards and the one just bound.
    EXPECT_EQ(list->tableData.size(), 3u);  // reloaded on return
}

TEST_F(WithdrawCardAdd, DifferentNumbersAreRefusedAndARefusedBindKeepsTheForm) {
    auto form = fnd::make<WithdrawCardAddViewController>();
    navigation->pushViewController(form, false);
    driver.settle();
    chooseAll();
    // Twelve digits get past the length check that stopped eleven, so the comparison of the two
    // numbers is reached. They differ in the last digit.
    ASSERT_TRUE(driver.type(WithdrawCardAddViewController::kCardPrompt, "622202020012"));
    ASSERT_TRUE(driver.type(WithdrawCardAddViewController::kConfirmPrompt, "622202020013"));
    next();
    expectMessage("两次银行账号不一致");
    // The card number is still in its field after the refusal, so correcting the confirmation is
    // enough.
    ASSERT_TRUE(driver.clear(WithdrawCardAddViewController::kConfirmPrompt));
    ASSERT_TRUE(driver.type(WithdrawCardAddViewController::kConfirmPrompt, "622202020012"));
    backend->script("BankCardBind", sim::ScriptedReply::of(sim::BackendReply::failure("BankCardBind", "0031", "银行卡号有误")));
    next();
    ASSERT_TRUE(driver.pressAlertButton("确认"));
    // The list must equal this one entry, so the confirmation question has to be gone by the time
    // the refusal shows.
    ASSERT_TRUE(waitFor([&] { return alertTexts() == std::vector<std::string>{"提示/银行卡号有误"}; })) << driver.screenText();
    EXPECT_EQ(navigation->topViewController(), form);
    // numberText gives the digits without the grouping spaces that text() shows.
    EXPECT_EQ(form->cardNo->numberText(), "622202020012");
}

TEST_F(WithdrawCardAdd, BehindAnAgreementBackSkipsItAndASuccessReturnsToIt) {
    auto below = fnd::make<VarnelViewController>();
    auto agreement = fnd::make<AgreementScreen>();
    navigation->pushViewController(below, false);
    navigation->pushViewController(agreement, false);
    navigation->pushViewController(ui::LayoutRegistry::createScreen("WithdrawCardAddViewController"), false);
    driver.settle();
    ASSERT_TRUE(top<WithdrawCardAddViewController>());
    // Back takes two screens off: the form and the agreement under it.
    top<WithdrawCardAddViewController>()->gotoBackEx(nullptr);
    advance(1);
    EXPECT_EQ(navigation->topViewController(), below);

    // The agreement left the stack with the form, so the same object is pushed again for the
    // second half.
    navigation->pushViewController(agreement, false);
    auto form = fnd::make<WithdrawCardAddViewController>();
    navigation->pushViewController(form, false);
    driver.settle();
    chooseAll();
    ASSERT_TRUE(driver.type(WithdrawCardAddViewController::kCardPrompt, "6222020200112233"));
    ASSERT_TRUE(driver.type(WithdrawCardAddViewController::kConfirmPrompt, "6222020200112233"));
    next();
    ASSERT_TRUE(driver.pressAlertButton("确认"));
    answered("BankCardBind", 0);
    // A successful binding goes back one screen, unlike the back control above, which went on to
    // the screen below.
    EXPECT_EQ(navigation->topViewController(), agreement);
}

TEST(ReadNumber, GroupsOfFourWithoutATrailingSpace) {
    // Sixteen digits fill the last group exactly, the case where a space added after each group
    // would be left at the end.
    EXPECT_EQ(banking::readNumberGrouped("6222020200998877"), "6222 0202 0099 8877");
    // Nineteen digits leave a last group of three.
    EXPECT_EQ(banking::readNumberGrouped("6222020200112233445"), "6222 0202 0011 2233 445");
    EXPECT_EQ(banking::readNumberGrouped(""), "");
}

}  // namespace
