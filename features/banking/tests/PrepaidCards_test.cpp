// The prepaid cards against the simulator: the demo user's four cards (types 01, 05, 99 and the merged account
// 06 last), the rows and their actions, the balance page, the merge with the card's password, unbinding and
// binding a card on sale.
#include <gtest/gtest.h>

#include <algorithm>

#include "features/banking/prepaid/CardAddViewController.h"
#include "features/banking/prepaid/CardBalanceViewController.h"
#include "features/banking/prepaid/CardManagerViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "sim/backend/BackendReply.h"

namespace {

// The list is fetched again after several actions, so the tests follow the number of
// GetUserCardList requests to tell one fetch from the next.
class PrepaidCards : public FeatureWorld {
protected:
    // `before` is the count ahead of the action that sends the request. The overlay must be gone
    // as well, since the rows change only once the reply is in.
    void answered(const std::string& name, size_t before) {
        ASSERT_TRUE(waitFor([&] { return sent(name) > before && driver.overlays().empty(); })) << driver.screenText();
        advance(1);
    }
    std::shared_ptr<CardManagerViewController> openList() {
        EXPECT_TRUE(openTile("CardManagerViewController"));
        answered("GetUserCardList", 0);
        return std::dynamic_pointer_cast<CardManagerViewController>(navigation->topViewController());
    }
    // The first text of each row.
    std::vector<std::string> rowTexts(const std::shared_ptr<CardManagerViewController>& list) const {
        std::vector<std::string> out;
        for (const auto& row : driver.rows(list->ctableView)) out.push_back(row.text);
        return out;
    }
    // The action buttons of the expanded row, in their order.
    std::vector<std::string> actions(const std::shared_ptr<CardManagerViewController>& list) const {
        // The rows are matched against `selectedIndex`, so with no row expanded, when it is -1,
        // the result is empty. Other texts of the row, such as the name of the card, are passed
        // over.
        std::vector<std::string> out;
        for (const auto& row : driver.rows(list->ctableView)) {
            if (row.path.row != list->selectedIndex) continue;
            for (const auto& text : row.texts) {
                if (text == "合并" || text == "解绑" || text == "余额") out.push_back(text);
            }
        }
        return out;
    }
    // The arrow button of a row.
    static ui::ViewPtr arrow(const std::shared_ptr<CardManagerViewController>& list, int row) {
        // The row number serves as an index into the visible cells, which holds while the list is
        // short enough to show from its first row. A row beyond them gives null.
        const auto cells = list->ctableView->visibleCells();
        if (size_t(row) >= cells.size()) return nullptr;
        return cells[size_t(row)]->viewWithTag(CardManagerViewController::kArrowTag + row);
    }
    void select(const std::shared_ptr<CardManagerViewController>& list, int row) {
        ASSERT_TRUE(driver.selectRow(list->ctableView, ui::IndexPath{0, row})) << driver.lastError();
        driver.settle();
    }
    static void scriptList(sim::BackendSimulator& backend, const std::optional<std::string>& cardList) {
        sim::BackendReply reply = sim::BackendReply::success("GetUserCardList");
        // Without a value the field is left out of the reply, which is not the same as sending it
        // empty; both forms are tested.
        if (cardList) reply.field("cardList", *cardList);
        // This drops the scripts of other requests too, so a test that needs one of those has to
        // set it after calling this.
        backend.clearScripts();
        backend.script("GetUserCardList", sim::ScriptedReply::of(reply));
    }
};

// One index records the expanded row, so expanding a row collapses the one before it. The expanded
// row grows from 68 to 92 to make room for its buttons.
TEST_F(PrepaidCards, TheListShowsTheCardsWithTheMergedAccountLastAndEachRowItsActions) {
    auto list = openList();
    ASSERT_TRUE(list) << driver.screenText();
    EXPECT_EQ(driver.title(), "预付卡列表");
    EXPECT_TRUE(expectRequest("GetUserCardList", {{"mobileNo", kMobileNo}}));
    EXPECT_EQ(rowTexts(list),
              (std::vector<std::string>{"乐享积分卡 尾号3321", "话费储值卡 尾号7710", "园区餐卡 尾号0456", "合并账户"}));
    EXPECT_EQ(list->selectedIndex, -1);
    EXPECT_EQ(list->tableViewHeightForRow(*list->ctableView, ui::IndexPath{0, 0}), 68);

    struct Case {
        int row;
        std::vector<std::string> actions;
    };
    // The type decides the buttons: types 01 and 05 have the three of them, 99 loses the merge,
    // and the merged account keeps only its balance.
    const Case kCases[] = {
        {0, {"合并", "解绑", "余额"}},
        {1, {"合并", "解绑", "余额"}},
        {2, {"解绑", "余额"}},  // type 99 is never merged
        {3, {"余额"}},          // the merged account
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.row);
        select(list, c.row);
        EXPECT_EQ(list->selectedIndex, c.row);
        EXPECT_EQ(list->tableViewHeightForRow(*list->ctableView, ui::IndexPath{0, c.row}), 92);
        EXPECT_EQ(actions(list), c.actions);
        // The last button is looked for on the screen itself, because a row that had kept its old
        // height could hold the button and still not show it.
        EXPECT_TRUE(driver.isVisible(c.actions.back())) << driver.screenText();
    }
    // Tapping the expanded row keeps it; its arrow collapses it; another row's arrow expands that row.
    select(list, 1);
    // The second tap on the same row is the point here: it must not act as a switch, which only
    // the arrow does.
    select(list, 1);
    EXPECT_EQ(list->selectedIndex, 1);
    ASSERT_TRUE(driver.tap(arrow(list, 1))) << driver.lastError();
    EXPECT_EQ(list->selectedIndex, -1);
    EXPECT_TRUE(actions(list).empty());
    ASSERT_TRUE(driver.tap(arrow(list, 2))) << driver.lastError();
    EXPECT_EQ(list->selectedIndex, 2);
}

