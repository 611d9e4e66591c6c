#pragma once
// The main screen and the device as the screens ask for them: bounds and scale from the foundation's
// device information, and the system version as text and as the number the screens compare with.
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

class Screen {
public:
    // (0, 0, width, height) in points: 320 × 480, 320 × 568 or 768 × 1024.
    static Rect bounds();
    static double scale();
    // The bounds less the 20-point status bar at the top.
    static Rect applicationFrame();
};

class Device {
public:
    static std::string systemVersion();  // "7.1.2"
    // The version text read as a floating-point number up to the first character that cannot continue
    // one: "7.1.2" reads as 7.1, "8.0" as 8.0.
    static double systemVersionNumber();
    static std::string model();
};

}  // namespace ui
