#pragma once
// Delayed callback reports of the receive path and the reply decoder. They run on the run loop of the
// thread that received the frame (the main loop for audio, the validation thread for Bluetooth), so a
// reset made elsewhere cancels them there too.
#include "platform/foundation/Value.h"

namespace zenta {

class EmvDeviceController;

namespace EmvDeviceReports {

using Report = void (EmvDeviceController::*)(fnd::Dictionary);

// Calls (core.*report)(record) after `seconds` on the current thread's run loop, under the selector name
// for cancellation; the record is a snapshot that nothing else changes.
void reportAfterDelay(EmvDeviceController& core, const char* selector, Report report, fnd::Dictionary record,
                      double seconds);
// Cancels every delayed call aimed at the core on each loop that ever received a delayed report.
void cancelOnReceivingLoops(const EmvDeviceController& core);

}  // namespace EmvDeviceReports
}  // namespace zenta
