// What cannot be paid is refused where it comes in, with its reason, against the real application and the
// back-end simulator, in virtual time: a pay URL whose field holds a control character once decoded, a fund
// application whose amount is no chargeable fen or whose form is no form, a scanned shop code that is not
// one. Each says why on screen and sends nothing on.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

constexpr const char* kPayUrl = "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100";
constexpr const char* kFundPage = "tap 理财\nwait for 基金\ntap 基金\nwait for 共管资产\n";
constexpr const char* kOrderNumberPage = "wait for 订单支付\ntap 订单支付\nwait for 扫码\ntap 扫码\nwait for 条码扫描\n";

struct Case {
    const char* name;
    std::string steps;  // after the login
    const char* word;   // what the person reads
    const char* unsent;  // the request that must not have gone out
};

TEST(EveryRefusalSaysWhy, WhatCannotBePaidIsRefusedWithItsReason) {
    NEEDS_VIRTUAL_TIME();
    const Case kCases[] = {
        {"a NUL in the order's description", std::string(kPayUrl) + "&orderDesc=de%00mo\n",
         "订单信息含有无效字符（orderDesc）", "RequestOrder"},
        {"a line break in the product", "url varnelpay://shop/pay/?merchantId=0000000002&productId=%0A0000000001"
                                        "&orderAmt=100&orderDesc=demo\n",
         "订单信息含有无效字符（productId）", "RequestOrder"},
        {"a C1 control in the remark", std::string(kPayUrl) + "&orderDesc=demo&orderRemark=%C2%85\n",
         "订单信息含有无效字符（orderRemark）", "RequestOrder"},
        {"a fund amount below a fen", std::string(kFundPage) + "page subFqgg {\"title\":\"共管\",\"amount\":0.001}\n",
         "订单金额有误", "CondominiumAssetsApply"},
        {"a negative fund amount", std::string(kFundPage) + "page subFqgg {\"title\":\"共管\",\"amount\":-5}\n",
         "订单金额有误", "CondominiumAssetsApply"},
        {"a fund amount beyond an order's", std::string(kFundPage) + "page subFqgg {\"title\":\"共管\",\"amount\":99999999}\n",
         "订单金额有误", "CondominiumAssetsApply"},
        {"a fund form that is not JSON", std::string(kFundPage) + "page subFqgg title=共管&amount=5\n", "申请信息有误",
         "CondominiumAssetsApply"},
        {"a fund form that is no object", std::string(kFundPage) + "page subFqgg [5]\n", "申请信息有误",
         "CondominiumAssetsApply"},
        {"a shop code of four parts", std::string(kOrderNumberPage) + "scan P7#N42#100#extra\n",
         "不是三段的商户码（商户#订单#金额），已作为订单号填入", "RequestOrder"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        sim::DemoSession session;
        ASSERT_TRUE(session.start());
        const std::string out =
            session.run(sim::DemoSession::kLoginScript + c.steps + "wait for " + c.word + "\nwait 3\n");
        session.stop();
        EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
        EXPECT_TRUE(session.requests(c.unsent).empty()) << out;
    }
}

}  // namespace
