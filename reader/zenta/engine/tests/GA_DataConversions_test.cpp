#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace {

using zenta::GA_DataConversions;
using C = GA_DataConversions;

std::string hexTextOf(const fnd::Bytes& b) { return fnd::toHex(b); }

std::vector<std::string> keysOf(const fnd::Dictionary& d) { return d.keys(); }

TEST(GA_DataConversions, HexTextToBytesAndNumbers) {
    struct Case { const char* text; const char* bytes; };
    const Case cases[] = {
        {"", ""},
        {"0a1B", "0A1B"},
        {"abc", "0ABC"},        // odd length: a "0" in front
        {"1Z", "01"},           // leading digits of the pair count
        {"12ZZ34", "121234"},   // a pair with no digit repeats the byte before it
        {"ZZ12", "0012"},       // ... 0 for the first pair
    };
    for (const auto& c : cases) EXPECT_EQ(hexTextOf(C::hexStringToBytes(c.text)), c.bytes) << c.text;
    EXPECT_EQ(C::hexStringToUnsignedChar(""), 0);
    EXPECT_EQ(C::hexStringToUnsignedChar("F1"), 0xF1);

    struct IntCase { const char* text; uint32_t value; };
    const IntCase ints[] = {
        {"", 0}, {"1A", 0x1A}, {"abc", 0xABC}, {"0x1F", 0x1F}, {"  0x10", 0x10}, {"ZZ", 0},
        {"FFFFFFFF", 0xFFFFFFFF}, {"123456789A", 0xFFFFFFFF}, {"12G4", 0x12},
    };
    for (const auto& c : ints) EXPECT_EQ(C::hexStringToInt(c.text), c.value) << c.text;
}

TEST(GA_DataConversions, TextsCharactersAndSmallFields) {
    EXPECT_EQ(C::nsDataToHexString({}), "");
    const uint8_t raw[] = {0x00, 0xAB, 0x7F};
    EXPECT_EQ(C::convertUnsignedCharArrayToString(raw, 3), "00AB7F");
    EXPECT_EQ(C::convertUnsignedCharArrayToString(raw, 0), "");
    EXPECT_EQ(C::convertUnsignedCharArrayToString(raw, -2), "");
    EXPECT_EQ(C::asciiStringToHexString("AZ0"), "415A30");
    EXPECT_EQ(C::asciiStringToHexString("\xC3\xA9"), "E9");  // é: the low byte of its UTF-16 unit
    EXPECT_EQ(C::hexStringToAscii("41425"), "AB");           // a single digit at the end is ignored
    EXPECT_EQ(C::hexStringToAscii("4G"), "\x04");
    EXPECT_EQ(C::hexStringToAscii("E9"), "\xC3\xA9");
    EXPECT_EQ(C::splitHexStringIntoXbyteArray("1122334455", 2), (std::vector<std::string>{"1122", "3344", "55"}));
    EXPECT_EQ(C::splitHexStringIntoXbyteArray("11223344", 2), (std::vector<std::string>{"1122", "3344"}));
    EXPECT_EQ(C::convertIntTo2ByteData(0x12345), (fnd::Bytes{0x23, 0x45}));
    EXPECT_EQ(C::convertIntTo2ByteString(300), "012C");
    EXPECT_EQ(C::convertIntToByteString_OneDigitToOneByte("1209"), "01020009");
    EXPECT_EQ(C::convertIntToByteString_OneDigitToOneByte("1x"), "0100");
    EXPECT_EQ(C::convertIntToByteString_OneDigitToOneByte(""), "");
    EXPECT_EQ(C::convertBitStringToUnsignedChar("10000001"), 0x81);
    EXPECT_EQ(C::convertBitStringToUnsignedChar("1x1"), 0xA0);  // short input: only what is there
}

