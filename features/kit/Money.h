#pragma once
// Amounts in fen (1 yuan = 100 fen) as the selling screens turn what the user typed or the server sent
// into the order's amount. Two rules exist and each screen uses the one it was built with: the exact
// decimal of the text with any fraction of a fen dropped, or the double's "%.0f" rounding.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kit {

using Fen = int64_t;

// The leading decimal number of the text (optional blanks and sign, digits, "." and digits) times 100,
// computed on the digits so that "19.99" is 1999, with any fraction of a fen dropped; 0 when the text
// starts with no number; nothing when the value does not fit in 64 bits.
std::optional<Fen> truncateToFen(std::string_view text);

// Yuan as a double times 100, rounded as "%.0f" rounds (to nearest, ties to even): 0.125 gives 12;
// nothing for a value that is not finite or does not fit in 64 bits.
std::optional<Fen> roundToFen(double yuan);
// A fen amount held as a double, rounded the same way: 12.6 gives 13.
std::optional<Fen> roundFen(double fen);

// Whole yuan times 100; nothing when that does not fit in 64 bits.
std::optional<Fen> wholeYuanToFen(int64_t yuan);

// True when the amount fits the order's signed 32-bit amount field.
bool fitsOrderAmount(Fen fen);

}  // namespace kit
