/*
 * Builds the cell's views once in the constructor and refills them for each train in initCellData.
 * Since one cell may show many trains in turn, each fill has to overwrite whatever the last one
 * left: the texts are set anew, the four seat markers go back to grey before the bookable ones
 * turn purple, and the sold-out picture is switched either on or off.
 */
#include "features/travel/train/TrainNumberCell.h"

#include "features/travel/train/TrainRules.h"
#include "platform/ui/Image.h"

namespace {

// The bundle picture, or a named stand-in of the marker's size when the bundle has none.
ui::ImagePtr picture(const std::string& name, ui::Size size) {
    if (auto image = ui::Image::named(name)) return image;
    return ui::Image::make(name, size);
}

void setMarker(ui::Button& marker, const char* name) {
    const auto image = picture(name, {12, 12});
    marker.setImage(image, ui::ControlStateNormal);
    // The highlighted state gets the same picture, so a marker keeps its colour while highlighted.
    marker.setImage(image, ui::ControlStateHighlighted);
}

}  // namespace

TrainNumberCell::TrainNumberCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    const auto label = [&](ui::Rect frame) {
        auto made = ui::makeView<ui::Label>(frame);
        contentView()->addSubview(made);
        return made;
    };
    trainNoLabel = label(ui::Rect(10, 6, 60, 20));
    trainTypeLabel = label(ui::Rect(70, 6, 60, 20));
    goTimeLabel = label(ui::Rect(10, 30, 60, 20));
    toTimeLabel = label(ui::Rect(160, 30, 60, 20));
    depStationLabel = label(ui::Rect(10, 52, 80, 20));
    arrStationLabel = label(ui::Rect(160, 52, 80, 20));
    fullTimeLabel = label(ui::Rect(90, 40, 60, 20));
    minPrice = label(ui::Rect(240, 6, 75, 20));
    outImageView = ui::makeView<ui::ImageView>(ui::Rect(4, 56, 8, 8));
    arriveImageView = ui::makeView<ui::ImageView>(ui::Rect(154, 56, 8, 8));
    soldOutImageView = ui::makeView<ui::ImageView>(ui::Rect(250, 30, 50, 24));
    soldOutImageView->setImage(picture("sold_out.png", {50, 24}));
    soldOutImageView->setAccessibilityLabel("已售完");
    soldOutImageView->setHidden(true);
    double x = 10;
    // The loop goes over the addresses of the members because it creates the buttons. They start
    // at x 10, 80, 150 and 220, each 60 wide with a gap of 10.
    for (auto* marker : {&businessBtn, &firstClassBtn, &secondClassBtn, &sleeperBtn}) {
        *marker = ui::Button::make(ui::ButtonType::Custom, ui::Rect(x, 72, 60, 14));
        (*marker)->setUserInteractionEnabled(false);  // a marker only
        contentView()->addSubview(*marker);
        x += 70;
    }
    businessBtn->setTitle(std::string("商务"));
    firstClassBtn->setTitle(std::string("一等"));
    secondClassBtn->setTitle(std::string("二等"));
    sleeperBtn->setTitle(std::string("卧铺"));
    // Added after the labels so that the pictures lie on top where they overlap: outImageView
    // spans x 4 to 12, while depStationLabel starts at 10.
    for (const auto& view : {outImageView, arriveImageView, soldOutImageView}) contentView()->addSubview(view);
}

std::string TrainNumberCell::markerImage(const ui::Button& marker) {
    const auto image = marker.imageForState(ui::ControlStateNormal);
    return image ? image->name() : std::string();
}

void TrainNumberCell::initCellData(const fnd::Value& train) {
    trainNoLabel->setText(train["TRAIN_NO"].stringValue());
    goTimeLabel->setText(train["GO_TIME"].stringValue());
    toTimeLabel->setText(train["TO_TIME"].stringValue());
    depStationLabel->setText(train["DEP_STATION"].stringValue());
    arrStationLabel->setText(train["ARR_STATION"].stringValue());
    fullTimeLabel->setText(train["FULL_TIME"].stringValue());
    const fnd::Value& seats = train["SEAT"];
    minPrice->setText(train::minPriceText(seats));
    // A number of neither kind leaves the kind empty rather than repeating the number.
    trainTypeLabel->setText(train::kindText(trainNoLabel->text()));
    // Greyed before the sold-out check, so a sold-out train does not keep purple markers from the
    // train shown before it.
    for (auto* marker : {businessBtn.get(), firstClassBtn.get(), secondClassBtn.get(), sleeperBtn.get()}) {
        setMarker(*marker, kGreyMarker);
    }
    // The loop below dereferences seats.array() unchecked, so it relies on hasBookableSeat being
    // false for anything that is not an array.
    if (!train::hasBookableSeat(seats)) {
        soldOutImageView->setHidden(false);
        return;
    }
    for (const fnd::Value& seat : *seats.array()) {
        // Compared as text: only a RESERVE that reads "1" counts as bookable, and other seats
        // leave their marker grey.
        if (seat["RESERVE"].stringValue() != "1") continue;
        // Several seats may share a marker; one bookable seat is enough to turn it purple, because
        // nothing in the loop sets it back. Names that map to None have no marker and are passed
        // over.
        switch (train::markerOf(seat["NAME"].stringValue())) {
            case train::SeatMarker::Business: setMarker(*businessBtn, kPurpleMarker); break;
            case train::SeatMarker::First: setMarker(*firstClassBtn, kPurpleMarker); break;
            case train::SeatMarker::Second: setMarker(*secondClassBtn, kPurpleMarker); break;
            case train::SeatMarker::Sleeper: setMarker(*sleeperBtn, kPurpleMarker); break;
            case train::SeatMarker::None: break;
        }
    }
    // Needed on reuse: the cell may have shown a sold-out train before.
    soldOutImageView->setHidden(true);
}
