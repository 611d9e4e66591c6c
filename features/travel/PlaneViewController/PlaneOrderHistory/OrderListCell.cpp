#include "features/travel/PlaneViewController/PlaneOrderHistory/OrderListCell.h"

#include "features/travel/PlaneViewController/PlaneRules.h"

OrderListCell::OrderListCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    const auto label = [&](ui::Rect frame) {
        auto made = ui::makeView<ui::Label>(frame);
        contentView()->addSubview(made);
        return made;
    };
    startCityLabel = label(ui::Rect(10, 6, 80, 20));
    endCityLabel = label(ui::Rect(200, 6, 80, 20));
    airNameLabel = label(ui::Rect(95, 6, 100, 20));
    startTimeLabel = label(ui::Rect(10, 30, 80, 20));
    endTimeLabel = label(ui::Rect(200, 30, 80, 20));
    dateLabel = label(ui::Rect(95, 30, 100, 20));
    seatLabel = label(ui::Rect(10, 54, 140, 20));
    priceLabel = label(ui::Rect(200, 54, 100, 20));
    selectionStyle = ui::TableViewCellSelectionStyle::None;
}

void OrderListCell::setItemInfo(const fnd::Value& order) {
    startCityLabel->setText(plane::textOf(order, "DEP"));
    endCityLabel->setText(plane::textOf(order, "ARR"));
    startTimeLabel->setText(plane::textOf(order, "GO_TIME"));
    endTimeLabel->setText(plane::textOf(order, "TO_TIME"));
    dateLabel->setText(plane::textOf(order, "GO_DATE"));
    seatLabel->setText(plane::textOf(order, "STATE"));
    priceLabel->setText("￥" + plane::textOf(order, "AMOUNT"));
    airNameLabel->setText(plane::airName(plane::textOf(order, "FLIGHT")));
}
