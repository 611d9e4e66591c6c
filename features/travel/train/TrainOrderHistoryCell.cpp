/*
 * Lays out an order's labels over a background picture once, in the constructor, for a row 320
 * wide; filling the cell again then replaces the texts and the picture, so one cell can serve one
 * order after another.
 */
#include "features/travel/train/TrainOrderHistoryCell.h"

#include "features/travel/train/TrainOrderRules.h"
#include "platform/ui/Image.h"

TrainOrderHistoryCell::TrainOrderHistoryCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    // Added before the labels, so that they are drawn above it.
    stateBackground = ui::makeView<ui::ImageView>(ui::Rect(0, 0, 320, kHeight));
    contentView()->addSubview(stateBackground);
    const auto label = [&](ui::Rect frame) {
        auto made = ui::makeView<ui::Label>(frame);
        contentView()->addSubview(made);
        return made;
    };
    trainNo = label(ui::Rect(10, 6, 80, 20));
    goDate = label(ui::Rect(100, 6, 100, 20));
    state = label(ui::Rect(220, 6, 90, 20));
    outCity = label(ui::Rect(10, 36, 100, 20));
    arrayCity = label(ui::Rect(160, 36, 100, 20));
    goTime = label(ui::Rect(10, 66, 80, 20));
    toTime = label(ui::Rect(160, 66, 80, 20));
    amount = label(ui::Rect(240, 66, 70, 20));
}

void TrainOrderHistoryCell::initCellData(const fnd::Value& order) {
    // A key the order lacks gives an empty text, which also wipes what a reused row showed before.
    trainNo->setText(train::recordText(order, "TRAIN_NO"));
    outCity->setText(train::recordText(order, "DEP"));
    arrayCity->setText(train::recordText(order, "ARR"));
    goTime->setText(train::recordText(order, "GO_TIME"));
    toTime->setText(train::recordText(order, "TO_TIME"));
    goDate->setText(train::recordText(order, "GO_DATE"));
    const std::string stateText = train::recordText(order, "STATE");
    state->setText(stateText);
    amount->setText("￥" + train::recordText(order, "AMOUNT"));
    const train::OrderStateLook look = train::orderStateLook(stateText);
    if (look.colour) state->setTextColor(*look.colour);
    if (look.picture.empty()) {
        // A reused row may still carry the former order's picture, so having none must be set
        // expressly.
        stateBackground->setImage(nullptr);
    } else {
        auto image = ui::Image::named(look.picture);
        // A picture that is not found is replaced by one made at the size of the whole row.
        stateBackground->setImage(image ? image : ui::Image::make(look.picture, {320, kHeight}));
    }
}
