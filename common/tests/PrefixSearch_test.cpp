// The picker lists' search: the start of a value against the typed text, letters without case or accents,
// "*" and "?" as wildcards and every other character as itself.
#include <gtest/gtest.h>

#include "common/PrefixSearch.h"

namespace {

TEST(PrefixSearch, TheValueBeginsWithTheTypedText) {
    struct Case {
        const char* value;
        const char* search;
        bool found;
    };
    const Case kCases[] = {
        {"Pelluo", "", true},        {"Pelluo", "pe", true},       {"Pelluo", "PELLUO", true},
        {"Pelluo", "pelluox", false}, {"Pelluo", "el", false},      // the start only
        {"Éxi", "ex", true},         {"Exi", "éX", true},          {"Ｐe", "pe", false},  // a wide letter is another
        {"佩洛机场", "佩洛", true},   {"佩洛机场", "洛", false},
        {"Pelluo", "p?l", true},     {"佩洛机场", "?洛", true},     {"Pe", "p??", false},
        {"Pelluo", "p*o", true},     {"Pelluo", "*uo", true},      {"Pelluo", "*x", false},
        {"Lan'ao", "lan'", true},    {"Lanao", "lan'", false},     {"a\\b", "a\\", true},
        {"a\\b", "a\\\\", false},    {"Lan ao", "lan ", true},     {"a*b", "a*", true},
        {"\xff\xfe", "\xff", true},  // stray bytes read as replacement characters
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(PrefixSearch::beginsWithPattern(c.value, c.search), c.found) << c.value << " / " << c.search;
    }
}

TEST(PrefixSearch, ManyStarsStayQuick) {
    const std::string value(4000, 'a');
    const std::string search = std::string(2000, '*') + "b";
    EXPECT_FALSE(PrefixSearch::beginsWithPattern(value, search));
}

}  // namespace
