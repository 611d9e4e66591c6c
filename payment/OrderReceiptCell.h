#pragma once
// A row of the sales receipt's extra table: a description and its value, over a background view.
#include <memory>

#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class OrderReceiptCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "OrderReceiptCell";

    OrderReceiptCell();
    const char* className() const override { return "OrderReceiptCell"; }

    // The row as its layout makes it, the label colours set.
    static std::shared_ptr<OrderReceiptCell> load();

    std::shared_ptr<ui::Label> descLabel;
    std::shared_ptr<ui::Label> resultLabel;
    std::shared_ptr<ui::View> bgview;
};
