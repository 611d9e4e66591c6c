// The settlement account's display, add and edit forms and the bank-card rows, against the simulator's card
// store (the demo user's first "01" card is the settlement account).
#include <gtest/gtest.h>

#include "features/banking/account/CardNumberText.h"
#include "features/banking/account/CreditCardCell.h"
#include "features/banking/account/SettlementAccount.h"
#include "features/banking/tests/BankingWorld.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/ModelTradeControl.h"
#include "sim/backend/BackendReply.h"

namespace {

// Drives the settlement account screens as a user would, by taps, typing and picker rows, and
// checks the shown texts, the requests that reach the simulated backend and the screen left on
// top. The main path runs from the display to the add or edit form, through the form's local
// checks to BankCardBind, and back to a display that shows the result. Request counts tie the
// steps together: a count taken before an action is the baseline for waiting on its reply, and an
// unchanged count proves that a refusal stayed local. Scripted replies and switched-off trades
// have to be in place before the action that meets them. The card rows and the number grouping are
// checked directly, without the forms.
class SettlementAccount : public BankingWorld {
protected:
    std::shared_ptr<BankCardInfoViewController> openDisplay() {
        // The count is taken before the push because showing the display is what sends the
        // request; taken afterwards, it would already include the request being waited for.
        const size_t before = sent("GetBankCardList2");
        navigation->pushViewController(fnd::make<BankCardInfoViewController>(), false);
        driver.settle();
        answered("GetBankCardList2", before);
        return top<BankCardInfoViewController>();
    }
    // Chooses a row of the picker the button opens.
    void pick(const std::string& button, const std::string& row, const std::string& request = {}) {
        // The button's tap, not the row's, sends the request that fills the picker, so the
        // baseline comes before the tap and the reply is awaited before a row is chosen. Without a
        // request name the rows are expected to be there at once. A failed ASSERT returns only
        // from this helper, and the calling test runs on.
        const size_t before = request.empty() ? 0 : sent(request);
        ASSERT_TRUE(driver.tap(button)) << driver.lastError() << driver.screenText();
        driver.settle();
        if (!request.empty()) answered(request, before);
        ASSERT_TRUE(driver.selectRow(row)) << driver.lastError() << driver.screenText();
        advance(1);
    }
    // A missing field reads as "(none)", so it fails a comparison with "" instead of passing as an
    // empty field or crashing on a null pointer.
    std::string field(const std::shared_ptr<ui::TextField>& f) const { return f ? f->text() : "(none)"; }
};

// A space follows each complete group of four, even when nothing comes after it. 19 digits hold
// four whole groups, so four spaces and then "445"; 16 digits also hold four and therefore end in
// a space; "123" holds none and stays as it is.
TEST(CardNumberText, DisplayGroupingSpacesEveryFourAsManyTimesAsWholeGroups) {
    const std::pair<const char*, const char*> cases[] = {
        {"6222020200112233445", "6222 0202 0011 2233 445"},
        {"6214830100223344", "6214 8301 0022 3344 "},
        {"123", "123"},
        {"1234", "1234 "},
        {"", ""},
    };
    for (const auto& [number, shown] : cases) EXPECT_EQ(banking::groupedCardNumber(number), shown) << number;
    EXPECT_EQ(banking::withoutSpaces("6222 0202 0011 2233 445"), "6222020200112233445");
}

TEST_F(SettlementAccount, TheDisplayShowsTheFirstSettlementCardGroupedAndOpensItsEditForm) {
    auto display = openDisplay();
    ASSERT_TRUE(display);
    EXPECT_EQ(driver.title(), "提现账户设定");
    // One card is enough for this screen, hence cardNum 1; the payee list of the transfer tests
    // sends the same request with bindType "02" and cardNum 10.
    EXPECT_TRUE(expectRequest("GetBankCardList2",
                              {{"mobileNo", kMobileNo}, {"bindType", "01"}, {"cardIdx", "0"}, {"cardNum", "1"}}));
    EXPECT_EQ(field(display->cardNoTextField), "6222****3445") << "a stored card is shown masked";
    EXPECT_EQ(field(display->cardNameTextField), "演示用户");
    EXPECT_EQ(field(display->bankTextField), "中国工商银行");
    EXPECT_EQ(field(display->proviceTextField), "上海");
    EXPECT_EQ(field(display->cityTextField), "上海市");
    EXPECT_EQ(field(display->bankBranchTextField), "中国工商银行上海市分行营业部");
    EXPECT_EQ(field(display->phoneTextField), kMobileNo);

    ASSERT_TRUE(driver.tap(driver.findByLabel("edit"))) << driver.lastError();
    driver.settle();
    auto edit = top<BankCardUpdateViewController>();
    ASSERT_TRUE(edit);
    // The edit form starts with the full number in both fields, unlike the masked display. A save
    // that touches neither field therefore passes the comparison of the two and still sends the
    // complete number.
    EXPECT_EQ(field(edit->cardNoTextField), "6222 0202 0011 2233 445");
    EXPECT_EQ(field(edit->cardNoConfirmTextField), "6222 0202 0011 2233 445");
    // The branch code has no field of its own on the form; it is kept beside the branch name and
    // goes out as bankId when the form is saved.
    EXPECT_EQ(edit->branchId, "102290000011");
}

TEST_F(SettlementAccount, WithNoAccountTheDisplayStaysEmptyAndItsEditButtonOpensTheAddForm) {
    // This success reply carries no card. It must be scripted before the display opens, since
    // opening sends the request.
    backend->script("GetBankCardList2", sim::ScriptedReply::of(sim::BackendReply::success("GetBankCardList2")));
    auto display = openDisplay();
    ASSERT_TRUE(display);
    // An empty list is a normal state, not an error, so no message may appear.
    EXPECT_TRUE(overlayTexts().empty());
    EXPECT_EQ(field(display->cardNoTextField), "");
    ASSERT_TRUE(driver.tap(driver.findByLabel("edit"))) << driver.lastError();
    driver.settle();
    // The same edit button leads to the add form here and to the update form when a card was
    // loaded.
    EXPECT_TRUE(top<BankCardAddViewController>());
}

TEST_F(SettlementAccount, TheAddFormChecksInOrderGroupsTypedNumbersAndSavesTheBranchCode) {
    // The form is pushed directly, without the display, so no card list has been requested yet.
    // That is why the count of GetBankCardList2 at the end is exactly one.
    navigation->pushViewController(fnd::make<BankCardAddViewController>(), false);
    driver.settle();
    auto add = top<BankCardAddViewController>();
    ASSERT_TRUE(add);
    EXPECT_EQ(field(add->phoneTextField), kMobileNo);

    auto save = [&] {
        ASSERT_TRUE(driver.tap(SettlementFormBase::kSave)) << driver.lastError();
        driver.settle();
    };
    // Each save stops at the first check that fails, so every message below also proves that the
    // checks before it passed. The order is name, number, number length, repeated number, bank,
    // province, city, branch.
    save();
    expectMessage("银行账户名称不得为空");
    ASSERT_TRUE(driver.type(SettlementFormBase::kNamePrompt, "张三"));
    save();
    expectMessage("银行卡号不得为空");
    ASSERT_TRUE(driver.type(SettlementFormBase::kCardPrompt, "123456789"));
    EXPECT_EQ(field(add->cardNoTextField), "1234 5678 9");  // 11 characters
    save();
    expectMessage("请输入正确卡号");
    // Typing appends to what the field holds, so the short number has to be cleared before the
    // full one goes in.
    ASSERT_TRUE(driver.clear(SettlementFormBase::kCardPrompt));
    ASSERT_TRUE(driver.type(SettlementFormBase::kCardPrompt, "6222020200112233445"));
    EXPECT_EQ(field(add->cardNoTextField), "6222 0202 0011 2233 445");
    // These are the first 18 of the 19 digits, so the numbers differ; the single "5" typed after
    // the refusal completes the match.
    ASSERT_TRUE(driver.type(SettlementFormBase::kConfirmPrompt, "622202020011223344"));
    save();
    expectMessage("两次卡号不一致");
    ASSERT_TRUE(driver.type(SettlementFormBase::kConfirmPrompt, "5"));
    save();
    expectMessage("收款银行不得为空");
    pick("选择银行", "中国工商银行", "GetBankHeadQuarter");
    save();
    expectMessage("收款银行省份不得为空");
    pick("选择省份", "上海");
    save();
    expectMessage("收款银行城市不得为空");
    pick("选择城市", "上海市");
    save();
    expectMessage("开户行网点名称不得为空");
    // All eight refusals came from the form itself; nothing was sent to the backend.
    EXPECT_EQ(sent("BankCardBind"), 0u);

    pick("选择网点", "中国工商银行上海徐汇支行", "GetBankBranch");
    EXPECT_EQ(add->branchId, "102290000100");
    save();
    answered("BankCardBind", 0);
    // The branch code travels as bankId, the number loses its grouping spaces, and cardIdx "00"
    // marks a new card, where an edit sends the stored card's own index.
    EXPECT_TRUE(expectRequest("BankCardBind", {{"mobileNo", kMobileNo},
                                               {"bankId", "102290000100"},
                                               {"accountNo", "6222020200112233445"},
                                               {"cardIdx", "00"},
                                               {"bindType", "01"}}));
    // The form insists on an account name, yet the request has no such field.
    EXPECT_FALSE(last("BankCardBind")->field("name").has_value());
    ASSERT_TRUE(top<BankCardInfoViewController>());
    EXPECT_EQ(sent("GetBankCardList2"), 1u);
}

TEST_F(SettlementAccount, TheEditFormKeepsTheEntryCodesUntilRepickedAndAProvinceClearsCityAndBranch) {
    // The display must have loaded its card first, because its edit button opens the update form
    // only when there is one.
    openDisplay();
    ASSERT_TRUE(driver.tap(driver.findByLabel("edit")));
    driver.settle();
    auto edit = top<BankCardUpdateViewController>();
    ASSERT_TRUE(edit);
    // A new branch in the same city is saved by its code.
    pick("选择网点", "中国工商银行上海静安支行", "GetBankBranch");
    ASSERT_TRUE(driver.tap(SettlementFormBase::kSave));
    answered("BankCardBind", 0);
    // Only the branch was picked again: the number is the stored one, and cardIdx "101" names the
    // existing entry rather than a new one.
    EXPECT_TRUE(expectRequest("BankCardBind", {{"bankId", "102290000101"},
                                               {"accountNo", "6222020200112233445"},
                                               {"cardIdx", "101"},
                                               {"bindType", "01"}}));
    auto shown = top<BankCardInfoViewController>();
    ASSERT_TRUE(shown);
    EXPECT_EQ(field(shown->bankBranchTextField), "中国工商银行上海静安支行");

    ASSERT_TRUE(driver.tap(driver.findByLabel("edit")));
    driver.settle();
    pick("选择省份", "北京");
    auto again = top<BankCardUpdateViewController>();
    ASSERT_TRUE(again);
    EXPECT_EQ(field(again->cityTextField), "");
    EXPECT_EQ(field(again->bankBranchTextField), "");
    // The codes have to go together with the texts. If branchId survived the change of province, a
    // branch of the old province could be saved under the new one.
    EXPECT_TRUE(again->cityId.empty() && again->branchId.empty());
    ASSERT_TRUE(driver.tap(SettlementFormBase::kSave));
    driver.settle();
    expectMessage("收款银行城市不得为空");
    // The one bind is the earlier branch change; the save without a city was stopped by the form.
    EXPECT_EQ(sent("BankCardBind"), 1u);
}

TEST_F(SettlementAccount, ARefusedChangeShowsItsTextAndTheEditFormStays) {
    openDisplay();
    ASSERT_TRUE(driver.tap(driver.findByLabel("edit")));
    driver.settle();
    backend->script("BankCardBind", sim::ScriptedReply::of(sim::BackendReply::failure("BankCardBind", "0031", "银行卡号有误")));
    ASSERT_TRUE(driver.tap(SettlementFormBase::kSave));
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"银行卡号有误"}; })) << driver.screenText();
    EXPECT_TRUE(top<BankCardUpdateViewController>());
    // The single list request is the one from opening the display, so a refusal triggers no
    // reload.
    EXPECT_EQ(sent("GetBankCardList2"), 1u);
}

