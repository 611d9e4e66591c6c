// The Alipay payment's texts and fields, and the order records' texts: known answers in tables.
#include <gtest/gtest.h>

#include <string>

#include "features/personal/alipay/AlipayGoodsDetail.h"
#include "features/personal/alipay/AlipayOrderRecord.h"
#include "platform/ui/Label.h"
#include "protocol/ModelQmOrder.h"

namespace {

// Only the two amounts vary. The order's phone number differs from the one the tests pass to the
// field builders, so an expected text shows which of the two was used.
ModelQmOrder order(int32_t orderAmount, int32_t realAmount) {
    ModelQmOrder o;
    o.merchantName = "话费充值";
    o.merchantId = "0000000002";
    o.productId = "0000000001";
    o.mobileNo = "13912345678";
    o.orderDesc = "demo";
    o.orderAmount = orderAmount;
    o.realAmount = realAmount;
    o.setOrderId("SIM000000000001");
    return o;
}

// Keeps the dictionary's own iteration order, so comparing the result checks the order of the
// fields as well as their values.
std::vector<std::pair<std::string, std::string>> fieldsOf(const fnd::Dictionary& d) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, value] : d) out.emplace_back(key, value.stringValue());
    return out;
}

TEST(AlipayPayment, TheGoodsDetailPriceAndAmountOfBothWays) {
    struct Case {
        int32_t orderAmount, realAmount;
        const char* qrPrice;
        const char* qrAmt;
        const char* codePrice;
        const char* codeAmt;
    };
    // Amounts are in hundredths: 12345 is sent as the price "123.45" and as the orderAmt "12345".
    // The rows 1 and 99 check the leading zero, and 100 checks that the decimals stay.
    const Case kCases[] = {
        {1, 1, "0.01", "1", "0.01", "1"},
        {12345, 12345, "123.45", "12345", "123.45", "12345"},
        {99, 99, "0.99", "99", "0.99", "99"},
        {100, 100, "1.00", "100", "1.00", "100"},
        // A real amount unlike the order amount: the QR way charges the order, the code ways the real amount.
        {12345, 10001, "123.45", "12345", "100.01", "10001"},
    };
    for (const auto& c : kCases) {
        const ModelQmOrder o = order(c.orderAmount, c.realAmount);
        const auto qr = alipay::qrPaymentFields(o, "13800138000");
        EXPECT_EQ(qr["price"].stringValue(), c.qrPrice) << c.orderAmount;
        EXPECT_EQ(qr["orderAmt"].stringValue(), c.qrAmt) << c.orderAmount;
        // The phone number and merchant id stand twice in the text, and the number is the order's
        // own, not the 13800138000 passed in. The price inside must match the separate price
        // field.
        EXPECT_EQ(qr["goodsDetail"].stringValue(), std::string("话费充值|1|支付宝支付|") + c.qrPrice +
                                                       "|13912345678|0000000002|13912345678|0000000002");
        const auto code = alipay::codePaymentFields(o, "13800138000", "281234567890123456", 0);
        EXPECT_EQ(code["price"].stringValue(), c.codePrice) << c.realAmount;
        EXPECT_EQ(code["orderAmt"].stringValue(), c.codeAmt) << c.realAmount;
        EXPECT_EQ(code["goodsDetail"].stringValue(), std::string("话费充值|1|支付宝支付|") + c.codePrice +
                                                         "|13912345678|0000000002|13912345678|0000000002");
    }
}

TEST(AlipayPayment, AMerchantNameFromThePayUrlCannotAddGoodsDetailFields) {
    ModelQmOrder o = order(1250, 1250);
    o.merchantName = "店|9|x%";
    // A bar in the name would shift every later field, so it becomes "%7C"; the percent sign
    // becomes "%25", so that a name already holding "%7C" stays distinct. Other characters, such
    // as "店", pass unchanged.
    EXPECT_EQ(alipay::AlipayGoodsDetail(o, o.orderAmount),
              "店%7C9%7Cx%25|1|支付宝支付|12.50|13912345678|0000000002|13912345678|0000000002");
}

