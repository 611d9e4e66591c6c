/*
 * Formats text in one pass over the format string. formatList() copies plain text, parses each
 * directive into a Directive and picks its argument, then appendConversion() converts that
 * argument to the type the conversion needs. Numbers are printed by snprintf with a rebuilt
 * directive whose length modifier fits the converted value, while texts and characters are cut and
 * padded here. Arguments are taken in printf's order: star width, star precision, then the value.
 */
#include "platform/foundation/Format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

namespace fnd {

namespace {

// Widths and precisions beyond this are clamped so a stray format cannot ask for gigabytes.
constexpr int kMaxField = 4096;

// One parsed directive. A width or precision of -1 means none was given, which differs from a
// precision of 0.
struct Directive {
    std::string flags;  // subset of "-+ #0"
    int width = -1;
    int precision = -1;
    int lengthBits = 0;  // 8 for hh, 16 for h, 0 otherwise
    char conversion = 0;
};

// The argument as a Value when it carries text or a Value; nil when missing.
Value asValue(const FormatArg* arg) {
    if (!arg) return Value();
    switch (arg->kind()) {
        case FormatArg::Kind::Signed: return Value(static_cast<long long>(arg->signedValue()));
        case FormatArg::Kind::Unsigned: return Value(static_cast<unsigned long long>(arg->unsignedValue()));
        case FormatArg::Kind::Floating: return Value(arg->floating());
        case FormatArg::Kind::CText: return Value(arg->cText());
        case FormatArg::Kind::Text: return Value(arg->textView());
        case FormatArg::Kind::Value: return arg->value();
    }
    return Value();
}

// Truncates toward zero and clamps, because casting an out-of-range double to an integer is
// undefined. NaN gives 0. The upper bound rounds to 2^63 as a double, so the comparison must
// include equality.
int64_t saturatedInteger(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

// The integer bits of the argument and the width they wrap at.
struct IntegerArg {
    uint64_t bits = 0;
    int width = 64;
};

// Signed values are sign-extended to 64 bits, so the width must be applied before printing: an int
// of -1 has all 64 bits set but counts as 32 wide. A missing argument gives 0.
IntegerArg integerOf(const FormatArg* arg) {
    if (!arg) return {};
    switch (arg->kind()) {
        case FormatArg::Kind::Signed: return {static_cast<uint64_t>(arg->signedValue()), arg->bits()};
        case FormatArg::Kind::Unsigned: return {arg->unsignedValue(), arg->bits()};
        case FormatArg::Kind::Floating: return {static_cast<uint64_t>(saturatedInteger(arg->floating())), 64};
        default: return {static_cast<uint64_t>(asValue(arg).integerValue()), 64};
    }
}

double floatingOf(const FormatArg* arg) {
    if (!arg) return 0;
    switch (arg->kind()) {
        case FormatArg::Kind::Signed: return double(arg->signedValue());
        case FormatArg::Kind::Unsigned: return double(arg->unsignedValue());
        case FormatArg::Kind::Floating: return arg->floating();
        default: return asValue(arg).doubleValue();
    }
}

// Rebuilds the directive for snprintf with the star values filled in and the caller's length
// modifier in place of the written one. Width 8 and precision 3 with "ll" and 'd' give "%8.3lld".
std::string printfDirective(const Directive& dir, const char* length, char conversion) {
    std::string out = "%";
    out += dir.flags;
    if (dir.width >= 0) out += std::to_string(dir.width);
    if (dir.precision >= 0) {
        out += '.';
        out += std::to_string(dir.precision);
    }
    out += length;
    out += conversion;
    return out;
}

// T must be exactly what fmt reads, since snprintf cannot check it: long long, unsigned long long
// or double.
template <class T>
void appendPrintf(std::string& out, const std::string& fmt, T value) {
    char small[128];
    int n = std::snprintf(small, sizeof small, fmt.c_str(), value);
    if (n < 0) return;
    // snprintf returns the full length without the terminator, so up to 127 characters fit; a
    // longer result is printed again into a buffer of the right size.
    if (size_t(n) < sizeof small) {
        out.append(small, size_t(n));
        return;
    }
    std::string big(size_t(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt.c_str(), value);
    out.append(big.data(), size_t(n));
}

// Pads a text to the width (counted in `units`), left or right.
void appendPadded(std::string& out, const Directive& dir, std::string_view text, size_t units) {
    size_t pad = dir.width > 0 && size_t(dir.width) > units ? size_t(dir.width) - units : 0;
    bool left = dir.flags.find('-') != std::string::npos;
    if (!left) out.append(pad, ' ');
    out.append(text);
    if (left) out.append(pad, ' ');
}

// The longest prefix of the UTF-8 text that fits `limit` bytes (or UTF-16 units) without splitting a character.
std::string_view truncated(std::string_view text, size_t limit, bool utf16Units) {
    size_t units = 0, i = 0;
    while (i < text.size()) {
        size_t len = 1;
        auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0xF0) len = 4;
        else if (b >= 0xE0) len = 3;
        else if (b >= 0xC0) len = 2;
        len = std::min(len, text.size() - i);
        // A four-byte character takes a surrogate pair in UTF-16, so it costs two units.
        size_t cost = utf16Units ? (len == 4 ? 2 : 1) : len;
        // With a limit of 4, two three-byte characters are cut to one when counting bytes, as 3 +
        // 3 exceeds 4, but both stay when counting UTF-16 units.
        if (units + cost > limit) break;
        units += cost;
        i += len;
    }
    return text.substr(0, i);
}


void appendConversion(std::string& out, Directive dir, const FormatArg* arg) {
    switch (dir.conversion) {
        case 'd':
        case 'i': {
            IntegerArg a = integerOf(arg);
            // h and hh can only narrow. An int of 300 under %hhd gets width 8, and its low byte
            // 0x2C prints as 44.
            int width = dir.lengthBits ? std::min(dir.lengthBits, a.width) : a.width;
            int64_t v;
            // The cast restores the sign at the chosen width, so an unsigned 4294967295 under %d
            // prints as -1.
            if (width == 8) v = static_cast<int8_t>(a.bits);
            else if (width == 16) v = static_cast<int16_t>(a.bits);
            else if (width == 32) v = static_cast<int32_t>(a.bits);
            else v = static_cast<int64_t>(a.bits);
            appendPrintf(out, printfDirective(dir, "ll", 'd'), static_cast<long long>(v));
            return;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            IntegerArg a = integerOf(arg);
            int width = dir.lengthBits ? std::min(dir.lengthBits, a.width) : a.width;
            // Shifting by 64 would be undefined, so the full width skips the mask. An int of -1
            // under %u is masked to 32 bits and prints 4294967295.
            uint64_t v = width >= 64 ? a.bits : (a.bits & ((uint64_t(1) << width) - 1));
            appendPrintf(out, printfDirective(dir, "ll", dir.conversion), static_cast<unsigned long long>(v));
            return;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            appendPrintf(out, printfDirective(dir, "", dir.conversion), floatingOf(arg));
            return;
        case 'c':
        case 'C': {
            uint32_t cp = uint32_t(integerOf(arg).bits);
            std::string ch;
            // 'c' emits the low byte alone, while 'C' encodes the number as a UTF-8 character.
            // Either counts as one unit of width.
            if (dir.conversion == 'c')
                ch += char(cp & 0xFF);
            else
                text::appendUtf8(ch, cp);
            appendPadded(out, dir, ch, 1);
            return;
        }
        case 's':
        case 'S':
        case '@': {
            std::string text;
            // C strings are handled apart from asValue() so that a null pointer prints as
            // "(null)".
            if (arg && arg->kind() == FormatArg::Kind::CText)
                text = arg->cText() ? arg->cText() : "(null)";
            else if (arg && arg->kind() == FormatArg::Kind::Text)
                text = std::string(arg->textView());
            else
                text = asValue(arg).description();
            // Width and precision count UTF-16 units for '@' and bytes for 's' and 'S'. Two
            // three-byte characters get two spaces of padding under %4@ and none under %4s.
            const bool utf16 = dir.conversion == '@';
            std::string_view shown = text;
            if (dir.precision >= 0) shown = truncated(shown, size_t(dir.precision), utf16);
            appendPadded(out, dir, shown, utf16 ? text::utf16Length(shown) : shown.size());
            return;
        }
        default:
            return;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at i (clamped to kMaxField); false when there is none.
bool readNumber(std::string_view f, size_t& i, int& value) {
    // On failure neither i nor value changes; callers rely on this to keep -1 for an absent width
    // and to try a parse at a copied position.
    if (i >= f.size() || !isDigit(f[i])) return false;
    long v = 0;
    while (i < f.size() && isDigit(f[i])) {
        // The cap keeps the product from overflowing while the remaining digits are still
        // consumed.
        v = std::min<long>(v * 10 + (f[i] - '0'), 1000000);
        ++i;
    }
    value = int(std::min<long>(v, kMaxField));
    return true;
}

}  // namespace

std::string formatList(std::string_view f, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(f.size() + 16);
    // Shared by values and stars without a position. Positional arguments do not move it, so "%2$@
    // %@" prints the second argument and then the first.
    size_t nextArg = 0;
    // An index past the end gives null, which the conversions treat as nil or zero.
    auto argAt = [&](size_t index) -> const FormatArg* { return index < args.size() ? &args[index] : nullptr; };
    // An argument given by "n$" (1-based) or the next one in order.
    auto takeArg = [&](int position) -> const FormatArg* {
        if (position > 0) return argAt(size_t(position - 1));
        return argAt(nextArg++);
    };
    auto intArg = [&](const FormatArg* a) -> long {
        IntegerArg v = integerOf(a);
        // A 32-bit argument is read as signed, so an unsigned 4294967295 given for a star counts
        // as -1.
        return v.width == 32 ? long(int32_t(v.bits)) : long(int64_t(v.bits));
    };

    for (size_t i = 0; i < f.size();) {
        if (f[i] != '%') {
            size_t next = f.find('%', i);
            if (next == std::string_view::npos) next = f.size();
            out.append(f.substr(i, next - i));
            i = next;
            continue;
        }
        // Remembers the percent sign so that an unfinished or unknown directive can be copied out
        // as written.
        const size_t start = i++;
        if (i < f.size() && f[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Directive dir;
        int position = 0;
        // Positional argument: digits followed by '$'.
        {
            size_t j = i;
            int n;
            // Parsed on a copy of the index, since the digits may be something else: "%2$d" names
            // argument 2, but in "%25d" no '$' follows and the digits are read again as the width.
            // In "%05d" the zero then becomes a flag.
            if (readNumber(f, j, n) && j < f.size() && f[j] == '$' && n > 0) {
                position = n;
                i = j + 1;
            }
        }
        for (; i < f.size(); ++i) {
            char c = f[i];
            if (c == '-' || c == '+' || c == ' ' || c == '#' || c == '0') {
                // Each flag is kept once, and the apostrophe is accepted but dropped.
                if (dir.flags.find(c) == std::string::npos) dir.flags += c;
            } else if (c != '\'') {
                break;
            }
        }
        // Expects k at the star and leaves it after the star, or after "n$" when the star names
        // its argument.
        auto starValue = [&](size_t& k) -> long {
            ++k;  // '*'
            size_t j = k;
            int n;
            if (readNumber(f, j, n) && j < f.size() && f[j] == '$') {
                k = j + 1;
                return intArg(argAt(size_t(n - 1)));
            }
            return intArg(argAt(nextArg++));
        };
        if (i < f.size() && f[i] == '*') {
            long w = starValue(i);
            // As in printf, a negative star width means left alignment: -8 becomes the '-' flag
            // with width 8.
            if (w < 0) {
                if (dir.flags.find('-') == std::string::npos) dir.flags += '-';
                w = -w;
            }
            dir.width = int(std::min<long>(w, kMaxField));
        } else {
            readNumber(f, i, dir.width);
        }
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (i < f.size() && f[i] == '*') {
                long p = starValue(i);
                // A negative star precision counts as none given.
                dir.precision = p < 0 ? -1 : int(std::min<long>(p, kMaxField));
            } else if (!readNumber(f, i, dir.precision)) {
                // A dot without digits means precision 0, so "%.f" prints 3.7 as 4.
                dir.precision = 0;
            }
        }
        // Length modifiers: the argument's own type decides, except hh and h, which narrow.
        while (i < f.size() && (f[i] == 'h' || f[i] == 'l' || f[i] == 'q' || f[i] == 'L' || f[i] == 'z' ||
                                f[i] == 't' || f[i] == 'j')) {
            // The first h gives 16 bits and a second one 8.
            if (f[i] == 'h') dir.lengthBits = dir.lengthBits == 16 ? 8 : 16;
            ++i;
        }
        if (i >= f.size()) {
            out.append(f.substr(start));  // an unfinished conversion is printed as written
            break;
        }
        dir.conversion = f[i++];
        static constexpr std::string_view kKnown = "diuoxXcCsS@fFeEgGaA";
        // An unknown conversion is copied as written and takes no value argument, though any stars
        // before it have already taken theirs.
        if (kKnown.find(dir.conversion) == std::string_view::npos) {
            out.append(f.substr(start, i - start));
            continue;
        }
        appendConversion(out, dir, takeArg(position));
    }
    return out;
}

}  // namespace fnd
