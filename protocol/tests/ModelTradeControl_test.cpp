/*
 * Checks the stored switches that can hold a request back. TradeControlKey() builds the key of a
 * request, setModelTradeControlData() stores a dictionary of entries under such keys, and
 * skipByRequest() looks one up, answers whether to skip the request and shows an alert with the
 * reason if so. The alerts are read back from the shared Application, so a test dismisses them
 * before it counts again.
 */
#include "protocol/ModelTradeControl.h"

#include <gtest/gtest.h>

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"

namespace {

std::vector<std::shared_ptr<ui::AlertView>> alerts() { return ui::Application::shared()->visibleAlerts(); }

// The loop walks the vector that alerts() returned by value, so an alert leaving the screen when
// its button is pressed does not disturb it.
void dismissAlerts() {
    for (auto& alert : alerts()) alert->pressButton(0);
}

TEST(ModelTradeControl, KeysOfABusinessAndOfNoBusiness) {
    struct Case {
        std::string key;
        std::string expected;
    };
    // A key is the request name, ".Req_" and two ids joined by "_". Ids left out become
    // 1111111111, while ids passed as "" stay empty and give "RequestOrder.Req__".
    const Case kCases[] = {
        {ModelTradeControl::TradeControlKey("RequestOrder", "0000000001", "0002000002"),
         "RequestOrder.Req_0000000001_0002000002"},
        {ModelTradeControl::TradeControlKey("UserRegister"), "UserRegister.Req_1111111111_1111111111"},
        {ModelTradeControl::TradeControlKey("RequestOrder", "", ""), "RequestOrder.Req__"},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.key, c.expected);
}

TEST(ModelTradeControl, OnlyTheTextOneSwitchesARequestOffAndShowsTheReasonOncePerCall) {
    const fnd::Dictionary switches{
        {"A.Req_1_2", fnd::Value{{"status", "1"}, {"reason", "系统维护中"}}},
        {"B.Req_1_2", fnd::Value{{"status", "0"}, {"reason", "x"}}},
        {"C.Req_1_2", fnd::Value{{"status", "01"}}},
        {"D.Req_1_2", fnd::Value{{"status", " 1"}}},
        {"E.Req_1_2", fnd::Value{{"reason", "no status"}}},
        {"F.Req_1_2", fnd::Value::null()},
        {"G.Req_1_2", fnd::Value{{"status", 1}, {"reason", 42}}},
        {"H.Req_1_2", fnd::Value{{"status", "1"}}},
        {"I.Req_1_2", "1"},
        {"J.Req_1_2", fnd::Value{{"status", true}}},
    };
    struct Case {
        const char* key;
        bool skip;
        const char* message;
    };
    const Case kCases[] = {
        {"A.Req_1_2", true, "系统维护中"}, {"B.Req_1_2", false, ""}, {"C.Req_1_2", false, ""},
        {"D.Req_1_2", false, ""},         {"E.Req_1_2", false, ""}, {"F.Req_1_2", false, ""},
        {"G.Req_1_2", true, "42"},        {"H.Req_1_2", true, ""},  {"I.Req_1_2", false, ""},
        {"J.Req_1_2", false, ""},         {"Z.Req_1_2", false, ""},
    };
    // Nothing stored at all: every request goes.
    EXPECT_TRUE(ModelTradeControl::getModelTradeControlData().isNil());
    EXPECT_FALSE(ModelTradeControl::skipByRequest("A.Req_1_2"));

    ModelTradeControl::setModelTradeControlData(switches);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        // The second call shows that a switch is not used up and that its alert comes again after
        // being dismissed.
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(ModelTradeControl::skipByRequest(c.key), c.skip);
            auto shown = alerts();
            // The size must stop the test on a mismatch, since shown[0] is read next.
            ASSERT_EQ(shown.size(), c.skip ? 1u : 0u);
            if (!c.skip) continue;
            EXPECT_EQ(shown[0]->title(), "友情提示");
            EXPECT_EQ(shown[0]->message(), c.message);
            EXPECT_EQ(shown[0]->buttonTitles(), std::vector<std::string>{"确定"});
            dismissAlerts();
        }
    }
    EXPECT_TRUE(ModelTradeControl::getControlDic("F.Req_1_2").isNil());
}

TEST(ModelTradeControl, ASwitchCoversOneBusinessAndANewSetReplacesTheOldAcrossARestart) {
    const std::string off = ModelTradeControl::TradeControlKey("RequestOrder", "0000000001", "0002000002");
    ModelTradeControl::setModelTradeControlData({{off, fnd::Value{{"status", "1"}, {"reason", "暂停"}}}});
    // Drops the defaults held in memory, so the checks below depend on what was stored.
    fnd::UserDefaults::resetStandard();
    EXPECT_FALSE(ModelTradeControl::skipByRequest(ModelTradeControl::TradeControlKey("RequestOrder", "0000000001",
                                                                                     "0002000006")));
    // Without ids the key ends in 1111111111_1111111111. It is one more exact key, not a wildcard,
    // so the switch of a single business does not match it.
    EXPECT_FALSE(ModelTradeControl::skipByRequest(ModelTradeControl::TradeControlKey("RequestOrder")));
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(ModelTradeControl::skipByRequest(off));
    dismissAlerts();

    // The new set has one entry and the count below is 1: storing replaces the dictionary and does
    // not merge into it, which is how a switch is lifted.
    ModelTradeControl::setModelTradeControlData({{"Other.Req_1_1", fnd::Value{{"status", "1"}}}});
    EXPECT_FALSE(ModelTradeControl::skipByRequest(off));
    EXPECT_EQ(ModelTradeControl::getModelTradeControlData().count(), 1u);
}

}  // namespace
