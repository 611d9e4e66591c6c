// The pin-pads demo script in the shell with the console, against the real application and the back-end
// simulator, in virtual time: the readers that take the PIN on their own pad wait for it, and the back end
// reads the PIN block they send and declines a PIN that is not the card's.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

TEST(PinPads, ThePinTypedOnEachReadersPadIsHeldToAccount) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "pin-pads.txt"));
    session.stop();
    ASSERT_EQ(sim::DemoSession::missingStep(
                  out, {"plugged corva2 (type 2)", "card debit swiped on corva2", "PIN typed on corva2's pad",
                        "AlertView \"交易失败\" \"银行卡密码错误\"", "plugged corva3 (type 3)", "PIN typed on corva3's pad",
                        "AlertView \"交易成功\"", "switched on zf200", "card stripe swiped on zf200",
                        "PIN typed on zf200's pad", "AlertView \"交易失败\" \"银行卡密码错误\"", "switched on corvabt",
                        "card debit inserted in corvabt", "> readers", "PIN typed on corvabt's pad",
                        "AlertView \"交易成功\"", "> log"}),
              "")
        << out;
    EXPECT_EQ(out.find("! "), std::string::npos) << "every step acts";
    // Until its PIN was typed, the Bluetooth reader's read only waited: nothing was paid.
    const std::string waiting = out.substr(out.find("> readers"), out.find("> pin 123456\n", out.find("> readers")) -
                                                                        out.find("> readers"));
    EXPECT_EQ(waiting.find("AlertView"), std::string::npos) << waiting;
    const auto pays = session.requests("DravikCardPay");
    ASSERT_EQ(pays.size(), 4u);
    const char* kTypes[] = {"CORVA_DFB", "CORVA_PRINT", "ZF_ZF200", "CORVA_BTDFB"};
    for (size_t i = 0; i < pays.size(); ++i) {
        EXPECT_EQ(pays[i].field("posType"), kTypes[i]);
        // The PIN was typed on the reader: the phone sends the PIN field that says so.
        EXPECT_EQ(pays[i].field("cardPassword"), "000000") << kTypes[i];
    }
}

// Three wrong PINs of a card in a row, typed on a reader's pad: the third is told as the back end tells a blocked
// PIN, and the card's right PIN is refused so too until the console's `backend pin-reset` clears its tries.
TEST(PinPads, ThreeWrongPinsBlockTheCardUntilTheConsoleResetsIt) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    auto order = [](int fen, const char* pin) {
        return "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=" + std::to_string(fen) +
               R"(&orderDesc=demo
wait for 支付方式
wait for backend answered
select 支付方式
pick 刷卡支付
tap 完成
tap 下一步
wait for 请刷卡
swipe debit
pin )" + pin + "\n";
    };
    const std::string told = R"(alert 确定
wait for backend answered
)";
    const std::string script = sim::DemoSession::kLoginScript + R"(plug corva2
wait for reader corva2 connected
)" + order(101, "000000") + "wait for 银行卡密码错误\n" + told + order(102, "111111") + "wait for 银行卡密码错误\n" + told +
                               order(103, "222222") + "wait for 密码错误次数超限\n" + told + order(104, "123456") +
                               "wait for 密码错误次数超限\n" + told + "backend pin-reset debit\n" + order(105, "123456") +
                               "wait for 交易成功\n" + told;
    const std::string out = session.run(script);
    session.stop();
    ASSERT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(sim::DemoSession::missingStep(
                  out, {"\"银行卡密码错误\"", "\"银行卡密码错误\"", "\"密码错误次数超限\"", "\"密码错误次数超限\"",
                        "backend clears the wrong PIN tries of debit (1 with tries)", "AlertView \"交易成功\""}),
              "")
        << out;
    std::vector<std::string> codes;
    for (const auto& trade : session.backend->trades()) codes.push_back(trade.respCode);
    EXPECT_EQ(codes, (std::vector<std::string>{sim::kRespWrongCardPin, sim::kRespWrongCardPin, sim::kRespPinTriesExceeded,
                                               sim::kRespPinTriesExceeded, "0000"}));
}

}  // namespace
