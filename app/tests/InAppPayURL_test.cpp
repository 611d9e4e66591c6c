#include "app/InAppPayURL.h"

#include <gtest/gtest.h>

#include "protocol/ModelQmOrder.h"

namespace {

const fnd::Dictionary kSchemes{{"sdk", fnd::Value("varnelsdk")}, {"app", fnd::Value("varnelpay")}};

TEST(InAppPayURL, FillsTheOrderFromEachForm) {
    struct Case {
        const char* url;
        InAppPayURL::Match match;
        const char* merchantId;
        const char* merchantName;
        const char* productId;
        int32_t amount;
        const char* orderDesc;
        const char* orderRemark;
        const char* feeCode;
    };
    const Case kCases[] = {
        {"varnelpay://any.host/pay/?merchantId=123&orderAmt=100", InAppPayURL::Match::Pay, "123", "", "", 100, "", "",
         ""},
        {"varnelpay://h/payment?merchantId=123", InAppPayURL::Match::NotPay, "", "", "", 0, "", "", ""},
        {"varnelpay://h/pay?orderAmt=", InAppPayURL::Match::Pay, "", "", "", 0, "", "", ""},
        {"varnelpay://h/pay?orderAmt=12x&orderAmt=99", InAppPayURL::Match::Pay, "", "", "", 12, "", "", ""},
        {"varnelpay://h/pay?orderAmt=abc", InAppPayURL::Match::Pay, "", "", "", 0, "", "", ""},
        // Only the merchant name is percent-decoded.
        {"varnelpay://h//pay//?&?merchantName=%E7%93%A6%E5%B0%94&orderDesc=a%20b&orderRemark=r&productId=P",
         InAppPayURL::Match::Pay, "", "瓦尔", "P", 0, "a%20b", "r", ""},
        // The sdk form has its own merchant whatever the query says, and its own variable names.
        {"varnelsdk://x/pay?merchantId=9&product_id=0000000001&total_fee=250&out_trade_no=N1&memo=m&feeCode=F",
         InAppPayURL::Match::Pay, "0004000005", "", "0000000001", 250, "N1", "m", "F"},
        {"varnelsdk://x/pay", InAppPayURL::Match::Pay, "0004000005", "", "", 0, "", "", ""},
        {"VARNELPAY://h/pay?orderAmt=1", InAppPayURL::Match::OtherScheme, "", "", "", 0, "", "", ""},
        {"weixin://pay?orderAmt=1", InAppPayURL::Match::OtherScheme, "", "", "", 0, "", "", ""},
        {"varnelpay:/h/pay", InAppPayURL::Match::OtherScheme, "", "", "", 0, "", "", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url);
        InAppPayURL::Match match;
        auto pay = InAppPayURL::parse(c.url, kSchemes, &match);
        EXPECT_EQ(match, c.match);
        ASSERT_EQ(pay.has_value(), c.match == InAppPayURL::Match::Pay);
        if (!pay) continue;
        auto order = fnd::make<ModelQmOrder>();
        pay->fillOrder(*order, "13800000000");
        EXPECT_EQ(order->orderType, 1u);
        EXPECT_EQ(order->mobileNo, "13800000000");
        EXPECT_EQ(order->payTypeDics["0000000"].stringValue(), "刷卡支付");
        EXPECT_EQ(order->payTypeDics["0000001"].stringValue(), "账户支付");
        EXPECT_EQ(order->merchantId, c.merchantId);
        EXPECT_EQ(order->merchantName, c.merchantName);
        EXPECT_EQ(order->productId, c.productId);
        EXPECT_EQ(order->orderAmount, c.amount);
        EXPECT_EQ(order->orderDesc, c.orderDesc);
        EXPECT_EQ(order->orderRemark, c.orderRemark);
        EXPECT_EQ(order->feeCode, c.feeCode);
    }
}

TEST(InAppPayURL, AnAbandonedOrderLeavesNothingBehind) {
    auto order = fnd::make<ModelQmOrder>();
    order->merchantName = "上一家商户";
    order->feeCode = "OLD";
    order->needHandsign = true;
    InAppPayURL::parse("varnelpay://h/pay?merchantId=1", kSchemes)->fillOrder(*order, "");
    EXPECT_EQ(order->feeCode, "");
    EXPECT_FALSE(order->needHandsign);
    order->merchantName = "上一家商户";
    InAppPayURL::parse("varnelsdk://h/pay", kSchemes)->fillOrder(*order, "");
    EXPECT_EQ(order->merchantName, "");
}

TEST(InAppPayURL, MissingSchemesMatchNothing) {
    EXPECT_FALSE(InAppPayURL::parse("varnelpay://h/pay", fnd::Dictionary{}));
    EXPECT_FALSE(InAppPayURL::parse("://h/pay", fnd::Dictionary{{"app", fnd::Value("")}}));
}

}  // namespace
