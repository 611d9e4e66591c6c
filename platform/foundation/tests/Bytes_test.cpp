/*
 * Checks that hex text decodes to bytes and encodes back in upper case unless told otherwise, and
 * that an odd digit count, a non-hex letter or a leading space makes decoding yield no value.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Bytes.h"

namespace {

TEST(Bytes, HexRoundTripsAndRejectsMalformedText) {
    struct Case { const char* text; bool ok; const char* upper; };
    const Case cases[] = {
        {"", true, ""},
        {"00ff7A", true, "00FF7A"},
        {"ABC", false, nullptr},
        {"0g", false, nullptr},
        {" 0", false, nullptr},
    };
    for (const auto& c : cases) {
        auto bytes = fnd::fromHex(c.text);
        ASSERT_EQ(bytes.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(fnd::toHex(*bytes), c.upper) << c.text;
        }
    }
    EXPECT_EQ(fnd::toHex(fnd::Bytes{0xAB}, false), "ab");
}

}  // namespace
