/*
 * Checks the two kinds of reply that keep the app's cached server data up to date: help texts,
 * which are merged into the stored list, and trade switches, which are replaced as a whole. The
 * first tests hand replies straight to the handlers or to dispatchReply and then read the user
 * defaults, the switch model, the alerts and the overlay. The last one sends both requests through
 * the simulated backend twice, so that the second round depends on the version the first one
 * stored.
 */
#include "app/TradeControlAndHelp.h"

#include <gtest/gtest.h>

#include "app/VarnelViewController.h"
#include "app/tests/BackendWorld.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/AlertView.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelTradeControl.h"

namespace {

// The same key is used in the replies and in the question to the model, so the tests do not depend
// on how it is spelled.
const std::string kLoginKey = ModelTradeControl::TradeControlKey("UserLogin");

// A key that is not stored reads as a nil value, which is how the cases below expect a removed
// version.
fnd::Value stored(const char* key) { return fnd::UserDefaults::standard().objectForKey(key); }

fnd::Value entry(const char* code, const char* content) { return fnd::Value{{"instrCode", code}, {"instrContent", content}}; }

TEST(HelpTexts, AReplyIsMergedIntoTheCacheOrChangesNothingAtAll) {
    const fnd::Value before{{"A", "a"}, {"C", "c"}};
    struct Case {
        const char* what;
        fnd::Dictionary reply;
        bool accepted;
        fnd::Value list;     // expected "HelpInfoList"
        fnd::Value version;  // expected "HelpInfoListVersion"
        fnd::Value phone;    // expected "HelpInfoListPhone"
    };
    // In "merge" the stored A becomes "a2", B is added and C, which the reply does not name,
    // stays. A refused reply must leave all three keys alone: in "an entry without content" the
    // good entry B comes first and still is not stored, so the whole reply has to be checked
    // before anything is written. Accepted does not mean that texts came: the error reply is
    // accepted too and costs the cache its version. A version sent as the number 3 is stored as
    // the text "3".
    const Case kCases[] = {
        {"merge",
         {{"resultBean", fnd::Array{entry("A", "a2"), entry("B", "b")}},
          {"summary", fnd::Value{{"version", "1.1"}, {"appPhone", "4008"}}}},
         true, fnd::Value{{"A", "a2"}, {"C", "c"}, {"B", "b"}}, "1.1", "4008"},
        {"no summary removes the version", {{"resultBean", fnd::Array{entry("B", "b")}}},
         true, fnd::Value{{"A", "a"}, {"C", "c"}, {"B", "b"}}, fnd::Value(), "0"},
        {"an error reply only removes the version", {{"respCode", "0001"}}, true, before, fnd::Value(), "0"},
        {"the later of two equal codes wins",
         {{"resultBean", fnd::Array{entry("B", "b1"), entry("B", "b2")}}, {"summary", fnd::Value{{"version", "2"}}}},
         true, fnd::Value{{"A", "a"}, {"C", "c"}, {"B", "b2"}}, "2", "0"},
        {"an empty phone is not stored", {{"summary", fnd::Value{{"version", 3}, {"appPhone", ""}}}},
         true, before, "3", "0"},
        {"an entry without content", {{"resultBean", fnd::Array{entry("B", "b"), fnd::Value{{"instrCode", "D"}}}},
                                      {"summary", fnd::Value{{"version", "9"}}}},
         false, before, "1.0", "0"},
        {"an entry that is no dictionary", {{"resultBean", fnd::Array{entry("B", "b"), "D"}}}, false, before, "1.0", "0"},
        {"a code that is a list", {{"resultBean", fnd::Array{fnd::Value{{"instrCode", fnd::Array{}}, {"instrContent", "x"}}}}},
         false, before, "1.0", "0"},
        {"a list that is a text", {{"resultBean", "B"}}, false, before, "1.0", "0"},
        {"a summary that is a text", {{"resultBean", fnd::Array{entry("B", "b")}}, {"summary", "9"}},
         false, before, "1.0", "0"},
        {"a version that is a dictionary", {{"summary", fnd::Value{{"version", fnd::Value{{"v", "1"}}}}}},
         false, before, "1.0", "0"},
    };
    auto& defaults = fnd::UserDefaults::standard();
    for (const auto& c : kCases) {
        // All three keys are put back for each case, since an accepted case changes them and the
        // next one compares with these values.
        defaults.setObject(before, "HelpInfoList");
        defaults.setObject("1.0", "HelpInfoListVersion");
        defaults.setObject("0", "HelpInfoListPhone");
        EXPECT_EQ(TradeControlAndHelp::handleGetUserInstruction(c.reply), c.accepted) << c.what;
        EXPECT_EQ(stored("HelpInfoList"), c.list) << c.what;
        EXPECT_EQ(stored("HelpInfoListVersion"), c.version) << c.what;
        EXPECT_EQ(stored("HelpInfoListPhone"), c.phone) << c.what;
    }
}

TEST(HelpTexts, AFirstReplyStartsTheCacheAndItsLineBreaksAreRead) {
    ASSERT_TRUE(TradeControlAndHelp::handleGetUserInstruction(
        {{"resultBean", fnd::Array{entry("K", "第一行\\r\\n第二行")}}, {"summary", fnd::Value{{"version", "1"}}}}));
    EXPECT_EQ(GlobalInfo::getHelpInfo("K"), fnd::Value("第一行\r\n第二行"));
    // A code that was never delivered gives nil, not an empty text.
    EXPECT_TRUE(GlobalInfo::getHelpInfo("Other").isNil());
}

class Switches : public ::testing::Test {
protected:
    // Alerts and overlays need a visible key window to appear over, so each test gets its own.
    void SetUp() override {
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
    }
    static std::vector<std::shared_ptr<ui::AlertView>> alerts() { return ui::Application::shared()->visibleAlerts(); }
    std::shared_ptr<ui::Window> window;
};

TEST_F(Switches, ASuccessfulReplyReplacesTheSwitchesAndOthersKeepThem) {
    // Only the two entries with a status are switches. The envelope fields around them and
    // "Broken", whose value is a text and not a dictionary, must not end up in the stored table.
    fnd::Dictionary reply{{"application", "GetDealControlInfo"}, {"respCode", "0000"}, {"respDesc", "成功"},
                          {"data", "{...}"},                    {"transLogNo", "000001"}, {"version", "1.0"},
                          {kLoginKey, fnd::Value{{"status", "1"}, {"reason", "系统维护"}}},
                          {"RequestOrder.Req_0000000001_0000000002", fnd::Value{{"status", "0"}}},
                          {"Broken", "1"}};
    EXPECT_TRUE(TradeControlAndHelp::dispatchReply(reply));
    const fnd::Value switches = ModelTradeControl::getModelTradeControlData();
    ASSERT_TRUE(switches.isDictionary());
    EXPECT_EQ(switches.dictionary()->keys(),
              (std::vector<std::string>{kLoginKey, "RequestOrder.Req_0000000001_0000000002"}));

    // Status "1" stops the request and shows the reason as an alert. The question itself has this
    // side effect, so the number of alerts is checked right after it.
    EXPECT_TRUE(ModelTradeControl::skipByRequest(kLoginKey));
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0]->title(), "友情提示");
    EXPECT_EQ(alerts()[0]->message(), "系统维护");
    EXPECT_FALSE(ModelTradeControl::skipByRequest("RequestOrder.Req_0000000001_0000000002"));

    // A refused reply keeps the switches; the next good one without the key lets the login through.
    EXPECT_TRUE(TradeControlAndHelp::dispatchReply(fnd::Dictionary{{"application", "GetDealControlInfo"},
                                                                   {"respCode", "0001"}}));
    EXPECT_EQ(ModelTradeControl::getModelTradeControlData(), switches);
    // A good reply without any switch still replaces the table, so the login key is gone, and a
    // missing key does not stop a request.
    TradeControlAndHelp::handleGetDealControlInfo(fnd::Dictionary{{"respCode", "0000"}});
    EXPECT_FALSE(ModelTradeControl::skipByRequest(kLoginKey));
}

