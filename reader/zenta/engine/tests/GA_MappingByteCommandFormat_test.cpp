/*
 * Checks the byte layout that GA_MappingByteCommandFormat writes for commands and reads from
 * replies. A command is 0x10, a header, the map bytes and then the data of the fields present,
 * where each map bit tells whether the field at that position has data. Building takes its lengths
 * from the values, while splitting needs a description that names the fields in map order and
 * gives their lengths. The last test feeds a built command back through the splitter to hold the
 * two together.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "reader/zenta/engine/GA_MappingByteCommandFormat.h"

namespace {

using zenta::GA_MappingByteCommandFormat;

std::string build(const fnd::Array& fields, bool ack) {
    return fnd::toHex(GA_MappingByteCommandFormat::buildMappingByteCommandFormat(fields, ack));
}

TEST(GA_MappingByteCommandFormat, BuildsHeaderMapsAndData) {
    // The header's low four bits count the map bytes, and an acknowledgement adds 0x10. Even with
    // no fields one zero map byte is written.
    EXPECT_EQ(build({}, false), "100100");
    EXPECT_EQ(build({}, true), "101100");
    // Map bits run from the highest down: fields 1, 2 and 4 give 1101 0000, or D0, and the empty
    // third adds no data.
    EXPECT_EQ(build({fnd::Value("01"), fnd::Value(fnd::Bytes{0x02, 0x03}), fnd::Value(""), fnd::Value("0405")}, true),
              "1011D00102030405");

    // The ninth field spills into a second map byte, so the count is 2 and the maps are FF 80.
    fnd::Array nine(9, fnd::Value("AA"));
    EXPECT_EQ(build(nine, false), "1002FF80" + std::string(18, 'A'));

    // A zero map byte between set ones is still written, so the header's count stays true.
    fnd::Array sparse(17, fnd::Value(""));
    sparse[0] = fnd::Value("11");
    sparse[16] = fnd::Value("22");
    EXPECT_EQ(build(sparse, false), "1003" "800080" "1122");

    // Values that are neither bytes nor text hold their place only.
    EXPECT_EQ(build({fnd::Value(5), fnd::Value("33")}, false), "100140" "33");
}

fnd::Array description() {
    // A length of -1 means that the reply carries the field's length in a byte before its data.
    return {fnd::Value{{"a", 1}}, fnd::Value{{"b", 2}}, fnd::Value{{"c", -1}}, fnd::Value{{"d", 1}}};
}

TEST(GA_MappingByteCommandFormat, SplitsRepliesByTheDescription) {
    auto result = GA_MappingByteCommandFormat::decodeMappingByteCommandFormat(
        fnd::fromHex("01D0AA02BBCC").value(), description());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->keys(), (std::vector<std::string>{"isRequireAck", "a", "b", "d"}));
    EXPECT_EQ((*result)["a"].stringValue(), "AA");
    EXPECT_EQ((*result)["b"].stringValue(), "02BB");
    EXPECT_EQ((*result)["d"].stringValue(), "CC");
    EXPECT_EQ((*result)["isRequireAck"], fnd::Value(false));

    // Map F0 claims all four fields, but c takes 03 as its length and uses up the rest, so d is
    // logged and left out while the earlier fields are kept.
    fnd::LogCapture capture;
    result = GA_MappingByteCommandFormat::decodeMappingByteCommandFormat(
        fnd::fromHex("01F0AA112203334455").value(), description());
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["c"].stringValue(), "334455");
    EXPECT_FALSE(result->contains("d"));
    EXPECT_TRUE(capture.contains("Error - 04 invalid length"));

    result = GA_MappingByteCommandFormat::decodeMappingByteCommandFormat(fnd::fromHex("1080").value(), description());
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["isRequireAck"], fnd::Value(true));
    EXPECT_EQ(result->size(), 1u);  // k = 0: the flag only

    // A header byte alone gives no result at all, unlike the short reply below.
    EXPECT_FALSE(GA_MappingByteCommandFormat::decodeMappingByteCommandFormat(fnd::Bytes{0x01}, description()));
    // A header that counts more map bytes than the reply holds reads only what is there.
    result = GA_MappingByteCommandFormat::decodeMappingByteCommandFormat(fnd::Bytes{0x05, 0x00}, description());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 1u);
}

TEST(GA_MappingByteCommandFormat, BuildThenSplitRoundTrips) {
    fnd::Array fields = {fnd::Value("AA"), fnd::Value(""), fnd::Value("0102"), fnd::Value("03")};
    fnd::Bytes command = GA_MappingByteCommandFormat::buildMappingByteCommandFormat(fields, true);
    // A reply carries the same layout without the leading 0x10.
    fnd::Bytes reply(command.begin() + 1, command.end());
    // x has length 4 here, but its map bit is clear (B0), so it consumes nothing and y starts
    // right after w.
    fnd::Array desc = {fnd::Value{{"w", 1}}, fnd::Value{{"x", 4}}, fnd::Value{{"y", 2}}, fnd::Value{{"z", 1}}};
    auto result = GA_MappingByteCommandFormat::decodeMappingByteCommandFormat(reply, desc);
    ASSERT_TRUE(result);
    EXPECT_EQ((*result)["isRequireAck"], fnd::Value(true));
    EXPECT_EQ((*result)["w"].stringValue(), "AA");
    EXPECT_FALSE(result->contains("x"));
    EXPECT_EQ((*result)["y"].stringValue(), "0102");
    EXPECT_EQ((*result)["z"].stringValue(), "03");
}

}  // namespace
