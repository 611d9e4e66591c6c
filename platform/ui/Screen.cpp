/*
 * Answers questions about the screen and the device by passing them to the foundation's device
 * information on each call, with nothing cached.
 */
#include "platform/ui/Screen.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Text.h"

namespace ui {

Rect Screen::bounds() {
    auto b = fnd::DeviceInfo::screenBounds();
    return Rect(0, 0, b.width, b.height);
}

double Screen::scale() { return fnd::DeviceInfo::screenScale(); }

Rect Screen::applicationFrame() {
    Rect b = bounds();
    // A 320 × 480 screen gives (0, 20, 320, 460).
    return Rect(0, 20, b.size.width, b.size.height - 20);
}

std::string Device::systemVersion() { return fnd::DeviceInfo::systemVersion(); }

double Device::systemVersionNumber() { return fnd::text::doubleValue(systemVersion()); }

std::string Device::model() { return fnd::DeviceInfo::model(); }

}  // namespace ui
