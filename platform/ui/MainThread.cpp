/*
 * Stops UI calls made on a worker thread: requireMainThread logs the name it is given and then
 * throws, so the caller's remaining statements do not run.
 */
#include "platform/ui/MainThread.h"

#include <stdexcept>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"

namespace ui {

void requireMainThread(const char* what) {
    if (fnd::isMainThread()) return;
    std::string message = std::string("UI call off the main thread: ") + what;
    fnd::Log::error("ui", message);
    throw std::logic_error(message);
}

}  // namespace ui
