#include "protocol/QrValidity.h"

#include "platform/foundation/Settings.h"

namespace qr {

int64_t validitySeconds() {
    const auto seconds = fnd::Settings::current().integer(kValiditySetting);
    return seconds && *seconds > 0 ? *seconds : kValidityDefaultSeconds;
}

}  // namespace qr
