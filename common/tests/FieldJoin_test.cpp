/*
 * Checks how FieldJoin::join puts values into one delimited text without letting a value break the
 * fields apart. A typed value that holds the delimiter stops the join and gives back its own
 * prompt, while a received one is percent-encoded and kept. A join nested in another passes the
 * outer delimiter as well, and both are then guarded.
 */
#include "common/FieldJoin.h"

#include <gtest/gtest.h>

namespace {

TEST(FieldJoin, TypedValuesHoldingTheDelimiterAreRefusedReceivedOnesEncoded) {
    struct Case {
        const char* what;
        const char* delimiter;
        std::vector<std::string> values;
        std::vector<bool> received;  // per value; missing entries are typed
        std::optional<std::string> text;
        std::string refusal;
    };
    // With "#", the values at indexes 2 and 5 both hold the delimiter, and the refusal is that of
    // the first, "prompt 2". The percent sign is encoded together with the delimiter: "三%2C"
    // becomes "三%252C", which decodes back to what was received and not to a comma.
    const Case kCases[] = {
        {"utility bill ids", "#", {"11", "1101", "c2680", "U01", "P9", "6688", "C001"}, {},
         "11#1101#c2680#U01#P9#6688#C001", ""},
        {"no contract yet ends with the delimiter", "#", {"11", "1101", "c2680", "U01", "P9", "6688", ""}, {},
         "11#1101#c2680#U01#P9#6688#", ""},
        {"bar", "|", {"张三", "110101199001011234", "13800138000"}, {}, "张三|110101199001011234|13800138000", ""},
        {"a delimiter in the third value", "#", {"11", "1101", "c#2680", "U01", "P9", "66#88", "C001"}, {},
         std::nullopt, "prompt 2"},
        {"another field's delimiter is kept", "|", {"a#b", "c^d"}, {}, "a#b|c^d", ""},
        {"one value", "#", {"only"}, {}, "only", ""},
        {"a shop name from a URL", "|", {"Shop|x=1", "1"}, {true}, "Shop%7Cx=1|1", ""},
        {"a percent sign is encoded too, so the text decodes back", ",", {"张,三%2C", "0"}, {true, true},
         "张%2C三%252C,0", ""},
        {"a received value beside a refused typed one", ",", {"a,b", "c,d"}, {true, false}, std::nullopt, "prompt 1"},
        {"a received percent sign is encoded without the delimiter too", ",", {"50%"}, {true}, "50%25", ""},
    };
    for (const auto& c : kCases) {
        std::vector<FieldJoin::Value> values;
        for (size_t i = 0; i < c.values.size(); ++i) {
            const bool received = i < c.received.size() && c.received[i];
            // The prompt carries the index of the value, so the refusal shows which one stopped
            // the join.
            values.push_back(received ? FieldJoin::received(c.values[i])
                                      : FieldJoin::Value{c.values[i], "prompt " + std::to_string(i)});
        }
        const FieldJoin::Joined joined = FieldJoin::join(c.delimiter, values);
        // Text and refusal exclude each other in these cases: a refused join has no text, and a
        // joined one an empty refusal.
        EXPECT_EQ(joined.text, c.text) << c.what;
        EXPECT_EQ(joined.refusal, c.refusal) << c.what;
    }
}

TEST(FieldJoin, AnEnclosingJoinsDelimiterIsRefusedAndEncodedToo) {
    EXPECT_EQ(FieldJoin::join("|", {{"a^b", "typed"}}, "^").refusal, "typed");
    // Both delimiters are encoded in the received value, "^" as %5E and "|" as %7C, so the bar
    // before "d" is the only one left to split on.
    EXPECT_EQ(FieldJoin::join("|", {FieldJoin::received("a^b|c"), {"d", ""}}, "^").text, "a%5Eb%7Cc|d");
    EXPECT_EQ(FieldJoin::join("|", {{"a^b", "typed"}}).text, "a^b");
}

}  // namespace
