#pragma once
// The one location service: follows the device's position, converts each fix from WGS-84 into the GCJ-02
// datum that mainland map services use, keeps the converted coordinates as texts, reverse-geocodes them
// into an address and a region text, and posts "updateLocation" when a new address is known. While no address
// is known, a position refused or one that finds no address posts "locateFailed" instead.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/Location.h"
#include "platform/foundation/Object.h"

class ZkLocation : public fnd::Object, public dev::LocationManagerDelegate {
public:
    static constexpr const char* kLocateFailed = "locateFailed";

    // The shared instance; the first call starts the location updates.
    static std::shared_ptr<ZkLocation> sharedZkLocation();

    void locationManagerDidUpdateLocations(dev::LocationManager&, const std::vector<dev::Coordinate>&) override;
    void locationManagerDidFailWithError(dev::LocationManager&, int code) override;
    void didGetNewLocation(dev::Coordinate location);

    // Whether a usable position is known; an alert tells the user why not.
    bool located();
    bool locateEnable();
    bool locateEnableIOS8Later();
    bool locateEnableIOS8Before();

    static dev::Coordinate transformToMars(dev::Coordinate location);
    static bool outOfChina(dev::Coordinate location);
    static double transformLatWithX(double x, double y);
    static double transformLonWithX(double x, double y);

    // Texts are replaced as a whole and read under a lock: requests read them from any thread.
    std::string latitudeStr() const;
    std::string longitudeStr() const;
    std::string address() const;
    void setAddress(std::string address);
    std::string postalCode() const;
    std::string cityName() const;

    const std::shared_ptr<dev::LocationManager>& locationManager() const { return locationManager_; }

protected:
    void init() override;

private:
    void geocoded(uint64_t fix, const std::vector<dev::Placemark>& placemarks, int error);
    // Tells the screens that no address can be shown, unless one is known already.
    void notLocated();
    void showDisabledServiceAlert();
    static void alert(const std::string& title, const std::string& message);

    std::shared_ptr<dev::LocationManager> locationManager_;
    mutable std::mutex m_;
    std::string latitudeStr_ = "0.0";
    std::string longitudeStr_ = "0.0";
    std::string address_;
    std::string postalCode_ = "|||";
    std::string cityName_;
    uint64_t fixes_ = 0;   // number of the latest fix
    uint64_t applied_ = 0;  // number of the fix whose geocoder answer was applied last
};
