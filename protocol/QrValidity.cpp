/*
 * Reads the setting afresh on each call: a stored 0 gives 120, and 100000 is cut to 86400.
 */
#include "protocol/QrValidity.h"

#include <algorithm>

#include "platform/foundation/Settings.h"

namespace qr {

int64_t validitySeconds() {
    const auto seconds = fnd::Settings::current().integer(kValiditySetting);
    if (!seconds || *seconds <= 0) return kValidityDefaultSeconds;
    return std::min(*seconds, kLongestValiditySeconds);
}

}  // namespace qr