TEST_F(Switches, AnUnusableReplyShowsTheNetworkErrorAndOtherRepliesAreLeftToTheCaller) {
    // No reply at all counts as handled, because the error has been shown to the user. False, as
    // for "UserLogin" below, tells the caller that the reply is still its own to deal with.
    EXPECT_TRUE(TradeControlAndHelp::dispatchReply(std::nullopt));
    auto hud = ui::ProgressHUD::HUDForView(window);
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->labelText, "网络错误，请稍后重试");
    EXPECT_FALSE(TradeControlAndHelp::dispatchReply(fnd::Dictionary{{"application", "UserLogin"}}));
    EXPECT_FALSE(ModelTradeControl::getModelTradeControlData());
}

// The app centre's part: it sends both requests; their replies go to the handlers.
using Centre = VarnelViewController;

class FromTheServer : public BackendWorld {
protected:
    // The two requests travel side by side, so the simulator may read them in either order.
    sim::BackendRequest helpRequest() const {
        // Searches by name and not by position. If the request is missing, the test is marked as
        // failed but goes on with an empty request, because a fatal assertion cannot be used in a
        // function that returns a value.
        for (const auto& request : backend->requests())
            if (request.name == "GetUserInstruction") return request;
        ADD_FAILURE() << "no GetUserInstruction request";
        return {};
    }
};

