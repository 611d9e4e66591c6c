/*
 * Exercises the text, dictionary, date, URL and array helpers with fixed inputs and exact expected
 * results. The tests share no fixture and keep no state between them, so their order does not
 * matter. Where a rule has many cases, a table or list of inputs is looped over, and the input is
 * streamed into the assertion so that a failure names its row. Many rows sit just outside a rule,
 * one digit too short or one separator too many, and so pin where the helper stops accepting.
 */
#include "protocol/StringAdditions.h"

#include <gtest/gtest.h>

#include "protocol/ArrayShuffling.h"
#include "protocol/DateAdditions.h"
#include "protocol/DictionaryAdditions.h"
#include "protocol/URLParser.h"

namespace {

TEST(StringAdditions, TemplatesAndBlankTexts) {
    // A name is replaced at each place it occurs, while a placeholder without a value stays in the
    // text exactly as written.
    EXPECT_EQ(StringAdditions::cvStringByApplyingSubstitutions("Dear ${name}, ${name}! ${other}", {{"name", "Li"}}),
              "Dear Li, Li! ${other}");
    EXPECT_TRUE(StringAdditions::isEmptyOrWhitespace(""));
    EXPECT_TRUE(StringAdditions::isEmptyOrWhitespace(" \t "));
    // The two blank checks differ on line breaks: this one counts spaces and tabs as blank but not
    // a newline, while isEmpty below takes " \n " as empty.
    EXPECT_FALSE(StringAdditions::isEmptyOrWhitespace("\n"));
    EXPECT_TRUE(StringAdditions::isEmpty(fnd::Value(" \n ")));
    // A value that is not text counts as empty, even a number such as 12.
    EXPECT_TRUE(StringAdditions::isEmpty(fnd::Value(12)));
    EXPECT_FALSE(StringAdditions::isEmpty(fnd::Value("a")));
    EXPECT_EQ(StringAdditions::stringWithInt(-42), "-42");
}

TEST(StringAdditions, PhoneEmailAndIdentityTests) {
    struct Case {
        const char* text;
        bool phone, email, id;
    };
    // Each row runs through all three checks, so a valid phone number also proves that the e-mail
    // and identity checks refuse it. The e-mail row shows that an address is found inside a longer
    // sentence, whereas phone and identity numbers must fill the whole text.
    const Case kCases[] = {
        {"13800138000", true, false, false},
        {"23800138000", false, false, false},
        {"+8613800138000", false, false, false},
        {"1380013800", false, false, false},
        // Every prefix from 13 to 19: numbers of prefixes that came into use after the old list pass; 10, 11
        // and 12 are no mobile numbers.
        {"19912345678", true, false, false},
        {"16612345678", true, false, false},
        {"14512345678", true, false, false},
        {"10012345678", false, false, false},
        {"11012345678", false, false, false},
        {"12345678901", false, false, false},
        {"138001380001", false, false, false},
        {"1380013800a", false, false, false},
        {"１3800138000", false, false, false},  // a full-width digit
        {"mail me at li.si@example.com today", false, true, false},
        {"li@localhost", false, false, false},
        {"11010119900307123x", false, false, true},
        {"110101199003071230", false, false, true},  // check digit not computed
        {"110101900307123", false, false, false},    // fifteen digits refused
        {"1101011990030A1230", false, false, false},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(StringAdditions::isPhoneNumberString(c.text), c.phone) << c.text;
        EXPECT_EQ(StringAdditions::isEmailString(c.text), c.email) << c.text;
        EXPECT_EQ(StringAdditions::isIDCardNumber(c.text), c.id) << c.text;
    }
}

TEST(StringAdditions, BankCardNumbersAreTwelveToNineteenDigits) {
    // Lengths 12, 16 and 19: both ends of the range and a common length between them.
    for (const char* good : {"622202020202", "6222020202020202", "6222020202020202020"}) {
        EXPECT_TRUE(StringAdditions::isBankCardNumber(good)) << good;
    }
    // Lengths 0, 11 and 20 fall outside the range. The others fail on a character that is no
    // digit: blanks, a trailing letter and a leading minus sign.
    for (const char* bad : {"", "62220202020", "62220202020202020200", "6222 0202 0202 0202", "62220202020x",
                            "-622202020202"}) {
        EXPECT_FALSE(StringAdditions::isBankCardNumber(bad)) << bad;
    }
}

TEST(StringAdditions, UrlEscapesAndSmallParsers) {
    // The slash is escaped too, so the result can stand as a single query value. 中 is three bytes
    // in UTF-8 and gives three escapes.
    EXPECT_EQ(StringAdditions::URLEncodedString("a b-._~/中"), "a%20b-._~%2F%E4%B8%AD");
    EXPECT_EQ(StringAdditions::URLDecodedString("%E4%B8%AD%20x"), "中 x");
    // E4 B8 is only the start of a three-byte UTF-8 character, so the decoded bytes form no text
    // and there is no result.
    EXPECT_FALSE(StringAdditions::URLDecodedString("%E4%B8"));
    // In GBK the same character takes two bytes, D6 D0; ASCII letters pass unchanged.
    EXPECT_EQ(StringAdditions::URLGBKEncodedString("中a"), "%D6%D0a");
    EXPECT_EQ(StringAdditions::dictionaryToJson("{\"a\":1}")["a"], fnd::Value(1));
    // Valid JSON whose root is an array still gives nil, because the caller expects a dictionary.
    EXPECT_TRUE(StringAdditions::dictionaryToJson("[1]").isNil());
    // A piece without "=" (b) and one with two of them (c=1=2) are dropped, and the remaining
    // values are unescaped.
    const fnd::Dictionary q = StringAdditions::parse_dictionary("a=1&b&c=1=2&d=%E4%B8%AD");
    EXPECT_EQ(q, (fnd::Dictionary{{"a", "1"}, {"d", "中"}}));
}

TEST(DictionaryAdditions, ValueKeyListsTypedReadsAndUrls) {
    // The list runs value, key, value, key up to an empty entry: "A" belongs to k1 and "B" to k2.
    EXPECT_EQ(DictionaryAdditions::dictionaryWithVaParam("A", {"k1", "B", "k2", {}}),
              (fnd::Dictionary{{"k1", "A"}, {"k2", "B"}}));
    // Here "B" meets the end of the list before a key, so it is left out.
    EXPECT_EQ(DictionaryAdditions::dictionaryWithVaParam("A", {"k1", "B", {}}), (fnd::Dictionary{{"k1", "A"}}));
    const fnd::Dictionary given{{"x", "y"}};
    // A dictionary as the first value is the result itself, and the list after it is not used.
    EXPECT_EQ(DictionaryAdditions::dictionaryWithVaParam(fnd::Value(given), {"ignored"}), given);

    // A stored null must read like a missing key: both give the default.
    const fnd::Dictionary d{{"n", fnd::Value::null()}, {"t", "v"}};
    EXPECT_EQ(DictionaryAdditions::getStringValueForKey(d, "n", "def"), fnd::Value("def"));
    EXPECT_EQ(DictionaryAdditions::getStringValueForKey(d, "t", "def"), fnd::Value("v"));
    EXPECT_EQ(DictionaryAdditions::getStringValueForKey(d, "none", "def"), fnd::Value("def"));

    EXPECT_EQ(DictionaryAdditions::getURL({{"a", "1"}}, "http://h/p"), "http://h/p?a=1");
    // An address that already has a query is extended with "&" instead of a second "?".
    EXPECT_EQ(DictionaryAdditions::getURL({{"a", "1"}}, "http://h/p?x=0"), "http://h/p?x=0&a=1");
    EXPECT_EQ(DictionaryAdditions::getURL({{"a", "x y"}, {"n", 5}}, "http://h/p"), "http://h/p?a=x%20y&n=5");
}

TEST(DateAdditions, ChinaTimeWhateverTheDeviceZone) {
    const fnd::Date halfPastMidnightUtc{1420072200};  // 2015-01-01 00:30 UTC
    EXPECT_EQ(DateAdditions::dateString(halfPastMidnightUtc, "yyyyMMdd"), "20150101");
    // 00:30 UTC plus eight hours is 08:30:00. The date is the same in both zones here, so this
    // line is the one that proves the zone.
    EXPECT_EQ(DateAdditions::dateString(halfPastMidnightUtc, "HHmmss"), "083000");
}

TEST(URLParser, QueryVariables) {
    // The doubled "&" leaves an empty piece, which must not hide the variable after it.
    URLParser p("app://h/pay?orderId=12&&amt=5&empty=");
    EXPECT_EQ(p.valueForVariable("orderId"), "12");
    EXPECT_EQ(p.valueForVariable("amt"), "5");
    // Names match as a whole: "order" is only the beginning of orderId.
    EXPECT_FALSE(p.valueForVariable("order"));
    // A variable with an empty value reads the same as an absent one.
    EXPECT_FALSE(p.valueForVariable("empty"));
    EXPECT_FALSE(URLParser("app://h/pay").valueForVariable("orderId"));
}

TEST(ArrayShuffling, KeepsEveryElementOnce) {
    fnd::Array keys;
    for (int i = 0; i < 10; ++i) keys.emplace_back(i);
    fnd::Array shuffled = ArrayShuffling::shuffledArray(keys);
    // Stops the test on a wrong size, since the loop below indexes ten elements.
    ASSERT_EQ(shuffled.size(), 10u);
    std::vector<int64_t> seen;
    for (const auto& v : shuffled) seen.push_back(*v.integer());
    // Sorting removes the random order, so the test holds for whatever shuffle came out; finding i
    // at place i then proves that nothing was lost or doubled.
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(seen[size_t(i)], i);
    fnd::Array one{fnd::Value(1)};
    ArrayShuffling::shuffle(one);
    EXPECT_EQ(one.size(), 1u);
}

}  // namespace
