// The ordered checks of a form and the joined request fields.
#include "app/road/Checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the checks against recording sinks: a condition that returns true is a failure, which shows
// its message and stops the run, so later conditions are not even asked.
TEST(OrderedChecks, TheFirstFailureShowsAndNothingAfterItRuns) {
    struct Case {
        const char* what;
        // Indexed by check. In "the first fails" the second entry is true as well, yet asked stays
        // 1 and only the first message shows.
        std::vector<bool> fails;
        bool passed;
        std::vector<std::string> shown;
        int asked;  // how many conditions were asked
    };
    const Case kCases[] = {
        {"all pass", {false, false, false}, true, {}, 3},
        {"the first fails", {true, true, false}, false, {"请输入手机号码"}, 1},
        {"the second fails", {false, true, true}, false, {"请输入金额"}, 2},
        {"the last fails", {false, false, true}, false, {"金额不能超过500元"}, 3},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> shown;
        int asked = 0;
        const auto condition = [&](size_t i) {
            // The index is captured by value because the parameter is gone once condition()
            // returns, before passChecks calls the lambda.
            return [&, i] {
                ++asked;
                return bool(c.fails[i]);
            };
        };
        const bool passed = road::passChecks({{condition(0), "请输入手机号码"},
                                              {condition(1), "请输入金额"},
                                              {condition(2), "金额不能超过500元"}},
                                             [&](const std::string& m) { shown.push_back(m); });
        EXPECT_EQ(passed, c.passed) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

TEST(OrderedChecks, ACheckMayHaveASinkOfItsOwn) {
    std::vector<std::string> shortMessages, alerts;
    const road::MessageSink toAlert = [&](const std::string& m) { alerts.push_back(m); };
    // The first check passes; the second fails and its message goes to its own sink, leaving the
    // shared one empty.
    EXPECT_FALSE(road::passChecks({{[] { return false; }, "a"}, {[] { return true; }, "请确认协议", toAlert}},
                                  [&](const std::string& m) { shortMessages.push_back(m); }));
    EXPECT_TRUE(shortMessages.empty());
    EXPECT_EQ(alerts, std::vector<std::string>{"请确认协议"});
    // A silent sink drops the message, not the result: the failed check still returns false.
    EXPECT_FALSE(road::passChecks({{[] { return true; }, "无声"}}, road::silent()));
}

}  // namespace
