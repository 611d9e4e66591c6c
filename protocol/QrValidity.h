#pragma once
// How long the back end takes payment of a QR code it made for the buyer to pay later: a setting the phone and the
// back end read alike, so that the phone never takes a code for expired before the back end does.
#include <cstdint>

namespace qr {

// The setting, in whole seconds, and what it is when it is not set or not above zero.
inline constexpr const char* kValiditySetting = "payment.qrValiditySeconds";
inline constexpr int64_t kValidityDefaultSeconds = 120;
// The longest validity the phone can know of a code: a day. A kept validity beyond it is damaged, so the back end
// never takes a code for longer (a setting beyond it is a day).
inline constexpr int64_t kLongestValiditySeconds = 24 * 60 * 60;

// The validity by the setting now.
int64_t validitySeconds();

}  // namespace qr
