// The trade records (row, list paging, detail) and the user's card readers, against the simulator.
#include <gtest/gtest.h>

#include <algorithm>

#include "payment/TradeListCell.h"
#include "payment/TradeRecordDetailViewController.h"
#include "payment/TradeRecordViewController.h"
#include "payment/UserSwipeCardController.h"
#include "payment/tests/PaymentWorld.h"
#include "protocol/GlobalInfo.h"

namespace {

// Covers the trade records from a single row up to whole screens. The row, the detail list and the
// card reader sections are checked by giving them values directly. The list and reader screens run
// against the back-end simulator: a test scripts the replies, opens the screen, waits for the
// request to be counted and loading to end, then pulls or selects and compares rows, requests and
// messages. Scripts must be in place before the action that sends the request they answer.
TEST(TradeListRow, SignsAndColoursTheAmountByItsDirection) {
    struct Case {
        fnd::Value payTag;
        fnd::Value amount;
        const char* text;
        ui::Color colour;
    };
    // Tag 0 gives a plus and green, 1 a minus and red, 2 or a missing tag no sign and black. Tags
    // and amounts come as numbers or as strings and must read alike; a missing amount shows as
    // 0.00.
    const Case cases[] = {
        {fnd::Value(0), fnd::Value(12.5), "+12.50元", ui::Color::rgb(0, 201, 87)},
        {fnd::Value("1"), fnd::Value("12.5"), "-12.50元", ui::Color::rgb(255, 99, 71)},
        {fnd::Value("2"), fnd::Value(12.5), "12.50元", ui::Color::black()},
        {fnd::Value("0"), fnd::Value("25"), "+25.00元", ui::Color::rgb(0, 201, 87)},
        {fnd::Value(1), fnd::Value("25"), "-25.00元", ui::Color::rgb(255, 99, 71)},
        {fnd::Value(), fnd::Value(), "0.00元", ui::Color::black()},
    };
    // One cell serves the whole table, as a reused row would, so a sign or colour left over from
    // the row before shows up as a failure: the black third row follows a red one.
    auto cell = TradeListCell::load();
    for (const Case& c : cases) {
        cell->setItemInfo(fnd::Value{{"transName", "刷卡消费"}, {"payTag", c.payTag}, {"amount", c.amount},
                                     {"balance", 100}, {"status", "成功"}, {"localDate", "20150102"},
                                     {"localTime", "030405"}});
        EXPECT_EQ(cell->amountLabel->text(), c.text);
        EXPECT_EQ(cell->amountLabel->textColor(), c.colour) << c.text;
        EXPECT_EQ(cell->balanceLabel->text(), "余额：100元");
        EXPECT_EQ(cell->dateLabel->text(), "2015-01-02 03:04:05");
        EXPECT_EQ(cell->nameLabel->text(), "刷卡消费");
        EXPECT_EQ(cell->statusLabel->text(), "成功");
    }
    // The date has seven digits where eight are needed, and the result is empty rather than a
    // partly read time.
    EXPECT_EQ(TradeListCell::tradeTime("2015010", "030405"), "") << "a date that does not read shows nothing";
}

TEST(TradeRecordDetail, ListsEveryFieldInItsOrderWithAmountsInYuan) {
    // The classes are registered before the registry is asked for the screen by its name.
    VarnelViewController::registerClass();
    TradeRecordDetailViewController::registerClass();
    auto detail = std::dynamic_pointer_cast<TradeRecordDetailViewController>(
        ui::LayoutRegistry::createScreen("TradeRecordDetailViewController"));
    ASSERT_TRUE(detail);
    // The amounts mix strings and a number, and come out with two decimals: "0.5" as 0.50, 88.2 as
    // 88.20. Nothing is given for the receiving account number, and its row stays in place with an
    // empty value.
    detail->setDetailDic(fnd::Value{{"transName", "转账"}, {"status", "成功"}, {"mobileno", "13800138000"},
                                    {"account", "6222****0001"}, {"payType", "刷卡支付"}, {"mobileno2", "13900139000"},
                                    {"bizAmount", "100"}, {"fee", "0.5"}, {"balance", 88.2},
                                    {"localDate", "20150102"}, {"localTime", "030405"}});
    ui::TableView table;
    std::vector<std::pair<std::string, std::string>> rows;
    // The rows are asked for straight from the data source with a bare table, so no window or
    // layout is involved.
    for (int r = 0; r < detail->tableViewNumberOfRowsInSection(table, 0); ++r) {
        auto cell = detail->tableViewCellForRow(table, {0, r});
        rows.emplace_back(cell->textLabel()->text(), cell->detailTextLabel()->text());
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"交易名称", "转账"}, {"交易状态", "成功"}, {"付款账户", "13800138000"}, {"支付账号", "6222****0001"},
        {"支付方式", "刷卡支付"}, {"收款账户", "13900139000"}, {"收款账号", ""}, {"交易金额", "￥100.00元"},
        {"手续费", "￥0.50元"}, {"账户余额", "￥88.20元"}, {"交易时间", "2015-01-02 03:04:05"},
    };
    EXPECT_EQ(rows, expected);
}

