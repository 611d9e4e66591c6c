/*
 * Turns distances in metres into spans in degrees and fits a region to the shape of the view.
 * setRegion stores the result of regionThatFits, so region() and the text give the adjusted
 * values, not those passed in.
 */
#include "platform/ui/MapView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/Format.h"

namespace ui {

namespace {

// Metres per degree of latitude on the sphere of the equatorial radius.
constexpr double kMetersPerDegree = 6378137.0 * std::numbers::pi / 180.0;

}  // namespace

CoordinateRegion coordinateRegionWithDistance(LocationCoordinate center, double latitudinalMeters,
                                              double longitudinalMeters) {
    CoordinateRegion region{center, {}};
    region.span.latitudeDelta = latitudinalMeters / kMetersPerDegree;
    const double cosine = std::cos(center.latitude * std::numbers::pi / 180.0);
    // Degrees of longitude shrink with the cosine of the latitude: at 60 degrees it is 0.5, so
    // 1000 m takes twice as many degrees as at the equator. Near a pole the divisor nears zero,
    // hence the full 360.
    region.span.longitudeDelta = cosine > 1e-9 ? longitudinalMeters / (kMetersPerDegree * cosine) : 360.0;
    return region;
}

CoordinateRegion MapView::regionThatFits(const CoordinateRegion& region) const {
    CoordinateRegion fitted = region;
    fitted.center.latitude = std::clamp(region.center.latitude, -90.0, 90.0);
    CoordinateSpan& span = fitted.span;
    span.latitudeDelta = std::clamp(std::abs(span.latitudeDelta), 0.0, 180.0);
    span.longitudeDelta = std::clamp(std::abs(span.longitudeDelta), 0.0, 360.0);
    const Rect b = bounds();
    if (b.size.width > 0 && b.size.height > 0 && span.latitudeDelta > 0 && span.longitudeDelta > 0) {
        const double aspect = b.size.width / b.size.height;
        // The span that is too small for the view grows: 1 by 1 degrees in a 320 by 160 view
        // (aspect 2) becomes 2 degrees of longitude.
        if (span.longitudeDelta / span.latitudeDelta < aspect) {
            span.longitudeDelta = std::min(360.0, span.latitudeDelta * aspect);
        } else {
            span.latitudeDelta = std::min(180.0, span.longitudeDelta / aspect);
        }
    }
    return fitted;
}

void MapView::setRegion(const CoordinateRegion& region, bool) { region_ = regionThatFits(region); }

std::vector<std::string> MapView::texts() const {
    return {fnd::format("地图 %.6f,%.6f", region_.center.latitude, region_.center.longitude)};
}

}  // namespace ui
