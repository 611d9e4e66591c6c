#pragma once
// A row of the cart: the goods name, unit price, count and a stepper that changes the count.
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/Stepper.h"
#include "platform/ui/TableViewCell.h"

class GoodsEditCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseId = "GoodsEditCell";

    using ui::TableViewCell::TableViewCell;
    const char* className() const override { return "GoodsEditCell"; }
    // The layout of the same name, whose root is the cell.
    static void registerClass();

    void setElements(const fnd::Value& record);

    std::shared_ptr<ui::Label> nameLabel, moneyLabel, countLabel;
    std::shared_ptr<ui::Stepper> stepperBtn;
};
