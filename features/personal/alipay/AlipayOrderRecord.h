#pragma once
// One Alipay order as the server lists it (`AlipayOrderRecord`: "out_trade_no", "order_status", "order_date",
// "order_time", "price", "totalfee"), its state (`AlipayOrderStatus`), and the panel of five captions and five
// values in which the state, list and detail screens show an order. The value labels are found by their tags.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"
#include "platform/ui/View.h"

namespace alipay {

enum class AlipayOrderStatus {
    Other = 0,
    New = 1,
    PreOrdered = 2,
    PreOrderFailed = 3,
    Paid = 4,
    PayFailed = 5,
    Revoked = 6,
};

// The status of an "order_status" value: its text (or number) read as an integer, no number counting as 0.
AlipayOrderStatus orderStatus(const fnd::Value& value);
// "新订单", "预下单成功", "预下单失败", "支付成功", "支付失败", "已撤销", or "异常" for any other code.
std::string statusText(AlipayOrderStatus status);

// A "yyyyMMdd" date and an "HHmmss" time as "yyyy-MM-dd HH:mm:ss"; the empty text when they do not read.
std::string orderDateText(std::string_view date, std::string_view time);

// An amount in fen as yuan with two decimals: 550 -> "5.50", 12345 -> "123.45", 99 -> "0.99".
std::string panelAmount(int32_t fen);

// A field of a record as it stands ("%@"): a text, or a number as its text; "" for anything else.
std::string recordField(const fnd::Value& record, const char* key);

// The panel's tags: captions 1 to 5, values 6 (date) to 10 (total).
inline constexpr int kDateTag = 6, kStatusTag = 7, kNumberTag = 8, kPriceTag = 9, kTotalTag = 10;

// Adds the ten labels to the view: rows 40 points apart from the top, captions at x 10 (90 wide), values
// right-aligned from x 100 to the width's end.
void addOrderPanel(ui::View& view, double width);
// The text of a value label of the panel under the view; "" when there is none.
std::string panelText(const ui::View& view, int tag);
void setPanelText(ui::View& view, int tag, const std::string& text);
// Fills the values from a record, as the list and the detail show it.
void fillOrderPanel(ui::View& view, const fnd::Value& record);

}  // namespace alipay
