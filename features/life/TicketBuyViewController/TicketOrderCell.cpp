/*
 * Lays out five labels once and refills them for each order, so a reused cell costs no new views.
 * All five texts are written on every fill, and nothing of the previous order can remain.
 */
#include "features/life/TicketBuyViewController/TicketOrderCell.h"

#include "features/life/TicketBuyViewController/VoucherText.h"

TicketOrderCell::TicketOrderCell(std::string reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {
    selectionStyle = ui::TableViewCellSelectionStyle::None;
    // Adds each label to the content view and returns it for the member, so later fills can reach
    // it. The lines start 18 points apart, from y 5 to 59, and the last ends at 76, within the row
    // height of 95.
    auto label = [this](ui::Rect frame) {
        auto l = std::make_shared<ui::Label>(frame);
        contentView()->addSubview(l);
        return l;
    };
    orderNoLabel = label(ui::Rect{10, 5, 200, 17});
    amtLabel = label(ui::Rect{210, 5, 100, 17});
    cardNoLabel = label(ui::Rect{10, 23, 300, 17});
    passWordLabel = label(ui::Rect{10, 41, 300, 17});
    orderTimeLabel = label(ui::Rect{10, 59, 300, 17});
}

std::string TicketOrderCell::object(const fnd::Value& record, const std::string& key) {
    return record[key].stringValue();
}

void TicketOrderCell::setItemInfo(const fnd::Value& record) {
    orderNoLabel->setText("订单号：" + object(record, "bizTrackNo"));
    amtLabel->setText(object(record, "amount") + "元");
    cardNoLabel->setText("卡号：" + object(record, "cardNo"));
    passWordLabel->setText("密码：" + voucher::password(object(record, "cardPass")));
    orderTimeLabel->setText("订单时间：" + voucher::dayText(object(record, "ysdate")) + " " +
                            voucher::timeText(object(record, "ystime")));
}
