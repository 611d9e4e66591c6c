/*
 * Checks the text and byte helpers behind the shared GA_UtilityController, plus the device name
 * lookup, against fixed expected values. Most helpers take and return hex text, so lengths here
 * are digit counts, two per byte. Failures are expected as an empty string, a false result or the
 * input handed back. The last two tests change process-wide state (time zone, locale, stored
 * defaults, simulated clock, machine name), so each sets what it needs before it reads anything.
 */
#include <gtest/gtest.h>

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/World.h"
#include "platform/foundation/Random.h"
#include "platform/foundation/Text.h"
#include "reader/zenta/engine/GA_UtilityController.h"

namespace {

using zenta::GA_UtilityController;

const GA_UtilityController& util() { return GA_UtilityController::sharedController(); }

TEST(GA_UtilityController, CiphersOnHexText) {
    // A fixed DES vector pins the algorithm itself, which a round trip alone could not. The
    // reverse call uses lower-case hex to show that input case does not matter while output is
    // upper case.
    EXPECT_EQ(util().encrypt_DES("0123456789ABCDEF", "133457799BBCDFF1", false), "85E813540F0AB405");
    EXPECT_EQ(util().decrypt_DES("85e813540f0ab405", "133457799bbcdff1", false), "0123456789ABCDEF");
    // Key and text are 16 bytes each, so the same pair is two whole blocks for DES and TDES and
    // one for AES.
    const std::string key = "0123456789ABCDEFFEDCBA9876543210";
    const std::string plain = "00112233445566778899AABBCCDDEEFF";
    struct Case {
        const char* name;
        // Member pointers let one loop drive the three cipher pairs, which share a signature.
        std::string (GA_UtilityController::*enc)(std::string_view, std::string_view, bool) const;
        std::string (GA_UtilityController::*dec)(std::string_view, std::string_view, bool) const;
    };
    const Case cases[] = {
        {"des", &GA_UtilityController::encrypt_DES, &GA_UtilityController::decrypt_DES},
        {"tdes", &GA_UtilityController::encrypt_TDES, &GA_UtilityController::decrypt_TDES},
        {"aes", &GA_UtilityController::encrypt_AES, &GA_UtilityController::decrypt_AES},
    };
    for (const auto& c : cases) {
        for (bool cbc : {false, true}) {
            std::string cipher = (util().*c.enc)(plain, key, cbc);
            // Equal sizes mean the ciphers add no padding of their own; callers must pad first.
            EXPECT_EQ(cipher.size(), plain.size()) << c.name << cbc;
            EXPECT_EQ((util().*c.dec)(cipher, key, cbc), plain) << c.name << cbc;
        }
    }
    EXPECT_EQ(util().encrypt_TDES("001122", key, false), "");  // not a whole block
}

TEST(GA_UtilityController, Padding) {
    // Three bytes need five more to fill an 8-byte block, so the byte 05 is added five times. Text
    // that already fills a block gets a whole extra block of 08, because PKCS7 must leave
    // something to remove.
    EXPECT_EQ(util().appendPKCS7Padding("112233"), "112233" "0505050505");
    EXPECT_EQ(util().appendPKCS7Padding("1122334455667788"), "1122334455667788" + std::string("0808080808080808"));
    EXPECT_EQ(util().appendZeroPadding("1122334455667788"), "1122334455667788" + std::string(16, '0'));
    EXPECT_EQ(util().appendZeroPadding("112"), "112" + std::string(14, '0'));  // an odd last digit is no byte
    EXPECT_EQ(util().appendPadding("11223344", "FF"), "11223344");
    EXPECT_EQ(util().appendPadding("112233", "FF"), "112233" "FFFFFFFFFF");
    EXPECT_EQ(util().addLeadingZero("12345", 4), "0");
    // The result holds just the zeros to put in front, not the text itself, so an empty string
    // means nothing is needed.
    EXPECT_EQ(util().addLeadingZero("1234", 4), "");
    EXPECT_EQ(util().addLeadingZero("1234", 0), "");
}

TEST(GA_UtilityController, EmvBitTexts) {
    EXPECT_EQ(util().decodeTag95("8000000000"),
              (std::vector<std::string>{"Byte 1 Bit 8 Offline data authentication was not performed"}));
    EXPECT_TRUE(util().decodeTag95("0000000000").empty());
    EXPECT_EQ(util().decodeTag95("0000000001"), (std::vector<std::string>{"Byte 5 Bit 1 RFU"}));
    EXPECT_EQ(util().decodeTag95("00"), std::vector<std::string>{});  // short input reads what is there
    // E8 is 1110 1000, so bits 8, 7, 6 and 4 are set; the second byte is zero and adds no text.
    EXPECT_EQ(util().decodeTag9B("E800"),
              (std::vector<std::string>{"Byte 1 Bit 8 Offline data authentication was performed",
                                        "Byte 1 Bit 7 Cardholder verification was performed",
                                        "Byte 1 Bit 6 Card risk management was performed",
                                        "Byte 1 Bit 4 Terminal risk management was performed"}));
    // Every bit set: forty texts in byte and bit order.
    const auto all = util().decodeTag95("FFFFFFFFFF");
    // With every bit set, a text sits at (byte - 1) * 8 + (8 - bit): byte 3 bit 7 is 16 + 1 = 17.
    // The size is asserted because the lines below index into the list.
    ASSERT_EQ(all.size(), 40u);
    EXPECT_EQ(all[6], "Byte 1 Bit 2 SDA Selected");
    EXPECT_EQ(all[17], "Byte 3 Bit 7 Unrecognised CVM");
    EXPECT_EQ(all[20], "Byte 3 Bit 4 PIN entry required, PIN pad present, but PIN was not entered");
    EXPECT_EQ(all[34], "Byte 5 Bit 6 Script processing failed before final GENERATE AC");
    EXPECT_EQ(util().decodeTag9B("FFFF").size(), 16u);
    // The sense is inverted: a zero value reads as true.
    EXPECT_TRUE(util().getBoolTagValue_DF35_DE("00"));
    EXPECT_FALSE(util().getBoolTagValue_DF35_DE("01"));

    struct Case { const char* text; bool month; bool day; };
    // 13 and 31 separate the two limits. A digit followed by a letter is rejected as a whole, not
    // read up to the letter.
    const Case cases[] = {{"1", true, true}, {"12", true, true}, {"13", false, true}, {"31", false, true},
                          {"32", false, false}, {"0", false, false}, {"", false, false}, {"1a", false, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(util().isValidMonth(c.text), c.month) << c.text;
        EXPECT_EQ(util().isValidDay(c.text), c.day) << c.text;
    }
}

TEST(GA_UtilityController, RandomValuesAndSmallHelpers) {
    for (int i = 0; i < 200; ++i) {
        // The upper bound is excluded, so 15 must not appear; repeated draws make a slip at either
        // end likely to show.
        int n = util().getRandomNumberWithRange(10, 15);
        EXPECT_GE(n, 10);
        EXPECT_LT(n, 15);
    }
    // An empty or reversed range gives back the lower bound.
    EXPECT_EQ(util().getRandomNumberWithRange(7, 7), 7);
    EXPECT_EQ(util().getRandomNumberWithRange(7, 3), 7);
    const std::string hex = util().getRandomHexString(8);
    // The argument counts bytes, so 8 gives 16 digits.
    EXPECT_EQ(hex.size(), 16u);
    EXPECT_TRUE(fnd::fromHex(hex).has_value());
    EXPECT_EQ(hex, fnd::text::uppercase(hex));
    EXPECT_EQ(util().getRandomHexString(0), "");
    EXPECT_EQ(util().getRandomHexString(-3), "");

    // The shorter operand sets how far the XOR runs: F0^FF = 0F, 0F^FF = F0, and the unmatched AA
    // is carried over.
    EXPECT_EQ(util().XOR(fnd::Bytes{0xF0, 0x0F, 0xAA}, fnd::Bytes{0xFF, 0xFF}), (fnd::Bytes{0x0F, 0xF0, 0xAA}));
    EXPECT_EQ(util().insertStringAtPosition("abcd", "XY", 2), "abXYcd");
    // A position past the end appends, but an empty text stays empty whatever is inserted.
    EXPECT_EQ(util().insertStringAtPosition("abcd", "XY", 9), "abcdXY");
    EXPECT_EQ(util().insertStringAtPosition("", "XY", 0), "");
}

TEST(GA_UtilityController, DefaultsAndDates) {
    util().setNSUserDefaultsObject(fnd::Value("5A"), "lastTag");
    EXPECT_EQ(util().getNSUserDefaultsObject("lastTag"), fnd::Value("5A"));
    EXPECT_TRUE(util().getNSUserDefaultsObject("missing").isNil());
    // Stored at once: a new defaults object over the same file sees it.
    fnd::UserDefaults reread(fnd::UserDefaults::standard().domain());
    EXPECT_EQ(reread.objectForKey("lastTag"), fnd::Value("5A"));

    fnd::DeviceLocale::setTimeZone("Asia/Shanghai");
    fnd::DeviceLocale::setLocale("en_US_POSIX");
    // 2026-12-12 10:30:05 UTC is 18:30:05 in Shanghai, a Saturday.
    EXPECT_EQ(util().getDateString(fnd::Date{1797071405}), "2026-12-12 Sat 06:30:05 PM");
    // An empty format falls back to minutes, seconds and milliseconds.
    EXPECT_EQ(util().getCurrentTimeString("").size(), std::string("mm:ss.SSS").size());
    const std::string before = util().getCurrentTimeString("HH:mm:ss");
    // 61 seconds moves the seconds field by one as well as the minute, so the two texts must
    // differ.
    fnd::World::current()->advance(std::chrono::seconds(61));
    EXPECT_NE(util().getCurrentTimeString("HH:mm:ss"), before);
}

TEST(GA_UIDeviceHardware, PlatformNames) {
    struct Case { const char* machine; const char* name; };
    // A machine without a friendly name is returned unchanged, as the last case shows.
    const Case cases[] = {{"iPhone3,1", "iPhone 4"}, {"i386", "Simulator"}, {"iPhone6,2", "iPhone6,2"}};
    for (const auto& c : cases) {
        fnd::DeviceInfo::setMachine(c.machine);
        EXPECT_EQ(zenta::GA_UIDeviceHardware::platform(), c.machine);
        EXPECT_EQ(zenta::GA_UIDeviceHardware::platformString(), c.name);
    }
}

}  // namespace
