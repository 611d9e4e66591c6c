/*
 * Builds and fills one row for an order: the layout builder makes the cell with its four views,
 * then setElements writes the total, the status image and the order time from a record. The seller
 * label is left to the caller, which knows which party to name.
 */
#include "features/mall/shop/GoodsOrderCell.h"

#include "features/mall/shop/MallRecords.h"
#include "platform/ui/LayoutRegistry.h"

void GoodsOrderCell::registerClass() {
    ui::LayoutRegistry::add("GoodsOrderCell", [](fnd::Object&) -> ui::ViewPtr {
        auto cell = fnd::make<GoodsOrderCell>(ui::TableViewCellStyle::Default, kReuseId);
        // As tall as the list's rows of 65; the image ends at 270 + 40 = 310, leaving 10 free on
        // the right.
        cell->setFrame(ui::Rect(0, 0, 320, 65));
        cell->sellerLabel = ui::makeView<ui::Label>(ui::Rect(10, 6, 180, 22));
        cell->moneyLabel = ui::makeView<ui::Label>(ui::Rect(190, 6, 80, 22));
        cell->dateLabel = ui::makeView<ui::Label>(ui::Rect(10, 36, 250, 22));
        cell->stateLabel = ui::makeView<ui::ImageView>(ui::Rect(270, 12, 40, 40));
        for (const ui::ViewPtr& v :
             std::vector<ui::ViewPtr>{cell->sellerLabel, cell->moneyLabel, cell->dateLabel, cell->stateLabel}) {
            cell->contentView()->addSubview(v);
        }
        return cell;
    });
}

void GoodsOrderCell::orderState(const std::string& status) {
    stateImageName = mall::orderStatusImage(status);
    // An empty name clears the picture, so a reused row does not keep the image of the order it
    // showed before.
    stateLabel->setImage(stateImageName.empty() ? nullptr : ui::Image::named(stateImageName));
}

void GoodsOrderCell::setElements(const fnd::Value& record) {
    moneyLabel->setText(mall::orderMoneyText(record["commoditypriceamount"]));
    orderState(record["orderstatus"].stringValue());
    dateLabel->setText("下单时间：" +
                       mall::orderTimeText(record["orderdate"].stringValue(), record["ordertime"].stringValue()));
}
