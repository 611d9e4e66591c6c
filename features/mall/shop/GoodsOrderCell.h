#pragma once
// A row of the mall orders: the other party (filled by the list), the total, the order time and the status
// image.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class GoodsOrderCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "GoodsOrderCell";

    using ui::TableViewCell::TableViewCell;
    const char* className() const override { return "GoodsOrderCell"; }
    static void registerClass();

    void setElements(const fnd::Value& record);
    void orderState(const std::string& status);

    std::shared_ptr<ui::Label> sellerLabel, moneyLabel, dateLabel;
    std::shared_ptr<ui::ImageView> stateLabel;
    std::string stateImageName;  // the bundle image shown for the status ("" for none)
};
