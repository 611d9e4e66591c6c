#pragma once
// The rows of the flight list: a flight's header (times, airline, aircraft, direct or with a stop, the first
// cabin's sale price) and a cabin row (standard price, cabin, seats left).
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class AirRouteHeaderCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "AirRouteHeaderCell";
    explicit AirRouteHeaderCell(std::string reuseIdentifier = kReuseId);
    const char* className() const override { return "AirRouteHeaderCell"; }

    // Fills the labels from a flight record.
    void setFlight(const fnd::Value& flight);

    std::shared_ptr<ui::Label> startTimeLabel, endTimeLabel, airNameLabel, airTypeLabel, remarkLabel, priceLabel;
};

class AirRouteCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "AirRouteCellId";
    explicit AirRouteCell(std::string reuseIdentifier = kReuseId);
    const char* className() const override { return "AirRouteCell"; }

    // Fills the labels from a cabin record.
    void setItemInfo(const fnd::Value& cabin);

    std::shared_ptr<ui::Label> priceLabel, seatLabel, leftCountLabel;
};
