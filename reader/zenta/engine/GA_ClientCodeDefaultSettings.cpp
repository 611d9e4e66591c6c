/*
 * Holds a constant table of starting link settings and looks one row up by client code. The result
 * is a copy, so a caller can change it without touching the table.
 */
#include "reader/zenta/engine/GA_ClientCodeDefaultSettings.h"

namespace zenta {
namespace {

// The readers' volume settings were single-precision constants; widening keeps their exact values.
constexpr double kVolume085 = double(0.85f);
constexpr double kVolume080 = double(0.8f);

// Rows are filled by position, so the column order must follow the field order of
// GA_ClientCodeSettings; swapping two bool fields there would still compile but change the meaning
// of every row.
struct Row {
    int clientCode;
    GA_ClientCodeSettings settings;
};

//                 code  callback  out Hz   in Hz  volume      history audio  BTv2   BTv4
constexpr Row kRows[] = {
    {0, {4, 4000, 2000, kVolume085, false, true, false, false}},
    {1, {3, 11025, 7350, 1.0, false, true, false, false}},
    {2, {3, 11025, 7350, 1.0, false, true, false, true}},
    {3, {1, 3100, 2000, kVolume080, false, true, false, false}},
    {4, {3, 3000, 4000, kVolume085, true, true, false, false}},
    {5, {6, 3150, 2000, kVolume085, true, true, true, false}},
    {6, {4, 4000, 2000, kVolume085, false, true, false, false}},
    {7, {3, 11025, 7350, kVolume085, true, true, true, true}},
    {8, {4, 4009, 2000, kVolume085, false, true, false, false}},
    {9, {4, 4000, 2000, kVolume085, false, true, false, false}},
    {10, {5, 3000, 4000, 1.0, true, false, false, true}},
    {11, {4, 4009, 2000, kVolume085, false, false, false, true}},
    {12, {4, 4009, 2000, kVolume085, false, false, false, true}},
    {13, {4, 11025, 7350, kVolume085, false, true, true, true}},
};

}  // namespace

std::optional<GA_ClientCodeSettings> GA_ClientCodeDefaultSettings(int clientCode) {
    // Codes are matched by value, not used as an index, so a negative or unknown code falls
    // through to nullopt.
    for (const auto& row : kRows)
        if (row.clientCode == clientCode) return row.settings;
    return std::nullopt;
}

}  // namespace zenta
