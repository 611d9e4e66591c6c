#pragma once
// The pay URL on the application's own schemes: "<scheme>://<host>/pay?<query>". The "sdk" form carries a
// fixed merchant and the variables "product_id", "total_fee", "out_trade_no", "memo" and "feeCode"; the
// "app" form "merchantId", "merchantName", "productId", "orderAmt", "orderDesc" and
// "orderRemark". Each value is percent-decoded (UTF-8) before it is read. Amounts are fen, written as decimal digits only; any other amount is
// refused, never clamped or cut. A value whose escapes make bytes that are no UTF-8, or that holds a control
// character once decoded or a character a request cannot carry, is refused too.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/road/OrderForm.h"
#include "platform/foundation/Value.h"

struct InAppPayURL {
    enum class Kind { Sdk, App };

    static constexpr const char* kSdkMerchantId = "0004000005";

    // What a URL is to the application: not one of its schemes, one of them with another path (accepted
    // and ignored), or a pay URL.
    enum class Match { OtherScheme, NotPay, Pay };

    // Reads the URL against the application's schemes (keys "sdk" and "app"; a missing key matches nothing).
    static std::optional<InAppPayURL> parse(std::string_view url, const fnd::Dictionary& schemes, Match* match = nullptr);

    // The outside order this URL makes (road::fillOrder takes it, refusing a merchant the outside list does
    // not name, road::sellsOutside): the order kind, the session's mobile number, the two pay ways and the
    // fields of this URL's form; its trade name is the back end's.
    road::OrderForm orderForm(const std::string& sessionMobileNo) const;

    Kind kind = Kind::App;
    std::string merchantId;
    std::string merchantName;
    std::string productId;
    int32_t orderAmount = 0;
    bool amountRefused = false;  // the amount is not whole fen within an order's range: no order is made
    // The variable whose escapes make bytes that are no UTF-8 (%FF, %C0%80...), or whose decoded value holds a
    // control character (a NUL, a line break...) or a character a request cannot carry (U+FFFE, U+FFFF...), the
    // first read; such a URL makes no order either.
    std::string invalidIn;
    static constexpr const char* kInvalidRefused = "订单信息含有无效字符";
    // Why no order is made of this URL, as the person is told; empty when one is.
    std::string refusal() const;
    std::string orderDesc;
    std::string orderRemark;
    std::string feeCode;  // sdk form only
};
