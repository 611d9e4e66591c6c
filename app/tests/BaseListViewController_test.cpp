/*
 * Drives the paged list base class at two levels, first with replies handed straight to readPage
 * and then over a request client talking to a scripted back end. In both, loading the screen's
 * view starts a request for page 0, a pull up moves to the next page, and the reply decides the
 * rows, the current page and the page limit. Those three values and isLoading are the state under
 * test, so the table-driven tests set them before each case. Time is simulated: the pull indicator
 * and the no-more-pages message change 0.8 s after their cause, and the tests step the clock to
 * either side of that moment.
 */
#include "app/BaseListViewController.h"

#include <gtest/gtest.h>

#include "app/tests/BackendWorld.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ProgressHUD.h"
#include "protocol/ModelTradeControl.h"

namespace {

// A list screen as the record screens are: the switch check, the last-page test, then the request; on the
// network its pages go by sendPage with the records' check and reader.
using PageReader = BaseListViewController::PageReader;
using Paging = PageReader::Paging;

// The record lists carry no page numbers. Their replies have isLast at the top level beside
// resultBean, and the rows are resultBean itself, not a key inside it.
const PageReader kRecordPages{.paging = Paging::IsLast, .record = {"isLast"}, .rows = {"resultBean"}};

// Works in two modes. With network false it notes the page that beginPageRequest lets through and
// sends nothing, so the tests supply the reply through read. With network true it builds a real
// request and leaves the paging steps to sendPage.
struct TestList : BaseListViewController {
    std::string application = "getDravikDetailNew";
    bool network = false;
    // Pages count from 0 here, while the server's pageNum counts from 1. A first load followed by
    // one load of more rows leaves {0, 1}.
    std::vector<int> requestedPages;

    void requestData(const fnd::Dictionary& arguments) override {
        if (!network) {
            // A page is noted only if beginPageRequest returns true, so a load stopped by the
            // switch or by the page limit leaves no trace in requestedPages. No reply follows on
            // this path, and isLoading stays true until a test clears it or reads a reply.
            const auto key = ModelTradeControl::TradeControlKey(application);
            if (beginPageRequest(key)) requestedPages.push_back(currentPage);
            return;
        }
        // The check gets the same application name as the request, because a reply that names
        // another application does not end this list's load.
        auto request = road::Request(application).check(road::ReplyCheck::mall(application));
        // currentPage is read when the closure runs, after a pull up has moved it on: the second
        // load sees 1 and sends pageNum "2". The arguments are captured by value, so the closure
        // does not depend on the caller's dictionary still existing.
        request.fill([this, arguments]() -> std::optional<fnd::Dictionary> {
            requestedPages.push_back(currentPage);
            fnd::Dictionary params{{"pageNum", std::to_string(currentPage + 1)}};
            for (const auto& [key, value] : arguments) params.set(key, value);
            return params;
        });
        // There is no beginPageRequest call on this branch, yet a pull past the last page still
        // ends in the no-more message without a request, as the server tests below confirm.
        sendPage(std::move(request), kRecordPages);
    }
    // Supplies the cell for a real row of listArray. The row shown for an empty list has no entry
    // behind it, so its text does not come from here.
    std::shared_ptr<ui::TableViewCell> customTableView(ui::TableView&, ui::IndexPath path) override {
        auto cell = fnd::make<ui::TableViewCell>();
        cell->textLabel()->setText(listArray[size_t(path.row)]["name"].stringValue());
        return cell;
    }
    // The reply as the request's check reads it, through the reader.
    void read(const PageReader& reader, const road::ReplyCheck& check, const fnd::Dictionary& reply) {
        // evaluate works on an optional, where nullopt stands for a reply that could not be read.
        // This helper always has a dictionary, so the unreadable case calls readPage itself.
        const std::optional<fnd::Dictionary> parsed = reply;
        readPage(reader, road::Reply{check.evaluate(parsed), parsed, check});
    }
};

fnd::Value row(const char* name) { return fnd::Value{{"name", name}}; }

// The text of the newest message over the window, or "" when none shows.
std::string lastMessage(const std::shared_ptr<ui::Window>& window) {
    // Later subviews lie in front of earlier ones, so the loop runs to the end and lets a later
    // showing overlay replace the text of an earlier one. Overlays that are fading out or hidden
    // are skipped by isShowing.
    std::string text;
    for (const auto& v : window->subviews())
        if (auto hud = std::dynamic_pointer_cast<ui::ProgressHUD>(v); hud && hud->isShowing()) text = hud->labelText;
    return text;
}

// Holds one TestList without a network, inside a navigation controller and a visible window, since
// messages are looked up among the window's subviews.
class ListHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        VarnelViewController::registerClass();
        list = fnd::make<TestList>();
        navigation = fnd::make<ui::NavigationController>(list);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Makes sure the view is loaded, which starts the request for page 0. Each test on this
        // fixture therefore begins with requestedPages at {0}, the indicator showing and isLoading
        // true.
        list->view();
    }
    // Adds the deadline latency so that work due exactly at the end of the interval has run on
    // return. Tests that must stop just before such work call World::advance directly, without the
    // extra.
    static void advance(double s) { fnd::World::current()->advance(fnd::fromSeconds(s) + fnd::kDeadlineLatency); }

    std::shared_ptr<TestList> list;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

