#pragma once
// One train of the list: number and kind, times, stations, duration, the lowest price, a marker per seat
// class that still has tickets, and the sold-out mark when none has.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class TrainNumberCell : public ui::TableViewCell {
public:
    static constexpr double kHeight = 88;
    static constexpr const char* kGreyMarker = "circle_grey.png";
    static constexpr const char* kPurpleMarker = "circle_purple.png";

    explicit TrainNumberCell(std::string reuseIdentifier);
    const char* className() const override { return "TrainNumberCell"; }

    void initCellData(const fnd::Value& train);
    // The picture a marker shows ("circle_grey.png" or "circle_purple.png"; "" before any train).
    static std::string markerImage(const ui::Button& marker);

    std::shared_ptr<ui::Label> trainNoLabel, trainTypeLabel, goTimeLabel, toTimeLabel, depStationLabel,
        arrStationLabel, fullTimeLabel, minPrice;
    std::shared_ptr<ui::Button> businessBtn, firstClassBtn, secondClassBtn, sleeperBtn;
    std::shared_ptr<ui::ImageView> outImageView, arriveImageView, soldOutImageView;
};
