#pragma once
// The row of one prepaid card in the card list (layout "YFCardCell", whose root is the cell): a stretched
// label background; the list adds the icon, texts and buttons of each row.
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/TableViewCell.h"

class YFCardCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    const char* className() const override { return "YFCardCell"; }
    // The class and the layout of the same name.
    static void registerClass();

    void awakeFromNib() override;

    std::shared_ptr<ui::ImageView> bgView;
};
