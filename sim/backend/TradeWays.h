#pragma once
// The ways a payment reaches its payer's trade records ("交易记录"), each with what the records call it: the
// charges whose own reply settles them (each reply, approving or declining, is a payment taken), and the payments
// taken outside a reply, once their order is paid: on the card-not-present partner's page (the page "NoCardPay"
// named) and by the buyer's wallet paying a QR (the QR "DravikAlipay2" made). A reply that made a page or a QR is
// no payment.
#include <string_view>

namespace sim {

struct TradeWay {
    std::string_view request;
    const char* transName;
    const char* payType;
    bool settledByReply;
};

inline constexpr TradeWay kTradeWays[] = {
    {"DravikCardPay", "刷卡消费", "刷卡支付", true},      {"DravikAcctPay", "余额支付", "账户支付", true},
    {"HXNoCardPay", "无卡支付", "无卡支付", true},        {"NoCardPay", "无卡支付", "无卡支付", false},
    {"DravikAlipay1", "支付宝付款", "支付宝支付", true}, {"DravikAlipay2", "支付宝付款", "支付宝支付", false},
    // The fund page's assets batch is paid from the account balance.
    {"CondominiumAssets", "理财支付", "账户支付", true},
};

// The way of a request name; nothing for a request that is no way to pay.
inline const TradeWay* tradeWay(std::string_view request) {
    for (const TradeWay& way : kTradeWays)
        if (way.request == request) return &way;
    return nullptr;
}

}  // namespace sim
