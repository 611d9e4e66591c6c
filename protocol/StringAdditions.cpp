/*
 * Stateless text helpers over the foundation's text, regex and JSON functions. The checks answer
 * yes or no without changing their input, while the conversions return a new value and mostly
 * report failure as an empty result.
 */
#include "protocol/StringAdditions.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"

std::string StringAdditions::cvStringByApplyingSubstitutions(std::string_view text,
                                                             const fnd::Dictionary& substitutions) {
    std::string out(text);
    for (const auto& [key, value] : substitutions) {
        // Each replacement works on the result so far, so a value that itself contains "${b}" is
        // filled in too if the entry b comes later.
        out = fnd::text::replaceAll(out, "${" + key + "}", value.description());
    }
    return out;
}

bool StringAdditions::isEmptyOrWhitespace(std::string_view text) {
    return text.empty() || fnd::text::trimWhitespace(text).empty();
}

std::string StringAdditions::stringWithInt(int64_t value) { return std::to_string(value); }

namespace {
bool asciiDigits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}
}  // namespace

bool StringAdditions::isPhoneNumberString(std::string_view text) {
    // The length is tested first, which makes reading text[0] and text[1] valid for short or empty
    // input.
    return text.size() == 11 && text[0] == '1' && text[1] >= '3' && asciiDigits(text);
}

bool StringAdditions::isBankCardNumber(std::string_view text) {
    return text.size() >= 12 && text.size() <= 19 && asciiDigits(text);
}

bool StringAdditions::isEmailString(std::string_view text) {
    static const fnd::Regex re(R"(\b([a-zA-Z0-9%_.+\-]+)@([a-zA-Z0-9.\-]+?\.[a-zA-Z]{2,6})\b)", true);
    return re.firstMatch(text).has_value();
}

bool StringAdditions::isEmpty(const fnd::Value& value) {
    // A number counts as empty here, since only a text value gives a pointer.
    const std::string* text = value.text();
    return !text || fnd::text::trimWhitespaceAndNewlines(*text).empty();
}

bool StringAdditions::isVaildString(std::string_view text, std::string_view pattern) {
    return fnd::Regex::wholeMatch(pattern, text);
}

bool StringAdditions::isIDCardNumber18(std::string_view text) {
    // Despite the name, 15 digits match as well; isIDCardNumber rules them out by length before it
    // calls this.
    return isVaildString(text, R"((^\d{15}$)|(^\d{17}([0-9]|X)$))");
}

bool StringAdditions::isIDCardNumber(std::string_view text) {
    const std::string upper = fnd::text::uppercase(text);
    // Upper-casing first lets a final "x" match the pattern, which knows only "X".
    return fnd::text::utf16Length(upper) == 18 && isIDCardNumber18(upper);
}

std::string StringAdditions::URLEncodedString(std::string_view text) {
    return fnd::text::percentEncode(text, fnd::text::kUnreservedCharacters);
}

std::optional<std::string> StringAdditions::URLGBKEncodedString(std::string_view text) {
    auto bytes = fnd::text::toGB18030(text);
    if (!bytes) return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t b : *bytes) {
        // Bytes from 0x80 up belong to multi-byte characters and are always escaped; byte 0xD6
        // becomes "%D6", high half first.
        if (b < 0x80 && fnd::text::kUnreservedCharacters.find(char(b)) != std::string_view::npos) {
            out += char(b);
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::optional<std::string> StringAdditions::URLDecodedString(std::string_view text) {
    return fnd::text::percentDecode(text);
}

fnd::Value StringAdditions::dictionaryToJson(std::string_view text) {
    auto value = fnd::Json::read(text);
    if (!value || !value->isDictionary()) return {};
    return *value;
}

fnd::Dictionary StringAdditions::parse_dictionary(std::string_view text) {
    fnd::Dictionary out;
    for (const std::string& piece : fnd::text::split(text, "&")) {
        const auto parts = fnd::text::split(piece, "=");
        // A value with a bare "=" splits into more than two parts, so "a=b=c" is dropped whole.
        if (parts.size() != 2) continue;
        // A value whose escapes cannot be decoded is kept under its key as an empty text.
        out.set(parts[0], fnd::Value(URLDecodedString(parts[1]).value_or(std::string())));
    }
    return out;
}
