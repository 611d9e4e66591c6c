// The simulator's fixture and paged handlers answered through the real request client, read with the road's
// reply checks and by the paged-list base.
#include "sim/backend/FeatureHandlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/BaseListViewController.h"
#include "app/road/ReplyCheck.h"
#include "app/tests/BackendWorld.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ProgressHUD.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelTradeControl.h"

namespace {

// A screen that sends one request at a time and keeps the parsed replies.
struct Probe : VarnelViewController {
    // One entry for each finished request, in order of arrival. An entry is empty when the reply
    // could not be parsed.
    std::vector<std::optional<fnd::Dictionary>> replies;
    void send(const fnd::Dictionary& params) {
        // The probe passes itself as the receiver, so the answer comes back later through
        // requestFinished.
        PyConn::AsyncRequest(sharedSelf(), AppDelegateServices::apiURLString(), params);
    }
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override {
        replies.push_back(parseRequest(*request));
    }
};

// The form says where the payload goes in the reply: as JSON in the data field, merged into the
// reply, or as plain fields. With byField the named request field picks the payload, and "*"
// stands for values not listed. The last reply has a respCode of its own and acts as a refusal.
const char* kFixtures = R"({
  "replies": {
    "PUBGetProvList": {"form": "data", "payload": {"provinces": [{"provinceId": "11", "provinceName": "北京"}]}},
    "quqigetproductno": {"form": "data", "payload": [{"productNo": "Q1"}, {"productNo": "Q2"}]},
    "FPSearch": {"form": "json", "payload": {"resultBean": {"RESULT": "0000", "list": [{"name": "10M"}]}}},
    "GetUserPoint": {"form": "fields", "payload": {"point": 1200, "level": "金卡"}},
    "OFKMDetailProduct": {"form": "json", "byField": "cardType",
                          "payloads": {"1": {"retcode": "1", "products": ["A"]},
                                       "*": {"retcode": "1", "products": []}}},
    "TrafficSeachCity": {"form": "json", "byField": "city", "payloads": {"上海": {"resultBean": {"RESULT": "0000"}}}},
    "gamerecharge": {"respCode": "0005", "respDesc": "暂停充值", "payload": {}}
  },
  "helpTexts": [{"code": "LIFE_HELP", "content": "帮助内容", "version": "9.0.0"}]
})";

class FeatureHandlers : public BackendWorld {
protected:
    void SetUp() override {
        BackendWorld::SetUp();
        VarnelViewController::registerClass();
        // Installed after the base has built the simulator and before the probe can ask it for
        // anything.
        sim::installFixtures(*backend, *fnd::Json::read(kFixtures));
        probe = fnd::make<Probe>();
        show(probe);
    }
    std::optional<fnd::Dictionary> ask(fnd::Dictionary params) {
        // The number of replies before sending is the mark to wait for: one more than this means
        // the new request has been answered.
        const size_t before = probe->replies.size();
        probe->send(std::move(params));
        EXPECT_TRUE(waitFor([&] { return probe->replies.size() > before; }));
        // Calling back() on an empty vector is undefined, so a first request that gets no reply
        // yields an empty result.
        return probe->replies.empty() ? std::nullopt : probe->replies.back();
    }
    std::shared_ptr<Probe> probe;
};

