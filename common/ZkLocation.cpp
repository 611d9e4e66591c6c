/*
 * Runs each position through two stages: didGetNewLocation shifts and stores the coordinates at
 * once, then geocoded stores the address texts when the geocoder answers. Each fix gets a number,
 * so answers arriving out of order can be told apart. The mutex m_ guards the texts and both
 * counters, and is released before a notification is posted or another method that locks it is
 * called. Screens ask located first, which combines the permission checks with the stored
 * coordinates.
 */
#include "common/ZkLocation.h"

#include <cmath>

#include "common/MsgHelp.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Text.h"

namespace {

constexpr double kPi = 3.141592653589793;
// Used by transformToMars as the ellipsoid's equatorial radius in metres, with kEE as its squared
// eccentricity.
constexpr double kA = 6378245.0;
constexpr double kEE = 0.006693421622965943;

// The magnitude of x truncated to a 32-bit integer, as the offset series take their square roots of it.
double truncatedMagnitude(double x) {
    const double t = std::trunc(std::fabs(x));
    // The negated test also catches NaN, whose cast to int32_t would be undefined. Otherwise the
    // fraction is dropped: -7.9 gives 7.
    if (!(t < 2147483648.0)) return 2147483647.0;
    return static_cast<double>(static_cast<int32_t>(t));
}

std::string part(const std::optional<std::string>& s) { return s.value_or(std::string()); }

}  // namespace

std::shared_ptr<ZkLocation> ZkLocation::sharedZkLocation() { return fnd::Shared<ZkLocation>::instance(); }

void ZkLocation::init() {
    locationManager_ = fnd::make<dev::LocationManager>();
    // The manager is owned by this object, so it gets a weak reference; a strong one would form a
    // cycle. The delegate is set before updates start.
    locationManager_->setDelegate(weakSelf<ZkLocation>());
    locationManager_->requestWhenInUseAuthorization();
    locationManager_->setDesiredAccuracy(10.0);  // nearest ten metres
    locationManager_->setDistanceFilter(10.0);
    locationManager_->startUpdatingLocation();
}

void ZkLocation::locationManagerDidUpdateLocations(dev::LocationManager&, const std::vector<dev::Coordinate>& l) {
    if (!l.empty()) didGetNewLocation(l.front());
}

void ZkLocation::locationManagerDidFailWithError(dev::LocationManager&, int code) {
    // Only a denial brings up the settings alert; every error goes on to notLocated.
    if (code == dev::kLocationErrorDenied) showDisabledServiceAlert();
    notLocated();
}

void ZkLocation::notLocated() {
    // address() takes m_ itself and the mutex is not recursive, so callers must not hold the lock
    // here.
    if (!address().empty()) return;
    fnd::NotificationCenter::defaultCenter().post(kLocateFailed);
}

void ZkLocation::didGetNewLocation(dev::Coordinate location) {
    // The shifted position serves both the stored texts and the geocoder query, so address and
    // coordinates share one datum.
    const dev::Coordinate mars = transformToMars(location);
    uint64_t fix;
    {
        std::lock_guard lock(m_);
        latitudeStr_ = fnd::format("%lf", mars.latitude);
        longitudeStr_ = fnd::format("%lf", mars.longitude);
        // Numbered under the same lock as the coordinates are stored, starting at 1, so that 0 in
        // applied_ means no answer applied yet.
        fix = ++fixes_;
    }
    auto geocoder = fnd::make<dev::Geocoder>();
    // The weak reference lets the object go while a query is pending; a late answer then does
    // nothing.
    geocoder->reverseGeocodeLocation(mars, [weak = weakSelf<ZkLocation>(), fix](const auto& placemarks, int error) {
        if (auto self = weak.lock()) self->geocoded(fix, placemarks, error);
    });
}

void ZkLocation::geocoded(uint64_t fix, const std::vector<dev::Placemark>& placemarks, int error) {
    if (error != 0 || placemarks.empty()) {
        // Only the answer to the latest fix says that no address is known; an older one is overtaken.
        bool latest;
        {
            std::lock_guard lock(m_);
            latest = fix == fixes_;
        }
        // Called after the lock is released, since notLocated locks m_ again through address().
        if (latest) notLocated();
        return;
    }
    const dev::Placemark& p = placemarks.back();
    std::string address = part(p.locality) + part(p.subLocality) + part(p.thoroughfare);
    if (p.subThoroughfare && !p.subThoroughfare->empty()) address += *p.subThoroughfare;
    {
        // Every answer applies, also while newer fixes wait for theirs (a phone on the move), except one for a
        // fix older than the last applied, which would move the address backwards.
        std::lock_guard lock(m_);
        // With answers in the order 2, 1, 3, fix 2 is applied, 1 is dropped because 1 < 2, and 3
        // is applied.
        if (fix < applied_) return;
        applied_ = fix;
        address_ = std::move(address);
    }
    fnd::NotificationCenter::defaultCenter().post("updateLocation");

    const std::string state = p.addressDictionary["State"].stringValue();
    const std::string city = p.addressDictionary["City"].stringValue();
    std::lock_guard lock(m_);
    // Four fields with three separators in fixed order: state, city, sub-locality, postcode. A
    // missing sub-locality or postcode leaves its field empty, so the positions stay put, as in
    // the initial "|||".
    postalCode_ = state + "|" + city + "|" + part(p.subLocality) + "|" + part(p.postalCode);
    cityName_ = city.empty() ? state : city;
}

