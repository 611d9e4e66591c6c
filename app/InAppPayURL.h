#pragma once
// The pay URL on the application's own schemes: "<scheme>://<host>/pay?<query>". The "sdk" form carries a
// fixed merchant and the variables "product_id", "total_fee", "out_trade_no", "memo" and "feeCode"; the
// "app" form "merchantId", "merchantName" (the one percent-decoded value), "productId", "orderAmt",
// "orderDesc" and "orderRemark". Amounts are fen, written as decimal digits only; any other amount is
// refused, never clamped or cut.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

class ModelQmOrder;

struct InAppPayURL {
    enum class Kind { Sdk, App };

    static constexpr const char* kSdkMerchantId = "0004000005";

    // What a URL is to the application: not one of its schemes, one of them with another path (accepted
    // and ignored), or a pay URL.
    enum class Match { OtherScheme, NotPay, Pay };

    // Reads the URL against the application's schemes (keys "sdk" and "app"; a missing key matches nothing).
    static std::optional<InAppPayURL> parse(std::string_view url, const fnd::Dictionary& schemes, Match* match = nullptr);

    // The setting that lists the merchants an order from outside the application (a pay URL, a scanned
    // order code, a page's pay plug-in) may name: the businesses that sell through them.
    static constexpr const char* kOutsideMerchantsSetting = "app.outsideOrderMerchants";
    // What the phone says of a pay URL naming any other merchant.
    static constexpr const char* kMerchantRefused = "该商户的订单不能在此支付";
    // Whether the setting lists the merchant.
    static bool sellsOutside(const std::string& merchantId);

    // Makes the order (ModelQmOrder::fill): the order kind, the session's mobile number, the two pay ways
    // and the fields of this URL's form; false, and the order untouched, while another order is being
    // registered or paid. Not for a URL whose amount or merchant is refused.
    bool fillOrder(ModelQmOrder& order, const std::string& sessionMobileNo) const;

    Kind kind = Kind::App;
    std::string merchantId;
    std::string merchantName;
    std::string productId;
    int32_t orderAmount = 0;
    bool amountRefused = false;  // the amount is not whole fen within an order's range: no order is made
    std::string orderDesc;
    std::string orderRemark;
    std::string feeCode;  // sdk form only
};
