/*
 * Works on UTF-8 text while giving lengths and positions in UTF-16 units: searching, cutting,
 * number reading, case mapping, editing, and percent, Base64 and GB18030 coding. Code that walks
 * characters does so through nextCodePoint, which turns each bad byte into U+FFFD and always
 * advances, so malformed input cannot stall a loop. ICU supplies character categories, folding and
 * non-ASCII case mapping, with byte-wise shortcuts for pure ASCII. Decoders and converters return
 * nothing on malformed input, whereas the numeric reads use whatever number leads the text and
 * give zero when there is none. The only shared state is a cached C locale.
 */
#include "platform/foundation/Text.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <limits>
#include <locale.h>

#include <iconv.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "platform/foundation/IcuText.h"

namespace fnd::text {

using fnd::detail::unicodeOf;
using fnd::detail::utf8Of;

namespace {

// Doubles as the error signal of nextCodePoint; callers that must tell it from a real U+FFFD in
// the text look at how many bytes were consumed.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `i` (advancing it). Malformed or truncated sequences, overlong forms and
// surrogates give U+FFFD and consume one byte.
char32_t nextCodePoint(std::string_view s, size_t& i) {
    // The caller guarantees i < s.size(); the first byte is read without a check.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t need;
    // min is the smallest value that needs this sequence length. C0 80 decodes to 0, below 0x80,
    // and is rejected as overlong.
    char32_t cp, min;
    if ((b0 & 0xE0) == 0xC0) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    // The lead byte and its need continuation bytes must all fit: with two bytes left and need = 2
    // the sequence is truncated.
    if (s.size() - i <= need) {
        ++i;
        return kReplacement;
    }
    for (size_t k = 1; k <= need; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += need + 1;
    return cp;
}


// Code points from U+10000 up take a surrogate pair in UTF-16; a replaced bad byte counts as one
// unit.
size_t unitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// Whitespace: tab and the Unicode space separators. Newlines: U+000A–U+000D, U+0085 and the line and
// paragraph separators.
bool isWhitespace(char32_t c) { return c == '\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR; }
bool isWhitespaceOrNewline(char32_t c) {
    if (c >= 0x0A && c <= 0x0D) return true;
    // U+0085 is a control character to ICU, so the separator tests below would miss it.
    if (c == 0x85) return true;
    auto t = u_charType(UChar32(c));
    return isWhitespace(c) || t == U_LINE_SEPARATOR || t == U_PARAGRAPH_SEPARATOR;
}

// Byte offset of the first character that is not leading whitespace or newline.
size_t skipLeadingSpace(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        // Decoding moves a copy, so the first character that is not space stays unconsumed.
        size_t next = i;
        if (!isWhitespaceOrNewline(nextCodePoint(s, next))) break;
        i = next;
    }
    return i;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads optional space, one sign and digits, stopping at the first other character: "  -42px"
// gives -42. Without digits the result is 0; values out of range saturate to the nearest limit.
template <class I>
I leadingInteger(std::string_view s) {
    size_t i = skipLeadingSpace(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Accumulate negatively so that the minimum value is reachable without overflow.
    I value = 0;
    constexpr I min = std::numeric_limits<I>::min();
    bool overflow = false;
    for (; i < s.size() && isDigit(s[i]); ++i) {
        I digit = I(s[i] - '0');
        if (overflow) continue;
        // Tests value * 10 - digit >= min without computing it. For int32_t and value -214748364,
        // digit 8 gives the bound -214748364 and passes, reaching the minimum exactly; digit 9
        // gives -214748363 and overflows.
        if (value < (min + digit) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 - digit;
    }
    if (overflow) return negative ? min : std::numeric_limits<I>::max();
    if (negative) return value;
    // Unsigned or plus-signed text such as "2147483648" accumulates to exactly the minimum, which
    // has no positive counterpart, so it becomes 2147483647.
    return value == min ? std::numeric_limits<I>::max() : I(-value);
}

// The leading decimal number (sign, digits, fraction, exponent) in C-locale form; empty when none.
std::string leadingDecimal(std::string_view s) {
    size_t i = skipLeadingSpace(s);
    size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    // Digits on either side of the point will do: ".5" and "5." are numbers, while "." and "-" are
    // not.
    if (digits == 0) return {};
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent is looked at through j and accepted only if a digit follows, so "1.5em"
        // yields "1.5".
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            i = j;
        }
    }
    return std::string(s.substr(start, i - start));
}

locale_t cLocale() {
    // Created on first use and kept for the life of the process. Parsing with it makes '.' the
    // decimal point whatever locale the program has set.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return loc;
}


// Code points (optionally simply case-folded) with the UTF-16 offset at which each starts; the offsets
// vector has one extra entry: the total UTF-16 length.
struct Decoded {
    std::u32string points;
    std::vector<size_t> offsets;
};

Decoded decode(std::string_view s, bool fold) {
    Decoded d;
    size_t units = 0;
    for (size_t i = 0; i < s.size();) {
        char32_t cp = nextCodePoint(s, i);
        // Offsets count the original characters, not the folded ones. "a", U+1F600, "b" gives 0,
        // 1, 3 and the closing 4.
        d.offsets.push_back(units);
        units += unitsOf(cp);
        d.points.push_back(fold ? char32_t(u_foldCase(UChar32(cp), U_FOLD_CASE_DEFAULT)) : cp);
    }
    d.offsets.push_back(units);
    return d;
}

Range findIn(std::string_view text, std::string_view what, bool ignoreCase, bool last) {
    // An empty needle is never found, although string_view::find would report it at 0.
    if (what.empty() || text.empty()) return {};
    if (!ignoreCase) {
        size_t at = last ? text.rfind(what) : text.find(what);
        if (at == std::string_view::npos) return {};
        // The search runs on bytes and the hit is converted afterwards: "=" in "é=1" sits at byte
        // 2 but at UTF-16 position 1.
        return {utf16Length(text.substr(0, at)), utf16Length(what)};
    }
    // Simple folding maps one code point to one code point, so an index into the folded text is
    // also an index into offsets.
    Decoded t = decode(text, true), w = decode(what, true);
    if (w.points.size() > t.points.size()) return {};
    auto at = last ? t.points.rfind(w.points) : t.points.find(w.points);
    if (at == std::u32string::npos) return {};
    size_t start = t.offsets[at];
    // The extra last offset makes this valid for a match that ends at the end of the text.
    return {start, t.offsets[at + w.points.size()] - start};
}

std::string trimmed(std::string_view s, bool (*strip)(char32_t)) {
    size_t begin = 0;
    while (begin < s.size()) {
        size_t next = begin;
        if (!strip(nextCodePoint(s, next))) break;
        begin = next;
    }
    // end moves only past characters that are kept, so inner space survives and trailing space
    // does not: " a b " has begin 1 and end 4, giving "a b". Text made up only of stripped
    // characters leaves end at begin, hence empty.
    size_t end = begin;
    for (size_t i = begin; i < s.size();) {
        char32_t cp = nextCodePoint(s, i);
        if (!strip(cp)) end = i;
    }
    return std::string(s.substr(begin, end - begin));
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
    // Surrogates and values beyond U+10FFFF have no UTF-8 form, so they are written as U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// ---- UTF-16 lengths and ranges ----------------------------------------------------------------------------

size_t utf16Length(std::string_view text) {
    size_t units = 0;
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i, ++units;
            continue;
        }
        units += unitsOf(nextCodePoint(text, i));
    }
    return units;
}

std::string substring(std::string_view text, size_t location, size_t length) {
    // Clamped so that the SIZE_MAX passed by substringFrom does not wrap around when location is
    // added.
    const size_t end = length > SIZE_MAX - location ? SIZE_MAX : location + length;
    std::string out;
    size_t units = 0;
    for (size_t i = 0; i < text.size() && units < end;) {
        size_t start = i;
        char32_t cp = nextCodePoint(text, i);
        size_t w = unitsOf(cp);
        // A character wholly inside the range is copied as its original bytes, malformed ones
        // included. One cut by an edge leaves U+FFFD: for U+1F600, units 1 to 2 hold only the
        // second half of its pair.
        if (units >= location && units + w <= end)
            out.append(text.substr(start, i - start));
        else if (units < end && units + w > location)
            appendUtf8(out, kReplacement);  // half of a surrogate pair
        units += w;
    }
    return out;
}

std::string substringFrom(std::string_view text, size_t location) { return substring(text, location, SIZE_MAX); }
std::string substringTo(std::string_view text, size_t location) { return substring(text, 0, location); }

Range find(std::string_view text, std::string_view what, bool ignoreCase) {
    return findIn(text, what, ignoreCase, false);
}
Range findLast(std::string_view text, std::string_view what, bool ignoreCase) {
    return findIn(text, what, ignoreCase, true);
}

// ---- Numeric reads ---------------------------------------------------------------------------------------

int32_t intValue(std::string_view text) { return leadingInteger<int32_t>(text); }
int64_t integerValue(std::string_view text) { return leadingInteger<int64_t>(text); }

double doubleValue(std::string_view text) {
    std::string number = leadingDecimal(text);
    if (number.empty()) return 0;
    // leadingDecimal lets through only signs, digits, a point and an exponent, so forms strtod
    // itself would accept, such as "inf" or "0x10", never reach it as such.
    return strtod_l(number.c_str(), nullptr, cLocale());
}

float floatValue(std::string_view text) {
    std::string number = leadingDecimal(text);
    if (number.empty()) return 0;
    // Parsed directly as float, which rounds once; going through double could round twice.
    return strtof_l(number.c_str(), nullptr, cLocale());
}

bool boolValue(std::string_view text) {
    size_t i = skipLeadingSpace(text);
    // Skips a sign and leading zeros, then decides on one character: "-007" and "yes" are true,
    // "0", "no" and "0.5" are false.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i >= text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// ---- Comparison and search -------------------------------------------------------------------------------

int compareIgnoringCase(std::string_view a, std::string_view b) {
    if (isAscii(a) && isAscii(b)) {
        size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            int x = std::tolower(static_cast<unsigned char>(a[i])), y = std::tolower(static_cast<unsigned char>(b[i]));
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    // Folds case over the full text, and compares by code point rather than by UTF-16 unit, so
    // characters above U+FFFF sort after the rest.
    int8_t r = unicodeOf(a).caseCompare(unicodeOf(b), U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool contains(std::string_view text, std::string_view what) {
    return !what.empty() && text.find(what) != std::string_view::npos;
}

bool containsIgnoringCase(std::string_view text, std::string_view what) { return find(text, what, true).found(); }

std::string lowercase(std::string_view text) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
        return out;
    }
    // The root locale keeps the result independent of the user's language, such as the Turkish
    // rules for i. Full mapping can change the length: uppercase turns "ß" into "SS".
    return utf8Of(unicodeOf(text).toLower(icu::Locale::getRoot()));
}

std::string uppercase(std::string_view text) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
        return out;
    }
    return utf8Of(unicodeOf(text).toUpper(icu::Locale::getRoot()));
}

// ---- Editing ---------------------------------------------------------------------------------------------

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    if (separator.empty()) return {std::string(text)};
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty pieces are kept: "a,,b" gives "a", "" and "b", and a trailing separator adds a final
    // empty piece. The result therefore always has at least one element.
    for (size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size())
        parts.emplace_back(text.substr(start, at - start));
    parts.emplace_back(text.substr(start));
    return parts;
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string replaceAll(std::string_view text, std::string_view what, std::string_view with) {
    if (what.empty()) return std::string(text);
    std::string out;
    size_t start = 0;
    // The search resumes in the source behind each match, so inserted text is never searched
    // again. Replacing "aa" by "b" in "aaa" gives "ba".
    for (size_t at; (at = text.find(what, start)) != std::string_view::npos; start = at + what.size()) {
        out.append(text.substr(start, at - start));
        out.append(with);
    }
    out.append(text.substr(start));
    return out;
}

std::string trimWhitespace(std::string_view text) { return trimmed(text, isWhitespace); }
std::string trimWhitespaceAndNewlines(std::string_view text) { return trimmed(text, isWhitespaceOrNewline); }

// ---- Encodings -------------------------------------------------------------------------------------------

std::string percentEncode(std::string_view text, std::string_view allowed) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        // allowed is a set of single ASCII bytes. Bytes from 0x80 up are escaped even if listed
        // there, so "é" becomes %C3%A9.
        if (b < 0x80 && allowed.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both hex digits must be present, so "%4" at the end fails.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexDigitValue(text[i + 1]), lo = hexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi << 4 | lo);
        i += 2;
    }
    // Checked on the whole result, since one character may span several escapes: %C3%A9 is valid,
    // %C3 alone is not.
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

std::string base64Encode(ByteView bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One or two leftover bytes are filled up with zero bits and marked by '='. The single byte
    // 0x4D gives indexes 19 and 16, hence "TQ==".
    if (size_t rest = bytes.size() - i) {
        uint32_t v = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<Bytes> base64Decode(std::string_view text, bool ignoreUnknownCharacters) {
    auto valueOf = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    // Collect alphabet characters and the padding that ends them.
    std::string symbols;
    size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (valueOf(c) < 0) {
            if (ignoreUnknownCharacters) continue;
            return std::nullopt;
        }
        if (padding) return std::nullopt;  // data after padding
        symbols += c;
    }
    // Padding is required, not optional: "TQ" without its two '=' is rejected.
    if ((symbols.size() + padding) % 4 != 0 || padding > 2) return std::nullopt;
    if (symbols.size() % 4 == 1) return std::nullopt;
    if (padding && (symbols.size() + padding) % 4 != 0) return std::nullopt;
    if (padding && 4 - symbols.size() % 4 != padding) return std::nullopt;
    Bytes out;
    out.reserve(symbols.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : symbols) {
        // Each symbol adds six bits and a byte leaves as soon as eight are there. "TQ" makes 19 *
        // 64 + 16 = 1232 in 12 bits; shifting by 4 gives 77, or 0x4D, and the last 4 bits are
        // dropped.
        acc = (acc << 6) | uint32_t(valueOf(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    return out;
}

namespace {

std::optional<std::string> convert(const char* to, const char* from, std::string_view input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return std::nullopt;
    std::string out(input.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    size_t produced = 0;
    bool ok = true;
    while (inLeft > 0) {
        // Recomputed on each round because resize may move the buffer; iconv itself has advanced
        // in and inLeft, so conversion continues where it stopped.
        char* dst = out.data() + produced;
        size_t outLeft = out.size() - produced;
        size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        produced = out.size() - outLeft;
        if (r != size_t(-1)) break;
        // A full buffer is the one recoverable error: output so far is kept and the size doubled.
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        ok = false;  // EILSEQ or EINVAL: malformed or truncated input
        break;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(produced);
    return out;
}

}  // namespace

std::optional<Bytes> toGB18030(std::string_view utf8) {
    if (!isValidUtf8(utf8)) return std::nullopt;
    auto out = convert("GB18030", "UTF-8", utf8);
    if (!out) return std::nullopt;
    return bytesOf(*out);
}

std::optional<std::string> fromGB18030(ByteView bytes) {
    auto out = convert("UTF-8", "GB18030", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!out || !isValidUtf8(*out)) return std::nullopt;
    return out;
}

bool isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        if (nextCodePoint(text, i) == kReplacement) {
            // A genuine U+FFFD is three bytes long; a malformed sequence consumed one.
            if (i - start != 3) return false;
        }
    }
    return true;
}

std::string toValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        char32_t cp = nextCodePoint(text, i);
        // Only bad bytes are replaced, one U+FFFD each, so a truncated E2 82 becomes two. Valid
        // text, a real U+FFFD included, is copied byte for byte.
        if (cp == kReplacement && i - start != 3)
            appendUtf8(out, kReplacement);
        else
            out.append(text.substr(start, i - start));
    }
    return out;
}

}  // namespace fnd::text
