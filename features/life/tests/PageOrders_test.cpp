// The partner pages' orders as order forms, and the refusals of orders that may not start a payment.
#include "features/life/WebViewController/PageOrder.h"

#include <gtest/gtest.h>

#include "platform/foundation/Json.h"
#include "platform/foundation/Settings.h"

namespace {

// Text that cannot be parsed becomes an empty value instead of stopping the test, so orderForm
// itself has to deal with it.
fnd::Value order(const std::string& json) { return fnd::Json::read(json).value_or(fnd::Value()); }

// The film shop and EShop state amounts in yuan, the lottery shop in fen: 12.5 becomes 1250 for
// EShop, while 1200 stays 1200 for the lottery.
TEST(PageOrders, EachShopTurnsTheAmountIntoFenInItsUnit) {
    struct Case {
        const pageorder::Shop* shop;
        const char* order;
        Money::Fen fen;
    };
    // Number and text forms of an amount must agree, as with 25.5 and "25.5". Values such as 9.9
    // and 0.1 have no exact binary form but must still give whole fen, 990 and 10.
    const Case kCases[] = {
        {&pageorder::kMovieShop, R"({"amt":25.5,"orderid":"M1"})", 2550},
        {&pageorder::kMovieShop, R"({"amt":9.9,"orderid":"M1"})", 990},
        {&pageorder::kMovieShop, R"({"amt":12.3,"orderid":"M1"})", 1230},
        {&pageorder::kMovieShop, R"({"amt":0.1,"orderid":"M1"})", 10},
        {&pageorder::kMovieShop, R"({"amt":"12.30","orderid":"M1"})", 1230},
        {&pageorder::kMovieShop, R"({"amt":49999.99,"orderid":"M1"})", 4999999},
        {&pageorder::kMovieShop, R"({"amt":"25.5","orderid":"M1"})", 2550},
        {&pageorder::kEShop, R"({"amt":12.5,"orderid":"E1"})", 1250},
        {&pageorder::kLotteryShop, R"({"amt":1200,"orderid":"C1"})", 1200},
        {&pageorder::kLotteryShop, R"({"amt":"1200","orderid":"C1"})", 1200},
    };
    for (const Case& c : kCases) {
        const auto form = pageorder::orderForm(order(c.order), *c.shop, "13800138000", pageorder::kDefaultMaxFen);
        // Stops the test on a refused order, since the lines after it read through the result.
        ASSERT_TRUE(form) << c.order;
        EXPECT_EQ(form->amount, c.fen) << c.order;
        EXPECT_EQ(form->merchantId, c.shop->merchantId);
    }
}

TEST(PageOrders, TheFormCarriesTheShopThePartnersIdAndTheBuyerName) {
    // The JSON is wrapped as a text value and not parsed by the order helper, so orderForm has to
    // read the object out of the text itself.
    const auto form = pageorder::orderForm(fnd::Value(R"({"amt":12.5,"orderid":"E-77","userName":"张三"})"),
                                           pageorder::kEShop, "13800138000", pageorder::kDefaultMaxFen);
    ASSERT_TRUE(form) << "the page may pass the object's JSON text";
    EXPECT_EQ(form->merchantName, "EShop支付");
    EXPECT_EQ(form->productId, "0000000000");
    // The partner's order id travels in the description and the buyer's name in the remark.
    EXPECT_EQ(form->orderDesc, "E-77");
    EXPECT_EQ(form->orderRemark, "张三");
    EXPECT_EQ(form->orderType, 1u);
    EXPECT_EQ(form->mobileNo, "13800138000");
    EXPECT_FALSE(form->needHandsign);
    // The size is asserted first because the indexing below would otherwise read past the end.
    ASSERT_EQ(form->payWays.size(), 2u);
    EXPECT_EQ(form->payWays[0].code, "0000000");
    EXPECT_EQ(form->payWays[1].code, "0000001");
    // One side is made a std::string so that the characters are compared, not the addresses of two
    // C strings.
    EXPECT_EQ(pageorder::kMovieShop.merchantName, std::string("电影票支付"));
    EXPECT_EQ(pageorder::kLotteryShop.merchantName, std::string("彩票支付"));
}

// The refusals fall into groups: amounts that are not whole fen (19.999 yuan is 1999.9 fen), zero
// or negative amounts, amounts over the cap, amounts that are not plain decimals, and ids that are
// missing, empty, not text or a whole number, or that contain |, # or '. Input that is not an
// object is refused as well.
TEST(PageOrders, OrdersThatMayNotStartAPaymentAreRefused) {
    // An amount is charged exactly as the page states it: a fraction of a fen cannot be charged as shown.
    const char* kRefused[] = {
        R"({"amt":19.999,"orderid":"A"})",  R"({"amt":1.005,"orderid":"A"})",   R"({"amt":"0.125","orderid":"A"})",
        R"({"amt":0,"orderid":"A"})",       R"({"amt":-5,"orderid":"A"})",       R"({"amt":0.004,"orderid":"A"})",
        R"({"amt":"abc","orderid":"A"})",   R"({"amt":"1e3","orderid":"A"})",    R"({"amt":1e300,"orderid":"A"})",
        R"({"amt":50000.01,"orderid":"A"})", R"({"amt":true,"orderid":"A"})",    R"({"orderid":"A"})",
        R"({"amt":1})",                     R"({"amt":1,"orderid":""})",         R"({"amt":1,"orderid":"A|B"})",
        R"({"amt":1,"orderid":"A#B"})",     R"({"amt":1,"orderid":"A'B"})",      R"({"amt":1,"orderid":{"x":1}})",
        R"({"amt":1,"orderid":1.5})",       R"([1])",                           R"("x")",
        R"({"amt":" 5","orderid":"A"})",    R"({"amt":"5元","orderid":"A"})",
    };
    for (const char* text : kRefused) {
        EXPECT_FALSE(pageorder::orderForm(order(text), pageorder::kMovieShop, "1", pageorder::kDefaultMaxFen)) << text;
    }
    // The unit decides: 12.6 would be 1260 fen for the film shop, but for the lottery it is 12.6
    // fen and cannot be charged. The optional last argument receives the reason, the same for
    // number and text.
    for (const char* text : {R"({"amt":12.6,"orderid":"C1"})", R"({"amt":"12.6","orderid":"C1"})"}) {
        std::string refusal;
        EXPECT_FALSE(pageorder::orderForm(order(text), pageorder::kLotteryShop, "1", pageorder::kDefaultMaxFen, &refusal));
        EXPECT_EQ(refusal, ModelQmOrder::kAmountRefused) << text;
    }
    // The id is built from 65 nines, so its length is the one thing wrong with this order.
    EXPECT_FALSE(pageorder::orderForm(fnd::Value(R"({"amt":1,"orderid":")" + std::string(65, '9') + "\"}"),
                                      pageorder::kMovieShop, "1", pageorder::kDefaultMaxFen));
    // The cap is the settings': exactly at it passes, one fen over does not.
    EXPECT_TRUE(pageorder::orderForm(order(R"({"amt":50000,"orderid":7})"), pageorder::kMovieShop, "1", 5000000));
    // The lottery amount is already in fen, so 5001 is one over the cap of 5000.
    EXPECT_FALSE(pageorder::orderForm(order(R"({"amt":5001,"orderid":"A"})"), pageorder::kLotteryShop, "1", 5000));
    // The setting is read at each call, so a change takes effect at once. Text that is not a
    // number falls back to the default cap rather than to zero or no cap.
    fnd::Settings::current().set("web.pageOrders.maxFen", "5000");
    EXPECT_EQ(pageorder::maxFen(), 5000);
    fnd::Settings::current().set("web.pageOrders.maxFen", "lots");
    EXPECT_EQ(pageorder::maxFen(), pageorder::kDefaultMaxFen);
}

TEST(PageOrders, TheAnswersToThePage) {
    // Compares the exact text, so key order and spelling count: the answer says "orderId", while
    // the page's order says "orderid". Both outcomes return the id, and the status alone tells
    // them apart.
    EXPECT_EQ(fnd::Json::write(pageorder::payAnswer(false, "C1")), R"({"status":"-1","orderId":"C1"})");
    EXPECT_EQ(fnd::Json::write(pageorder::payAnswer(true, "C1")), R"({"status":"0000","orderId":"C1"})");
    const fnd::Value user = pageorder::userInfoAnswer("13800138000");
    EXPECT_EQ(user["netWorkState"].stringValue(), "3G");
    EXPECT_EQ(user["userName"].stringValue(), "13800138000");
    // Only the type is fixed: the page must get a text here, whatever it holds.
    EXPECT_TRUE(user["location"].isText());
}

}  // namespace
