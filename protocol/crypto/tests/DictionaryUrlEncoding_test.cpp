/*
 * Compares the URL encoder's results with tables of expected texts, first for single strings and
 * then for whole dictionaries. The text or the case name is printed on a mismatch.
 */
#include "protocol/crypto/DictionaryUrlEncoding.h"

#include <gtest/gtest.h>

#include "platform/foundation/Value.h"

namespace {

TEST(DictionaryUrlEncoding, EncodeurlDropsSpacesAndEscapesAllButAFewMarks) {
    struct Case {
        std::string text, encoded;
    };
    // Only the space is dropped; tab and line feed are escaped as %09 and %0A. Escapes are made
    // per UTF-8 byte, so one Chinese character gives three of them.
    const Case kCases[] = {
        {"a b", "ab"},
        {" lead and trail ", "leadandtrail"},
        {"a/b", "a%2Fb"},
        {"x&y=z", "x&y=z"},
        {"Az09-_.();@&=", "Az09-_.();@&="},
        {"~+!*'$,/?%#[]{}:\"", "%7E%2B%21%2A%27%24%2C%2F%3F%25%23%5B%5D%7B%7D%3A%22"},
        {"<>\\^`|\t\n", "%3C%3E%5C%5E%60%7C%09%0A"},
        {"中", "%E4%B8%AD"},
        {"", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(DictionaryUrlEncoding::encodeurl(c.text), c.encoded) << c.text;
}

TEST(DictionaryUrlEncoding, UrlEncodedStringKeepsTheDictionaryOrder) {
    struct Case {
        const char* name;
        fnd::Dictionary dictionary;
        std::string encoded;
    };
    // Keys and values go through the same rules: "a b/c" loses its space and has its slash
    // escaped, giving "ab%2Fc".
    const Case kCases[] = {
        {"empty", {}, ""},
        {"space removed", {{"name", "Li Lei"}}, "name=LiLei"},
        {"insertion order, not sorted", {{"version", "1.0"}, {"osType", "01"}, {"amount", "1,00"}},
         "version=1.0&osType=01&amount=1%2C00"},
        {"keys are encoded too", {{"a b/c", "x"}}, "ab%2Fc=x"},
        {"numbers as text", {{"count", 12}, {"rate", 2.5}}, "count=12&rate=2.5"},
    };
    for (const auto& c : kCases) EXPECT_EQ(DictionaryUrlEncoding::urlEncodedString(c.dictionary), c.encoded) << c.name;
}

}  // namespace
