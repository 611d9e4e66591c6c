// The zf200 with a chip card inserted again (the console's `insert` of a card already in) as its read starts or
// while the kernel runs, in the shell against the real application and the back-end simulator, in virtual time:
// before the read has found the card it is the read's card; once the read has it, the card given again is not read
// (the console says so) and the read goes on with the card in the slot. Either way its PIN pays once, and nothing
// speaks of a chip data error.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace zf200_chip_reseated {

const std::string kLinked = DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21");
const std::string kCardPrompt = "tap 下一步\nwait for 请刷卡或插卡 within 5\n";
const std::string kPinPays = "pin 123456\nwait for 交易成功 within 30\nalert 确定\n";

struct Case {
    const char* name;
    const char* script;
    bool readHasTheCard;  // the second insert comes once the read has found the card
};
const Case kCases[] = {
    {"at once", "insert debit\ninsert debit\nwait 3\n", false},
    {"at the kernel's start", "insert debit\nwait 0.2\ninsert debit\nwait 3\n", true},
    {"2 s after the first insert", "insert debit\nwait 2\ninsert debit\nwait 3\n", true},
    {"while the pad asks for the PIN", "insert debit\nwait 5\ninsert debit\nwait 3\n", true},
    {"as the PIN is typed", "insert debit\nwait 3\npin 123456\nwait 0.2\ninsert debit\nwait 3\n", true},
};

TEST(Zf200ChipReseated, TheReadGoesOnWithTheCardInsertedAgainAndPaysOnce) {
    NEEDS_VIRTUAL_TIME();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fnd::testing::endTest();
        fnd::testing::beginTest("Zf200ChipReseated", "TheReadGoesOnWithTheCardInsertedAgainAndPaysOnce");
        sim::DemoSession session;
        ASSERT_TRUE(session.start());
        const std::string out =
            session.run(sim::DemoSession::kCardOrderScript + kLinked + kCardPrompt + c.script + kPinPays);
        session.stop();
        const size_t refused = out.find("\n! card debit not read: the zf200's read has its card");
        EXPECT_EQ(refused != std::string::npos, c.readHasTheCard) << out;
        EXPECT_EQ(out.find("\n! ", refused == std::string::npos ? 0 : refused + 1), std::string::npos) << out;
        EXPECT_EQ(out.find("获取icc数据错误"), std::string::npos) << out;
        EXPECT_EQ(session.requests("DravikCardPay").size(), 1u) << out;
    }
}

// Two chip payments in a row, the card re-seated for the second: the second pays once, with its PIN.
TEST(Zf200ChipReseated, TheSecondOfTwoChipPaymentsPaysOnceWithItsPin) {
    NEEDS_VIRTUAL_TIME();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    const std::string out = session.run(
        sim::DemoSession::kCardOrderScript + kLinked + kCardPrompt + "insert debit\nwait 3\n" + kPinPays +
        "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n"
        "wait for 支付方式\nwait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\n" +
        kCardPrompt + "insert debit\nwait 3\n" + kPinPays);
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_EQ(out.find("获取icc数据错误"), std::string::npos) << out;
    const auto charges = session.requests("DravikCardPay");
    ASSERT_EQ(charges.size(), 2u) << out;
    EXPECT_EQ(charges[1].field("orderAmt"), "200");
}

}  // namespace zf200_chip_reseated
