/*
 * Builds one row of a two-column table in code: load() makes the cell with its background view and
 * both labels, and the table's data source later fills in the texts and the background colour.
 */
#include "payment/OrderReceiptCell.h"

#include "common/Utils.h"

OrderReceiptCell::OrderReceiptCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {}

std::shared_ptr<OrderReceiptCell> OrderReceiptCell::load() {
    auto cell = fnd::make<OrderReceiptCell>();
    cell->bgview = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 48));
    cell->setBackgroundView(cell->bgview);
    cell->descLabel = ui::makeView<ui::Label>(ui::Rect(15, 9, 110, 30));
    cell->resultLabel = ui::makeView<ui::Label>(ui::Rect(125, 9, 180, 30));
    cell->resultLabel->setTextAlignment(ui::TextAlignment::Right);
    cell->contentView()->addSubview(cell->descLabel);
    cell->contentView()->addSubview(cell->resultLabel);
    // colorWithHexString may give no colour; the label then keeps the one it has.
    if (auto c = Utils::colorWithHexString("3e2c5c")) cell->descLabel->setTextColor(*c);
    if (auto c = Utils::colorWithHexString("84799a")) cell->resultLabel->setTextColor(*c);
    return cell;
}