TEST(AlipayPayment, TheTwoRequestsCarryTheirFieldsInOrder) {
    const ModelQmOrder o = order(1, 1);
    // Comparing the complete list also proves that the QR request has no "flag" field and that its
    // mobileNo is the number passed in, while goodsDetail keeps the order's.
    EXPECT_EQ(fieldsOf(alipay::qrPaymentFields(o, "13800138000")),
              (std::vector<std::pair<std::string, std::string>>{
                  {"application", "DravikAlipay2"}, {"productId", "0000000001"}, {"merchantId", "0000000002"},
                  {"TRADE_CODE", "HL0002"}, {"subject", "话费充值"}, {"totalFee", "1"}, {"price", "0.01"},
                  {"goodsDetail", "话费充值|1|支付宝支付|0.01|13912345678|0000000002|13912345678|0000000002"},
                  {"dynamicId", "SIM000000000001"}, {"orderAmt", "1"}, {"orderId", "SIM000000000001"},
                  {"mobileNo", "13800138000"}, {"orderDesc", "demo"}, {"obj_loading", "发送请求中,请稍候..."}}));
    const auto code = fieldsOf(alipay::codePaymentFields(o, "13800138000", "", 1));
    // Stops the test here if the size is wrong, since the lines below index into the vector. The
    // 15 fields are the 14 of the QR request plus "flag", which sits at index 9, right after
    // dynamicId.
    ASSERT_EQ(code.size(), 15u);
    EXPECT_EQ(code[3], (std::pair<std::string, std::string>{"TRADE_CODE", "HL0001"}));
    EXPECT_EQ(code[8], (std::pair<std::string, std::string>{"dynamicId", ""}));  // an empty code goes out as ""
    EXPECT_EQ(code[9], (std::pair<std::string, std::string>{"flag", "1"}));
    struct Case {
        int32_t payType;
        const char* flag;
    };
    // The flag is not the pay type itself: 0 is sent as "2" and 1 as "1". A pay type outside these
    // two gives an empty flag rather than a default way.
    for (const auto& c : {Case{0, "2"}, Case{1, "1"}, Case{2, ""}, Case{-1, ""}}) {
        EXPECT_EQ(alipay::codePaymentFields(o, "1", "x", c.payType)["flag"].stringValue(), c.flag) << c.payType;
    }
}

TEST(AlipayPayment, OnlyAnHttpsAddressIsFetched) {
    struct Case {
        fnd::Value picUrl;
        bool fetched;
    };
    // The scheme must be https in either letter case, the host must not be empty, and a space or
    // line break anywhere refuses the address. A missing value or a number is refused too, not
    // turned into text and tried.
    const Case kCases[] = {
        {"https://127.0.0.1:7005/newsManagePlatform/alipayQr?no=1", true},
        {"http://127.0.0.1:7005/newsManagePlatform/alipayQr?no=1", false},
        {"HTTP://example.com/qr.png", false},
        {"https://example.com/qr.png", true},
        {"HTTPS://example.com/qr.png", true},
        {"file:///etc/passwd", false},
        {"ftp://example.com/qr.png", false},
        {"data:image/png;base64,AAAA", false},
        {"https:///qr.png", false},
        {"https://", false},
        {"/qr.png", false},
        {"https://exa mple.com/qr.png", false},
        {"https://example.com/\nqr.png", false},
        {"", false},
        {fnd::Value(), false},
        {fnd::Value(42), false},
    };
    for (const auto& c : kCases) {
        // Only whether an address comes out is checked, not its form.
        EXPECT_EQ(alipay::pictureUrl(c.picUrl).has_value(), c.fetched) << c.picUrl.stringValue();
    }
}

