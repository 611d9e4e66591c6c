#pragma once
// A row of the trade records: the trade's name, status and time, the amount moved (green "+" in, red "-"
// out, black otherwise) and the balance after it.
#include <memory>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class TradeListCell : public ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "TradeListCell";

    TradeListCell();
    const char* className() const override { return "TradeListCell"; }

    // The row as its layout makes it.
    static std::shared_ptr<TradeListCell> load();

    // The value's amount with two decimals (a longer one rounded half up); a text that is no amount as it
    // stands.
    static std::string moneyText(const fnd::Value& value);
    // The value of the key as text (a number as its text; anything else empty).
    static std::string object(const fnd::Value& record, const char* key);
    // "yyyyMMdd" and "HHmmss" as "yyyy-MM-dd HH:mm:ss"; empty when they do not read as a date and time.
    static std::string tradeTime(const std::string& date, const std::string& time);

    void setItemInfo(const fnd::Value& record);

    std::shared_ptr<ui::Label> nameLabel, dateLabel, statusLabel, balanceLabel, amountLabel;
};