TEST_F(ListHandlers, TheFirstLoadAsksForPageZeroWithTheIndicatorShowing) {
    EXPECT_EQ(list->requestedPages, std::vector<int>{0});
    EXPECT_TRUE(list->tableView_()->isRefreshing());
    EXPECT_TRUE(list->isLoading);
    EXPECT_EQ(list->tableView_()->tableFooterView()->backgroundColor(), ui::Color::clear());
}

TEST_F(ListHandlers, EachPagingStyleSetsRowsPagingAndMessagesAsTheRequestsCheckReadsTheReply) {
    // One old row is enough to tell the three outcomes apart: a refresh gives {a, b}, a further
    // page gives {old, a, b}, and a refusal leaves {old}.
    const fnd::Array old{row("old")};
    const fnd::Array page{row("a"), row("b")};
    // PAGE is 2 although one of the cases using this reply starts from page 0. This shows that
    // with PageAndTotal the page number comes from the reply, not from the list's own count.
    const fnd::Value flight{{"RESULT", "0"}, {"TOTALPAGE", "3"}, {"PAGE", "2"}, {"DATA", page}};
    // The readers and checks as the lists hand them with their page requests.
    const PageReader flights{
        .paging = Paging::PageAndTotal, .record = {"resultBean"}, .rows = {"resultBean", "DATA"}, .keepRest = true};
    // The rows path may be deeper than the record path: the paging keys are read in resultBean,
    // the rows two keys further down, in DATA and then HotelList.
    const PageReader hotels{
        .paging = Paging::PageAndTotal, .record = {"resultBean"}, .rows = {"resultBean", "DATA", "HotelList"}};
    const PageReader hotelOrders{
        .paging = Paging::PageAndTotal, .record = {"resultBean"}, .rows = {"resultBean", "orderList"}};
    // TotalPage replies give a number of pages but no current page, so currentPage stays as the
    // list had it.
    const PageReader packages{.paging = Paging::TotalPage,
                              .record = {"resultBean"},
                              .rows = {"resultBean", "list"},
                              .keepRest = true,
                              .reloadOnRefusal = false};
    // Success needs RESULT to equal "0", and the message for a refusal comes from MSG. The outer
    // respCode still counts: the server refusal case has RESULT "0" but respCode "0005", and it
    // fails with respDesc.
    const auto resultZero = [](const char* name) {
        return road::ReplyCheck(name).status({"resultBean", "RESULT"}, "0", {"resultBean", "MSG"});
    };
    // The empty respCode turns the outer test off, so a reply with respCode "9999" passes when the
    // inner resultCode is "0000", and one with "0000" outside is refused when the inner code is
    // "0001".
    const auto points = [](const char* name) {
        return road::ReplyCheck(name).respCode({}).status({"result", "resultCode"}, "0000", {"result", "message"});
    };
    struct Case {
        const char* what;
        PageReader reader;
        road::ReplyCheck check;
        bool refresh;
        // The page in force when the reply arrives; pageAfter is the one expected once it has been
        // read.
        int currentPage;
        fnd::Dictionary reply;
        fnd::Array rows;
        int pageCount;
        int pageAfter;
        const char* message;
    };
    const auto withOld = [&](const fnd::Array& more) {
        fnd::Array all = old;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // With PageAndTotal, TOTALPAGE 3 and PAGE 2 become pageCount 3 and currentPage 2, while
    // TOTALPAGE 0 gives 1 and 0, whatever PAGE says. With TotalPage the limit is the index of the
    // last page: "3" gives 2, for pages 0, 1 and 2, and "0" still gives 1. Numbers in place of
    // texts read the same, so RESULT 0 matches "0". A successful reply whose rows are not a list
    // is treated like a failure: the old rows stay and the general network message shows.
    const Case kCases[] = {
        {"flight first page", flights, resultZero("QmAriFlightQuery"), true, 0,
         {{"application", "QmAriFlightQuery"}, {"respCode", "0000"}, {"resultBean", flight}}, page, 3, 2, ""},
        {"flight further page", flights, resultZero("QmAriOrderQuery"), false, 1,
         {{"application", "QmAriOrderQuery"}, {"respCode", "0000"}, {"resultBean", flight}}, withOld(page), 3, 2, ""},
        {"flight without pages", flights, resultZero("QmAriFlightQuery"), true, 0,
         {{"application", "QmAriFlightQuery"}, {"respCode", "0000"},
          {"resultBean", fnd::Value{{"RESULT", "0"}, {"TOTALPAGE", "0"}, {"PAGE", "5"}, {"DATA", page}}}},
         page, 1, 0, ""},
        {"flight refused", flights, resultZero("QmAriFlightQuery"), true, 0,
         {{"application", "QmAriFlightQuery"}, {"respCode", "0000"},
          {"resultBean", fnd::Value{{"RESULT", "1"}, {"MSG", "没有航班"}}}},
         old, 1, 0, "没有航班"},
        {"flight server refusal", flights, resultZero("QmAriFlightQuery"), true, 0,
         {{"application", "QmAriFlightQuery"}, {"respCode", "0005"}, {"respDesc", "查询失败"}, {"resultBean", flight}},
         old, 1, 0, "查询失败"},
        {"hotels, numbers for texts", hotels, resultZero("QmHotelSearchPub"), true, 0,
         {{"application", "QmHotelSearchPub"}, {"respCode", "0000"},
          {"resultBean",
           fnd::Value{{"RESULT", 0}, {"TOTALPAGE", 2}, {"PAGE", 1}, {"DATA", fnd::Value{{"HotelList", page}}}}}},
         page, 2, 1, ""},
        {"hotels refused", hotels, resultZero("QmHotelSearchPub"), true, 0,
         {{"application", "QmHotelSearchPub"}, {"respCode", "0000"},
          {"resultBean", fnd::Value{{"RESULT", "2"}, {"MSG", "无酒店"}}}},
         old, 1, 0, "无酒店"},
        {"hotel orders", hotelOrders, resultZero("QmHotelOrderList"), false, 1,
         {{"application", "QmHotelOrderList"}, {"respCode", "0000"},
          {"resultBean", fnd::Value{{"RESULT", "0"}, {"TOTALPAGE", 2}, {"PAGE", 2}, {"orderList", page}}}},
         withOld(page), 2, 2, ""},
        {"records with more to come", kRecordPages, road::ReplyCheck::mall("getDravikDetailNew"), true, 0,
         {{"application", "getDravikDetailNew"}, {"respCode", "0000"}, {"code", "0000"}, {"isLast", "0"},
          {"resultBean", page}},
         page, 1, 0, ""},
        {"records, last page", kRecordPages, road::ReplyCheck::mall("getDravikDetailNew"), false, 1,
         {{"application", "getDravikDetailNew"}, {"respCode", "0000"}, {"code", "0000"}, {"isLast", "1"},
          {"resultBean", page}},
         withOld(page), 1, 1, ""},
        {"records refused", kRecordPages, road::ReplyCheck::mall("getDravikDetailNew"), true, 0,
         {{"application", "getDravikDetailNew"}, {"respCode", "0000"}, {"code", "0003"}, {"value", "无记录"}},
         old, 1, 0, "无记录"},
        {"records whose rows are no list", kRecordPages, road::ReplyCheck::mall("getDravikDetailNew"), true, 0,
         {{"application", "getDravikDetailNew"}, {"respCode", "0000"}, {"code", "0000"}, {"isLast", "0"},
          {"resultBean", fnd::Value{{"name", "x"}}}},
         old, 1, 0, "网络错误，请稍后重试"},
        {"mobile data", packages, road::ReplyCheck::resultBean("FPDetail"), true, 0,
         {{"application", "FPDetail"}, {"respCode", "0000"},
          {"resultBean", fnd::Value{{"RESULT", "0000"}, {"totalPage", "3"}, {"list", page}}}},
         page, 2, 0, ""},
        {"mobile data, one page", packages, road::ReplyCheck::resultBean("FPDetail"), true, 0,
         {{"application", "FPDetail"}, {"respCode", "0000"},
          {"resultBean", fnd::Value{{"RESULT", "0000"}, {"totalPage", "0"}, {"list", page}}}},
         page, 1, 0, ""},
        {"mobile data refused", packages, road::ReplyCheck::resultBean("FPDetail"), true, 0,
         {{"application", "FPDetail"}, {"respCode", "0000"},
          {"resultBean", fnd::Value{{"RESULT", "0001"}, {"RESULT_MSG", "暂不可查"}}}},
         old, 1, 0, "暂不可查"},
        {"points read only the inner code", kRecordPages, points("GetDravikDetailPoints"), true, 0,
         {{"application", "GetDravikDetailPoints"}, {"respCode", "9999"},
          {"result", fnd::Value{{"resultCode", "0000"}}}, {"isLast", "0"}, {"resultBean", page}},
         page, 1, 0, ""},
        {"points refused", kRecordPages, points("GetDravikDetailPoints"), true, 0,
         {{"application", "GetDravikDetailPoints"}, {"respCode", "0000"},
          {"result", fnd::Value{{"resultCode", "0001"}, {"message", "积分查询失败"}}}},
         old, 1, 0, "积分查询失败"},
    };
    for (const auto& c : kCases) {
        advance(3);  // earlier messages gone
        // One list serves all the cases, so whatever a case may change is put back here before the
        // reply is read.
        list->listArray = old;
        list->isRefresh = c.refresh;
        list->currentPage = c.currentPage;
        // Refused replies must leave the limit alone, and their cases expect this 1 back.
        list->pageCount = 1;
        list->isLoading = true;
        list->read(c.reader, c.check, c.reply);
        // The load ends for refused replies too, since all of these replies belong to the request
        // being checked.
        EXPECT_FALSE(list->isLoading) << c.what;
        EXPECT_EQ(list->listArray, c.rows) << c.what;
        EXPECT_EQ(list->pageCount, c.pageCount) << c.what;
        EXPECT_EQ(list->currentPage, c.pageAfter) << c.what;
        EXPECT_EQ(lastMessage(window), c.message) << c.what;
    }
}

// keepRest stores what surrounds the rows in otherInfoDic. The record at resultBean has five keys,
// and the one at the end of the rows path, DATA, is left out, so four remain, among them DATE,
// which the paging does not use.
TEST_F(ListHandlers, AFlightRefreshKeepsEveryKeyButTheRowsForTheScreen) {
    list->read({.paging = Paging::PageAndTotal,
                .record = {"resultBean"},
                .rows = {"resultBean", "DATA"},
                .keepRest = true},
               road::ReplyCheck("QmAriFlightQuery").status({"resultBean", "RESULT"}, "0", {"resultBean", "MSG"}),
               {{"application", "QmAriFlightQuery"},
                {"respCode", "0000"},
                {"resultBean", fnd::Value{{"RESULT", "0"}, {"TOTALPAGE", "1"}, {"PAGE", "1"},
                                          {"DATA", fnd::Array{row("a")}}, {"DATE", "20150701"}}}});
    EXPECT_EQ(list->otherInfoDic,
              (fnd::Dictionary{{"RESULT", "0"}, {"TOTALPAGE", "1"}, {"PAGE", "1"}, {"DATE", "20150701"}}));
}

TEST_F(ListHandlers, ThePullEndsEightTenthsOfASecondAfterAReplyButNotAfterAnotherRequestsReply) {
    const auto records = road::ReplyCheck::mall("getDravikDetailNew");
    list->read(kRecordPages, records,
               {{"application", "getDravikDetailNew"}, {"respCode", "0000"}, {"code", "0000"},
                {"resultBean", fnd::Array{row("a")}}});
    // Advances exactly 0.8 s without the latency, so the timer is due but has not run and the
    // indicator is still on. The advance(0) below adds just the latency and lets it run.
    fnd::World::current()->advance(fnd::fromSeconds(0.8));
    EXPECT_TRUE(list->tableView_()->isRefreshing());
    advance(0);
    EXPECT_FALSE(list->tableView_()->isRefreshing());
    EXPECT_TRUE(list->tableView_()->lastRefreshDate());

    list->tableView_()->beginRefreshing();
    list->isLoading = true;
    // This reply names "Other" while the check expects getDravikDetailNew. Its message is shown,
    // but the list goes on waiting for its own reply.
    list->read(kRecordPages, records, {{"application", "Other"}, {"respDesc", "未知请求"}});
    EXPECT_EQ(lastMessage(window), "未知请求");
    // Far longer than 0.8 s, so a timer started by the foreign reply would have ended the pull by
    // now.
    advance(5);
    EXPECT_TRUE(list->tableView_()->isRefreshing());
    EXPECT_TRUE(list->isLoading);
}

TEST_F(ListHandlers, AnUnreadableReplyShowsItsMessageAndEndsThePull) {
    const auto records = road::ReplyCheck::mall("getDravikDetailNew");
    list->isLoading = true;
    // Bypasses the read helper because there is no dictionary to wrap. The same nullopt goes to
    // the check and into the reply, so both agree that nothing was parsed.
    list->readPage(kRecordPages, road::Reply{records.evaluate(std::nullopt), std::nullopt, records});
    EXPECT_EQ(lastMessage(window), "网络错误，请稍后重试");
    advance(0.8);
    EXPECT_FALSE(list->tableView_()->isRefreshing());
}

// An empty array is a valid reply, not a refusal, and the table then has one row that listArray
// does not contain.
TEST_F(ListHandlers, AnEmptyListShowsOneNoDataRowOnceLoaded) {
    list->read(kRecordPages, road::ReplyCheck::mall("getDravikDetailNew"),
               {{"application", "getDravikDetailNew"}, {"respCode", "0000"}, {"code", "0000"},
                {"resultBean", fnd::Array()}});
    ui::Driver driver;
    const auto rows = driver.rows(list->tableView_());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "暂无数据");
    // With the list still empty but a load under way the row count is 0, so the no-data row does
    // not appear before the answer is known.
    list->isLoading = true;
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView_(), 0), 0);
}

