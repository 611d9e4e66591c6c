// The one check of a typed free text's length and characters, for a whole text and for a field's change.
#include <gtest/gtest.h>

#include "common/TextLimit.h"

namespace {

TEST(TextLimit, WholeTextsByLengthAndKind) {
    struct Case {
        TextLimit limit;
        const char* text;
        bool fits;
    };
    const Case kCases[] = {
        {TextLimit(5), "", true},
        {TextLimit(5), "abcde", true},
        {TextLimit(5), "abcdef", false},
        {TextLimit(5), "店铺名称好", true},   // five characters, fifteen bytes
        {TextLimit(5), "店铺名称好啊", false},
        {TextLimit(2), "😀", true},            // one character of two UTF-16 units
        {TextLimit(1), "😀", false},
        {TextLimit(9), "a b", true},           // a blank is printable
        {TextLimit(9), "a\nb", false},         // a line break is not
        {TextLimit(9), "a\tb", false},
        {TextLimit(9), "a\x7f", false},
        {TextLimit(9), "a\xc2\x85", false},    // a C1 control character
        {TextLimit(9), "\xff\xfe", false},     // no UTF-8
        {TextLimit(9), "\xe5\xba", false},     // a character cut short
        {TextLimit(9), "\xc0\xaf", false},     // an overlong form
        {TextLimit(11, TextLimit::Chars::Digits), "13800138000", true},
        {TextLimit(11, TextLimit::Chars::Digits), "138001380001", false},
        {TextLimit(11, TextLimit::Chars::Digits), "1380013800a", false},
        {TextLimit(11, TextLimit::Chars::Digits), "+8613800138", false},
        {TextLimit(11, TextLimit::Chars::Digits), "１3800138000", false},  // a full-width digit
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(c.limit.accepts(c.text), c.fits) << c.text;
    }
    EXPECT_FALSE(TextLimit(9).accepts(std::string_view("a\0b", 3))) << "a NUL inside the text";
}

// A change that would not fit is refused whole: a long paste is never cut to the limit.
TEST(TextLimit, ChangesAreTakenWholeOrRefusedWhole) {
    const TextLimit mobile(11, TextLimit::Chars::Digits);
    struct Case {
        const char* text;
        fnd::text::Range range;
        const char* replacement;
        bool taken;
    };
    const Case kCases[] = {
        {"", {0, 0}, "13800138000", true},
        {"", {0, 0}, "12345678901234567890", false},  // pasted, twenty digits
        {"1380013800", {10, 0}, "0", true},
        {"13800138000", {11, 0}, "1", false},
        {"13800138000", {10, 1}, "1", true},           // one replaced
        {"13800138000", {0, 11}, "", true},            // all deleted
        {"138", {3, 0}, "a", false},
        {"138", {fnd::text::NotFound, 0}, "0", true},  // no range: at the end
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(mobile.acceptsChange(c.text, c.range, c.replacement), c.taken)
            << c.text << " [" << c.range.location << "," << c.range.length << "] " << c.replacement;
    }
    EXPECT_TRUE(TextLimit(4).acceptsChange("店铺", {1, 0}, "的名"));
    EXPECT_FALSE(TextLimit(4).acceptsChange("店铺", {1, 0}, "的名字"));
}

}  // namespace
