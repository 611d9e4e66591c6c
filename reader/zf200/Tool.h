#pragma once
// The driver's hexadecimal, length, random, date and version helpers. The driver moves most byte values as
// texts of hexadecimal digits and converts at the edges.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"

namespace zf200 {

// Two characters a byte; a last odd character is ignored. Each pair is read as base 16 up to its first
// character that is not a hexadecimal digit ("zz" gives 0x00, "7g" gives 0x07).
fnd::Bytes stringToHexData(std::string_view text);
// Two upper-case hexadecimal digits a byte.
std::string dataToHexString(fnd::ByteView bytes);

class Tool {
public:
    // Upper-case hexadecimal digits of a value of 0 or more, without leading zeros ("0" for 0).
    static std::string intToHex(int value);
    // intToHex of the value, with "0" in front up to the width; a longer text is not cut.
    static std::string formatLenth(int value, int width);
    static std::string createZero(int count);
    // `count` hexadecimal digits from the system's secure random source.
    static std::string createRandStr(int count);
    // The local date and time as "yyyyMMddHHmmss" and as "yyyy-MM-dd HH:mm".
    static std::string getDate();
    static std::string formatDate();
    // True when the version after the first "_V" of `version` (up to a "\r\n") has a component greater
    // than the reference's at the same position; no version at all counts as newer.
    static bool comPareVersion(const std::optional<std::string>& version, std::string_view reference);
    // The integer value of a version component: its leading digits, 0 when there are none.
    static int componentValue(std::string_view component);
};

}  // namespace zf200