TEST(AlipayOrderRecord, StatusTexts) {
    struct Case {
        fnd::Value code;
        const char* text;
    };
    // The code 4 counts the same as a number or as text. Everything outside "1" to "6" ends as
    // "异常", and "-4" must not be read as 4.
    const Case kCases[] = {
        {"1", "新订单"}, {"2", "预下单成功"}, {"3", "预下单失败"}, {"4", "支付成功"}, {"5", "支付失败"},
        {"6", "已撤销"}, {fnd::Value(4), "支付成功"}, {"0", "异常"}, {"7", "异常"}, {"", "异常"},
        {"abc", "异常"}, {"-4", "异常"}, {fnd::Value(), "异常"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(alipay::statusText(alipay::orderStatus(c.code)), c.text) << c.code.stringValue();
    }
}

TEST(AlipayOrderRecord, TheDateRuleAndTheWholeYuanAmounts) {
    struct DateCase {
        const char *date, *time, *shown;
    };
    // Both parts must be complete: a date of seven digits, a missing time, or eight characters
    // that are not digits each blank the whole text, so half a date is never shown.
    const DateCase kDates[] = {
        {"20151212", "093005", "2015-12-12 09:30:05"},
        {"20160229", "235959", "2016-02-29 23:59:59"},
        {"2015121", "093005", ""},
        {"", "", ""},
        {"20151212", "", ""},
        {"abcdefgh", "093005", ""},
    };
    for (const auto& c : kDates) EXPECT_EQ(alipay::orderDateText(c.date, c.time), c.shown) << c.date << c.time;

    struct AmountCase {
        int32_t fen;
        const char* shown;
    };
    // 99 needs a leading zero and 0 still shows two decimals. For -550 the sign stands once, in
    // front of the whole amount: "-5.50".
    for (const auto& c : {AmountCase{550, "5.50"}, AmountCase{12345, "123.45"}, AmountCase{99, "0.99"},
                          AmountCase{0, "0.00"}, AmountCase{100, "1.00"}, AmountCase{-550, "-5.50"}}) {
        EXPECT_EQ(alipay::panelAmount(c.fen), c.shown) << c.fen;
    }
}

TEST(AlipayOrderRecord, ThePanelShowsARecordByTag) {
    auto view = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 215));
    alipay::addOrderPanel(*view, 320);
    // Checked before filling, because the panel is filled and read by tag: the values sit at tags
    // 6 to 10, and the caption at tag 3 belongs to the value at tag 8.
    ASSERT_EQ(view->subviews().size(), 10u);
    // The price comes as text and the total as a number, and both show as they are, "12" and
    // "12.5", without two decimals being added.
    const fnd::Value record{{"out_trade_no", "SIM000000000001"}, {"order_status", "4"}, {"order_date", "20151212"},
                            {"order_time", "093005"},          {"price", "12"},        {"totalfee", fnd::Value(12.5)}};
    alipay::fillOrderPanel(*view, record);
    const char* kShown[] = {"2015-12-12 09:30:05", "支付成功", "SIM000000000001", "12", "12.5"};
    // Tag 6 maps to the first expected text and tag 10 to the last, so kShown must stay in tag
    // order.
    for (int tag = 6; tag <= 10; ++tag) EXPECT_EQ(alipay::panelText(*view, tag), kShown[tag - 6]) << tag;
    auto caption = std::dynamic_pointer_cast<ui::Label>(view->viewWithTag(3));
    // The cast gives null if the tag is missing or is not a label, and the next line would
    // dereference it.
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), "订单号：");
    // The status is the second row: 40 down, one row height, and 220 wide, which is the panel's
    // 320 less the 100 left of it.
    EXPECT_EQ(view->viewWithTag(7)->frame(), ui::Rect(100, 40, 220, 40));

    // Missing fields show nothing.
    alipay::fillOrderPanel(*view, fnd::Value(fnd::Dictionary{}));
    // The same view is filled a second time, so this also proves that the first record's texts are
    // cleared and do not stay behind.
    for (int tag : {6, 8, 9, 10}) EXPECT_EQ(alipay::panelText(*view, tag), "") << tag;
    // The status is the exception: an absent code goes through the same mapping as an unknown one
    // and shows "异常" instead of an empty text.
    EXPECT_EQ(alipay::panelText(*view, 7), "异常");
}

}  // namespace