// A record is four fields split by commas, and records are split by a bar. A row shows the third
// and fourth fields, but the account row shows the third alone.
TEST_F(PrepaidCards, ACardListKeepsEveryWellFormedRecordAndItsLastCardIsTheAccountRowUnlessType99) {
    struct Case {
        std::optional<std::string> cardList;
        std::vector<std::string> rows;
    };
    // In the first row "bad,3" has two fields and is dropped, while the rest stays. In the third
    // the record with five fields is dropped, which leaves b as the last card and so as the
    // account row, "y" without its tag. An empty field and a missing one both give an empty list.
    const Case kCases[] = {
        {"a,01,x,t|b,99,y,u|bad,3|c,05,z,v", {"x t", "y u", "z"}},  // the last, type 05, is the account row
        {"a,01,x,t|b,05,y,u|c,99,z,v", {"x t", "y u", "z v"}},      // a last card of type 99 is an ordinary row
        {"a,01,x,t,extra|b,01,y,u", {"y"}},
        {"", {}},
        {std::nullopt, {}},
    };
    auto list = openList();
    ASSERT_TRUE(list);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.cardList.value_or("(no field)"));
        scriptList(*backend, c.cardList);
        // The list stays open over the cases, so each refresh is awaited by its own count.
        const size_t before = sent("GetUserCardList");
        list->refresh();
        answered("GetUserCardList", before);
        EXPECT_EQ(rowTexts(list), c.rows);
    }
}

TEST_F(PrepaidCards, APhoneCardShowsThePhoneIconAndARewardCardThePointsIcon) {
    auto list = openList();
    ASSERT_TRUE(list);
    const auto rows = list->ctableView->visibleCells();
    ASSERT_EQ(rows.size(), 4u);
    // The icon is told from other pictures in the cell by its left edge at 20; if none stands
    // there the result is null, which is asserted before the names are read.
    auto iconOf = [](const std::shared_ptr<ui::TableViewCell>& cell) -> std::shared_ptr<ui::Image> {
        for (const auto& view : cell->contentView()->subviews()) {
            auto image = std::dynamic_pointer_cast<ui::ImageView>(view);
            if (image && image->frame().origin.x == 20) return image->image();
        }
        return nullptr;
    };
    ASSERT_TRUE(iconOf(rows[0]) && iconOf(rows[1]));
    // The expected name is taken from an image loaded in the same way, so the test does not depend
    // on how a loaded image writes its name.
    EXPECT_EQ(iconOf(rows[0])->name(), ui::Image::named("icon_points.png")->name());
    EXPECT_EQ(iconOf(rows[1])->name(), ui::Image::named("icon_tel.png")->name());
}