class TradeRecords : public PaymentWorld {
protected:
    // Builds one reply page with a row for each name. `isLast` is "1" on the final page and "0"
    // when more follow; an empty list of names gives a page without records.
    static sim::ScriptedReply page(std::vector<const char*> names, const char* isLast) {
        fnd::Array rows;
        for (const char* n : names) rows.push_back(fnd::Value{{"transName", n}, {"amount", "1"}, {"payTag", "0"}});
        sim::BackendReply reply = sim::BackendReply::success("getDravikDetailNew");
        reply.jsonData(fnd::Value{{"code", "0000"}, {"isLast", isLast}, {"resultBean", rows}});
        return sim::ScriptedReply::of(reply);
    }
    std::shared_ptr<TradeRecordViewController> open() {
        auto list = std::dynamic_pointer_cast<TradeRecordViewController>(
            ui::LayoutRegistry::createScreen("TradeRecordViewController"));
        navigation->pushViewController(list, false);
        // EXPECT is used because ASSERT cannot return from a function that gives a value. The
        // count of exactly 1 means open() fits the first list request of a test; a second call
        // would wait in vain.
        EXPECT_TRUE(waitFor([&] { return sent("getDravikDetailNew") == 1 && !list->isLoading; }));
        advance(0.8);
        return list;
    }
    std::string message() const {
        // Stays empty when no overlay is showing; if several were, the last among the window's
        // subviews would be returned.
        std::string text;
        for (const auto& v : window->subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHUD>(v); hud && hud->isShowing()) text = hud->labelText;
        return text;
    }
};

TEST_F(TradeRecords, PagesByOffsetAndStopsAfterTheLastWithoutAsking) {
    backend->script("getDravikDetailNew", page({"交易一", "交易二"}, "0"));
    backend->script("getDravikDetailNew", page({"交易三"}, "1"));
    auto list = open();
    EXPECT_EQ(driver.title(), "交易记录");
    EXPECT_EQ(last("getDravikDetailNew")->field("offset"), "0");
    EXPECT_EQ(last("getDravikDetailNew")->field("mobileNo"), kMobileNo);
    ASSERT_TRUE(driver.pullToLoadMore(list->tableView_())) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("getDravikDetailNew") == 2 && !list->isLoading; }));
    // The offset counts pages, not records: the first page held two rows, yet the second request
    // asks for "1". The rows are appended, giving 2 + 1 = 3.
    EXPECT_EQ(last("getDravikDetailNew")->field("offset"), "1");
    ASSERT_EQ(driver.rows(list->tableView_()).size(), 3u);
    advance(0.8);
    ASSERT_TRUE(driver.pullToLoadMore(list->tableView_())) << driver.lastError();
    advance(0.8);
    EXPECT_EQ(message(), "没有更多信息");
    // The last page was marked "1", so the third pull is answered on the phone: the request count
    // stays at 2 and the current page at 1.
    EXPECT_EQ(sent("getDravikDetailNew"), 2u);
    EXPECT_EQ(list->currentPage, 1);
    // A refresh starts again from the first page and replaces the list.
    backend->clearScripts();
    backend->script("getDravikDetailNew", page({"交易四"}, "1"));
    advance(3);
    ASSERT_TRUE(driver.pullToRefresh(list->tableView_())) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("getDravikDetailNew") == 3 && !list->isLoading; }));
    EXPECT_EQ(last("getDravikDetailNew")->field("offset"), "0");
    const auto rows = driver.rows(list->tableView_());
    // One row, not four: the refresh drops the three loaded before.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].texts.at(0), "交易四");
}

// Message overlays come one at a time. At the end of the list a pull up says "没有更多信息"; pulled again while
// that shows, it is not shown a second time over it. A different message that comes meanwhile waits until the
// one up has gone, then shows for its own time.
TEST_F(TradeRecords, MessagesPastTheEndShowOneAtATime) {
    backend->script("getDravikDetailNew", page({"交易一"}, "1"));
    auto list = open();
    std::vector<std::string> seen;  // each message as it comes up
    size_t most = 0;
    // Samples the overlays every tenth of a second. A message is noted when it differs from the
    // last entry, and "" marks a moment with none up, so the same message coming back after a gap
    // would be noted again.
    auto watch = [&](double seconds) {
        for (int step = 0; step < int(seconds * 10); ++step) {
            advance(0.1);
            const auto up = driver.overlays();
            // The peak is kept apart from `seen`, which takes messages only while exactly one
            // overlay is up and would miss two stacked ones.
            most = std::max(most, up.size());
            if (up.size() == 1 && (seen.empty() || seen.back() != up[0]->labelText)) seen.push_back(up[0]->labelText);
            if (up.empty() && !seen.empty() && seen.back() != "") seen.push_back("");
        }
    };
    ASSERT_TRUE(driver.pullToLoadMore(list->tableView_())) << driver.lastError();
    watch(1.2);
    // Pulled 1.2 seconds after the first pull, while its message is expected to be still up.
    ASSERT_TRUE(driver.pullToLoadMore(list->tableView_())) << driver.lastError();
    watch(1.0);
    GlobalInfo::showErrorMsg("网络错误，请稍后重试");
    watch(6);
    EXPECT_EQ(most, 1u) << "never two overlays at once";
    // One entry for the end message shows that the second pull neither repeated nor queued it. The
    // "" before the error shows that the first overlay had gone before the next came.
    EXPECT_EQ(seen, (std::vector<std::string>{"没有更多信息", "", "网络错误，请稍后重试", ""}));
}