// From page 0 a limit of 0 would stop the pull up at once. Raised to 1, it lets page 1 through,
// and requestedPages grows from {0} to {0, 1}.
TEST_F(ListHandlers, ALoadMoreWithALimitOfZeroTreatsItAsOne) {
    list->pageCount = 0;
    list->refreshTableViewDidTriggerLoadMore(*list->tableView_());
    EXPECT_EQ(list->pageCount, 1);
    EXPECT_EQ(list->requestedPages, (std::vector<int>{0, 1}));
}

// A list screen that runs its first steps through beginPageRequest, with or without a business switch.
struct GatedList : BaseListViewController {
    // With nullopt, beginPageRequest has no business switch to look up and tests the page limit
    // alone.
    std::optional<std::string> gate;
    std::vector<int> sentPages;
    void requestData(const fnd::Dictionary&) override {
        if (beginPageRequest(gate)) sentPages.push_back(currentPage);
    }
};

TEST_F(ListHandlers, BeginPageRequestGatesStopsPastTheLastPageAndMarksTheLoad) {
    const std::string key = ModelTradeControl::TradeControlKey("FPDetail");
    struct Case {
        const char* what;
        bool gated;
        bool switchedOff;  // after the first page loaded
        int page;          // the page last loaded, and the limit, when the pull up starts
        int pageCount;
        std::vector<int> sent;
        int pageAfter;
        const char* message;  // 0.8 s after the pull up
        size_t alerts;
    };
    // A pull up goes on while the page last loaded is below the limit: 0 of 2 sends page 1, and 1
    // of 1 sends nothing and brings the no-more message. The switched-off business has pages left,
    // but shows an alert in place of a request, and its currentPage still ends at 1.
    const Case kCases[] = {
        {"a further page", false, false, 0, 2, {0, 1}, 1, "", 0},
        {"a further page behind an open switch", true, false, 0, 2, {0, 1}, 1, "", 0},
        {"past the last page", true, false, 1, 1, {0}, 1, "没有更多信息", 0},
        {"a switched-off business", true, true, 0, 2, {0}, 1, "", 1},
    };
    for (const auto& c : kCases) {
        advance(3);  // earlier messages gone
        // The switch data is shared by all lists. Without this reset, a business switched off
        // earlier would also stop the first page of the list made next.
        ModelTradeControl::setModelTradeControlData(fnd::Dictionary());
        auto gated = fnd::make<GatedList>();
        // Must be set before the list is shown, because loading the view already runs requestData
        // with the gate.
        if (c.gated) gated->gate = key;
        window->setRootViewController(fnd::make<ui::NavigationController>(gated));
        gated->view();
        ASSERT_EQ(gated->sentPages, std::vector<int>{0}) << c.what;
        // Switched off only after page 0 has gone out, so that it is the pull up that meets the
        // closed switch.
        if (c.switchedOff) {
            ModelTradeControl::setModelTradeControlData(
                fnd::Dictionary{{key, fnd::Value{{"status", "1"}, {"reason", "暂停服务"}}}});
        }
        // Page 0 never gets a reply in this screen, so its load is ended by hand. After the pull
        // up, isLoading can then only be true if a new request began.
        gated->isLoading = false;
        gated->currentPage = c.page;
        gated->pageCount = c.pageCount;
        gated->refreshTableViewDidTriggerLoadMore(*gated->tableView_());
        EXPECT_EQ(gated->sentPages, c.sent) << c.what;
        EXPECT_EQ(gated->isLoading, c.sent.size() == 2) << c.what;
        EXPECT_EQ(gated->currentPage, c.pageAfter) << c.what;
        EXPECT_EQ(ui::Application::shared()->visibleAlerts().size(), c.alerts) << c.what;
        // Stops 0.1 s early to show that the message is delayed. The advance(0.1) that follows
        // reaches 0.8 s and includes the latency.
        fnd::World::current()->advance(fnd::fromSeconds(0.7));
        EXPECT_EQ(lastMessage(window), "") << c.what << ": nothing before 0.8 s";
        advance(0.1);
        EXPECT_EQ(lastMessage(window), c.message) << c.what;
        // Asks for the alerts afresh on each round, as a dismissal changes that list. One left
        // open would be counted in the next case.
        while (!ui::Application::shared()->visibleAlerts().empty())
            ui::Application::shared()->visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
    }
}

