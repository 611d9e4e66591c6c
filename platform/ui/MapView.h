#pragma once
// The kit's map view without map tiles: it keeps the region it shows (centre and span in degrees), adjusts
// a region to its own aspect as a device's map does, and has the scroll and zoom switches. Nothing is drawn;
// the renderer shows the centre.
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

struct LocationCoordinate {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const LocationCoordinate&) const = default;
};

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
    bool operator==(const CoordinateSpan&) const = default;
};

struct CoordinateRegion {
    LocationCoordinate center;
    CoordinateSpan span;
    bool operator==(const CoordinateRegion&) const = default;
};

// The region centred on the coordinate that spans the distances in metres north to south and east to west.
CoordinateRegion coordinateRegionWithDistance(LocationCoordinate center, double latitudinalMeters,
                                              double longitudinalMeters);

class MapView : public View {
public:
    using View::View;
    const char* className() const override { return "MapView"; }

    const CoordinateRegion& region() const { return region_; }
    // Shows the region as regionThatFits makes it.
    void setRegion(const CoordinateRegion& region, bool animated);
    // The region widened on one axis so that it has the view's aspect (a view without a size keeps it); the
    // centre's latitude kept within ±90 and the spans within 180 and 360 degrees.
    CoordinateRegion regionThatFits(const CoordinateRegion& region) const;

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    bool isZoomEnabled() const { return zoomEnabled_; }
    void setZoomEnabled(bool enabled) { zoomEnabled_ = enabled; }

    std::vector<std::string> texts() const override;

private:
    CoordinateRegion region_;
    bool scrollEnabled_ = true;
    bool zoomEnabled_ = true;
};

}  // namespace ui
