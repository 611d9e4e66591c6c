#include "app/InAppPayURL.h"

#include <gtest/gtest.h>

#include "platform/foundation/Settings.h"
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
        bool amountRefused;
    };
    const Case kCases[] = {
        {"varnelpay://any.host/pay/?merchantId=123&orderAmt=100", InAppPayURL::Match::Pay, "123", "", "", 100, "", "",
         "", false},
        {"varnelpay://h/payment?merchantId=123", InAppPayURL::Match::NotPay, "", "", "", 0, "", "", "", false},
        // An amount missing, empty or not all digits is refused; the first of two is the one read.
        {"varnelpay://h/pay?orderAmt=", InAppPayURL::Match::Pay, "", "", "", 0, "", "", "", true},
        {"varnelpay://h/pay?orderAmt=12x&orderAmt=99", InAppPayURL::Match::Pay, "", "", "", 0, "", "", "", true},
        {"varnelpay://h/pay?orderAmt=abc", InAppPayURL::Match::Pay, "", "", "", 0, "", "", "", true},
        // Every value is percent-decoded, the merchant name as every other.
        {"varnelpay://h//pay//?&?merchantName=%E7%93%A6%E5%B0%94&orderDesc=a%20b&orderRemark=r&productId=P&orderAmt=1",
         InAppPayURL::Match::Pay, "", "瓦尔", "P", 1, "a b", "r", "", false},
        {"varnelpay://h/pay?merchantId=%30%30%30%30%30%30%30%30%30%32&productId=%30%30%30%30%30%30%30%30%30%31"
         "&orderAmt=%31%30%30&orderDesc=%E8%AE%A2%E5%8D%95&orderRemark=x%26y",
         InAppPayURL::Match::Pay, "0000000002", "", "0000000001", 100, "订单", "x&y", "", false},
        {"varnelsdk://x/pay?product_id=%30%31&total_fee=%32%35%30&out_trade_no=N%31&memo=%E5%A4%87&feeCode=F%2F1",
         InAppPayURL::Match::Pay, "0004000005", "", "01", 250, "N1", "备", "F/1", false},
        // A value with a '%' that starts no escape is kept as it came; an amount so kept is refused. (Escapes that
        // make no UTF-8 refuse the URL by the field's name, below.)
        {"varnelpay://h/pay?merchantName=%FF%FE&orderDesc=50%&orderAmt=%3", InAppPayURL::Match::Pay, "", "%FF%FE", "", 0,
         "50%", "", "", true},
        // A "#" starts no fragment: it is a character of the value it stands in, as its escape %23 is, and the
        // variables after it are read; only the path ends at it.
        {"varnelpay://h/pay?orderDesc=a#b&orderRemark=c%23d&orderAmt=100", InAppPayURL::Match::Pay, "", "", "", 100,
         "a#b", "c#d", "", false},
        {"varnelpay://h/pay?orderAmt=100#top", InAppPayURL::Match::Pay, "", "", "", 0, "", "", "", true},
        {"varnelpay://h/pay#x?orderAmt=100", InAppPayURL::Match::Pay, "", "", "", 100, "", "", "", false},
        // The sdk form has its own merchant whatever the query says, and its own variable names.
        {"varnelsdk://x/pay?merchantId=9&product_id=0000000001&total_fee=250&out_trade_no=N1&memo=m&feeCode=F",
         InAppPayURL::Match::Pay, "0004000005", "", "0000000001", 250, "N1", "m", "F", false},
        {"varnelsdk://x/pay", InAppPayURL::Match::Pay, "0004000005", "", "", 0, "", "", "", true},
        {"varnelsdk://x/pay?total_fee=1.5", InAppPayURL::Match::Pay, "0004000005", "", "", 0, "", "", "", true},
        {"VARNELPAY://h/pay?orderAmt=1", InAppPayURL::Match::OtherScheme, "", "", "", 0, "", "", "", false},
        {"weixin://pay?orderAmt=1", InAppPayURL::Match::OtherScheme, "", "", "", 0, "", "", "", false},
        {"varnelpay:/h/pay", InAppPayURL::Match::OtherScheme, "", "", "", 0, "", "", "", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.url);
        InAppPayURL::Match match;
        auto pay = InAppPayURL::parse(c.url, kSchemes, &match);
        EXPECT_EQ(match, c.match);
        ASSERT_EQ(pay.has_value(), c.match == InAppPayURL::Match::Pay);
        if (!pay) continue;
        EXPECT_EQ(pay->amountRefused, c.amountRefused);
        EXPECT_EQ(pay->merchantName, c.merchantName);
        auto order = fnd::make<ModelQmOrder>();
        order->fill(road::orderFields(pay->orderForm("13800000000")));
        EXPECT_EQ(order->orderType, 1u);
        EXPECT_EQ(order->mobileNo, "13800000000");
        EXPECT_EQ(order->payTypeDics["0000000"].stringValue(), "刷卡支付");
        EXPECT_EQ(order->payTypeDics["0000001"].stringValue(), "账户支付");
        EXPECT_EQ(order->merchantId, c.merchantId);
        EXPECT_TRUE(order->outside);
        EXPECT_EQ(order->merchantName, "") << "an outside order's trade name is the back end's";
        EXPECT_EQ(order->productId, c.productId);
        EXPECT_EQ(order->orderAmount, c.amount);
        EXPECT_EQ(order->orderDesc, c.orderDesc);
        EXPECT_EQ(order->orderRemark, c.orderRemark);
        EXPECT_EQ(order->feeCode, c.feeCode);
    }
}

