#pragma once
// Text additions the request client, the URL handler and the screens share: template substitution,
// blank-text tests, phone/e-mail/resident-ID tests, URL escaping and decoding, and small parsers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class StringAdditions {
public:
    // Every "${key}" replaced by its value, entry after entry in the dictionary's order; unknown
    // placeholders stay.
    static std::string cvStringByApplyingSubstitutions(std::string_view text, const fnd::Dictionary& substitutions);

    // Empty, or nothing left after trimming blanks and tabs (line breaks are not blank here).
    static bool isEmptyOrWhitespace(std::string_view text);
    static std::string stringWithInt(int64_t value);

    // A mainland mobile number: 11 digits starting 13 to 19 (every prefix of those, so that numbers of new
    // prefixes pass); the one rule every screen checks a mobile number by.
    static bool isPhoneNumberString(std::string_view text);
    // A bank card number as typed: 12 to 19 digits and nothing else.
    static bool isBankCardNumber(std::string_view text);
    // An e-mail address anywhere in the text.
    static bool isEmailString(std::string_view text);
    // Not a text, empty, or only white space and line breaks.
    static bool isEmpty(const fnd::Value& value);
    static bool isVaildString(std::string_view text, std::string_view pattern);
    static bool isIDCardNumber18(std::string_view text);
    // Seventeen digits and a digit or X (either case); no check digit is computed.
    static bool isIDCardNumber(std::string_view text);

    // Every character but ASCII letters, digits and - . _ ~ as upper-case %XX of its UTF-8 bytes.
    static std::string URLEncodedString(std::string_view text);
    // The same rule over GB 18030 bytes; nothing when the text has no GB 18030 form.
    static std::optional<std::string> URLGBKEncodedString(std::string_view text);
    // Percent-escapes replaced by their characters; nothing when the escapes do not form UTF-8.
    static std::optional<std::string> URLDecodedString(std::string_view text);
    // The JSON object of the text, or nil.
    static fnd::Value dictionaryToJson(std::string_view text);
    // key -> decoded value for each "key=value" piece between "&"; other pieces are dropped.
    static fnd::Dictionary parse_dictionary(std::string_view text);
};
