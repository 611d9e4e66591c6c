/*
 * Builds a row of square tiles once and refills the same buttons whenever the row is shown. init()
 * creates one button for each home-menu column; after that, hideItems() followed by
 * setItemElement() for the columns in use leaves the others hidden. The two must run in that
 * order, because only setItemElement() makes a tile visible again.
 */
#include "app/AppListCell.h"

#include "app/HomeMenu.h"
#include "common/ImageCategories.h"

AppListCell::AppListCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}

void AppListCell::init() {
    ui::TableViewCell::init();
    initElements();
}

void AppListCell::initElements() {
    // Column count and tile width are read once, when the cell is built; an existing cell does not
    // follow a later change.
    const int columns = HomeMenu::columns();
    const double width = HomeMenu::tileWidth();
    contentView()->setBackgroundColor(ui::Color::clear());
    const auto white = imageWithColor(ui::Color::white());
    for (int c = 0; c < columns; ++c) {
        // Half a point less than the column, so a thin line separates neighbouring tiles.
        auto button = ui::makeView<ZkButton>(ui::Rect(c * width, 0, width - 0.5, width - 0.5));
        button->setScaleEnable(true);
        button->setBackgroundImage(white);
        // The same image as in the normal state, so the tile's background stays white while it is
        // pressed.
        button->setBackgroundImage(white, ui::ControlStateHighlighted);
        button->imageEdgeInsets = ui::EdgeInsets{10, 20, 10, 20};
        button->titleLabel().setFont(ui::Font::system(10));
        button->titleLabel().setTextAlignment(ui::TextAlignment::Center);
        button->setTitleColor(ui::Color::darkGray());
        button->addTarget(nullptr, "itemPressed:", ui::ControlEventTouchUpInside);
        contentView()->addSubview(button);
        // Kept in column order, so a column number is the index of its button.
        itemsArray_.push_back(button);
    }
}

void AppListCell::hideItems() {
    for (auto& button : itemsArray_) button->setHidden(true);
}

void AppListCell::setItemElement(int tag, size_t column, const fnd::Value& entry) {
    // A column beyond those built is ignored.
    if (column >= itemsArray_.size()) return;
    auto& button = itemsArray_[column];
    button->setHidden(false);
    button->setTag(tag);
    if (entry.isDictionary()) {
        button->setImage(imageName(entry["normal"].stringValue()));
        button->setImage(imageName(entry["heighLight"].stringValue()), ui::ControlStateHighlighted);
        button->setTitle(entry["title"].stringValue());
    } else {
        button->setImage(imageName("addItem"));
        button->setTitle(std::string("添加更多"));
    }
}
