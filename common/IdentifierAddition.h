#pragma once
// Device identifiers derived from the Wi-Fi hardware address or the vendor identifier.
#include <optional>
#include <string>

class IdentifierAddition {
public:
    // The Wi-Fi interface's ("en0") hardware address as "AA:BB:CC:DD:EE:FF"; nothing (with a diagnostic
    // line in the log) when there is no such interface or address.
    static std::optional<std::string> macaddress();
    // The upper-case MD5 text of the vendor identifier followed by the bundle identifier.
    static std::string uniqueDeviceIdentifier();
    // The upper-case MD5 text of the hardware address; nothing without one.
    static std::optional<std::string> uniqueGlobalDeviceIdentifier();
};
