#pragma once
// The reader library's toolbox for the EMV device controller and its wrappers: ciphers on hexadecimal
// text, padding to the cipher block, readable TVR and TSI bits, user-defaults access, date texts, random
// values, and the engine's hexadecimal and string helpers (inherited, one implementation).
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

class GA_UtilityController : public GA_DataConversions {
public:
    // The one process-wide instance.
    static GA_UtilityController& sharedController();

    // Ciphers on hexadecimal text with a hexadecimal key; no padding of their own (callers pad first).
    std::string encrypt_DES(std::string_view data, std::string_view keyString, bool isCBC) const;
    std::string decrypt_DES(std::string_view data, std::string_view keyString, bool isCBC) const;
    std::string encrypt_TDES(std::string_view data, std::string_view keyString, bool isCBC) const;
    std::string decrypt_TDES(std::string_view data, std::string_view keyString, bool isCBC) const;
    std::string encrypt_AES(std::string_view data, std::string_view keyString, bool isCBC) const;
    std::string decrypt_AES(std::string_view data, std::string_view keyString, bool isCBC) const;

    // Padding of hexadecimal text to the 8-byte block (r = bytes mod 8, an odd last character counts as
    // no byte). appendPadding leaves a text whose character count is a multiple of 8 unchanged.
    std::string appendPadding(std::string_view text, std::string_view paddingString) const;
    std::string appendZeroPadding(std::string_view text) const;
    std::string appendPKCS7Padding(std::string_view text) const;
    // Only the zeros: (characters mod multipleOf) of them.
    std::string addLeadingZero(std::string_view text, int multipleOf) const;

    // One text per set bit, "Byte %d Bit %d %@", byte 1 and bit 8 first. Short input reads what is there.
    std::vector<std::string> decodeTag95(std::string_view tvr) const;
    std::vector<std::string> decodeTag9B(std::string_view tsi) const;
    bool getBoolTagValue_DF35_DE(std::string_view value) const;
    bool isValidMonth(std::string_view text) const;
    bool isValidDay(std::string_view text) const;

    void setNSUserDefaultsObject(const fnd::Value& object, const std::string& key) const;
    fnd::Value getNSUserDefaultsObject(const std::string& key) const;
    std::string getDateString(fnd::Date date) const;
    std::string getCurrentTimeString(std::string_view pattern) const;

    // min + (a pseudo-random number mod (max - min)); min when max <= min.
    int getRandomNumberWithRange(int min, int max) const;
    std::string getRandomHexString(int n) const;
    // Each byte of data1 XOR the byte at the same place of data2 (unchanged where data2 is shorter).
    fnd::Bytes XOR(fnd::ByteView data1, fnd::ByteView data2) const;
    // The text with insertString at the index (UTF-16 units, clamped to the length); "" for an empty text.
    std::string insertStringAtPosition(std::string_view text, std::string_view insertString, int index) const;

    GA_UtilityController(const GA_UtilityController&) = delete;
    GA_UtilityController& operator=(const GA_UtilityController&) = delete;

private:
    GA_UtilityController() = default;
};

// The phone model, from the system's machine identifier.
class GA_UIDeviceHardware {
public:
    static std::string platform();
    // A readable name for a known identifier, otherwise the identifier itself.
    static std::string platformString();
};

}  // namespace zenta