TEST_F(FromTheServer, HelpTextsAreFetchedIncrementallyAndSwitchesAsTheServerSetsThem) {
    auto centre = fnd::make<Centre>();
    show(centre);
    // Only this test's texts: the service areas' own are left out.
    backend->clearHelpTexts();
    backend->setHelpText({"A", "说明一", "1.0.1"});
    backend->setHelpText({"B", "说明二", "1.0.2"});
    backend->setTradeSwitch({kLoginKey, "1", "系统维护"});

    TradeControlAndHelp::updateHelpInfo(*centre);
    TradeControlAndHelp::getDealControlInfo(*centre);
    // The handlers run when the replies arrive, so nothing stored can be read until the gate has
    // no request out.
    ASSERT_TRUE(waitFor([&] { return !centre->requestGate().anyOut(); }));
    ASSERT_EQ(backend->requests().size(), 2u);
    // With no version stored yet the request asks from "0.0.0", which brings every text.
    EXPECT_EQ(helpRequest().field("instrVersion"), "0.0.0");
    EXPECT_EQ(stored("HelpInfoList"), (fnd::Value{{"A", "说明一"}, {"B", "说明二"}}));
    // The stored version is the highest among the texts sent, here 1.0.2 over 1.0.1, and is what
    // the next request starts from.
    EXPECT_EQ(stored("HelpInfoListVersion"), fnd::Value("1.0.2"));
    EXPECT_TRUE(ModelTradeControl::skipByRequest(kLoginKey));

    // Only what changed since the stored version comes again.
    backend->clearRequests();
    // 1.0.10 is newer than 1.0.2 only if the parts are compared as numbers; compared as text it
    // would come before it and the change would be missed.
    backend->setHelpText({"A", "说明一（新）", "1.0.10"});
    backend->removeTradeSwitch(kLoginKey);
    TradeControlAndHelp::updateHelpInfo(*centre);
    TradeControlAndHelp::getDealControlInfo(*centre);
    ASSERT_TRUE(waitFor([&] { return !centre->requestGate().anyOut(); }));
    EXPECT_EQ(helpRequest().field("instrVersion"), "1.0.2");
    // B was not changed on the server and is kept from the first round by the merge.
    EXPECT_EQ(stored("HelpInfoList"), (fnd::Value{{"A", "说明一（新）"}, {"B", "说明二"}}));
    EXPECT_EQ(stored("HelpInfoListVersion"), fnd::Value("1.0.10"));
    // Switches are not merged: the one removed on the server is missing from the second reply and
    // so no longer stops the login.
    EXPECT_FALSE(ModelTradeControl::skipByRequest(kLoginKey));
}

}  // namespace
