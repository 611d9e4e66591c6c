#pragma once
// Application-wide helpers of the request layer: the field encoders for passwords and PIN blocks and
// the upper-case digest.
#include <string>
#include <string_view>

class GlobalInfo {
public:
    // Settings holding the back end's two 1024-bit moduli (hexadecimal); both keys use exponent 65537.
    static constexpr std::string_view kCardPasswordModulusKey = "protocol.cardPasswordModulus";
    static constexpr std::string_view kRegistPasswordModulusKey = "protocol.registPasswordModulus";

    // The PIN block encrypted under the card key: 256 lower-case hexadecimal digits, or the empty text
    // when it cannot be encrypted (not ASCII, longer than 117 bytes, no usable key in the settings).
    static std::string EnCodeCardPassword(std::string_view cardPinBlock);
    // The password block encrypted under the password key, likewise.
    static std::string EnCodeRegistPassword(std::string_view passwordBlock);

    // MD5 of the text's UTF-8 bytes (up to a first zero byte) as 32 upper-case hexadecimal digits.
    static std::string MD5(std::string_view text);
};