// The two kinds of row use different requests. A card is asked for by its index and tag, the
// merged account by the user's number and an account type.
TEST_F(PrepaidCards, TheBalanceOfACardComesFromItsEnquiryAndThatOfTheAccountFromTheAccountEnquiry) {
    auto list = openList();
    ASSERT_TRUE(list);
    select(list, 0);
    ASSERT_TRUE(driver.tap("余额")) << driver.lastError();
    answered("UserCardBalanceEnquiry", 0);
    EXPECT_TRUE(expectRequest("UserCardBalanceEnquiry",
                              {{"mobileNo", kMobileNo}, {"cardIdx", "5001"}, {"cardTag", "尾号3321"}}));
    auto page = std::dynamic_pointer_cast<CardBalanceViewController>(navigation->topViewController());
    ASSERT_TRUE(page) << driver.screenText();
    EXPECT_EQ(driver.title(), "余额");
    EXPECT_EQ(page->balanceLabel->text(), "￥128.80");
    ASSERT_TRUE(driver.goBack());
    // Coming back to the list fetches it a second time, so one request has already been counted.
    // Waiting here keeps the next selection from falling on rows about to be replaced.
    answered("GetUserCardList", 1);  // shown again

    // The merged account (type 06): the account enquiry, no card fields.
    const size_t accounts = sent("DravikAcctEnquiry");
    select(list, 3);
    ASSERT_TRUE(driver.tap("余额")) << driver.lastError();
    answered("DravikAcctEnquiry", accounts);
    EXPECT_TRUE(expectRequest("DravikAcctEnquiry", {{"mobileNo", kMobileNo}, {"acctType", "01"}}));
    // An index here would mean that the account had been treated as one of the cards.
    EXPECT_FALSE(last("DravikAcctEnquiry")->field("cardIdx"));
    page = std::dynamic_pointer_cast<CardBalanceViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->card.cardAlias, "合并账户");
    EXPECT_EQ(page->balanceLabel->text(), "￥1000.00");
}

// A merge empties the card into the account: its 128.80 yuan, or 12880 fen, are added to the
// balance, and the card leaves the list.
TEST_F(PrepaidCards, AMergeSendsThePasswordAsABlockAndTheNextCardTakesTheExpandedRow) {
    auto list = openList();
    ASSERT_TRUE(list);
    select(list, 0);
    ASSERT_TRUE(list->passwordView->isHidden());
    ASSERT_TRUE(driver.tap("合并")) << driver.lastError();
    EXPECT_FALSE(list->passwordView->isHidden());
    ASSERT_TRUE(driver.type(CardManagerViewController::kPasswordPrompt, "246135")) << driver.lastError();
    ASSERT_TRUE(driver.tap(list->submitBtn)) << driver.lastError();
    // The panel closes on the tap itself, before the reply has been awaited.
    EXPECT_TRUE(list->passwordView->isHidden());
    // The first fetch came from opening the list, so the second is the one that follows the merge.
    ASSERT_TRUE(waitFor([&] { return sent("GetUserCardList") == 2 && driver.overlays().empty(); }));
    advance(1);
    const auto merge = last("UserCardMerger");
    ASSERT_TRUE(merge);
    EXPECT_TRUE(merge->arrivedEncrypted("password"));
    // The password is compared in clear because the simulator has decrypted it; that it was
    // encrypted on the way is checked separately above.
    EXPECT_TRUE(expectRequest("UserCardMerger", {{"mobileNo", kMobileNo},
                                                 {"cardIdx", "5001"},
                                                 {"cardTag", "尾号3321"},
                                                 {"password", "246135"}}));
    EXPECT_EQ(backend->user(kMobileNo)->balance, kBalance + 12880);
    EXPECT_EQ(rowTexts(list), (std::vector<std::string>{"话费储值卡 尾号7710", "园区餐卡 尾号0456", "合并账户"}));
    // The index stays at 0 while the rows move up, so the expanded row is now the phone card, with
    // the buttons of that card.
    EXPECT_EQ(list->selectedIndex, 0);
    EXPECT_EQ(actions(list), (std::vector<std::string>{"合并", "解绑", "余额"}));
}