// Money is read as whole fen digits within an order's amount, or not at all: never clamped, rounded or cut.
TEST(InAppPayURL, AnAmountIsWholeFenOrRefused) {
    struct Case {
        const char* amount;
        std::optional<int32_t> fen;
    };
    const Case kCases[] = {
        {"1", 1},
        {"100", 100},
        {"0100", 100},
        {"2147483647", 2147483647},
        {"99999999999", std::nullopt},  // over the largest order: once sent as 2147483647
        {"2147483648", std::nullopt},
        {"1.5", std::nullopt},  // once 0.01 yuan
        {"1e3", std::nullopt},
        {"100abc", std::nullopt},  // once 1.00 yuan
        {"0", std::nullopt},
        {"-100", std::nullopt},
        {"+100", std::nullopt},
        {"%20100", std::nullopt},
        // Escaped digits are digits; an escape that makes anything else is refused as that would be.
        {"%31%30%30", 100},
        {"1%300", 100},
        {"%2B100", std::nullopt},
        {"1%2E5", std::nullopt},
        {"%310%", std::nullopt},
        {"１００", std::nullopt},  // full-width digits
        {"", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.amount);
        for (const std::string& url : {std::string("varnelpay://h/pay?orderAmt=") + c.amount,
                                      std::string("varnelsdk://h/pay?total_fee=") + c.amount}) {
            const auto pay = InAppPayURL::parse(url, kSchemes);
            ASSERT_TRUE(pay);
            EXPECT_EQ(pay->amountRefused, !c.fen);
            EXPECT_EQ(pay->orderAmount, c.fen.value_or(0));
        }
    }
}

// A control character escaped into a field (a NUL, a line break, a C1 control), or any character a request cannot
// carry (U+FFFE, U+FFFF, raw bytes that are no UTF-8), makes no order; the refusal names the first field holding
// one, and so does a field whose escapes make bytes that are no UTF-8 (it would go out undecoded, escapes and all).
// Other escapes, and a '%' that starts no escape, pass as before.
TEST(InAppPayURL, AFieldHoldingAControlCharacterIsRefusedByName) {
    struct Case {
        const char* query;
        const char* field;  // empty: taken
    };
    const Case kCases[] = {
        {"orderAmt=100&orderDesc=de%00mo", "orderDesc"},
        {"orderAmt=100&productId=%0A1", "productId"},
        {"orderAmt=100&merchantId=1%0D", "merchantId"},
        {"orderAmt=100&orderRemark=%7F", "orderRemark"},
        {"orderAmt=100&merchantName=%C2%85", "merchantName"},
        {"orderAmt=100&orderDesc=%09&productId=%00", "productId"},  // read in the form's order
        {"orderAmt=100&orderDesc=a%20b%E8%AE%A2", ""},
        {"orderAmt=100&orderDesc=%FF%00", "orderDesc"},  // escapes that make no UTF-8
        {"orderAmt=100&orderDesc=a%FFb", "orderDesc"},
        {"orderAmt=100&orderDesc=a%C0%80b", "orderDesc"},  // an overlong NUL
        {"orderAmt=100&productId=%ED%A0%80", "productId"},  // a surrogate
        {"orderAmt=100&orderDesc=%E5%88", "orderDesc"},  // a sequence cut short
        {"orderAmt=100&orderRemark=%E5%88%zz", "orderRemark"},  // cut short, whatever stands beside it
        {"orderAmt=100&orderDesc=50%&orderRemark=%G1", ""},  // a '%' that starts no escape is itself
        {"orderAmt=100&orderDesc=%C2%A0", ""},  // a no-break space is text
        {"orderAmt=100&orderDesc=a%EF%BF%BEb", "orderDesc"},  // U+FFFE: UTF-8, yet no character XML carries
        {"orderAmt=100&orderRemark=%EF%BF%BF", "orderRemark"},  // U+FFFF
        {"orderAmt=100&merchantName=a\xFF", "merchantName"},  // a raw byte that is no UTF-8
        {"orderAmt=100&productId=\xED\xA0\x80", "productId"},  // a surrogate written in UTF-8
        {"orderAmt=100&orderDesc=%EF%BF%BD%F0%9F%98%80", ""},  // U+FFFD and a character beyond the BMP are text
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.query);
        const auto pay = InAppPayURL::parse(std::string("varnelpay://h/pay?") + c.query, kSchemes);
        ASSERT_TRUE(pay);
        EXPECT_EQ(pay->invalidIn, c.field);
        EXPECT_EQ(pay->refusal(), *c.field ? std::string(InAppPayURL::kInvalidRefused) + "（" + c.field + "）" : "");
    }
    const auto sdk = InAppPayURL::parse("varnelsdk://h/pay?total_fee=100&memo=%1B", kSchemes);
    ASSERT_TRUE(sdk);
    EXPECT_EQ(sdk->refusal(), std::string(InAppPayURL::kInvalidRefused) + "（memo）");
    const auto sdkOrder = InAppPayURL::parse("varnelsdk://h/pay?total_fee=100&out_trade_no=N%EF%BF%BE1", kSchemes);
    ASSERT_TRUE(sdkOrder);
    EXPECT_EQ(sdkOrder->refusal(), std::string(InAppPayURL::kInvalidRefused) + "（out_trade_no）");
    const auto sdkProduct = InAppPayURL::parse("varnelsdk://h/pay?total_fee=100&product_id=a%FFb", kSchemes);
    ASSERT_TRUE(sdkProduct);
    EXPECT_EQ(sdkProduct->refusal(), std::string(InAppPayURL::kInvalidRefused) + "（product_id）");
    // An amount refused is told first.
    EXPECT_EQ(InAppPayURL::parse("varnelpay://h/pay?orderAmt=1.5&orderDesc=%00", kSchemes)->refusal(),
              ModelQmOrder::kAmountRefused);
}

