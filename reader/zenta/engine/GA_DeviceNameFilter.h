#pragma once
// The name test of the Bluetooth scans: a reader passes when no filter is set, when one filter text is
// empty, or when its name contains a filter text in any case; a reader without a name passes only the
// first two.
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Text.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

inline bool GA_isDeviceNameAccepted(const std::optional<std::string>& name, const std::vector<std::string>& filters) {
    if (filters.empty()) return true;
    const std::optional<std::string> lowered = name ? std::optional(fnd::text::lowercase(*name)) : std::nullopt;
    for (const auto& filter : filters) {
        if (filter.empty()) return true;
        if (GA_DataConversions::isContainString(lowered, fnd::text::lowercase(filter))) return true;
    }
    return false;
}

}  // namespace zenta
