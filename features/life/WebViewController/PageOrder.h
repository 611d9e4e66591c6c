#pragma once
// The orders that the partner shops' pages hand to native code, and the user answer those pages ask for.
// A page order is outside input: only an exact amount of whole fen that comes to more than nothing and at
// most the settings' cap ("web.pageOrders.maxFen"), with a short order id free of delimiters, becomes an order.
#include <optional>
#include <string>
#include <string_view>

#include "app/road/OrderForm.h"
#include "platform/foundation/Value.h"

namespace pageorder {

// How a shop's page states its amount.
enum class AmountUnit { Yuan, Fen };

struct Shop {
    const char* merchantId;
    const char* merchantName;
    AmountUnit unit;
};

inline constexpr Shop kMovieShop{"0005000001", "电影票支付", AmountUnit::Yuan};
inline constexpr Shop kEShop{"0008000001", "EShop支付", AmountUnit::Yuan};
inline constexpr Shop kLotteryShop{"0013000001", "彩票支付", AmountUnit::Fen};

// The longest order id and buyer name a page may pass.
inline constexpr size_t kMaxOrderIdLength = 64;
inline constexpr size_t kMaxBuyerNameLength = 64;
// The cap when the settings name none: 50,000.00 yuan.
inline constexpr Money::Fen kDefaultMaxFen = 5000000;

// The settings' cap on a page order, in fen.
Money::Fen maxFen();
// The amount of the page's `amt` (a number or a decimal text) in fen, charged as the page states it: yuan
// times 100 or fen as given; nothing when it is no amount or holds a fraction of a fen.
std::optional<Money::Fen> amountOf(const fnd::Value& amt, AmountUnit unit);
// The page's order object (a dictionary, or a text holding its JSON) as the shop's order form, with the
// user's mobile number; nothing for an order that may not start a payment. An amount that cannot be
// charged as the page states it leaves ModelQmOrder::kAmountRefused in `refusal`, the message to show.
std::optional<road::OrderForm> orderForm(const fnd::Value& order, const Shop& shop, const std::string& mobileNo,
                                         Money::Fen cap, std::string* refusal = nullptr);
// The order id as a page may pass it: a text (or whole number) of 1 to 64 characters without control
// characters, quotes, backslashes or the fields' delimiters.
std::optional<std::string> orderIdOf(const fnd::Value& orderid);

// {netWorkState "3G", location: the shared location's address, userName: the mobile number}.
fnd::Value userInfoAnswer(const std::string& mobileNo);
// {status: "0000" or "-1", orderId}.
fnd::Value payAnswer(bool success, const std::string& orderId);

}  // namespace pageorder