TEST(InAppPayURL, AnAbandonedOrderLeavesNothingBehind) {
    auto order = fnd::make<ModelQmOrder>();
    order->merchantName = "上一家商户";
    order->feeCode = "OLD";
    order->needHandsign = true;
    order->fill(road::orderFields(InAppPayURL::parse("varnelpay://h/pay?merchantId=1", kSchemes)->orderForm("")));
    EXPECT_EQ(order->feeCode, "");
    EXPECT_FALSE(order->needHandsign);
    order->merchantName = "上一家商户";
    order->fill(road::orderFields(InAppPayURL::parse("varnelsdk://h/pay", kSchemes)->orderForm("")));
    EXPECT_EQ(order->merchantName, "");
}

// The outside list as committed names the SDK merchant only: the businesses with pages of their own fix their
// merchant there and sell through no outside order. A setting that is missing or not a list of texts names
// nobody.
TEST(InAppPayURL, TheOutsideListNamesTheSdkMerchantOnlyAndFailsClosed) {
    EXPECT_TRUE(road::sellsOutside(InAppPayURL::kSdkMerchantId));
    // The wealth products, movies, e-shop and lottery, a transfer, and no merchant at all.
    for (const char* other : {"0014000004", "0005000001", "0008000001", "0013000001", "0002000005", ""}) {
        EXPECT_FALSE(road::sellsOutside(other)) << other;
    }
    auto& settings = fnd::Settings::current();
    struct Case {
        const char* setting;
        bool listsShop;  // whether "0000000002" is listed
    };
    const Case kCases[] = {
        {R"(["0004000005", "0000000002"])", true},
        {"", false},
        {"0000000002", false},
        {R"(["0000000002")", false},
        {R"({"0000000002": true})", false},
        {R"("0000000002")", false},
        {"[2]", false},
        {R"([["0000000002"]])", false},
        {"[]", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.setting);
        settings.set(road::kOutsideMerchantsSetting, c.setting);
        EXPECT_EQ(road::sellsOutside("0000000002"), c.listsShop);
        EXPECT_EQ(road::sellsOutside("2"), false);
    }
    settings.clear();
    EXPECT_FALSE(road::sellsOutside(InAppPayURL::kSdkMerchantId)) << "no setting at all";
}

TEST(InAppPayURL, MissingSchemesMatchNothing) {
    EXPECT_FALSE(InAppPayURL::parse("varnelpay://h/pay", fnd::Dictionary{}));
    EXPECT_FALSE(InAppPayURL::parse("://h/pay", fnd::Dictionary{{"app", fnd::Value("")}}));
}

}  // namespace
