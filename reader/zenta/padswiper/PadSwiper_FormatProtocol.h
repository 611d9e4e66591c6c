#pragma once
// The vocabulary of the audio-jack swipe reader with PIN pad: every command, tone, reply and card-data
// format under its table name, and the byte layout of each card-data format.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace zenta {

// One field of a card-data layout: its name ("kFormatPartDesc_KSN") and its length in bytes.
struct PadSwiper_FormatComponent {
    std::string_view name;
    int length;
};

class PadSwiper_FormatProtocol {
public:
    // Name to number: command and reply ids as unsigned bytes, the tone entries as frequencies in Hz.
    static fnd::Dictionary GetCmdSetDict();
    // The table's value of a name, or nothing when the table has no such name.
    static std::optional<int> cmdValue(std::string_view name);
    // The first name whose value, read as an unsigned byte, equals the id; the tone entries never count.
    // Empty when no name carries the id.
    static std::string getCmdNameByCmdID(uint8_t cmdID);
    // The layout of a card-data format, in payload order; empty for formats without one.
    static const std::vector<PadSwiper_FormatComponent>& GetArrFormatIdComponentDescAndLength(int formatID);
    // 8 for a 16-byte KSN field of formats 0x39 and 0x41, else the field length.
    static int GetKsnExactLengthWithFormatID(int formatID, int ksnResultFieldLength);
};

}  // namespace zenta