TEST_F(FeatureHandlers, FixturesAnswerByNameOrFieldInTheirReplyForm) {
    using Shape = road::ReplyCheck::DataShape;
    // An empty path marks a case that must be stopped, and text is then the expected message.
    // Otherwise text is what stands at the path.
    struct Case {
        const char* what;
        fnd::Dictionary request;
        road::ReplyCheck check;
        road::ReplyPath path;
        std::string text;  // at the path of the payload; or the message that stopped it
    };
    // For cardType "7" no payload is listed, so "*" answers with an empty product list and the
    // case reads retcode instead. TrafficSeachCity has no "*", so 北京 is answered with 无此记录. The
    // numeric point 1200 is read as text.
    const Case kCases[] = {
        {"data object", {{"application", "PUBGetProvList"}},
         road::ReplyCheck::jsonInData("PUBGetProvList", Shape::Object),
         {"provinces", 0, "provinceName"}, "北京"},
        {"data array", {{"application", "quqigetproductno"}},
         road::ReplyCheck::jsonInData("quqigetproductno", Shape::Array),
         {1, "productNo"}, "Q2"},
        {"merged json", {{"application", "FPSearch"}}, road::ReplyCheck::resultBean("FPSearch"),
         {"resultBean", "list", 0, "name"}, "10M"},
        {"fields", {{"application", "GetUserPoint"}}, road::ReplyCheck("GetUserPoint"), {"point"}, "1200"},
        {"by field", {{"application", "OFKMDetailProduct"}, {"cardType", "1"}},
         road::ReplyCheck("OFKMDetailProduct").status({"retcode"}, "1", {"msg"}), {"products", 0}, "A"},
        {"by field, any other value", {{"application", "OFKMDetailProduct"}, {"cardType", "7"}},
         road::ReplyCheck("OFKMDetailProduct").status({"retcode"}, "1", {"msg"}), {"retcode"}, "1"},
        {"by field, no payload", {{"application", "TrafficSeachCity"}, {"city", "北京"}},
         road::ReplyCheck::resultBean("TrafficSeachCity"), {}, "无此记录"},
        {"a refusal", {{"application", "gamerecharge"}}, road::ReplyCheck("gamerecharge"), {}, "暂停充值"},
    };
    for (const auto& c : kCases) {
        const auto outcome = c.check.evaluate(ask(c.request));
        // Both outcomes are needed: a refused request must fail its check with the server's text,
        // not merely lack a payload.
        if (c.path.empty()) {
            EXPECT_FALSE(outcome.passed()) << c.what;
            EXPECT_EQ(outcome.message, c.text) << c.what;
        } else {
            EXPECT_TRUE(outcome.passed()) << c.what << ": " << outcome.message.value_or("");
            EXPECT_EQ(road::textAt(outcome.payload, c.path), c.text) << c.what;
        }
    }
    EXPECT_EQ(last("TrafficSeachCity")->field("city"), "北京");
    // The area files may bring help texts of their own: the test's is found by its code.
    const auto texts = backend->helpTexts();
    const auto help = std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.code == "LIFE_HELP"; });
    // Fatal, because the next lines read through the iterator, which must not be the end.
    ASSERT_NE(help, texts.end());
    EXPECT_EQ(help->content, "帮助内容");
    EXPECT_EQ(help->version, "9.0.0");
}

TEST_F(FeatureHandlers, TheAreaFilesAreInstalledAndAnUnreadableFileChangesNothing) {
    for (const char* area : {"banking", "life", "travel", "mall", "personal"}) {
        // A new simulator for each area: the files are loaded independently and leave the shared
        // backend, which is asked again below, with the test's own fixtures.
        sim::BackendSimulator fresh(sim::BackendConfig::fromPki(sim::TestPki::shared(), kSignKey));
        EXPECT_TRUE(sim::installFixtureFile(fresh, sim::fixtureDirectory() + "/" + area + ".json")) << area;
    }
    EXPECT_FALSE(sim::installFixtureFile(*backend, sim::fixtureDirectory() + "/none.json"));
    const std::string broken = fnd::testing::testDirectory() + "/broken.json";
    // The temporary stream is closed at the end of this statement, so the cut-off JSON is on disk
    // before the next line reads it.
    std::ofstream(broken) << "{\"replies\": ";
    EXPECT_FALSE(sim::installFixtureFile(*backend, broken));
    // The reply installed in the set-up still answers and passes, so neither failed installation
    // has removed it.
    EXPECT_EQ(road::ReplyCheck("PUBGetProvList").evaluate(ask({{"application", "PUBGetProvList"}})).layer,
              road::ReplyCheck::Layer::Passed);
}

// A list screen of one of the three paging styles, with that style's page rule, check and reader, its pages
// sent by the base.
struct StyleList : BaseListViewController {
    std::string application;
    std::string pageField;
    int pageOffset = 0;  // the page sent is currentPage + pageOffset
    // Replaced by the test, like the fields around it, before the screen is shown and sends its
    // first request.
    road::ReplyCheck check{""};
    PageReader reader;
    void requestData(const fnd::Dictionary&) override {
        auto request = road::Request(application).check(check);
        // The page is worked out when the function is called, from the currentPage of that moment,
        // and not when the request object is built.
        request.fill([this] { return fnd::Dictionary{{pageField, std::to_string(currentPage + pageOffset)}}; });
        sendPage(std::move(request), reader);
    }
};

std::string lastMessage() {
    std::string text;
    // Looks at the window's direct subviews and skips messages that have stopped showing. If
    // several show, the last in the list wins; with none the result is empty.
    for (const auto& v : ui::Application::shared()->keyWindow()->subviews())
        if (auto hud = std::dynamic_pointer_cast<ui::ProgressHUD>(v); hud && hud->isShowing()) text = hud->labelText;
    return text;
}

