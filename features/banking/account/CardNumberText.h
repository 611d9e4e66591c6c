#pragma once
// Card numbers shown and typed in groups of four.
#include <string>

namespace banking {

// A space at positions 4, 9, 14, … as many times as the number's length divided by four: 19 digits show as
// four groups of four and one of three, 16 digits as four groups and a trailing space.
std::string groupedCardNumber(const std::string& number);
// The text without its spaces, as numbers are sent.
std::string withoutSpaces(const std::string& text);
// Whether a character typed at the position (in characters) starts a new group.
inline bool startsGroup(size_t position) { return (position + 1) % 5 == 0; }

}  // namespace banking
