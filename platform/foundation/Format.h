#pragma once
// printf-compatible formatting whose arguments carry their type, so a mismatched conversion cannot read
// the wrong bytes. Conversions: d i u o x X c C s @ f F e E g G a A %, with flags (- + space # 0), width and
// precision (numbers or *), length modifiers (accepted; the argument's own type decides), and positional
// arguments (%1$@). "%@" prints Value::description(): 12.5 → "12.5", 100 → "100", nil → "(null)".
//
// Mismatches convert instead of misreading: a floating argument to %d is truncated, an integer to %f
// widened, a Value to %d / %f read with integerValue() / doubleValue(), a number to %@ or %s printed as
// its description. A missing argument counts as nil (%@ → "(null)", %d → "0"). Negative integers under
// %u %x %X %o wrap at the argument's own width (32 bits for int, 64 for long), as printf does.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace fnd {

class Value;

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Floating, CText, Text, Value };

    FormatArg(bool v) : kind_(Kind::Signed), bits_(32), i_(v ? 1 : 0) {}
    FormatArg(char v) : kind_(Kind::Signed), bits_(32), i_(v) {}
    FormatArg(signed char v) : kind_(Kind::Signed), bits_(32), i_(v) {}
    FormatArg(unsigned char v) : kind_(Kind::Signed), bits_(32), i_(v) {}
    FormatArg(short v) : kind_(Kind::Signed), bits_(32), i_(v) {}
    FormatArg(unsigned short v) : kind_(Kind::Signed), bits_(32), i_(v) {}
    FormatArg(char16_t v) : kind_(Kind::Signed), bits_(32), i_(v) {}
    FormatArg(char32_t v) : kind_(Kind::Signed), bits_(32), i_(v) {}
    FormatArg(int v) : kind_(Kind::Signed), bits_(32), i_(v) {}
    FormatArg(long v) : kind_(Kind::Signed), bits_(64), i_(v) {}
    FormatArg(long long v) : kind_(Kind::Signed), bits_(64), i_(v) {}
    FormatArg(unsigned v) : kind_(Kind::Unsigned), bits_(32), u_(v) {}
    FormatArg(unsigned long v) : kind_(Kind::Unsigned), bits_(64), u_(v) {}
    FormatArg(unsigned long long v) : kind_(Kind::Unsigned), bits_(64), u_(v) {}
    FormatArg(float v) : kind_(Kind::Floating), d_(v) {}
    FormatArg(double v) : kind_(Kind::Floating), d_(v) {}
    FormatArg(const char* v) : kind_(Kind::CText), c_(v) {}
    FormatArg(char* v) : kind_(Kind::CText), c_(v) {}
    FormatArg(const std::string& v) : kind_(Kind::Text), s_(v) {}
    FormatArg(std::string_view v) : kind_(Kind::Text), s_(v) {}
    // Exactly a Value (no conversion to a temporary that would end before the formatting does).
    template <class V>
        requires std::is_same_v<V, fnd::Value>
    FormatArg(const V& v) : kind_(Kind::Value), v_(&v) {}
    // Other pointers are refused rather than silently printed as bools.
    template <class P>
    FormatArg(P*) = delete;

    Kind kind() const { return kind_; }
    int bits() const { return bits_; }
    int64_t signedValue() const { return i_; }
    uint64_t unsignedValue() const { return u_; }
    double floating() const { return d_; }
    const char* cText() const { return c_; }
    std::string_view textView() const { return s_; }
    const fnd::Value& value() const { return *v_; }

private:
    Kind kind_;
    int bits_ = 64;
    union {
        int64_t i_;
        uint64_t u_;
        double d_;
        const char* c_;
        const fnd::Value* v_;
    };
    std::string_view s_;
};

// Formats with the arguments given as a list.
std::string formatList(std::string_view format, std::span<const FormatArg> args);

inline std::string format(std::string_view fmt, std::initializer_list<FormatArg> args) {
    return formatList(fmt, std::span<const FormatArg>(args.begin(), args.size()));
}

template <class... Args>
std::string format(std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return formatList(fmt, {});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return formatList(fmt, list);
    }
}

}  // namespace fnd
