#pragma once
// Text helpers with the semantics of the platform's string class: lengths and ranges count UTF-16 code
// units, numeric reads take the leading number and give 0 when there is none, and encodings (hex,
// percent-escapes, Base64, GB 18030) give nothing on malformed input instead of throwing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace fnd::text {

// "Not found" location of a Range.
inline constexpr size_t NotFound = SIZE_MAX;

// A range of UTF-16 code units, as the platform's string ranges are.
struct Range {
    size_t location = NotFound;
    size_t length = 0;
    bool found() const { return location != NotFound; }
    size_t end() const { return location + length; }
    friend bool operator==(const Range&, const Range&) = default;
};

// --- UTF-16 lengths and ranges (text is UTF-8) ---

// Number of UTF-16 code units of the text (a character outside the BMP counts 2). Malformed UTF-8 bytes
// count one unit each, as their replacement character would.
size_t utf16Length(std::string_view text);
// The part of the text in the UTF-16 range, clamped to the text's length (never throws). A range that
// splits a surrogate pair gives U+FFFD for the half character.
std::string substring(std::string_view text, size_t location, size_t length);
inline std::string substring(std::string_view text, Range range) {
    return substring(text, range.location, range.length);
}
std::string substringFrom(std::string_view text, size_t location);  // from location to the end
std::string substringTo(std::string_view text, size_t location);    // the first `location` units
// The first occurrence of `what` (UTF-16 range), optionally ignoring case (simple case folding);
// {NotFound, 0} when absent or when `what` is empty.
Range find(std::string_view text, std::string_view what, bool ignoreCase = false);
// The last occurrence (backwards search).
Range findLast(std::string_view text, std::string_view what, bool ignoreCase = false);

// --- Numeric reads: leading whitespace, optional sign, leading digits; 0 when there are none ---

int32_t intValue(std::string_view text);      // INT32_MAX / INT32_MIN on overflow
int64_t integerValue(std::string_view text);  // INT64_MAX / INT64_MIN on overflow
double doubleValue(std::string_view text);    // decimal, optional fraction and exponent; ±HUGE_VAL on overflow
float floatValue(std::string_view text);      // the same read in single precision
// true for a leading Y/y/T/t or a nonzero leading number ("  +007" is true, "0x1" is false).
bool boolValue(std::string_view text);

// --- Comparison and search ---

// -1, 0 or 1 comparing by Unicode case folding.
int compareIgnoringCase(std::string_view a, std::string_view b);
inline bool equalsIgnoringCase(std::string_view a, std::string_view b) { return compareIgnoringCase(a, b) == 0; }
bool contains(std::string_view text, std::string_view what);  // false for an empty `what`
bool containsIgnoringCase(std::string_view text, std::string_view what);
inline bool hasPrefix(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
inline bool hasSuffix(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }
std::string lowercase(std::string_view text);  // Unicode, locale independent
std::string uppercase(std::string_view text);

// --- Editing ---

// The pieces between separators: "a,,b" → {"a", "", "b"}; "" → {""}; an empty separator → {text}.
std::vector<std::string> split(std::string_view text, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
// Every occurrence of `what` replaced, scanning left to right without overlap; an empty `what` changes nothing.
std::string replaceAll(std::string_view text, std::string_view what, std::string_view with);
// Without leading and trailing spaces and tabs (Unicode space separators included).
std::string trimWhitespace(std::string_view text);
// Without leading and trailing whitespace and line breaks.
std::string trimWhitespaceAndNewlines(std::string_view text);

// --- Encodings ---

// Upper-case hexadecimal text of bytes; reading accepts either case (nothing on malformed text).
inline std::string hexOf(ByteView bytes) { return toHex(bytes); }
inline std::optional<Bytes> bytesOfHex(std::string_view hex) { return fromHex(hex); }

// Characters left as is by percentEncode (besides these, every UTF-8 byte becomes %XX, upper case).
inline constexpr std::string_view kUnreservedCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
inline constexpr std::string_view kUrlQueryAllowed =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/?";
inline constexpr std::string_view kUrlPathAllowed =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:@/";
inline constexpr std::string_view kUrlFragmentAllowed = kUrlQueryAllowed;
inline constexpr std::string_view kUrlHostAllowed =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~!$&'()*+,;=:[]";

// Percent-escapes every byte of the UTF-8 text except the ASCII characters listed in `allowed`.
std::string percentEncode(std::string_view text, std::string_view allowed);
// Replaces %XX escapes (either case) with their bytes; nothing when an escape is malformed or the result
// is not valid UTF-8. '+' stays '+'.
std::optional<std::string> percentDecode(std::string_view text);

// Base64 in one line with '=' padding.
std::string base64Encode(ByteView bytes);
// Strict decode: nothing on any character outside the alphabet or wrong padding, unless told to skip
// characters outside the alphabet (line breaks, spaces).
std::optional<Bytes> base64Decode(std::string_view text, bool ignoreUnknownCharacters = false);

// UTF-8 text to GB 18030 bytes and back; nothing when the input is not valid in its encoding.
std::optional<Bytes> toGB18030(std::string_view utf8);
std::optional<std::string> fromGB18030(ByteView bytes);

// True when the text is well-formed UTF-8.
// Appends the UTF-8 form of a code point; surrogates and values past U+10FFFF append U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);
bool isValidUtf8(std::string_view text);
// The text with each malformed UTF-8 byte replaced by U+FFFD.
std::string toValidUtf8(std::string_view text);

}  // namespace fnd::text