TEST_F(TradeRecords, ARowOpensItsDetailAndTheNoDataRowNothing) {
    // A page without records is shown as one row saying so. It can be selected like a record, but
    // has no detail to open.
    backend->script("getDravikDetailNew", page({}, "1"));
    auto list = open();
    ASSERT_TRUE(driver.selectRow("暂无数据")) << driver.lastError();
    EXPECT_EQ(navigation->topViewController(), list);
    backend->clearScripts();
    backend->script("getDravikDetailNew", page({"交易一"}, "1"));
    advance(3);
    ASSERT_TRUE(driver.pullToRefresh(list->tableView_())) << driver.lastError();
    // The count is 2 because open() already sent one request; waiting for loading to end as well
    // keeps the test from selecting a row of the old list.
    ASSERT_TRUE(waitFor([&] { return sent("getDravikDetailNew") == 2 && !list->isLoading; }))
        << sent("getDravikDetailNew") << driver.screenText();
    advance(0.8);
    ASSERT_TRUE(driver.selectRow("交易一")) << driver.lastError();
    driver.settle();
    auto detail = std::dynamic_pointer_cast<TradeRecordDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(driver.title(), "交易详情");
    // Entry 0 is the trade's name, the first in the detail's fixed order, so this ties the detail
    // to the row that was selected.
    EXPECT_EQ(detail->listArray.at(0)["content"].stringValue(), "交易一");
}

TEST(MyCardReaders, SectionsPerTerminalWithTheCardsThatNameABank) {
    // A section begins with the terminal itself, followed by its cards. The card with an empty
    // bankId is dropped, so T1 has 1 + 1 = 2 rows.
    const auto sections = UserSwipeCardController::sectionsOf(fnd::Value(fnd::Array{
        fnd::Value{{"terminalId", "T1"},
                   {"bindCards", fnd::Array{fnd::Value{{"cardNo", "6222****0001"}, {"bankId", "ICBC"}},
                                            fnd::Value{{"cardNo", "6228****0003"}, {"bankId", ""}}}}},
        fnd::Value{{"terminalId", "T2"}},
    }));
    ASSERT_EQ(sections.size(), 2u);
    ASSERT_EQ(sections[0].array()->size(), 2u);
    EXPECT_EQ((*sections[0].array())[0]["terminalId"].stringValue(), "T1");
    EXPECT_EQ((*sections[0].array())[1]["cardNo"].stringValue(), "6222****0001");
    ASSERT_EQ(sections[1].array()->size(), 1u) << "a terminal without cards has only its own row";
    // Input that is not an array gives no sections instead of failing.
    EXPECT_TRUE(UserSwipeCardController::sectionsOf(fnd::Value("x")).empty());

    // An empty id, paths, a name with an extension, non-ASCII text and an unknown bank all fall
    // back to the default picture.
    for (const char* id : {"", "../../etc/passwd", "a/b", "ICBC.jpg", "中行", "NOSUCHBANK"}) {
        EXPECT_EQ(UserSwipeCardController::bankImageName(id), "bank_default.jpg") << id;
    }
}

class MyCardReadersScreen : public PaymentWorld {};

TEST_F(MyCardReadersScreen, ShowsTheBoundTerminalsInTheServersOrder) {
    auto screen = std::dynamic_pointer_cast<UserSwipeCardController>(ui::LayoutRegistry::createScreen("UserSwipeCardController"));
    navigation->pushViewController(screen, false);
    // Waiting for the request alone would be too early: the list is filled once the reply has been
    // handled.
    ASSERT_TRUE(waitFor([&] { return sent("QueryBindTerminalAndCard") == 1 && !screen->swipeCardList.empty(); }));
    EXPECT_EQ(last("QueryBindTerminalAndCard")->field("mobileNo"), kMobileNo);
    EXPECT_EQ(driver.title(), "我的刷卡器");
    std::vector<std::vector<std::string>> shown;
    // The driver's rows run through the sections one after another. A terminal row carries two
    // texts, a card row one, which is how the sections can be told apart here.
    for (const auto& row : driver.rows(screen->swipeTableView)) shown.push_back(row.texts);
    const std::vector<std::vector<std::string>> expected = {
        {"刷卡器", "0123456789ABCDEF"}, {"6222****0001"}, {"6217****0002"}, {"刷卡器", "FEDCBA9876543210"}};
    EXPECT_EQ(shown, expected);
}

}  // namespace
