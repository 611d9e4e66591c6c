// The corva3 demo script in the shell with the console, against the real application and the back-end
// simulator, in virtual time: the payment on the Corva reader with a printer, and the receipts it printed from
// the print commands the application sent it.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

TEST(Corva3Receipt, TheDemoScriptPaysAndPrintsTwoReceipts) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "corva3-receipt.txt"));
    session.stop();
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"plugged corva3 (type 3)", "PIN typed on corva3's pad",
                                                  "AlertView \"交易成功\"", "> receipt", "| 银行卡签购单",
                                                  "| 交易类型 消费", "| 金额 RMB:12.50", "| 银行卡签购单"}),
              "")
        << out;
    // The card number printed masked: its first six and last four digits, never the whole number.
    EXPECT_NE(out.find("| 持卡人卡号 999901******0011"), std::string::npos) << out;
    EXPECT_EQ(sim::DemoSession::occurrences(out, "| 银行卡签购单"), 2u) << "two receipts, no more";
    const auto pays = session.requests("DravikCardPay");
    ASSERT_EQ(pays.size(), 1u);
    EXPECT_EQ(pays[0].field("posType"), "CORVA_PRINT");
}

}  // namespace