// Through the request client and the simulator's scripted pages.
class ListFromTheServer : public BackendWorld {
protected:
    // Adds the records' own code, isLast and rows to a successful reply. An empty names list gives
    // an empty resultBean array, not a missing one.
    static sim::ScriptedReply page(std::vector<const char*> names, const char* isLast) {
        fnd::Array rows;
        for (const char* n : names) rows.push_back(row(n));
        sim::BackendReply reply = sim::BackendReply::success("getDravikDetailNew");
        reply.jsonData(fnd::Value{{"code", "0000"}, {"isLast", isLast}, {"resultBean", rows}});
        return sim::ScriptedReply::of(reply);
    }
    std::shared_ptr<TestList> open() {
        VarnelViewController::registerClass();
        auto list = fnd::make<TestList>();
        // The network flag and the arguments are set before show, because showing the list loads
        // its view and sends the first request straight away.
        list->network = true;
        list->argDic.set("beginDate", "20150701");
        show(list);
        return list;
    }
    ui::Driver driver;
};

TEST_F(ListFromTheServer, PagesArriveUntilTheLastAndThenNoMoreInformationShows) {
    // The scripted replies are used up in order, one per request: two rows with more to come, then
    // one row marked as the last.
    backend->script("getDravikDetailNew", page({"交易一", "交易二"}, "0"));
    backend->script("getDravikDetailNew", page({"交易三"}, "1"));
    auto list = open();
    // Waits for both conditions, because the request is counted before its reply has been read
    // into the list.
    ASSERT_TRUE(waitFor([&] { return sent("getDravikDetailNew") == 1 && !list->isLoading; }));
    auto rows = driver.rows(list->tableView_());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].text, "交易二");
    // The value put into argDic by open reaches the server through the arguments given to
    // requestData.
    EXPECT_EQ(backend->requests()[0].field("beginDate"), "20150701");
    advance(0.8);
    EXPECT_FALSE(list->tableView_()->isRefreshing());

    ASSERT_TRUE(driver.pullToLoadMore(list->tableView_())) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("getDravikDetailNew") == 2 && !list->isLoading; }));
    EXPECT_EQ(backend->requests()[1].field("pageNum"), "2");
    rows = driver.rows(list->tableView_());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].text, "交易三");
    advance(0.8);
    EXPECT_FALSE(list->tableView_()->isLoadingMore());

    ASSERT_TRUE(driver.pullToLoadMore(list->tableView_())) << driver.lastError();
    EXPECT_TRUE(list->tableView_()->isLoadingMore());
    // Exactly 0.8 s, so the message is due but not yet shown; advance(0) then lets it appear and
    // ends the load-more indicator.
    fnd::World::current()->advance(fnd::fromSeconds(0.8));
    EXPECT_EQ(lastMessage(window), "");
    advance(0);
    EXPECT_EQ(lastMessage(window), "没有更多信息");
    EXPECT_FALSE(list->tableView_()->isLoadingMore());
    EXPECT_EQ(list->currentPage, 1);
    EXPECT_EQ(sent("getDravikDetailNew"), 2u);
}

