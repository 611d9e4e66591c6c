/*
 * Lays out and fills the two cells of the flight list. Each constructor places its labels once at
 * fixed frames through addLabel, and the setter later replaces their texts from a record, so the
 * setters rely on labels that already exist.
 */
#include "features/travel/PlaneViewController/AirRouteCells.h"

#include "features/travel/PlaneViewController/PlaneRules.h"

namespace {

std::shared_ptr<ui::Label> addLabel(ui::TableViewCell& cell, ui::Rect frame) {
    auto label = ui::makeView<ui::Label>(frame);
    cell.contentView()->addSubview(label);
    return label;
}

}  // namespace

AirRouteHeaderCell::AirRouteHeaderCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    // Two lines of text at y 6 and 32 end at 52, inside the 60-point header; the price spans 18 to
    // 42, centred on both lines.
    startTimeLabel = addLabel(*this, ui::Rect(10, 6, 60, 20));
    endTimeLabel = addLabel(*this, ui::Rect(10, 32, 60, 20));
    airNameLabel = addLabel(*this, ui::Rect(75, 6, 150, 20));
    airTypeLabel = addLabel(*this, ui::Rect(75, 32, 80, 20));
    remarkLabel = addLabel(*this, ui::Rect(160, 32, 60, 20));
    priceLabel = addLabel(*this, ui::Rect(230, 18, 80, 24));
    priceLabel->setTextColor(ui::Color::rgb(230, 66, 57));
}

void AirRouteHeaderCell::setFlight(const fnd::Value& flight) {
    startTimeLabel->setText(plane::textOf(flight, "GO_TIME"));
    endTimeLabel->setText(plane::textOf(flight, "TO_TIME"));
    airNameLabel->setText(plane::airName(plane::textOf(flight, "FLIGHT")));
    airTypeLabel->setText(plane::textOf(flight, "PTYPE"));
    // Any text other than "0" is shown as a flight with a stop.
    remarkLabel->setText(plane::textOf(flight, "IS_JT") == "0" ? "直达" : "经停");
    priceLabel->setText("￥" + plane::textOf(flight["DATA"][0], "PRICE_SALE"));
}

AirRouteCell::AirRouteCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    priceLabel = addLabel(*this, ui::Rect(10, 11, 90, 20));
    seatLabel = addLabel(*this, ui::Rect(105, 11, 100, 20));
    leftCountLabel = addLabel(*this, ui::Rect(210, 11, 100, 20));
}

void AirRouteCell::setItemInfo(const fnd::Value& cabin) {
    // This is the standard price, while the header shows the first cabin's sale price, so the two
    // amounts can differ for the same cabin.
    priceLabel->setText("￥" + plane::textOf(cabin, "PRICE_STAND"));
    const std::string count = plane::textOf(cabin, "COUNT");
    // A record without a count is shown as having plenty of seats, whereas "3" gives "余票：3" and
    // "0" is shown as it stands.
    leftCountLabel->setText("余票：" + (count.empty() ? std::string("充足") : count));
    seatLabel->setText("仓位：" + plane::textOf(cabin, "SEAT"));
}
