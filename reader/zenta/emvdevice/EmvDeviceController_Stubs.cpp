// Placeholder bodies of the core's members whose behaviour lives in files of their own; each group below
// is replaced whole when its file arrives.
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

// ===== Link glue: audio, events, Bluetooth pass-throughs =====
void EmvDeviceController::enableRestoreVolumeInBackground(bool /*enable*/) {}
bool EmvDeviceController::isIosVersionLargerOrEqual(const std::string& /*version*/) const { return false; }

}  // namespace zenta