TEST(GA_DataConversions, TextsAreReadCharacterByCharacter) {
    // A character outside ASCII is one character (one UTF-16 unit; two outside the BMP) and no digit,
    // however many UTF-8 bytes it takes: pairs, odd lengths and positions count characters.
    struct Case { const char* text; const char* bytes; };
    const Case cases[] = {
        {"\xC3\xA9" "1", "00"},            // "é1": one pair without a leading digit
        {"1\xC3\xA9", "01"},               // "1é": one pair, its leading digit counts
        {"AB\xE2\x82\xAC" "12", "0A0B12"},  // "AB€12": five characters, a "0" in front
        {"\xF0\x9F\x98\x80" "12", "0012"}, // an emoji is two units: one pair
    };
    for (const auto& c : cases) EXPECT_EQ(hexTextOf(C::hexStringToBytes(c.text)), c.bytes) << c.text;
    EXPECT_EQ(C::hexStringToInt("0x1\xC3\xA9"), 0x1u);     // four characters: no "0" in front
    EXPECT_EQ(C::hexStringToAscii("41\xC3\xA9"), "A");     // the single character left is ignored
    EXPECT_EQ(C::splitHexStringIntoXbyteArray("\xC3\xA9" "1223", 1),
              (std::vector<std::string>{"\xC3\xA9" "1", "22", "3"}));
    EXPECT_EQ(C::convertIntToByteString_OneDigitToOneByte("1\xC3\xA9" "2"), "010002");
    EXPECT_EQ(C::convertBitStringToUnsignedChar("\xC3\xA9" "1"), 0x40);
}

TEST(GA_DataConversions, ReadsTlvIntoDictionaries) {
    // A plain element, a multi-byte tag, an unopened template, and a 00 tag that ends the reading.
    auto dict = C::convertTlvHexStringToDict("5A0811223344556677889F8F810102ABCD");
    EXPECT_EQ(dict["5A"].stringValue(), "1122334455667788");
    EXPECT_EQ(dict["9F8F8101"].stringValue(), "ABCD");

    dict = C::convertTlvHexStringToDict("70095A0212345F24021231" "8A023030" "00" "9F0201FF");
    EXPECT_EQ(keysOf(dict), (std::vector<std::string>{"70", "8A"}));
    EXPECT_EQ(dict["70"].stringValue(), "5A0212345F24021231");

    struct Case { const char* tlv; std::vector<std::string> keys; };
    const Case cases[] = {
        {"5A0212345F2A", {"5A"}},       // a tag with no length: not stored
        {"5A84ABCD", {}},               // 0x84 is a literal length of 132: truncated
        {"5A8102ABCD", {"5A"}},         // 0x81: one length byte
        {"5A820002ABCD", {"5A"}},       // 0x82: two length bytes
        {"5A8300", {}},                 // two length bytes announced, one there
        {"5A81", {}},
        {"9F", {}},                     // a multi-byte tag cut short
        {"5A0211225A013399", {"5A"}},   // a repeated tag replaces the earlier value
        {"5A00", {"5A"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keysOf(C::convertTlvHexStringToDict(c.tlv)), c.keys) << c.tlv;
    EXPECT_EQ(C::convertTlvHexStringToDict("5A0211225A0133")["5A"].stringValue(), "33");
    EXPECT_EQ(C::convertTlvHexStringToDict("5A00")["5A"].stringValue(), "");

    const uint8_t bytes[] = {0x5A, 0x02, 0x12, 0x34, 0x8A, 0x01, 0x30};
    auto elements = C::convertTlvUnsignedCharDataToDict(bytes, 7, 1);
    EXPECT_EQ(elements["5A"].stringValue(), "5A021234");
    EXPECT_EQ(elements["8A"].stringValue(), "8A0130");
    EXPECT_TRUE(C::convertTlvUnsignedCharDataToDict(bytes, 7, 2).empty());
    fnd::Dictionary holder;
    holder.set("tlvData", fnd::Bytes(bytes, bytes + 7));
    EXPECT_EQ(C::convertTlvToDict(holder), C::convertTlvDataToDict(fnd::Bytes(bytes, bytes + 7)));
}

TEST(GA_DataConversions, ReadsTlvIntoArrays) {
    auto array = C::convertTlvHexStringToArrayOfDict("5A0212345F2A");
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[0]["5A"].stringValue(), "1234");
    EXPECT_EQ(array[1]["5F2A"].stringValue(), "");

    array = C::convertTlvHexStringToArrayOfDict("5A84ABCD");  // the value keeps the bytes that are there
    ASSERT_EQ(array.size(), 1u);
    EXPECT_EQ(array[0]["5A"].stringValue(), "ABCD");

    array = C::convertTlvHexStringToArrayOfDict("5A01115A0122");  // duplicates kept in order
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[1]["5A"].stringValue(), "22");
}

