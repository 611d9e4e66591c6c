// The M361 demo script in the shell with the console, against the real application and the back-end
// simulator, in virtual time: the reader chosen and linked, the payment on the reader, and the receipts its
// printer printed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

std::string receiptScript() { return sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, "m361-receipt.txt"); }

TEST(M361Receipt, TheDemoScriptPaysAndPrintsTwoReceipts) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(receiptScript());
    session.stop();
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"m361 switched on", "请选择设备类型", "M361 0001", "m361  type 26  radio",
                             "amount confirmed on m361", "card debit inserted in m361", "PIN typed on m361's pad",
                             "AlertView \"交易成功\"", "> receipt", "| 银行卡签购单", "| RMB:1.00", "| 请妥善保管好销售单",
                             "| 银行卡签购单"}), "") << out;
    // The card number printed as receipts print it: its first six and last four digits.
    EXPECT_NE(out.find("| 999901******0011"), std::string::npos) << out;
    EXPECT_EQ(out.find("| ************"), std::string::npos) << out;
    EXPECT_EQ(sim::DemoSession::occurrences(out, "| 银行卡签购单"), 2u) << "two receipts, no more";
    const auto pays = session.requests("DravikCardPay");
    ASSERT_EQ(pays.size(), 1u);
    EXPECT_EQ(pays[0].field("posType"), "ZENTA_M361");
    EXPECT_EQ(pays[0].field("cardPassword"), "000000");
}

}  // namespace