TEST_F(FeatureHandlers, ThePagedHandlerWalksEachStyleToNoMoreInformation) {
    NEEDS_VIRTUAL_TIME();
    fnd::Array rows;
    // Twenty-five rows at ten to a page make two full pages and one of five: 10, 20, 25. The last
    // row is number 24.
    for (int i = 0; i < 25; ++i) rows.push_back(fnd::Value{{"name", "第" + std::to_string(i) + "条"}});
    using Paging = BaseListViewController::PageReader::Paging;
    struct Case {
        const char* application;
        sim::PagingStyle style;
        const char* pageField;
        int firstPage;
        int pageOffset;
        std::vector<size_t> rowsAfterEachPull;  // the first load, then each pull up that sends
        std::vector<std::string> pagesSent;
        road::ReplyCheck check;
        BaseListViewController::PageReader reader;
    };
    // With offset 1 the first load sends "1" for a currentPage of 0; with offset 0 it sends "0".
    // The first two styles know from the third page that it is the last. The flight list sends a
    // fourth request, gets no rows and stays at 25.
    const Case kCases[] = {
        {"getDravikDetailNew", sim::PagingStyle::IsLast, "pageNum", 1, 1, {10, 20, 25}, {"1", "2", "3"},
         road::ReplyCheck::mall("getDravikDetailNew"),
         {.paging = Paging::IsLast, .record = {"isLast"}, .rows = {"resultBean"}}},
        {"FPDetail", sim::PagingStyle::TotalPage, "page", 0, 0, {10, 20, 25}, {"0", "1", "2"},
         road::ReplyCheck::resultBean("FPDetail"),
         {.paging = Paging::TotalPage, .record = {"resultBean"}, .rows = {"resultBean", "list"}, .keepRest = true}},
        // The flight list asks for its stored page + 1; the end shows after one empty page.
        {"QmAriFlightQuery", sim::PagingStyle::PageAndTotal, "PAGE", 1, 1, {10, 20, 25, 25}, {"1", "2", "3", "4"},
         road::ReplyCheck("QmAriFlightQuery").status({"resultBean", "RESULT"}, "0", {"resultBean", "MSG"}),
         {.paging = Paging::PageAndTotal, .record = {"resultBean"}, .rows = {"resultBean", "DATA"}, .keepRest = true}},
    };
    for (const auto& c : kCases) {
        sim::PagedList list;
        list.style = c.style;
        list.pageField = c.pageField;
        list.firstPage = c.firstPage;
        list.rows = rows;
        backend->setHandler(c.application, sim::pagedHandler(c.application, list));
        // Drops the requests of the case before, so the pages collected at the end belong to this
        // one.
        backend->clearRequests();
        auto screen = fnd::make<StyleList>();
        screen->application = c.application;
        screen->pageField = c.pageField;
        screen->pageOffset = c.pageOffset;
        screen->check = c.check;
        screen->reader = c.reader;
        // Shown after all its fields are set, because showing it starts the first load.
        show(screen);
        ui::Driver driver;
        for (size_t i = 0; i < c.rowsAfterEachPull.size(); ++i) {
            // The first round waits for the load that showing the screen started; later rounds
            // pull for the next page.
            if (i > 0) {
                ASSERT_TRUE(driver.pullToLoadMore(screen->tableView_())) << driver.lastError();
            }
            // A request is counted before its rows are in the list, so the wait also needs loading
            // to be over.
            ASSERT_TRUE(waitFor([&] { return sent(c.application) == i + 1 && !screen->isLoading; })) << c.application;
            advance(0.8);
            EXPECT_EQ(screen->listArray.size(), c.rowsAfterEachPull[i]) << c.application << " pull " << i;
        }
        // The last row in the last place: pages were appended in order, with none repeated or left
        // out.
        EXPECT_EQ(road::textAt(fnd::Value(screen->listArray), {24, "name"}), "第24条") << c.application;
        // One pull beyond the end brings the message and no request, which the comparison of pages
        // below confirms.
        ASSERT_TRUE(driver.pullToLoadMore(screen->tableView_())) << driver.lastError();
        advance(0.8);
        EXPECT_EQ(lastMessage(), "没有更多信息") << c.application;
        std::vector<std::string> pages;
        // A request without the page field is kept as "?", so it fails the comparison where
        // skipping it would hide it.
        for (const auto& r : backend->requests()) pages.push_back(r.field(c.pageField).value_or("?"));
        EXPECT_EQ(pages, c.pagesSent) << c.application;
        // Lets the end message fade, so the next case cannot read it as its own.
        advance(3);
    }
}

TEST_F(FeatureHandlers, AnUnreadablePageNumberAsksForTheFirstPage) {
    sim::PagedList list;
    // A single row makes the first page the last as well. Reading "a" together with isLast "1"
    // therefore shows that the first page was served.
    list.rows = fnd::Array{fnd::Value{{"name", "a"}}};
    backend->setHandler("getDravikDetailNew", sim::pagedHandler("getDravikDetailNew", list));
    // Empty, negative, not a number, and too large for a 32-bit integer, whose limit is
    // 2147483647.
    for (const char* page : {"", "-1", "x1", "99999999999"}) {
        const auto reply = ask({{"application", "getDravikDetailNew"}, {"pageNum", page}});
        ASSERT_TRUE(reply) << page;
        EXPECT_EQ(road::textAt(fnd::Value(*reply), {"resultBean", 0, "name"}), "a") << page;
        EXPECT_EQ(road::textAt(fnd::Value(*reply), {"isLast"}), "1") << page;
    }
}

}  // namespace