// The panel does not check the password itself. An empty one is encrypted and sent like any other,
// and it is the server that refuses it, with its own text as the message.
TEST_F(PrepaidCards, AMergeWithAnEmptyPasswordIsSentAndTheRefusalLeavesTheList) {
    auto list = openList();
    ASSERT_TRUE(list);
    select(list, 1);
    ASSERT_TRUE(driver.tap("合并"));
    ASSERT_TRUE(driver.tap(list->submitBtn));
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"预付卡密码错误"}; }))
        << driver.screenText();
    const auto merge = last("UserCardMerger");
    ASSERT_TRUE(merge);
    EXPECT_TRUE(merge->arrivedEncrypted("password"));
    EXPECT_EQ(merge->field("password"), "");
    // The card leaves the list only after a successful merge, so the four cards and the expanded
    // row must be as they were.
    EXPECT_EQ(list->cardArray.size(), 4u);
    EXPECT_EQ(list->selectedIndex, 1);

    // The panel's cancel hides it and sends nothing.
    advance(3);
    ASSERT_TRUE(driver.tap("合并"));
    ASSERT_TRUE(driver.tap(list->passwordCancelBtn));
    EXPECT_TRUE(list->passwordView->isHidden());
    // The single request is the refused one from above; the cancelled panel has added none.
    EXPECT_EQ(sent("UserCardMerger"), 1u);
}

// Unbinding clears the expanded row, where a merge keeps its index. Once the last card is gone the
// table itself is hidden.
TEST_F(PrepaidCards, UnbindingOneOfSeveralKeepsTheListAndUnbindingTheOnlyCardHidesIt) {
    auto list = openList();
    ASSERT_TRUE(list);
    select(list, 2);
    ASSERT_TRUE(driver.tap("解绑"));
    answered("UserCardUnBind", 0);
    EXPECT_TRUE(expectRequest("UserCardUnBind", {{"mobileNo", kMobileNo}, {"cardIdx", "5003"}, {"cardTag", "尾号0456"}}));
    EXPECT_EQ(rowTexts(list), (std::vector<std::string>{"乐享积分卡 尾号3321", "话费储值卡 尾号7710", "合并账户"}));
    EXPECT_EQ(list->selectedIndex, -1);
    EXPECT_FALSE(list->ctableView->isHidden());

    // The only card has type 99, because as the last card of any other type it would become the
    // account row, which offers no 解绑.
    scriptList(*backend, "9,99,园区餐卡,t9");
    // Set after `scriptList`, which clears the scripts. The card exists only in the scripted list,
    // so the answer to its unbinding is scripted as well.
    backend->script("UserCardUnBind", sim::ScriptedReply::of(sim::BackendReply::success("UserCardUnBind")));
    list->refresh();
    answered("GetUserCardList", 1);
    select(list, 0);
    ASSERT_TRUE(driver.tap("解绑"));
    answered("UserCardUnBind", 1);
    EXPECT_TRUE(list->cardArray.empty());
    EXPECT_TRUE(list->ctableView->isHidden());
}

