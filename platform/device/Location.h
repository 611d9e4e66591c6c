#pragma once
// Device positioning: a location manager that reports fixes and errors to its delegate on the main thread,
// the permission state, and a reverse geocoder. On this platform the positions come from the simulated
// device (LocationSimulator), which tests and the simulator shell drive.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace dev {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const Coordinate&) const = default;
};

// A reverse-geocoded place; absent parts are nothing.
struct Placemark {
    std::optional<std::string> locality;
    std::optional<std::string> subLocality;
    std::optional<std::string> thoroughfare;
    std::optional<std::string> subThoroughfare;
    std::optional<std::string> postalCode;
    fnd::Dictionary addressDictionary;  // "State", "City", ...
};

// The platform's authorisation states.
enum AuthorizationStatus : int {
    kAuthorizationNotDetermined = 0,
    kAuthorizationRestricted = 1,
    kAuthorizationDenied = 2,
    kAuthorizationAlways = 3,
    kAuthorizationWhenInUse = 4,
};
// The error code of a refused access.
inline constexpr int kLocationErrorDenied = 1;

class LocationManager;

class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateLocations(LocationManager&, const std::vector<Coordinate>&) {}
    virtual void locationManagerDidFailWithError(LocationManager&, int /*code*/) {}
};

class LocationManager : public fnd::Object {
public:
    void setDelegate(std::weak_ptr<LocationManagerDelegate> delegate);
    void requestWhenInUseAuthorization();
    void setDesiredAccuracy(double metres) { desiredAccuracy_ = metres; }
    void setDistanceFilter(double metres) { distanceFilter_ = metres; }
    double desiredAccuracy() const { return desiredAccuracy_; }
    double distanceFilter() const { return distanceFilter_; }
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const { return updating_; }

    static bool locationServicesEnabled();
    static int authorizationStatus();

private:
    friend class LocationSimulator;
    std::weak_ptr<LocationManagerDelegate> delegate_;
    double desiredAccuracy_ = 0;
    double distanceFilter_ = 0;
    bool updating_ = false;
};

class Geocoder : public fnd::Object {
public:
    // The placemarks of the position, or an error code (placemarks empty); answered on the main thread.
    using Completion = std::function<void(const std::vector<Placemark>&, int error)>;
    void reverseGeocodeLocation(Coordinate coordinate, Completion completion);
};

// The simulated device's positioning. Reset with each test world.
class LocationSimulator {
public:
    // Hands the fixes (or an error) to every updating manager's delegate through the main run loop.
    static void deliverLocations(std::vector<Coordinate> locations);
    static void failWithError(int code);
    static void setServicesEnabled(bool enabled);
    static void setAuthorizationStatus(int status);
    static int authorizationRequests();

    // What answers reverse geocoding: called with the position and an answer function that may be called
    // later, from any thread. Without a provider every request fails with error 2 (no service).
    using Answer = std::function<void(std::vector<Placemark>, int error)>;
    using Provider = std::function<void(Coordinate, Answer)>;
    static void setGeocodeProvider(Provider provider);
};

}  // namespace dev
