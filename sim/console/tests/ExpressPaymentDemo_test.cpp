// The express-payment demo in the shell with the console, against the real application and the back-end
// simulator, in virtual time: the identity photos through one-key activation, an express payment by card
// into the default collection card, and a credit card submitted for authentication.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

std::string expressPaymentScript() { return sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "express-payment.txt"); }

TEST(ExpressPaymentDemo, UploadsTheIdentityPhotosPaysExpressAndSubmitsACreditCard) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(expressPaymentScript());
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"authenFlag of 13800138000 is 1", "> tap 一键开通", "=== 一键开通 ===", "> tap 去实名",
                             "Label \"未认证\"", "the camera's next picture: photo-1500x900", "> tap 提交",
                             "\"上传成功\"", "> tap 极速付款", "TextField \"6228****0018\"", "=== 订单 ===",
                             "card debit swiped on corva1", "> draw", "AlertView \"交易成功\" \"交易成功\"",
                             "> tap 认证卡查询", "Label \"436748******5678\"", "=== 银行卡认证 ===", "> tap 提交认证",
                             "Label \"999901******0011\"", "Label \"待审核\""}), "") << out;
    std::string uploadProblem = "none", cardPayIdx, orderAmt, savedCard;
    for (const auto& r : session.backend->requests()) {
        if (r.name == "UserIdentityPicUpload") uploadProblem = r.problem;
        if (r.name == "DravikCardPay") cardPayIdx = r.field("cardIdx").value_or("");
        if (r.name == "RequestOrder") orderAmt = r.field("orderAmt").value_or("");
        if (r.name == "SavePayCreditCard") savedCard = r.field("cardNo").value_or("");
    }
    EXPECT_EQ(uploadProblem, "");
    EXPECT_EQ(session.backend->user("13800138000")->authenFlag, "2");
    EXPECT_EQ(orderAmt, "1250");
    EXPECT_EQ(cardPayIdx, "701");
    EXPECT_EQ(savedCard, "9999010000000011");
}

}  // namespace