// The limit counts as at least 1, so isLast "1" on page 0 does not stop the first pull up, which
// asks for page 1. The second pull up starts from page 1, meets the limit and sends nothing.
TEST_F(ListFromTheServer, AFirstPageThatIsAlsoTheLastStillAsksOnceMore) {
    backend->script("getDravikDetailNew", page({"交易一"}, "1"));
    auto list = open();
    ASSERT_TRUE(waitFor([&] { return sent("getDravikDetailNew") == 1 && !list->isLoading; }));
    advance(0.8);
    ASSERT_TRUE(driver.pullToLoadMore(list->tableView_()));
    ASSERT_TRUE(waitFor([&] { return sent("getDravikDetailNew") == 2 && !list->isLoading; }));
    advance(0.8);
    ASSERT_TRUE(driver.pullToLoadMore(list->tableView_()));
    advance(0.8);
    EXPECT_EQ(lastMessage(window), "没有更多信息");
    EXPECT_EQ(sent("getDravikDetailNew"), 2u);
}

TEST_F(ListFromTheServer, AnEmptyFirstPageShowsOneNoDataRow) {
    backend->script("getDravikDetailNew", page({}, "1"));
    auto list = open();
    ASSERT_TRUE(waitFor([&] { return sent("getDravikDetailNew") == 1 && !list->isLoading; }));
    const auto rows = driver.rows(list->tableView_());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "暂无数据");
}

TEST_F(ListFromTheServer, WithoutAReplyThePullEndsSoThatTheNextPullCanStart) {
    // Stopped before the list opens, so not even page 0 is answered.
    backend->stop();
    auto list = open();
    ASSERT_TRUE(waitFor([&] { return !list->tableView_()->isRefreshing(); }));
    EXPECT_FALSE(list->isLoading);
    ASSERT_TRUE(driver.pullToRefresh(list->tableView_()));
    // The second 0 is noted while the request's parameters are built, which shows that the new
    // pull got as far as a request and was not held back by the failed one.
    EXPECT_EQ(list->requestedPages, (std::vector<int>{0, 0}));
}

}  // namespace
