#pragma once
// What a typed free text may hold before it is sent: at most so many characters (counted as the fields count
// them, in UTF-16 units) of one kind. The same limit checks a whole text before a form is sent and a field's
// change while it is typed, where a change that would not fit (a long paste) is refused whole, never cut.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/foundation/Text.h"

class TextLimit {
public:
    enum class Chars {
        Printable,  // any well-formed text without control characters (no line breaks, tabs or NULs)
        Digits,     // ASCII digits only
    };

    constexpr TextLimit(size_t maxLength, Chars chars = Chars::Printable) : maxLength_(maxLength), chars_(chars) {}

    size_t maxLength() const { return maxLength_; }
    Chars chars() const { return chars_; }

    // True when the text is within the length and holds only characters of the kind (an empty text fits).
    bool accepts(std::string_view text) const;
    // True when the text with `range` replaced by `replacement` fits: a field's change filter answers this.
    bool acceptsChange(std::string_view text, fnd::text::Range range, std::string_view replacement) const;

private:
    size_t maxLength_;
    Chars chars_;
};

// The limits of the free texts the forms send.
namespace textlimits {
inline constexpr TextLimit kPersonName{30};  // a card holder's or an account holder's name
inline constexpr TextLimit kAccount{50};     // an account at a partner, such as a game account
inline constexpr TextLimit kShopName{20};    // the name of a shop in the mall
}  // namespace textlimits
