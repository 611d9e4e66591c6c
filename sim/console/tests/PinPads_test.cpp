// The pin-pads demo script in the shell with the console, against the real application and the back-end
// simulator, in virtual time: the readers that take the PIN on their own pad wait for it, and the back end
// reads the PIN block they send and declines a PIN that is not the card's.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/foundation/testing/TestHooks.h"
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

// Each reader with its own pad asks for the PIN once its read has the card, as `wait for reader <reader> pin`
// sees it: not while the read waits for the card, and no longer once the PIN typed then has answered it.
TEST(PinPads, EachPadAsksForThePinOnceTheReadHasTheCard) {
    NEEDS_VIRTUAL_TIME();
    struct Pad {
        const char* reader;
        std::string connect;
        const char* beforeCard;  // the person's acts between 下一步 and the card
        const char* prompt;
        const char* card;
    };
    const Pad kPads[] = {
        {"corva2", "plug corva2\nwait for reader corva2 connected\n", "", "请刷卡", "swipe debit"},
        {"corva3", "plug corva3\nwait for reader corva3 connected\n", "", "请刷卡", "swipe debit"},
        {"corvabt", DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"), "", "请刷卡或插卡", "insert debit"},
        {"zf200", DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"), "", "请刷卡或插卡", "insert debit"},
        {"v50", DEMO_RADIO_LINKED("v50", "V50 蓝牙刷卡器", "V50-0001"), "", "请刷卡或插卡", "insert debit"},
        {"m360", DEMO_RADIO_LINKED("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001"),
         "wait for reader m360 amount\nconfirm yes\n", "请刷卡或插卡", "insert debit"},
        {"m361", DEMO_RADIO_LINKED("m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001"),
         "wait for reader m361 amount\nconfirm yes\n", "请刷卡或插卡", "insert debit"},
    };
    for (const auto& p : kPads) {
        SCOPED_TRACE(p.reader);
        fnd::testing::endTest();
        fnd::testing::beginTest("PinPads", "EachPadAsksForThePinOnceTheReadHasTheCard");
        sim::DemoSession session;
        ASSERT_TRUE(session.start());
        session.launch();
        const std::string reader = p.reader;
        auto asks = [&] {
            std::ostringstream state;
            return session.console().readerIs(reader + " pin", state);
        };
        std::string out = session.runScript(sim::DemoSession::kCardOrderScript + p.connect + "tap 下一步\n" + p.beforeCard +
                                            "wait for " + p.prompt + "\nwait 2\n");
        EXPECT_FALSE(asks()) << "no card yet:\n" << out;
        out += session.runScript(std::string(p.card) + "\nwait for reader " + reader + " pin within 30\n");
        EXPECT_TRUE(asks()) << out;
        out += session.runScript("pin 123456\nwait for 交易成功 within 135\n");
        EXPECT_FALSE(asks()) << out;
        session.finish();
        session.stop();
        EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
        EXPECT_EQ(session.requests("DravikCardPay").size(), 1u) << out;
    }
}

}  // namespace
