// A read owns the card and the PIN given to it, in the shell against the real application and the back-end
// simulator, in virtual time: a PIN typed at the pad for an order dropped for a new one does not pay the new
// order, whose read asks for its own card and PIN with its own amount; a reader pulled out while its read has the
// card is found again when plugged back, and its next read pays.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "sim/console/tests/DemoSession.h"

// Named, not anonymous: the test programs are built in unity files, where an anonymous namespace is shared.
namespace read_owns_its_inputs {

using sim::shown;
using sim::alertUp;
using sim::tradesOf;

// A reader as a person pays with it: how it comes to serve the order screen, what it asks between "下一步" and its
// card prompt, and the prompt; each takes the PIN on its own pad.
struct Reader {
    const char* reader;
    const char* connect;
    const char* confirm;
    const char* prompt;
};

const Reader kCorvabt{"corvabt", DEMO_RADIO_LINKED("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01"), "", "请刷卡或插卡"};
const Reader kV50{"v50", DEMO_RADIO_LINKED("v50", "V50 蓝牙刷卡器", "V50-0001"), "", "请刷卡或插卡"};
const Reader kZf200{"zf200", DEMO_RADIO_LINKED("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21"), "", "请刷卡或插卡"};
const Reader kM360{"m360", DEMO_RADIO_LINKED("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001"),
                   "wait for reader m360 amount\nconfirm yes\n", "请刷卡或插卡"};

void PrintTo(const Reader* r, std::ostream* os) { *os << r->reader; }

std::string readerName(const ::testing::TestParamInfo<const Reader*>& info) { return info.param->reader; }

// The card in, the pad asking for the 1.00 order's PIN; a new pay URL of 2.00, the first order dropped; the
// cardholder types the PIN at the pad, which still asks. The 2.00 order's read asks for the card again (nothing is
// paid before it comes), and for its PIN on the pad; that order is paid once, with the PIN typed for it.
class PadPinOfADroppedOrder : public ::testing::TestWithParam<const Reader*> {};

TEST_P(PadPinOfADroppedOrder, DoesNotPayTheNewOrder) {
    NEEDS_VIRTUAL_TIME();
    const Reader& r = *GetParam();
    const std::string reader = r.reader;
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(
        sim::DemoSession::kCardOrderScript + r.connect + "tap 下一步\n" + r.confirm + "wait for " + r.prompt +
        "\ninsert debit\nwait for reader " + reader + " pin within 20\n"
        "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=200&orderDesc=second\n"
        "wait for 当前有未支付的订单，是否放弃该订单并支付新订单？\nalert 放弃原订单\nwait for ￥2.00\n"
        "wait for backend answered\n");
    // The cardholder types the PIN at the pad (a pad that asks for nothing more may refuse it).
    out += session.runScript("pin 123456\n");
    out += session.runScript("wait 3\nselect 支付方式\npick 刷卡支付\ntap 完成\ntap 下一步\n" + std::string(r.confirm) +
                             "wait for " + r.prompt + " within 30\nwait 3\n");
    EXPECT_TRUE(session.requests("DravikCardPay").empty()) << tradesOf(session) << out;
    EXPECT_FALSE(alertUp()) << shown() << out;
    const std::string before = out;
    out = session.runScript("insert debit\nwait for reader " + reader + " pin within 20\npin 123456\n"
                            "wait for 交易成功 within 60\nwait for backend answered\n");
    session.finish();
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << before << out;
    const auto pays = session.requests("DravikCardPay");
    ASSERT_EQ(pays.size(), 1u) << before << out;
    EXPECT_EQ(pays[0].field("orderAmt"), "200");
}

INSTANTIATE_TEST_SUITE_P(Readers, PadPinOfADroppedOrder, ::testing::Values(&kV50, &kZf200, &kM360, &kCorvabt),
                         readerName);

// The zenta6 on its older firmware pulled out while its read has the card (the chip being read, or its PIN asked
// on the phone), and plugged back in: the application finds it again, and the next "下一步" asks for the card at
// once and pays with it.
TEST(Zenta6OldFirmwarePulledOut, WhileItsReadHasTheCardIsFoundAgainAndTheNextReadPays) {
    NEEDS_VIRTUAL_TIME();
    for (const char* after : {"0.1", "0.5", "1", "3"}) {
        SCOPED_TRACE(after);
        fnd::testing::endTest();
        fnd::testing::beginTest("Zenta6OldFirmwarePulledOut", "WhileItsReadHasTheCardIsFoundAgainAndTheNextReadPays");
        sim::DemoSession session;
        ASSERT_TRUE(session.start());
        session.launch();
        std::string out = session.runScript(sim::DemoSession::kCardOrderScript +
                                            "firmware zenta6 old\nplug zenta6\nwait for reader zenta6 connected\n"
                                            "tap 下一步\nwait for 请刷卡或插卡\ninsert debit\nwait " +
                                            after + "\nunplug\nwait for reader zenta6 unplugged\nwait 2\n");
        while (alertUp()) ui::Application::shared()->visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
        out += session.runScript("plug zenta6\nwait for reader zenta6 connected within 10\nwait 1\ntap 下一步\n"
                                 "wait for 请刷卡或插卡 within 10\ninsert debit\n"
                                 "wait for 请输入6位银行卡密码 within 20\ntype 请输入6位银行卡密码=123456\ntap 完成\n"
                                 "wait for 交易成功 within 30\nwait for backend answered\n");
        session.finish();
        session.stop();
        EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
        const auto pays = session.requests("DravikCardPay");
        ASSERT_EQ(pays.size(), 1u) << out;
        EXPECT_EQ(pays[0].field("orderAmt"), "100");
    }
}

}  // namespace read_owns_its_inputs