bool ZkLocation::locateEnable() {
    // From system 8 on, permission while in use is enough; before that, only permanent permission
    // counts.
    const bool enabled = fnd::text::doubleValue(fnd::DeviceInfo::systemVersion()) >= 8.0 ? locateEnableIOS8Later()
                                                                                         : locateEnableIOS8Before();
    if (!enabled) showDisabledServiceAlert();
    return enabled;
}

bool ZkLocation::locateEnableIOS8Later() {
    const int status = dev::LocationManager::authorizationStatus();
    // The version is tested again because this method is public: called directly on an older
    // system, it answers false.
    return fnd::text::doubleValue(fnd::DeviceInfo::systemVersion()) >= 8.0 &&
           dev::LocationManager::locationServicesEnabled() &&
           (status == dev::kAuthorizationWhenInUse || status == dev::kAuthorizationAlways);
}

bool ZkLocation::locateEnableIOS8Before() {
    return dev::LocationManager::locationServicesEnabled() &&
           dev::LocationManager::authorizationStatus() == dev::kAuthorizationAlways;
}

bool ZkLocation::located() {
    // locateEnable shows its own alert on refusal, so returning here avoids a second one.
    if (!locateEnable()) return false;
    // Both texts start as "0.0", so zero stands for no fix yet.
    if (fnd::text::doubleValue(latitudeStr()) != 0 && fnd::text::doubleValue(longitudeStr()) != 0) return true;
    alert("提示", "正在定位，请稍后重试!");
    return false;
}

void ZkLocation::showDisabledServiceAlert() {
    const std::string name = fnd::Bundle::infoValue("CFBundleDisplayName").stringValue();
    alert(fnd::format("请打开该%@的定位服务", name), fnd::format("位于：【设置】-【隐私】-【定位服务】-【%@】", name));
}

dev::Coordinate ZkLocation::transformToMars(dev::Coordinate location) {
    // Positions outside the rectangle keep their original coordinates.
    if (outOfChina(location)) return location;
    const double lat = location.latitude, lon = location.longitude;
    // The offset series are centred on 105° east, 35° north: longitude 116, latitude 40 gives x =
    // 11, y = 5.
    const double x = lon - 105.0, y = lat - 35.0;
    double dLat = transformLatWithX(x, y);
    double dLon = transformLonWithX(x, y);
    const double radLat = lat / 180.0 * kPi;
    double m = std::sin(radLat);
    // From here m is 1 - e² sin²(latitude), the term both radii of curvature below are built from.
    m = 1 - kEE * m * m;
    const double s = std::sqrt(m);
    // Turns metres into degrees along the meridian. The literal equals kA * (1 - kEE) and must
    // change with those constants. At the equator m and s are 1, a degree is about 110,576 m, and
    // 1000 m becomes about 0.00904 degrees.
    dLat = (dLat * 180.0) / ((6335552.717000426 / (m * s)) * kPi);
    // The cosine accounts for parallels shrinking away from the equator. It cannot reach zero
    // here, because outOfChina has already turned away latitudes above 55.8271.
    dLon = (dLon * 180.0) / ((kA / s) * std::cos(radLat) * kPi);
    return {lat + dLat, lon + dLon};
}

// A plain rectangle in degrees, not a border; points exactly on its edges count as inside.
bool ZkLocation::outOfChina(dev::Coordinate l) {
    return l.longitude < 72.004 || l.longitude > 137.8347 || l.latitude < 0.8293 || l.latitude > 55.8271;
}

// Gives the northward offset in metres. At the centre, x = y = 0, all sines and the root vanish,
// leaving -100.
double ZkLocation::transformLatWithX(double x, double y) {
    double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(truncatedMagnitude(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return r;
}

// Gives the eastward offset in metres; at the centre it is 300.
double ZkLocation::transformLonWithX(double x, double y) {
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(truncatedMagnitude(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return r;
}

// The getters return copies, so a caller's text stays valid after the lock is released and the
// member is replaced.
std::string ZkLocation::latitudeStr() const { std::lock_guard lock(m_); return latitudeStr_; }
std::string ZkLocation::longitudeStr() const { std::lock_guard lock(m_); return longitudeStr_; }
std::string ZkLocation::address() const { std::lock_guard lock(m_); return address_; }
void ZkLocation::setAddress(std::string address) { std::lock_guard lock(m_); address_ = std::move(address); }
std::string ZkLocation::postalCode() const { std::lock_guard lock(m_); return postalCode_; }
std::string ZkLocation::cityName() const { std::lock_guard lock(m_); return cityName_; }

void ZkLocation::alert(const std::string& title, const std::string& message) { MsgHelp::alertTitle(title, message); }