TEST_F(SettlementAccount, ASwitchedOffBindingShowsOnlyTheAlert) {
    ModelTradeControl::setModelTradeControlData(fnd::Dictionary{
        {ModelTradeControl::TradeControlKey("BankCardBind"), fnd::Value{{"status", "1"}, {"reason", "暂停绑卡"}}}});
    navigation->pushViewController(fnd::make<BankCardAddViewController>(), false);
    driver.settle();
    // The form is saved with its name still empty. The alert without the empty-name message shows
    // that the switch is tested before the form's own checks.
    ASSERT_TRUE(driver.tap(SettlementFormBase::kSave));
    driver.settle();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"友情提示/暂停绑卡"});
    EXPECT_TRUE(overlayTexts().empty());
    EXPECT_EQ(sent("BankCardBind"), 0u);
}

TEST_F(SettlementAccount, TheCardRowMasksTheNumberAndShowsOnlyTheMarksItsCardCalls) {
    struct Case {
        const char *number, *bankId, *isDefault, *isUse;
        const char *shown, *icon, *defaultMark, *stateMark;
    };
    // Eight digits stay readable, since the first four and last four already cover them all; from
    // nine on the middle becomes "****", whatever its length. A bankId without its own picture
    // falls back to bank_default.jpg. isUse "0" and "2" each have a mark, while "1" has none.
    const Case cases[] = {
        {"12345678", "0102", "1", "0", "12345678", "bank_0102.jpg", "icon_default", "auditing"},
        {"123456789", "0999", "0", "2", "1234****6789", "bank_default.jpg", "", "unavailbleCard"},
        {"6222020200112233445", "0105", "0", "1", "6222****3445", "bank_0105.jpg", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // Each case loads a fresh cell, so a mark set by one card cannot be mistaken for the next
        // card's.
        auto cell = ui::LayoutRegistry::loadAs<CreditCardCell>("CreditCardCell", *navigation);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(fnd::Registry::responds(*cell, "setcardInfo:"));
        // The cell is filled through the registry by method name with a plain dictionary, which is
        // why the test first asks whether it responds to that name.
        fnd::Registry::call(*cell, "setcardInfo:", {fnd::Value{{"accountNo", c.number}, {"bankId", c.bankId},
                                                               {"name", "张三"}, {"isDefault", c.isDefault},
                                                               {"isUse", c.isUse}}});
        EXPECT_EQ(cell->cardNoLbl->text(), c.shown);
        EXPECT_EQ(cell->nameLbl->text(), "张三");
        EXPECT_EQ(cell->iconView->image() ? cell->iconView->image()->name() : "", c.icon);
        auto name = [](const std::shared_ptr<ui::ImageView>& v) { return v->image() ? v->image()->name() : ""; };
        EXPECT_EQ(name(cell->defaultImage), c.defaultMark);
        EXPECT_EQ(name(cell->stateImage), c.stateMark);
    }

    auto jx = ui::LayoutRegistry::loadAs<JXCardCell>("JXCardCell", *navigation);
    ASSERT_TRUE(jx);
    // This row takes a card model instead of a dictionary and puts name and masked number in one
    // label. No bankId is given, hence the default picture.
    jx->setcardInfo(ModelBankCard::cardWithDictionary(fnd::Value{{"accountNo", "4367480012345678"}, {"name", "李四"}}));
    EXPECT_EQ(jx->titleLabel->text(), "李四 4367****5678");
    EXPECT_EQ(jx->iconView->image() ? jx->iconView->image()->name() : "", "bank_default.jpg");
    jx->setHighlighted(true);
    EXPECT_EQ(jx->titleLabel->textColor(), ui::Color::white());
    jx->setHighlighted(false);
    EXPECT_EQ(jx->titleLabel->textColor(), ui::Color::rgb(0x6f, 0x72, 0x78));
}

}  // namespace

namespace {

TEST_F(SettlementAccount, TheHomeMenuTileOpensTheDisplay) {
    ASSERT_TRUE(openTile("BankCardInfoViewController"));
    // The baseline is 0 because the tile's tap has already happened and this is the test's first
    // card list request.
    answered("GetBankCardList2", 0);
    auto display = top<BankCardInfoViewController>();
    ASSERT_TRUE(display) << driver.screenText();
    EXPECT_EQ(display->cardNoTextField->text(), "6222****3445");
    ASSERT_TRUE(driver.tap(driver.findByLabel("back5")));
    advance(1);
    EXPECT_EQ(navigation->topViewController(), centre);
}

}  // namespace
