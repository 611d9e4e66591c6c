// The shared rules of the card data string and the ZENTA, Poseey, V50 and zf200 builders. TLV vectors
// computed independently.
#include "reader/manager/CardInfoString.h"

#include <gtest/gtest.h>

namespace {

// Each row asks marker for the swiped card (false) and the chip card (true), then pinField. A part
// a type doesn't have must come back as nullopt, not as an empty string. Type 6, for instance,
// gives "FF" for a swipe, "FC" for a chip and no PIN field, while types 0 and 7 give nothing for
// all three.
TEST(CardInfoString, MarkersAndPinFieldsByType) {
    struct Case {
        POSType type;
        std::optional<std::string> stripe, chip, pin;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {1, "FF00", none, none},       {2, "FE00", "FE00", "000000"}, {3, "FD00", "FD00", "000000"},
        {4, "FF", none, none},         {5, "FF", none, none},         {6, "FF", "FC", none},
        {21, "FB", "FA", "000000"},    {22, "FF", "FC", none},        {23, "FB00", "FA00", "000000"},
        {24, "FB00", "FA00", "000000"}, {25, "FB00", "FA00", "000000"}, {26, "FB", "FA", "000000"},
        {0, none, none, none},         {7, none, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(CardInfoString::marker(c.type, false), c.stripe);
        EXPECT_EQ(CardInfoString::marker(c.type, true), c.chip);
        EXPECT_EQ(CardInfoString::pinField(c.type), c.pin);
    }
}

// byteCount takes hex text, counts two characters as one byte and writes the count in hex,
// zero-padded to the given width; the last argument chooses upper or lower case. 2 * 0xAB is 342
// characters, so 171 bytes, written "00AB" at width 4.
TEST(CardInfoString, ByteCountsAndCharacterCodes) {
    EXPECT_EQ(CardInfoString::byteCount("", 4, true), "0000");
    EXPECT_EQ(CardInfoString::byteCount("0102030405", 2, false), "05");
    EXPECT_EQ(CardInfoString::byteCount(std::string(2 * 0xAB, '1'), 4, true), "00AB");
    EXPECT_EQ(CardInfoString::byteCount(std::string(2 * 0xAB, '1'), 2, false), "ab");
    EXPECT_EQ(CardInfoString::byteCount("123", 2, true), "01") << "an odd character is not a byte";
    // Each character becomes the two hex digits of its code: '6' is 36 and '2' is 32; the '=' in
    // the next line gives 3D.
    EXPECT_EQ(CardInfoString::hexOfCharacters("62"), "3632");
    EXPECT_EQ(CardInfoString::hexOfCharacters("4912=2512"), "343931323D32353132");
    EXPECT_EQ(CardInfoString::hexOfCharacters(""), "");
}

// The result is the type's stripe marker followed by finalMessage unchanged, with the type's PIN
// field as password. Types 25 and 1 have a stripe marker but still get no card data here.
TEST(CardInfoString, ZentaStripeTakesFinalMessageAfterItsMarker) {
    fnd::Dictionary card;
    card.set("finalMessage", "A1B2");
    struct Case {
        POSType type;
        std::optional<std::string> data;
    };
    const Case cases[] = {{4, "FFA1B2"}, {6, "FFA1B2"}, {22, "FFA1B2"}, {21, "FBA1B2"}, {26, "FBA1B2"},
                          {25, std::nullopt}, {1, std::nullopt}};
    for (const Case& c : cases) {
        auto info = CardInfoString::zentaStripe(c.type, card);
        // Stops the test on a mismatch, so *c.data below is read only when the row holds a value.
        ASSERT_EQ(info.has_value(), c.data.has_value()) << c.type;
        if (info) {
            EXPECT_EQ(info->cardInfo, *c.data);
            EXPECT_EQ(info->password, CardInfoString::pinField(c.type));
        }
    }
    EXPECT_FALSE(CardInfoString::zentaStripe(4, fnd::Dictionary())) << "no finalMessage, no card data";
}

// CB 02 1122 (finalMessage) and DF41 02 3344 outside; inside template 70: CB 01 AA, DF41 01 BB.
TEST(CardInfoString, ZentaChipDescendsIntoTemplate70ByType) {
    const std::string outer = "CB021122DF41023344";
    // Template 70 has length 0B, 11 bytes: CB01AA (3), DF4101BB (4) and 9F0201FF (4). The last
    // element must not show up in the result.
    const std::string wrapped = "700BCB01AADF4101BB9F0201FF";
    struct Case {
        POSType type;
        std::string tlv;
        std::optional<std::string> data;
    };
    // The type decides both the tag and the depth. Type 6 takes CB outside or inside 70, type 22
    // only outside, and types 21 and 26 take DF41 even from inside, so 21 with the wrapped data
    // gives FA + BB. Empty input and a lone tag without a length give nothing.
    const Case cases[] = {
        {6, outer, "FC1122"},   {6, wrapped, "FCAA"},  {22, outer, "FC1122"}, {22, wrapped, std::nullopt},
        {21, outer, "FA3344"},  {21, wrapped, "FABB"}, {26, wrapped, "FABB"}, {4, outer, std::nullopt},
        {6, "", std::nullopt},  {6, "70", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.tlv);
        auto info = CardInfoString::zentaChip(c.type, c.tlv);
        ASSERT_EQ(info.has_value(), c.data.has_value());
        if (info) {
            EXPECT_EQ(info->cardInfo, *c.data);
        }
    }
}

// The builders treat letter case differently: poseeyStripe keeps it, v50 turns "ab12" into "AB12",
// and zf200 passes its string through as it stands, adding only the password.
TEST(CardInfoString, PoseeyV50AndZf200Strings) {
    EXPECT_EQ(CardInfoString::poseeyStripe("a1b2").cardInfo, "FFa1b2");
    EXPECT_FALSE(CardInfoString::poseeyStripe("a1b2").password);
    EXPECT_EQ(CardInfoString::v50(false, "ab12").cardInfo, "FB00AB12");
    EXPECT_EQ(CardInfoString::v50(true, "ab12").cardInfo, "FA00AB12");
    EXPECT_EQ(CardInfoString::v50(true, "ab12").password, "000000");
    EXPECT_EQ(CardInfoString::zf200("FA000002abCD").cardInfo, "FA000002abCD");
    EXPECT_EQ(CardInfoString::zf200("x").password, "000000");
}

}  // namespace
