/*
 * Draws one payment record as four stacked labels. The constructor creates the labels once, and
 * setCellValue refills them from recordTexts, whose order is tied to the labels by index.
 */
#include "features/life/PubicPay/PublicPayCell.h"

#include "platform/foundation/Format.h"

PublicPayCell::PublicPayCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    setBackgroundColor(ui::Color::rgb(248, 248, 248));
    double y = 8;
    // The loop goes over the members' addresses so that it can fill them. The tops are 8, 30, 52
    // and 74, so the last label ends at 94, inside kHeight of 100.
    for (auto* label : {&account, &money, &orderId, &state}) {
        *label = std::make_shared<ui::Label>(ui::Rect{15, y, 290, 20});
        contentView()->addSubview(*label);
        y += 22;
    }
    setLabelTextColor(ui::Color::rgb(80, 80, 80));
}

void PublicPayCell::setLabelTextColor(const ui::Color& color) {
    for (const auto& label : {account, money, orderId, state}) label->setTextColor(color);
}

// Success needs "status" to be the text "0"; a number 0, another text or a missing value reads as
// failed.
std::vector<std::string> PublicPayCell::recordTexts(const fnd::Value& record) {
    return {fnd::format("%@", record["paccount"]), fnd::format("%@元", record["actPrice"]),
            fnd::format("%@", record["orderId"]),
            record["status"].isText() && record["status"].stringValue() == "0" ? "支付成功" : "支付失败"};
}

void PublicPayCell::setCellValue(const fnd::Value& record) {
    const auto texts = recordTexts(record);
    account->setText(texts[0]);
    money->setText(texts[1]);
    orderId->setText(texts[2]);
    state->setText(texts[3]);
}
