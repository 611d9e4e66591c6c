// The ordered checks of a form and the joined request fields.
#include "features/kit/Checks.h"
#include "features/kit/FieldJoin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each condition counts its own call, so the test sees both the message shown and where the
// evaluation stopped. When the second and third both fail, only the second message is expected,
// after two calls.
TEST(OrderedChecks, TheFirstFailureShowsAndNothingAfterItRuns) {
    struct Case {
        const char* what;
        // True stands for a failing condition, the same sense passChecks gives to its conditions.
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
        // Makes the condition for one index. The inner lambda copies i, since it is called after
        // this one has returned and a reference to the parameter would dangle.
        const auto condition = [&](size_t i) {
            return [&, i] {
                ++asked;
                return bool(c.fails[i]);
            };
        };
        const bool passed = kit::passChecks({{condition(0), "请输入手机号码"},
                                             {condition(1), "请输入金额"},
                                             {condition(2), "金额不能超过500元"}},
                                            [&](const std::string& m) { shown.push_back(m); });
        EXPECT_EQ(passed, c.passed) << c.what;
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

// The first check passes and the second brings its own sink, so its message must reach the alerts
// while the sink given for the whole list stays unused.
TEST(OrderedChecks, ACheckMayHaveASinkOfItsOwn) {
    std::vector<std::string> shortMessages, alerts;
    const kit::MessageSink toAlert = [&](const std::string& m) { alerts.push_back(m); };
    EXPECT_FALSE(kit::passChecks({{[] { return false; }, "a"}, {[] { return true; }, "请确认协议", toAlert}},
                                 [&](const std::string& m) { shortMessages.push_back(m); }));
    EXPECT_TRUE(shortMessages.empty());
    EXPECT_EQ(alerts, std::vector<std::string>{"请确认协议"});
    // A silent sink drops the message but not the verdict: the answer is still false.
    EXPECT_FALSE(kit::passChecks({{[] { return true; }, "无声"}}, kit::silent()));
}

// The refusal must name the first offending value: with "#" inside the values at index 2 and index
// 5, the expected prompt is the one for 2. An empty last value still counts, so seven values give
// six delimiters and the text ends with one.
TEST(JoinedFields, ValuesJoinInOrderAndAValueHoldingTheDelimiterIsRefused) {
    struct Case {
        const char* what;
        const char* delimiter;
        std::vector<std::string> values;
        // Empty when the join is refused; the refusal then holds the prompt.
        std::optional<std::string> text;
        std::string refusal;
    };
    const Case kCases[] = {
        {"utility bill ids", "#", {"11", "1101", "c2680", "U01", "P9", "6688", "C001"},
         "11#1101#c2680#U01#P9#6688#C001", ""},
        {"no contract yet ends with the delimiter", "#", {"11", "1101", "c2680", "U01", "P9", "6688", ""},
         "11#1101#c2680#U01#P9#6688#", ""},
        {"bar", "|", {"张三", "110101199001011234", "13800138000"}, "张三|110101199001011234|13800138000", ""},
        {"caret", "^", {"G101", "二等座"}, "G101^二等座", ""},
        {"a delimiter in the third value", "#", {"11", "1101", "c#2680", "U01", "P9", "66#88", "C001"}, std::nullopt,
         "prompt 2"},
        {"another field's delimiter is kept", "|", {"a#b", "c^d"}, "a#b|c^d", ""},
        {"one value", "#", {"only"}, "only", ""},
    };
    for (const auto& c : kCases) {
        std::vector<kit::JoinedValue> values;
        // The prompt carries the value's index, so a refusal shows which value caused it.
        for (size_t i = 0; i < c.values.size(); ++i) values.push_back({c.values[i], "prompt " + std::to_string(i)});
        const kit::Joined joined = kit::joinFields(c.delimiter, values);
        EXPECT_EQ(joined.text, c.text) << c.what;
        EXPECT_EQ(joined.refusal, c.refusal) << c.what;
    }
}

}  // namespace