TEST(GA_DataConversions, WritesTlvWithTheReadersLengthForms) {
    struct Case { size_t bytes; const char* length; };
    const Case cases[] = {{0, "00"}, {127, "7F"}, {128, "8180"}, {255, "81FF"}, {256, "820100"}, {300, "82012C"}};
    for (const auto& c : cases) {
        fnd::Dictionary dict;
        dict.set("DF01", std::string(c.bytes * 2, 'A'));
        EXPECT_EQ(C::convertTlvDictToHexString(dict), "DF01" + std::string(c.length) + std::string(c.bytes * 2, 'A'))
            << c.bytes;
    }
    fnd::LogCapture capture;
    fnd::Dictionary tooLong;
    tooLong.set("5A", "12");
    tooLong.set("DF01", std::string(131072, 'A'));
    EXPECT_EQ(C::convertTlvDictToHexString(tooLong), "");
    EXPECT_TRUE(capture.contains("GALog_TlvErr_2"));
    EXPECT_EQ(C::convertTlvDictToHexString({}), "");

    // Round trip through the reader.
    fnd::Dictionary dict;
    dict.set("9F02", "000000000100");
    dict.set("5F2A", "0156");
    dict.set("DF8203", std::string(400, 'B'));
    EXPECT_EQ(C::convertTlvHexStringToDict(C::convertTlvDictToHexString(dict)), dict);
}

TEST(GA_DataConversions, FiltersAndBuildsDataObjectLists) {
    EXPECT_EQ(C::filterTlv("5A0212349F02020100" "8A0130", {"8A", "5A"}), "5A021234" "8A0130");
    EXPECT_EQ(C::filterTlv("", {"5A"}), "");

    auto dol = C::convertTagArrayToDolData({"9f02", "5A", "DF01", "ZZ"}, true);
    EXPECT_EQ(dol["dolString"].stringValue(), "9f025ADF01ZZ");
    EXPECT_EQ(dol["invalidTag"].stringValue(), "DF01,ZZ");
    EXPECT_EQ(C::convertTagArrayToDolData({"DF01"}, false)["invalidTag"].stringValue(), "");
    EXPECT_EQ(C::convertTagArrayToDolData({}, true)["dolString"].stringValue(), "");
}

TEST(GA_DataConversions, DecodeTlvAddsTheNamedCopies) {
    EXPECT_TRUE(C::decodeTlv("C3024444").empty());

    auto dict = C::decodeTlv("C3024444" "C6021234" "9F020100");
    EXPECT_EQ(keysOf(dict), (std::vector<std::string>{"C3", "C6", "9F02", "encReversalMessage", "reversalKsn"}));
    EXPECT_EQ(dict["reversalKsn"].stringValue(), "4444");

    dict = C::decodeTlv("C40512345678FF" "CC020201" "CD0111" "DF0B0122" "C5017A" "C30155");
    EXPECT_EQ(dict["maskedPAN"].stringValue(), "12345678F");
    EXPECT_EQ(dict["serviceCode"].stringValue(), "020");
    EXPECT_EQ(dict["mac"].stringValue(), "22");
    EXPECT_EQ(dict["batchKsn"].stringValue(), "55");
    EXPECT_FALSE(dict.contains("reversalKsn"));
}

