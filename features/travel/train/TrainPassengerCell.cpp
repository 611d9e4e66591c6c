/*
 * Builds one passenger row and fills it from a record. The constructor lays out four labels plus a
 * change icon and button, both hidden at first; initCellData then overwrites the texts whenever
 * the row is given a record, while the button's visibility, tag and action are left to the table's
 * owner.
 */
#include "features/travel/train/TrainPassengerCell.h"

#include "platform/ui/Image.h"

TrainPassengerCell::TrainPassengerCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    const auto label = [&](ui::Rect frame) {
        auto made = ui::makeView<ui::Label>(frame);
        contentView()->addSubview(made);
        return made;
    };
    name = label(ui::Rect(10, 6, 100, 20));
    mobileNo = label(ui::Rect(120, 6, 120, 20));
    pidType = label(ui::Rect(10, 36, 100, 20));
    pid = label(ui::Rect(110, 36, 170, 20));
    updateImageView = ui::makeView<ui::ImageView>(ui::Rect(250, 24, 20, 20));
    updateImageView->setImage(ui::Image::named("passenger_edit.png") ? ui::Image::named("passenger_edit.png")
                                                                      : ui::Image::make("passenger_edit.png", {20, 20}));
    updateImageView->setHidden(true);
    contentView()->addSubview(updateImageView);
    // The button takes the row's full height of 68 and lies over the icon (x 240 to 300 around 250
    // to 270), so a tap on the picture reaches it.
    updateBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(240, 0, 60, 68));
    updateBtn->setTitle(std::string("修改"));
    updateBtn->setHidden(true);
    contentView()->addSubview(updateBtn);
}

void TrainPassengerCell::initCellData(const train::LinkManRecord& record) {
    name->setText(train::recordText(record, "CNAME"));
    mobileNo->setText(train::recordText(record, "MOBILENO"));
    pid->setText(train::maskedPid(train::recordText(record, "PID")));
    pidType->setText(train::recordText(record, "PIDTYPE"));
    linkManNum = train::recordText(record, "CID");
}
