// What cannot be paid is refused where it comes in, with its reason, against the real application and the
// back-end simulator, in virtual time: a pay URL whose field holds a control character once decoded (or a
// character no request can carry, or escapes that make no UTF-8), a fund application whose amount is no chargeable
// fen, whose form is no form or whose title no request can carry, a scanned shop code that is not one. Each says
// why on screen and sends nothing on.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

constexpr const char* kPayUrl = "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100";
constexpr const char* kFundPage = "tap 理财\nwait for 基金\ntap 基金\nwait for 共管资产\n";
constexpr const char* kOrderNumberPage = "wait for 订单支付\ntap 订单支付\nwait for 扫码\ntap 扫码\nwait for 条码扫描\n";

struct RefusedInput {
    const char* name;
    std::string steps;  // after the login
    const char* word;   // what the person reads
    const char* unsent;  // the request that must not have gone out
};

const RefusedInput kRefusedInputs[] = {
    {"NulInTheOrdersDescription", std::string(kPayUrl) + "&orderDesc=de%00mo\n", "订单信息含有无效字符（orderDesc）",
     "RequestOrder"},
    {"LineBreakInTheProduct",
     "url varnelpay://shop/pay/?merchantId=0000000002&productId=%0A0000000001&orderAmt=100&orderDesc=demo\n",
     "订单信息含有无效字符（productId）", "RequestOrder"},
    {"C1ControlInTheRemark", std::string(kPayUrl) + "&orderDesc=demo&orderRemark=%C2%85\n",
     "订单信息含有无效字符（orderRemark）", "RequestOrder"},
    // UTF-8, yet no character a request can carry.
    {"NonCharacterInTheOrdersDescription", std::string(kPayUrl) + "&orderDesc=a%EF%BF%BEb\n",
     "订单信息含有无效字符（orderDesc）", "RequestOrder"},
    {"NonCharacterInTheSdkOrderNumber",
     "url varnelsdk://order.varnel.example/pay?product_id=00000000&total_fee=100&out_trade_no=N%EF%BF%BF42\n",
     "订单信息含有无效字符（out_trade_no）", "RequestOrder"},
    // Escapes that make bytes no text is made of.
    {"UndecodableEscapeInTheOrdersDescription", std::string(kPayUrl) + "&orderDesc=a%FFb\n",
     "订单信息含有无效字符（orderDesc）", "RequestOrder"},
    {"CutEscapeInTheProduct",
     "url varnelpay://shop/pay/?merchantId=0000000002&productId=%E5%88&orderAmt=100&orderDesc=demo\n",
     "订单信息含有无效字符（productId）", "RequestOrder"},
    // A text the page hands over that no request can carry.
    {"NulInTheFundTitle", std::string(kFundPage) + "page subFqgg {\"title\":\"共\\u0000管\",\"amount\":1}\n",
     "信息含有无效字符（title）", "CondominiumAssetsApply"},
    {"FundAmountBelowAFen", std::string(kFundPage) + "page subFqgg {\"title\":\"共管\",\"amount\":0.001}\n", "订单金额有误",
     "CondominiumAssetsApply"},
    {"NegativeFundAmount", std::string(kFundPage) + "page subFqgg {\"title\":\"共管\",\"amount\":-5}\n", "订单金额有误",
     "CondominiumAssetsApply"},
    {"FundAmountBeyondAnOrders", std::string(kFundPage) + "page subFqgg {\"title\":\"共管\",\"amount\":99999999}\n",
     "订单金额有误", "CondominiumAssetsApply"},
    {"FundFormThatIsNotJson", std::string(kFundPage) + "page subFqgg title=共管&amount=5\n", "申请信息有误",
     "CondominiumAssetsApply"},
    {"FundFormThatIsNoObject", std::string(kFundPage) + "page subFqgg [5]\n", "申请信息有误", "CondominiumAssetsApply"},
    {"ShopCodeOfFourParts", std::string(kOrderNumberPage) + "scan P7#N42#100#extra\n",
     "不是三段的商户码（商户#订单#金额），已作为订单号填入", "RequestOrder"},
};

class EveryRefusalSaysWhy : public ::testing::TestWithParam<RefusedInput> {};

TEST_P(EveryRefusalSaysWhy, WhatCannotBePaidIsRefusedWithItsReason) {
    NEEDS_VIRTUAL_TIME();
    const RefusedInput& c = GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(sim::DemoSession::kLoginScript + c.steps + "wait for " + c.word + "\nwait 3\n");
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_TRUE(session.requests(c.unsent).empty()) << out;
}

INSTANTIATE_TEST_SUITE_P(Refusals, EveryRefusalSaysWhy, ::testing::ValuesIn(kRefusedInputs),
                         [](const ::testing::TestParamInfo<RefusedInput>& info) { return std::string(info.param.name); });

}  // namespace
