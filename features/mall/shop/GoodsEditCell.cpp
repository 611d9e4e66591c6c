/*
 * Builds the cart row, with its stepper, and fills in the name and unit price from a goods record.
 * Count, stepper value, tag and target are left to the screen showing the row, because they depend
 * on the selection and not on the record.
 */
#include "features/mall/shop/GoodsEditCell.h"

#include "features/mall/shop/MallRecords.h"
#include "platform/ui/LayoutRegistry.h"

void GoodsEditCell::registerClass() {
    ui::LayoutRegistry::add("GoodsEditCell", [](fnd::Object&) -> ui::ViewPtr {
        auto cell = fnd::make<GoodsEditCell>(ui::TableViewCellStyle::Default, kReuseId);
        cell->setFrame(ui::Rect(0, 0, 320, 60));
        cell->nameLabel = ui::makeView<ui::Label>(ui::Rect(10, 6, 200, 22));
        cell->moneyLabel = ui::makeView<ui::Label>(ui::Rect(10, 32, 120, 22));
        cell->countLabel = ui::makeView<ui::Label>(ui::Rect(140, 32, 70, 22));
        cell->stepperBtn = ui::makeView<ui::Stepper>(ui::Rect(216, 15, 94, 29));
        // Upper limit of one goods' count; at the other end the cart takes a value of 0 or less as
        // removal.
        cell->stepperBtn->setMaximumValue(9999);
        for (const ui::ViewPtr& v :
             std::vector<ui::ViewPtr>{cell->nameLabel, cell->moneyLabel, cell->countLabel, cell->stepperBtn}) {
            cell->contentView()->addSubview(v);
        }
        return cell;
    });
}

void GoodsEditCell::setElements(const fnd::Value& record) {
    if (nameLabel) nameLabel->setText(record["commodityname"].stringValue());
    if (moneyLabel) moneyLabel->setText(mall::priceText(mall::priceOf(record)));
}
