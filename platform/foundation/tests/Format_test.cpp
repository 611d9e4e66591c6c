/*
 * Checks a printf-style formatter that also accepts strings, Value objects and the %@ conversion.
 * The tables hold finished text next to the expected text, except for the floating-point table,
 * which formats in its loop. Together they fix where the formatter follows printf, such as integer
 * wrapping and rounding, and where it departs from it: arguments are converted to suit the
 * conversion, absent ones count as nil, and unknown conversions are printed as written.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/foundation/Format.h"
#include "platform/foundation/Value.h"

namespace {

using fnd::format;
using fnd::Value;

TEST(Format, IntegerConversions) {
    struct Case { std::string got; const char* expected; };
    // Zero padding goes between sign and digits, and the sign counts toward the width: -42 in six
    // columns is -00042. A width taken from an argument may be negative, which means left
    // alignment, so -3 puts 1 in three columns with the spaces after it.
    const Case cases[] = {
        {format("%d", 42), "42"},
        {format("%d", -42), "-42"},
        {format("%i", 7), "7"},
        {format("%ld", 1234567890123L), "1234567890123"},
        {format("%lld", INT64_MIN), "-9223372036854775808"},
        {format("%06d", 42), "000042"},
        {format("%06d", -42), "-00042"},
        {format("%6d|%-6d|", 42, 42), "    42|42    |"},
        {format("%+d % d", 5, 5), "+5  5"},
        {format("%02X", 5), "05"},
        {format("%02X", 0xAB), "AB"},
        {format("%02x", 0xAB), "ab"},
        {format("%04X", 0xABC), "0ABC"},
        {format("%04X", 0x12345), "12345"},
        {format("%02X", uint8_t(0xFF)), "FF"},
        {format("%02X", -1), "FFFFFFFF"},             // an int wraps at 32 bits, as printf does
        {format("%02X", int8_t(-1)), "FFFFFFFF"},     // promoted to int first
        {format("%02hhX", -1), "FF"},
        {format("%lX", -1L), "FFFFFFFFFFFFFFFF"},
        {format("%u", -1), "4294967295"},
        {format("%#x", 255), "0xff"},
        {format("%o", 8), "10"},
        {format("%.3d", 7), "007"},
        {format("%*d", 5, 1), "    1"},
        {format("%-*d|", 3, 1), "1  |"},
        {format("%*d", -3, 1), "1  "},
        {format("%d", true), "1"},
        {format("%c%c", 'o', 'k'), "ok"},
        {format("%C", char32_t(0x4E2D)), "中"},
        {format("%zu", size_t(3)), "3"},
        {format("%d", 3.9), "3"},                      // a double is truncated, never misread
        {format("%d", Value("12")), "12"},
        {format("%d", Value(12.5)), "12"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Format, FloatingRoundingMatchesPrintf) {
    // The decimal value of the binary double decides: 2.675 is 2.67499999..., 1.005 is 1.00499999...;
    // exact halves round to even.
    struct Case { const char* fmt; double v; const char* expected; };
    // Rounding comes before padding: 1234.5 is an exact half, goes to the even 1234 and is then
    // filled to 12 columns. A negative value that rounds to zero keeps its sign, so -0.001 prints
    // as -0.00. The last row overflows to infinity, which prints as a word despite the precision.
    const Case cases[] = {
        {"%.2f", 2.675, "2.67"},
        {"%.2f", 1.005, "1.00"},
        {"%.2f", 0.125, "0.12"},
        {"%.2f", 0.375, "0.38"},
        {"%.2f", 1.255, "1.25"},
        {"%.2f", 100, "100.00"},
        {"%.2f", -0.001, "-0.00"},
        {"%0.2f", 3.14159, "3.14"},
        {"%.02f", 3.14159, "3.14"},
        {"%.0f", -0.5, "-0"},
        {"%.0f", 0.5, "0"},
        {"%.0f", 1.5, "2"},
        {"%.0f", 2.5, "2"},
        {"%.0f", 12345.6, "12346"},
        {"%012.0f", 1234.5, "000000001234"},
        {"%012.0f", 100000000.0, "000100000000"},
        {"%012.0f", -5.0, "-00000000005"},
        {"%f", 1.5, "1.500000"},
        {"%.1f", 0.05, "0.1"},
        {"%.1f", 0.25, "0.2"},
        {"%10.3f|", 3.14159, "     3.142|"},
        {"%-8.1f|", 2.0, "2.0     |"},
        {"%e", 12345.678, "1.234568e+04"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 1e-05, "1e-05"},
        {"%G", 1e20, "1E+20"},
        {"%.2f", 1e308 * 10, "inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(format(c.fmt, c.v), c.expected) << c.fmt << " " << c.v;
    EXPECT_EQ(format("%.2f", 5), "5.00");  // an integer is widened
    EXPECT_EQ(format("%.2f", 2.5f), "2.50");
    EXPECT_EQ(format("%.2f", Value("12.345")), "12.35");  // 12.345 is 12.3450000000000006...
    // The precision is taken from the arguments first, then the number.
    EXPECT_EQ(format("%.*f", 3, 1.0), "1.000");
}

TEST(Format, ObjectAndTextConversions) {
    // A default-constructed Value means no object and prints (null); Value::null() is an object
    // that stands for null and prints <null>.
    Value nil;
    struct Case { std::string got; const char* expected; };
    // Width and precision count characters, not bytes. 中 takes three bytes in UTF-8, yet %.1@
    // keeps it whole, and %4@ adds two spaces to a two-character text. An unknown conversion uses
    // up no argument, so in the %y row the 5 still goes to %d.
    const Case cases[] = {
        {format("%@", Value(12.5)), "12.5"},
        {format("%@", Value(100)), "100"},
        {format("%@", Value(100.0)), "100"},
        {format("%@", Value(0.1)), "0.1"},
        {format("%@", Value(1e-05)), "1e-05"},
        {format("%@", Value(0.1 + 0.2)), "0.30000000000000004"},
        {format("%@", nil), "(null)"},
        {format("%@", Value::null()), "<null>"},
        {format("%@", Value(true)), "1"},
        {format("%@", Value("中文")), "中文"},
        {format("%@", 12.5), "12.5"},
        {format("%@", 7), "7"},
        {format("%@", "text"), "text"},
        {format("%@", std::string("s")), "s"},
        {format("%s", "abc"), "abc"},
        {format("%s", static_cast<const char*>(nullptr)), "(null)"},
        {format("%5s|%-5s|", "ab", "ab"), "   ab|ab   |"},
        {format("%.2s", "abcdef"), "ab"},
        {format("%.1@", Value("中文")), "中"},
        {format("%4@|", Value("中文")), "  中文|"},
        {format("%s", Value(3)), "3"},
        {format("%@=%@&%@=%@", "a", 1, "b", Value("x")), "a=1&b=x"},
        {format("%2$@ %1$@", "world", "hello"), "hello world"},
        {format("100%%"), "100%"},
        {format("%d%%", 50), "50%"},
        {format("no arguments"), "no arguments"},
        {format("%@ and %d", "one"), "one and 0"},   // a missing argument counts as nil
        {format("%@ %@", "one"), "one (null)"},
        {format("%y %d", 5), "%y 5"},                // unknown conversion printed as written
        {format("tail %"), "tail %"},
        {format("%5"), "%5"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
    // Arguments may also come as one braced list, with the same result as passing them singly.
    EXPECT_EQ(fnd::format("%@-%d", {Value("x"), 2}), "x-2");
}

TEST(Format, HugeWidthsAreClamped) {
    // Width is limited to 4096, so a bad format string cannot demand a huge allocation.
    EXPECT_EQ(format("%999999999d", 1).size(), 4096u);
    // The precision has the same limit; the leading 1 and the point make 4096 + 2 = 4098.
    EXPECT_EQ(format("%.999999999f", 1.0).size(), 4098u);
}

}  // namespace
