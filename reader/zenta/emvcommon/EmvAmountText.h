#pragma once
// Amount texts as the reader takes them: the value in minor units written as twelve decimal digits, read
// from the text digit by digit ("," counts as "."), and the transaction-type byte of tag 9C.
#include <cstdint>
#include <string>
#include <string_view>

namespace zenta::EmvAmountText {

inline constexpr uint64_t kMaxMinorUnits = 999999999999ULL;

// The digits without their leading zeros ("" for zero).
std::string significantDigits(std::string_view digits);
// The minor units of the text with the places of a currency of `minorUnits` decimals (3 → 3, 0 → 0, any
// other → 2), at least twelve digits with leading zeros; more than twelve when the amount is too large.
// The text is read as the platform reads a decimal number: leading digits, one separator, digits; places
// beyond the currency's are dropped (texts that passed the number rules have none).
std::string twelveDigits(std::string_view text, int minorUnits);
// The same value as a number, capped at UINT64_MAX / 10.
uint64_t minorUnits(std::string_view text, int minorUnits);
// The text's value ("," read as ".") is above zero.
bool isAboveZero(std::string_view text);
// 0 → 04, 1 → 08, 2 → 02, 3 → 06, 4 → 10, 5 → 12, 6 → 14, 7 → 5A, 8 → 5B, any other → `otherTypes`.
uint8_t transactionTypeByte(int type, uint8_t otherTypes);

}  // namespace zenta::EmvAmountText
