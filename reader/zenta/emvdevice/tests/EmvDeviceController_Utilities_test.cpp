/*
 * Checks the TLV helpers as plain functions: hex text or bytes go in, and encoded items,
 * dictionaries or key objects come out, with no device, engine or clock involved. The cases sit
 * mostly at the edges, such as length forms, values that cannot be encoded, short bit strings and
 * indexes outside a table. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Bytes.h"
#include "reader/zenta/emvcommon/EmvTlvUtility.h"

namespace zenta {
namespace {

using namespace EmvTlvUtility;

// Writes a refused value as "nil", so that it cannot be mistaken for a result that holds zero
// bytes.
std::string hexOf(const std::optional<fnd::Bytes>& b) { return b ? fnd::toHex(*b) : "nil"; }

TEST(EmvTlvUtility, TlvItemLengthFormsAtEveryBoundary) {
    struct Case {
        size_t n;
        std::string lengthBytes;
    };
    // The samples pin where the length form changes: 126 still fits one byte, 127 already takes
    // the 82 form with two length bytes, 128 and 255 take the 81 form, and 256 returns to the 82
    // form.
    const Case kCases[] = {{0, "00"},       {126, "7E"},     {127, "82007F"}, {128, "8180"},
                           {255, "81FF"},   {256, "820100"}, {65535, "82FFFF"}};
    for (const auto& c : kCases) {
        const auto item = getTlvData("DF27", fnd::Value(fnd::Bytes(c.n, 0xAB)));
        ASSERT_TRUE(item) << c.n;
        // The tag DF27 takes 2 bytes, and the length text has two hex digits per byte. For 256
        // that is a header of 2 + 3 bytes and an item of 261.
        EXPECT_EQ(fnd::toHex(fnd::ByteView(*item).first(2 + c.lengthBytes.size() / 2)), "DF27" + c.lengthBytes) << c.n;
        EXPECT_EQ(item->size(), 2 + c.lengthBytes.size() / 2 + c.n) << c.n;
    }
}

TEST(EmvTlvUtility, TlvItemTakesHexTextInWholeBytesAndRefusesWhatItCannotEncode) {
    EXPECT_EQ(hexOf(getTlvData("9F02", fnd::Value("000000000123"))), "9F0206000000000123");
    EXPECT_EQ(hexOf(getTlvData("5A", fnd::Value("41234"))), "5A024123");  // the odd last digit is dropped
    // A number is neither hex text nor bytes, ZZ holds no hex digits, and 65536 is one more than
    // two length bytes can express. Each is refused as a whole rather than cut short.
    EXPECT_EQ(hexOf(getTlvData("5A", fnd::Value(12))), "nil");
    EXPECT_EQ(hexOf(getTlvData("5A", fnd::Value("ZZ"))), "nil");
    EXPECT_EQ(hexOf(getTlvData("5A", fnd::Value(fnd::Bytes(65536, 0)))), "nil");
}

TEST(EmvTlvUtility, DeviceInformationFromTags) {
    // Version tags carry ASCII codes, so 312E30 reads as 1.0, while D3 and DF05 stay hex text.
    // DF40 holds one byte per track, here on, on, off.
    const fnd::Dictionary tlv{{"D9", "4650"},   {"DF40", "010100"}, {"DA", "01"},        {"DB", "00"},
                              {"D7", "312E30"}, {"DF10", "322E30"}, {"D3", "0C000001"}, {"DF05", "FFFF0123"}};
    const fnd::Dictionary info = Utility_getDeviceInfoDict(tlv);
    EXPECT_EQ(info["batteryLevel"].stringValue(), "3.871");
    EXPECT_EQ(info["batteryPercentage"].stringValue(), "75");  // 3.869 < 3.871 < 3.877
    EXPECT_TRUE(info["isSupportedTrack1"].boolValue());
    EXPECT_TRUE(info["isSupportedTrack2"].boolValue());
    EXPECT_FALSE(info["isSupportedTrack3"].boolValue());
    EXPECT_TRUE(info["isCharging"].boolValue());
    EXPECT_FALSE(info["isUsbConnected"].boolValue());
    EXPECT_EQ(info["coprocessorVersion"].stringValue(), "2.0");
    EXPECT_EQ(info["mainProcessorVersion"].stringValue(), "1.0");
    // D7 is the one tag here that holds 1.0, so it feeds both the main processor version and the
    // firmware version.
    EXPECT_EQ(info["firmwareVersion"].stringValue(), "1.0");
    EXPECT_EQ(info["productID"].stringValue(), "0C000001");
    EXPECT_EQ(info["pinKsn"].stringValue(), "FFFF0123");
    // No tag for this feature was given, so the key must be absent rather than present and false.
    EXPECT_FALSE(info.contains("isSupportedNfc"));

    // The reader's own level and percentage win over the measured voltage; a short DF40 supports nothing.
    const fnd::Dictionary own = Utility_getDeviceInfoDict({{"D9", "4650"}, {"DF8239", "342E30"}, {"DF8237", "3535"}, {"DF40", "01"}});
    EXPECT_EQ(own["batteryLevel"].stringValue(), "4.0");
    EXPECT_EQ(own["batteryPercentage"].stringValue(), "55");
    EXPECT_FALSE(own["isSupportedTrack1"].boolValue());
}

TEST(EmvTlvUtility, BatteryPercentageOfVoltage) {
    // Text that is no number counts as 0 percent instead of failing. The first step lies above
    // 3.44 and no higher than 3.45, and 4.1 is still one short of full.
    const std::pair<const char*, const char*> kCases[] = {
        {"abc", "0"}, {"3.397", "0"}, {"3.44", "0"}, {"3.45", "1"}, {"4.1", "99"}, {"4.2", "100"}, {"", "0"}, {"2", "0"}};
    for (const auto& [voltage, percent] : kCases) EXPECT_EQ(batteryVoltageToPercentage(voltage), percent) << voltage;
}

TEST(EmvTlvUtility, EncryptionMethodBitsBothWays) {
    const fnd::Dictionary m = getEncryptionMethodDict("0011100010110000");
    EXPECT_EQ(m[kKey_EncryptionMethod_EncryptionAlgorithm].intValue(), 13);
    EXPECT_EQ(m[kKey_EncryptionMethod_EncryptionMode].intValue(), 18);
    EXPECT_EQ(m[kKey_EncryptionMethod_PaddingMethod].intValue(), 7);
    EXPECT_EQ(m[kKey_EncryptionMethod_KeyManagement].intValue(), 20);
    EXPECT_EQ(m[kKey_EncryptionMethod_TrackFormat].intValue(), 25);
    EXPECT_EQ(m[kKey_EncryptionMethod_TrackEncoding].intValue(), 29);
    // Packing must restore the input: 0011 1000 1011 0000 is 38B0.
    EXPECT_EQ(getEncryptionMethodTlv(m), "38B0");
    // Algorithm and key management patterns above 011 fall into "other".
    const fnd::Dictionary other = getEncryptionMethodDict("111000111000");
    EXPECT_EQ(other[kKey_EncryptionMethod_EncryptionAlgorithm].intValue(), 16);
    EXPECT_EQ(other[kKey_EncryptionMethod_KeyManagement].intValue(), 23);
    // One character is enough to get an answer: the bit for the track encoding is missing, and the
    // result is 28 instead of the 29 above.
    EXPECT_EQ(getEncryptionMethodDict("1")[kKey_EncryptionMethod_TrackEncoding].intValue(), 28);
}

TEST(EmvTlvUtility, CapkAndReportReaders) {
    EXPECT_TRUE(CAPKUtility_getCAPKListArray("9F2201F1").empty());
    // The length bytes must match the content: 5 + 6 + 4 bytes make 0F for a key, and two keys of
    // 19 bytes with their headers make 26 for the list. Anyone changing a field has to adjust
    // both.
    const std::string key1 = "FF8242" "0F" "DF824A0101" "DF824B02A000" "9F2201F1";
    const std::string key2 = "FF8242" "0F" "DF824A0102" "DF824B02B000" "9F2201F2";
    const std::string list = "FF8241" "26" + key1 + key2;
    const fnd::Array capks = CAPKUtility_getCAPKListArray(list);
    ASSERT_EQ(capks.size(), 2u);
    auto second = capks[1].handleAs<CAPK>();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->location(), "02");
    EXPECT_EQ(second->rid(), "B000");
    EXPECT_EQ(second->index(), "F2");

    const auto detail = CAPKUtility_getCAPKListDetailObject("FF8242" "13" "DF824A0101" "DF824D0103" "DF824E0199" "9F2201F1");
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->exponent(), "03");
    EXPECT_EQ(detail->modulus(), "99");
    EXPECT_EQ(CAPKUtility_getCAPKListDetailObject(""), nullptr);
    EXPECT_EQ(CAPKUtility_findCAPKLocationString(""), "");
    EXPECT_EQ(CAPKUtility_findCAPKLocationString("DF824A0107"), "07");

    // Both reports carry the same DF24 value 01, which becomes the dictionary key, so one entry
    // remains and the later A002 replaces A001.
    const std::string report = "FF8240" "09" "DF240101" "9F0602A001"  //
                               "FF8240" "09" "DF240101" "9F0602A002";
    const fnd::Dictionary reports = EmvReportUtility_getEmvReportDict(report);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports["01"].stringValue(), "A002");
}

TEST(EmvTlvUtility, GlyphsAndTagNames) {
    EXPECT_EQ(getCurrencyCharacterHexString(0), "0000E03F1002080204020402FC3F0000");
    // Index 38 repeats the glyph of 35 and is the last valid one; 39 and -1 give the text
    // NotFound.
    EXPECT_EQ(getCurrencyCharacterHexString(38), getCurrencyCharacterHexString(35));
    EXPECT_EQ(getCurrencyCharacterHexString(39), "NotFound");
    EXPECT_EQ(getCurrencyCharacterHexString(-1), "NotFound");
    EXPECT_EQ(getTagIdByTagName("amount"), "9F02");
    EXPECT_EQ(getTagNameByTagID("9F02"), "amount");
    EXPECT_EQ(getTagIdByTagName("no such tag"), "");
    EXPECT_EQ(getTagNameByTagID("FFFFFF"), "");
}

}  // namespace
}  // namespace zenta
