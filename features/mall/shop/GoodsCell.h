#pragma once
// A row of one goods item: its picture (loaded from the picture service, the bundle placeholder first), name,
// type and unit price; the count label is filled by the screens that show a count.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class GoodsCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "GoodsCell";

    using ui::TableViewCell::TableViewCell;
    const char* className() const override { return "GoodsCell"; }
    // The layout of the same name, whose root is the cell.
    static void registerClass();

    void setElements(const fnd::Value& record);
    std::string typeString(const std::string& code) const;

    std::shared_ptr<ui::ImageView> goodsImageView;
    std::shared_ptr<ui::Label> nameLabel, typeLabel, priceLabel, countLabel;
};
