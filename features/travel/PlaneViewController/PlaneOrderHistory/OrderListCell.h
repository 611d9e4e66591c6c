#pragma once
// A plane order in the order list: the two cities and times, the day, the airline and flight, the order's
// state as the server words it and its amount.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class OrderListCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "OrderListCell";
    static constexpr double kHeight = 80;
    explicit OrderListCell(std::string reuseIdentifier = kReuseId);
    const char* className() const override { return "OrderListCell"; }

    void setItemInfo(const fnd::Value& order);

    std::shared_ptr<ui::Label> startCityLabel, endCityLabel, airNameLabel, startTimeLabel, endTimeLabel, dateLabel,
        priceLabel, seatLabel;
};
