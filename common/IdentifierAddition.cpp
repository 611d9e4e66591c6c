/*
 * Finds en0 in the link list, formats the first six bytes of its hardware address, and hashes text
 * to upper-case MD5. uniqueGlobalDeviceIdentifier builds on macaddress and passes its absence on,
 * while uniqueDeviceIdentifier does not touch the interface list.
 */
#include "common/IdentifierAddition.h"

#include <cstdio>

#include "platform/device/NetworkInterfaces.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Log.h"

namespace {

constexpr const char* kTag = "device";

std::string md5Upper(const std::string& text) { return fnd::crypto::md5Hex(fnd::view(text), true); }

}  // namespace

std::optional<std::string> IdentifierAddition::macaddress() {
    const auto links = dev::NetworkInterfaces::links();
    if (!links) {
        fnd::Log::info(kTag, "Error: the interface list cannot be read");
        return std::nullopt;
    }
    for (const auto& link : *links) {
        if (link.name != "en0") continue;
        // A short address ends the search instead of moving to another link, and so reaches the
        // same log line as a missing en0.
        if (link.hardwareAddress.size() < 6) break;
        const auto& a = link.hardwareAddress;
        // Six two-digit pairs, five colons and the terminating zero make 18 characters.
        char text[18];
        std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
        return std::string(text);
    }
    fnd::Log::info(kTag, "Error: no hardware address for en0");
    return std::nullopt;
}

std::string IdentifierAddition::uniqueDeviceIdentifier() {
    return md5Upper(fnd::DeviceInfo::identifierForVendor() + fnd::Bundle::identifier());
}

std::optional<std::string> IdentifierAddition::uniqueGlobalDeviceIdentifier() {
    const auto mac = macaddress();
    if (!mac) return std::nullopt;
    return md5Upper(*mac);
}
