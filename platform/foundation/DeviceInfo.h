#pragma once
// What the device says about itself: system version, model, machine identifier, name, screen and vendor
// identifier. The values are those of the simulated phone; tests set their own and get the defaults back
// for every test.
#include <string>

namespace fnd {

struct ScreenBounds {
    double width = 0;   // points
    double height = 0;  // points
    bool operator==(const ScreenBounds&) const = default;
};

class DeviceInfo {
public:
    static std::string systemVersion();     // "7.1"
    static std::string model();             // "iPhone"
    static std::string machine();           // "iPhone6,2"
    static std::string name();              // "iPhone"
    static ScreenBounds screenBounds();     // 320 x 568 points
    static double screenScale();            // 2
    // A random version 4 UUID made once per process unless set.
    static std::string identifierForVendor();

    static void setSystemVersion(std::string value);
    static void setModel(std::string value);
    static void setMachine(std::string value);
    static void setName(std::string value);
    static void setScreenBounds(ScreenBounds value);
    static void setScreenScale(double value);
    static void setIdentifierForVendor(std::string value);

    // Back to the defaults (a new vendor identifier is made on next use).
    static void reset();
};

}  // namespace fnd
