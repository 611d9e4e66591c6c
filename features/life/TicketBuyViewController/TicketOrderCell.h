#pragma once
// One voucher order: its number, amount, the voucher's card number and password, and the order time.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class TicketOrderCell : public ui::TableViewCell {
public:
    static constexpr double kHeight = 95;

    explicit TicketOrderCell(std::string reuseIdentifier);
    const char* className() const override { return "TicketOrderCell"; }

    // Fills the labels from an order record; an unreadable password, day or time shows empty.
    void setItemInfo(const fnd::Value& record);
    static std::string object(const fnd::Value& record, const std::string& key);

    std::shared_ptr<ui::Label> orderNoLabel, amtLabel, cardNoLabel, passWordLabel, orderTimeLabel;
};
