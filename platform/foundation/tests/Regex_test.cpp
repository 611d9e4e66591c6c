/*
 * Pins down how Regex treats whole-text matching, searching, capture groups and broken patterns.
 * matches() must consume the entire text, while firstMatch() finds the leftmost match and reports
 * ranges as location and length in UTF-16 units. A pattern that does not compile gives no match
 * from either, and valid() tells that case from an ordinary mismatch.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/Regex.h"

namespace {

using fnd::Regex;

TEST(Regex, WholeTextMatch) {
    struct Case { const char* pattern; std::string text; bool ignoreCase; bool matches; };
    // Several rows sit on either side of a limit: two Chinese characters satisfy {2,10} and one
    // does not, and 12.50 passes where 12.505 has one decimal too many. In the last row the nested
    // plus can split forty letters in exponentially many ways before the missing end is certain.
    const Case cases[] = {
        {"^1[3-9]\\d{9}$", "13812345678", false, true},
        {"1[3-9]\\d{9}", "13812345678", false, true},
        {"1[3-9]\\d{9}", "138123456789", false, false},  // the whole text must match
        {"1[3-9]\\d{9}", " 13812345678", false, false},
        {"\\d{15}|\\d{17}[\\dXx]", "11010519491231002X", false, true},
        {"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}", "a.b@example.com", false, true},
        {"[\\u4e00-\\u9fa5]{2,10}", "张三", false, true},
        {"[\\u4e00-\\u9fa5]{2,10}", "张", false, false},
        {"abc", "ABC", false, false},
        {"abc", "ABC", true, true},
        {"^\\d+(\\.\\d{1,2})?$", "12.50", false, true},
        {"^\\d+(\\.\\d{1,2})?$", "12.505", false, false},
        {"", "", false, true},
        {".", "😀", false, true},  // one code point
        {"(", "(", false, false},  // invalid pattern: no match
        {"[a-", "a", false, false},
        {"(a+)+$", std::string(40, 'a') + "!", false, false},  // runaway backtracking is stopped
    };
    for (const auto& c : cases)
        EXPECT_EQ(Regex(c.pattern, c.ignoreCase).matches(c.text), c.matches) << c.pattern << " / " << c.text;
    EXPECT_FALSE(Regex("(").valid());
    EXPECT_TRUE(Regex("a").valid());
    EXPECT_TRUE(Regex::wholeMatch("[0-9]{6}", "123456"));
    EXPECT_TRUE(Regex::wholeMatch("x", "X", true));
}

TEST(Regex, FirstMatchWithGroupsAndUtf16Ranges) {
    auto m = Regex("(\\d{4})-(\\d{2})(?:-(\\d{2}))?").firstMatch("日期：2023-11 和 2024-01-02");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->text(), "2023-11");
    // The three characters before the year take one UTF-16 unit each, so the match starts at 3 and
    // is 7 long.
    EXPECT_EQ(m->range(), (fnd::text::Range{3, 7}));
    // Index 0 is the whole match, followed by the three capturing groups. The (?:...) group gets
    // no index.
    ASSERT_EQ(m->groups.size(), 4u);
    EXPECT_EQ(m->group(1), "2023");
    EXPECT_EQ(m->group(2), "11");
    EXPECT_FALSE(m->groups[3]);  // took no part
    EXPECT_FALSE(m->ranges[3].found());
    // group() gives an empty string both for a group that took no part and for an index out of
    // range. Only the groups and ranges entries tell that a group was absent.
    EXPECT_EQ(m->group(3), "");
    EXPECT_EQ(m->group(9), "");
    EXPECT_EQ(m->ranges[1], (fnd::text::Range{3, 4}));

    auto emoji = Regex("b+").firstMatch("😀abbb");
    ASSERT_TRUE(emoji);
    // The emoji is a surrogate pair of two units and the letter a is one more, so the first b is
    // at 3.
    EXPECT_EQ(emoji->range(), (fnd::text::Range{3, 3}));

    auto ci = Regex("orderid=(\\w+)", true).firstMatch("...OrderId=A1B2&x=1");
    ASSERT_TRUE(ci);
    EXPECT_EQ(ci->group(1), "A1B2");

    EXPECT_FALSE(Regex("\\d+").firstMatch("none"));
    EXPECT_FALSE(Regex("(").firstMatch("("));
    auto empty = Regex("x*").firstMatch("abc");
    ASSERT_TRUE(empty);
    // Matching zero characters is still a match, with an empty range at the start.
    EXPECT_EQ(empty->range(), (fnd::text::Range{0, 0}));
}

}  // namespace
