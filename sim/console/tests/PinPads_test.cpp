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

}  // namespace
