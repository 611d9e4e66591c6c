/*
 * Lays out the labels of a record row at fixed places and fills them from one trade record. Cells
 * have to come from load, because the constructor creates no labels and setItemInfo writes to
 * them. The static text helpers need no cell, and the detail screen uses them too, so a change to
 * them shows in both places.
 */
#include "payment/TradeListCell.h"

#include "common/Money.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Text.h"
#include "protocol/RecordText.h"

TradeListCell::TradeListCell() : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier) {}

std::shared_ptr<TradeListCell> TradeListCell::load() {
    auto cell = fnd::make<TradeListCell>();
    auto label = [&](ui::Rect frame, double size) {
        auto l = ui::makeView<ui::Label>(frame);
        l->setFont(ui::Font::system(size));
        cell->contentView()->addSubview(l);
        return l;
    };
    cell->nameLabel = label(ui::Rect(15, 8, 170, 22), 15);
    // Amount and balance both end at 305 (185 + 120 and 235 + 70), so their right-aligned texts
    // line up.
    cell->amountLabel = label(ui::Rect(185, 8, 120, 22), 15);
    cell->amountLabel->setTextAlignment(ui::TextAlignment::Right);
    cell->dateLabel = label(ui::Rect(15, 38, 170, 20), 12);
    cell->statusLabel = label(ui::Rect(185, 38, 50, 20), 12);
    cell->balanceLabel = label(ui::Rect(235, 38, 70, 20), 12);
    cell->balanceLabel->setTextAlignment(ui::TextAlignment::Right);
    return cell;
}

std::string TradeListCell::moneyText(const fnd::Value& value) {
    // Two decimals, a longer amount rounded half up; a text that is no amount is shown as it stands.
    const auto given = Money::textOf(value);
    if (!given) return "0.00";  // no amount at all
    const std::string text = *given;
    const auto amount = Money::read(text);
    // Rounding to two decimals gives fen: "12.345" becomes 1235 and is shown as "12.35". If
    // rounding gives nothing, the text is shown unchanged.
    const auto fen = amount ? Money::roundHalfUp(*amount, 2) : std::nullopt;
    return fen ? Money::yuanText(*fen) : text;
}

std::string TradeListCell::object(const fnd::Value& record, const char* key) {
    return recordText(record[key]).value_or("");
}

std::string TradeListCell::tradeTime(const std::string& date, const std::string& time) {
    const auto when = fnd::DateFormatter::posix("yyyyMMddHHmmss").parse(date + time);
    return when ? fnd::DateFormatter::posix("yyyy-MM-dd HH:mm:ss").format(*when) : std::string();
}

void TradeListCell::setItemInfo(const fnd::Value& record) {
    nameLabel->setText(object(record, "transName"));
    balanceLabel->setText("余额：" + object(record, "balance") + "元");
    statusLabel->setText(object(record, "status"));
    const std::string amount = moneyText(record["amount"]);
    const std::string tag = object(record, "payTag");
    // object turns a number into text, so a tag sent as 0 or as "0" matches alike.
    if (tag == "0") {
        amountLabel->setText("+" + amount + "元");
        amountLabel->setTextColor(ui::Color::rgb(0, 201, 87));
    } else if (tag == "1") {
        amountLabel->setText("-" + amount + "元");
        amountLabel->setTextColor(ui::Color::rgb(255, 99, 71));
    } else {
        amountLabel->setText(amount + "元");
        // A reused cell keeps its last colour, so black has to be set too.
        amountLabel->setTextColor(ui::Color::black());
    }
    dateLabel->setText(tradeTime(object(record, "localDate"), object(record, "localTime")));
}