TEST(GA_DataConversions, TablesAndChecks) {
    auto tags = C::getCustomTagDict();
    EXPECT_EQ(tags["maskedPAN"].stringValue(), "C4");
    EXPECT_EQ(tags["pinKsn"].stringValue(), "DF05");
    EXPECT_EQ(tags["CAPK_modulus"].stringValue(), "DF824E");
    EXPECT_EQ(tags["InstantCheckICC"].stringValue(), "DF8206");
    // 138 pairs; pinKsn, emvKsn, trackKsn, macKsn and hardwareVersion come twice, the empty name three times.
    EXPECT_EQ(tags.size(), 131u);
    struct Pair { const char* name; const char* tag; };
    const Pair pairs[] = {
        {"reversalKsn", "C3"},  {"hardwareVersion", "DF12"}, {"Coprocessor Application version", "DF11"},
        {"c-apdu", "DF14"},     {"R-APDU", "DF15"},          {"Print option - Reprint", "DF1A"},
        {"NFC Pooling Data", "DF33"}, {"TARVO R-APDU", "DF2C"}, {"", "DF4B"},
        {"encReversalDataTags", "DFDF46"}, {"encWorkingKey + KCV", "DF5C"}, {"CAPK_index", "9F22"},
    };
    for (const auto& p : pairs) EXPECT_EQ(tags[p.name].stringValue(), p.tag) << p.name;

    struct Case { int code; int units; };
    const Case cases[] = {{156, 2}, {840, 2}, {392, 0}, {48, 3}, {999, -1}, {0, -1}};
    for (const auto& c : cases) EXPECT_EQ(C::getCurrencyMinorUnitByCurrencyCode(c.code), c.units) << c.code;

    EXPECT_TRUE(C::validateSpCrc({}));
    // A one-byte frame: the check byte of no bytes (seeds 0x1234 + 0x5678 = 0x68AC → 0x68 ^ 0xAC = 0xC4).
    EXPECT_TRUE(C::validateSpCrc(fnd::Bytes{0xC4}));
    fnd::LogCapture capture;
    EXPECT_FALSE(C::validateSpCrc(fnd::Bytes{'a', 'b', 'c', 0xA6}));
    EXPECT_TRUE(C::validateSpCrc(fnd::Bytes{'a', 'b', 'c', 0xA5}));
    EXPECT_TRUE(capture.contains("GALog_CHSF"));
    EXPECT_TRUE(C::isChecksumValid_Crc8(fnd::Bytes{'a', 'b', 'c'}, 0x5F));
    EXPECT_EQ(C::CalculateCrc8(fnd::Bytes{'a', 'b', 'c'}), 0x5F);
}

TEST(GA_DataConversions, StringTests) {
    EXPECT_TRUE(C::isValidSubstringRange(5, 1, 4));
    EXPECT_FALSE(C::isValidSubstringRange(5, 5, 0));
    EXPECT_FALSE(C::isValidSubstringRange(5, 2, 4));
    EXPECT_TRUE(C::isContainString("abcdef", "cd"));
    EXPECT_FALSE(C::isContainString(std::nullopt, "cd"));
    EXPECT_EQ(C::indexOf("cd", "abcdcd"), 2);
    EXPECT_EQ(C::indexOf("x", "abc"), -1);
    EXPECT_EQ(C::indexOf("a", std::nullopt), -1);
    EXPECT_EQ(C::countOccurencesOfString("aaaa", "aa"), 2);
    EXPECT_EQ(C::countOccurencesOfString("abc", ""), 0);
    EXPECT_TRUE(C::isNumeric("12.5"));
    EXPECT_TRUE(C::isNumeric(""));
    EXPECT_FALSE(C::isNumeric("1a"));
    EXPECT_FALSE(C::isNumeric(std::nullopt));
}

}  // namespace
