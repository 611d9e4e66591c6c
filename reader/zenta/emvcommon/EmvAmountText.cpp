/*
 * Turns amount texts into the reader's digit form by moving characters, so no floating-point
 * rounding can change a minor unit. twelveDigits does the reading, and minorUnits builds its
 * number from that result, so the two agree on what a text means. Only isAboveZero goes through a
 * double.
 */
#include "reader/zenta/emvcommon/EmvAmountText.h"

#include <algorithm>

#include "platform/foundation/Text.h"

namespace zenta::EmvAmountText {

namespace {
int placesOf(int minorUnits) { return minorUnits == 3 ? 3 : minorUnits == 0 ? 0 : 2; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string significantDigits(std::string_view digits) {
    const size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string() : std::string(digits.substr(first));
}

std::string twelveDigits(std::string_view text, int minorUnits) {
    const int places = placesOf(minorUnits);
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    std::string whole;
    while (at < text.size() && isDigit(text[at])) whole.push_back(text[at++]);
    std::string fraction;
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        while (at < text.size() && isDigit(text[at])) fraction.push_back(text[at++]);
    }
    // Both pads and cuts: with two places "5" becomes "50" and "239" becomes "23". So "12,5" ends
    // as 1250 and is returned as 000000001250.
    fraction.resize(size_t(places), '0');
    std::string digits = significantDigits(whole + fraction);
    if (digits.size() < 12) digits.insert(0, 12 - digits.size(), '0');
    return digits;
}

uint64_t minorUnits(std::string_view text, int minorUnits) {
    uint64_t value = 0;
    for (char c : significantDigits(twelveDigits(text, minorUnits))) {
        // Tested before the multiplication, so value * 10 plus a digit cannot wrap around.
        if (value > UINT64_MAX / 100) return UINT64_MAX / 10;
        value = value * 10 + uint64_t(c - '0');
    }
    return value;
}

bool isAboveZero(std::string_view text) {
    std::string dotted(text);
    std::replace(dotted.begin(), dotted.end(), ',', '.');
    return fnd::text::doubleValue(dotted) > 0;
}

uint8_t transactionTypeByte(int type, uint8_t otherTypes) {
    static constexpr uint8_t kBytes[] = {0x04, 0x08, 0x02, 0x06, 0x10, 0x12, 0x14, 0x5A, 0x5B};
    return type >= 0 && type <= 8 ? kBytes[type] : otherTypes;
}

}  // namespace zenta::EmvAmountText