TEST_F(PrepaidCards, ABindChecksTheFieldsSendsThePasswordAsTypedAndRefreshesTheListTwice) {
    // The capture begins before the first request, with the level lowered to Debug, so the check
    // at the end covers the detailed messages of the whole binding too.
    fnd::LogCapture captured;
    fnd::Log::setMinimumLevel(fnd::LogLevel::Debug);
    auto list = openList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(driver.tap("新增")) << driver.lastError();
    advance(1);
    auto form = std::dynamic_pointer_cast<CardAddViewController>(navigation->topViewController());
    ASSERT_TRUE(form) << driver.screenText();
    EXPECT_EQ(driver.title(), "新增预付卡");

    // The empty fields are refused one at a time, the number before the password, and neither
    // refusal sends a request.
    ASSERT_TRUE(driver.tap(CardAddViewController::kSubmit));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/输入的预付卡卡号不能为空！"});
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    ASSERT_TRUE(driver.type(CardAddViewController::kNumberPrompt, "8860000400009012"));
    ASSERT_TRUE(driver.tap(CardAddViewController::kSubmit));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/输入的预付卡密码不能为空！"});
    ASSERT_TRUE(driver.pressAlertButton("确定"));
    EXPECT_EQ(sent("UserCardBind"), 0u);

    ASSERT_TRUE(driver.type(CardAddViewController::kPasswordPrompt, "135790"));
    // Read just before the submit, because two fetches follow it: one at once on success, and one
    // when the form has closed and the list shows again.
    const size_t lists = sent("GetUserCardList");
    ASSERT_TRUE(driver.tap(CardAddViewController::kSubmit));
    // Waits for the first of the two by exact count. It does not wait for the overlays to go, as
    // the success message is to be read while it shows.
    ASSERT_TRUE(waitFor([&] { return sent("GetUserCardList") == lists + 1; })) << driver.screenText();
    EXPECT_TRUE(expectRequest("UserCardBind",
                              {{"mobileNo", kMobileNo}, {"cardNo", "8860000400009012"}, {"cardPassword", "135790"}}));
    // The card number under the card key, the password as a PIN block of that card.
    EXPECT_TRUE(last("UserCardBind")->arrivedEncrypted("cardNo"));
    EXPECT_TRUE(last("UserCardBind")->arrivedEncrypted("cardPassword"));
    // Searched rather than compared whole, since the fetch that has just begun may have an overlay
    // of its own beside the message.
    const auto shown = overlayTexts();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "添加成功"), shown.end()) << driver.screenText();
    EXPECT_EQ(navigation->topViewController(), form);  // still there: it leaves 2 s later
    // Half a second more than the form's two, so the list is on top when the second fetch is
    // awaited.
    advance(2.5);
    answered("GetUserCardList", lists + 1);
    EXPECT_EQ(navigation->topViewController(), list);
    EXPECT_EQ(sent("GetUserCardList"), lists + 2);
    // The new card takes the fourth place, behind the three cards and ahead of the merged account,
    // which stays last.
    EXPECT_EQ(rowTexts(list).at(3), "乐享礼品卡 尾号9012");
    EXPECT_EQ(rowTexts(list).back(), "合并账户");
    // The password must not appear in the log in the form in which it was typed.
    EXPECT_FALSE(captured.contains("135790"));
}

TEST_F(PrepaidCards, ARefusedBindShowsTheReasonAndKeepsTheForm) {
    auto list = openList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(driver.tap("新增"));
    advance(1);
    ASSERT_TRUE(driver.type(CardAddViewController::kNumberPrompt, "8860000400009012"));
    ASSERT_TRUE(driver.type(CardAddViewController::kPasswordPrompt, "000000"));
    ASSERT_TRUE(driver.tap(CardAddViewController::kSubmit));
    ASSERT_TRUE(waitFor([&] { return overlayTexts() == std::vector<std::string>{"预付卡密码错误"}; }))
        << driver.screenText();
    // Longer than the two seconds after which a successful binding leaves the form, so a form that
    // closed on failure too would be noticed.
    advance(3);
    EXPECT_TRUE(std::dynamic_pointer_cast<CardAddViewController>(navigation->topViewController()));
    // Only the fetch from opening the list is counted: a refused binding changes nothing there and
    // must not refresh it.
    EXPECT_EQ(sent("GetUserCardList"), 1u);
}

}  // namespace
