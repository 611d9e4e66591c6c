// A second card given to a ZazuDad reader (M188, M360, M361, either firmware) while its read has its card, in the
// shell against the real application and the back-end simulator, in virtual time: in the instant after the first
// card, before any PIN is asked, and while the payment is out. The reader refuses it with a word, keeps nothing of
// it, and the order is paid once with the first card and its own PIN; the next read asks for its card and its PIN
// again. A card given once a chip read has ended is kept for the next read, as before.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

// Named, not anonymous: the test programs are built in unity files, where an anonymous namespace is shared.
namespace zazudad_second_card {

using sim::alertUp;
using sim::tradesOf;

#define PHONE_PIN(pin) "wait for 请输入6位银行卡密码 within 20\ntype 请输入6位银行卡密码=" pin "\ntap 完成\n"
#define PAD_PIN(reader, pin) "wait for reader " reader " pin within 20\npin " pin "\n"

struct Read {
    const char* name;     // the test's
    const char* connect;  // to the order screen with the reader linked
    const char* confirm;  // the amount confirmed on the reader, where it asks (empty: it does not)
    const char* card;     // the read's card
    const char* pan;
    const char* pin;      // the read's PIN typed where it is asked
    const char* second;   // the other test card
    const char* secondName;
    const char* secondPin;  // the other card's PIN typed where it is asked
};

#define M188 DEMO_RADIO_LINKED("m188", "ZENTA M188 蓝牙刷卡器", "M188 0001")
#define M360 DEMO_RADIO_LINKED("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001")
#define M361 DEMO_RADIO_LINKED("m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001")
constexpr const char* kDebit = "9999010000000011";
constexpr const char* kStripe = "9999010000000029";

const Read kReads[] = {
    {"m188", M188, "", "insert debit", kDebit, PHONE_PIN("123456"), "swipe stripe", "stripe", PHONE_PIN("246802")},
    {"m188_swiped", M188, "", "swipe stripe", kStripe, PHONE_PIN("246802"), "insert debit", "debit", PHONE_PIN("123456")},
    {"m188_old_firmware", "firmware m188 old\n" M188, "", "insert debit", kDebit, PHONE_PIN("123456"), "swipe stripe",
     "stripe", PHONE_PIN("246802")},
    {"m188_old_firmware_swiped", "firmware m188 old\n" M188, "", "swipe stripe", kStripe, PHONE_PIN("246802"),
     "insert debit", "debit", PHONE_PIN("123456")},
    {"m360", M360, "wait for reader m360 amount within 40\nconfirm yes\n", "insert debit", kDebit,
     PAD_PIN("m360", "123456"), "swipe stripe", "stripe", PAD_PIN("m360", "246802")},
    {"m360_swiped", M360, "wait for reader m360 amount within 40\nconfirm yes\n", "swipe stripe", kStripe,
     PAD_PIN("m360", "246802"), "insert debit", "debit", PAD_PIN("m360", "123456")},
    {"m361_old_firmware", "firmware m361 old\n" M361, "wait for reader m361 amount within 40\nconfirm yes\n",
     "insert debit", kDebit, PAD_PIN("m361", "123456"), "swipe stripe", "stripe", PAD_PIN("m361", "246802")},
};

void PrintTo(const Read* r, std::ostream* os) { *os << r->name; }
std::string readName(const ::testing::TestParamInfo<const Read*>& info) { return info.param->name; }

// 下一步 and the amount confirmed on the reader where it asks, up to the card prompt.
std::string toTheCard(const Read& r) {
    return "tap 下一步\n" + std::string(r.confirm) + "wait for 请刷卡或插卡 within 10\n";
}

// The order of the next read, 3.00, on its screen with card payment chosen.
constexpr const char* kNextOrder =
    "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=300&orderDesc=next\n"
    "wait for 支付方式\nwait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\nwait 2\n";

// The order paid once, approved, with the read's card; then the next read on the reader asks for its card (nothing
// is paid before it is given) and for its PIN, and pays 3.00 once with that card.
void paidOnceAndTheNextReadAsksAgain(sim::DemoSession& session, const Read& r, std::string& out) {
    auto trades = session.backend->trades();
    ASSERT_EQ(trades.size(), 1u) << tradesOf(session) << out;
    EXPECT_EQ(trades[0].respCode, "0000") << out;
    EXPECT_EQ(trades[0].amount, 100) << out;
    EXPECT_EQ(trades[0].cardNo, fnd::maskCardNumber(r.pan)) << out;
    while (alertUp()) ui::Application::shared()->visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
    out += session.runScript(std::string(kNextOrder) + toTheCard(r) + "wait 5\n");
    ASSERT_EQ(session.backend->trades().size(), 1u) << "the next read paid with no card given\n"
                                                    << tradesOf(session) << out;
    EXPECT_FALSE(alertUp()) << out;
    out += session.runScript(std::string(r.card) + "\n" + r.pin + "wait for 交易成功 within 30\nwait for backend answered\n");
    trades = session.backend->trades();
    ASSERT_EQ(trades.size(), 2u) << tradesOf(session) << out;
    EXPECT_EQ(trades[1].respCode, "0000") << out;
    EXPECT_EQ(trades[1].amount, 300) << out;
    EXPECT_EQ(trades[1].cardNo, fnd::maskCardNumber(r.pan)) << out;
}

class ZazuDadSecondCard : public ::testing::TestWithParam<const Read*> {};

// The second card in the instant after the first, before the PIN is asked: refused, and the first card's PIN pays.
TEST_P(ZazuDadSecondCard, RightAfterTheFirstIsRefused) {
    NEEDS_VIRTUAL_TIME();
    const Read& r = *GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(sim::DemoSession::kCardOrderScript + r.connect + toTheCard(r) + r.card + "\n");
    const std::string second = session.runScript(std::string(r.second) + "\n");
    EXPECT_NE(second.find("! card " + std::string(r.secondName) + " not read: the "), std::string::npos) << out << second;
    out += second + session.runScript(std::string(r.pin) + "wait for 交易成功 within 30\nwait for backend answered\n");
    paidOnceAndTheNextReadAsksAgain(session, r, out);
    session.finish();
    session.stop();
}

// The second card while the payment is out (the back end holds its answer): refused, the order paid once with the
// first card, and the next read takes nothing of it.
TEST_P(ZazuDadSecondCard, WhileThePaymentIsOutIsRefused) {
    NEEDS_VIRTUAL_TIME();
    const Read& r = *GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(sim::DemoSession::kCardOrderScript + r.connect + "backend hold\n" +
                                        toTheCard(r) + r.card + "\n" + r.pin + "wait for backend held within 30\n");
    const std::string second = session.runScript(std::string(r.second) + "\n");
    EXPECT_NE(second.find("! card " + std::string(r.secondName) + " not read: the "), std::string::npos) << out << second;
    out += second + session.runScript("backend release\nwait for 交易成功 within 30\nwait for backend answered\n");
    paidOnceAndTheNextReadAsksAgain(session, r, out);
    session.finish();
    session.stop();
}

class ZazuDadCardAfterTheRead : public ::testing::TestWithParam<const Read*> {};

// A chip read ended at the reader with its result: a card given then is no read's, and the next read takes it with
// its own PIN.
TEST_P(ZazuDadCardAfterTheRead, IsKeptForTheNextRead) {
    NEEDS_VIRTUAL_TIME();
    const Read& r = *GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(sim::DemoSession::kCardOrderScript + r.connect + toTheCard(r) + r.card + "\n" +
                                        r.pin + "wait for 交易成功 within 30\nwait for backend answered\nwait 3\n");
    const std::string second = session.runScript(std::string(r.second) + "\n");
    EXPECT_EQ(second.find("! "), std::string::npos) << out << second;
    while (alertUp()) ui::Application::shared()->visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
    out += second + session.runScript(std::string(kNextOrder) + "tap 下一步\n" + r.confirm + r.secondPin +
                                      "wait for 交易成功 within 30\nwait for backend answered\n");
    session.finish();
    session.stop();
    const auto trades = session.backend->trades();
    ASSERT_EQ(trades.size(), 2u) << tradesOf(session) << out;
    EXPECT_EQ(trades[1].respCode, "0000") << out;
    EXPECT_EQ(trades[1].amount, 300) << out;
    EXPECT_EQ(trades[1].cardNo, fnd::maskCardNumber(kStripe)) << out;
}

INSTANTIATE_TEST_SUITE_P(Reads, ZazuDadSecondCard, ::testing::ValuesIn([] {
                             std::vector<const Read*> all;
                             for (const Read& r : kReads) all.push_back(&r);
                             return all;
                         }()),
                         readName);
// The chip reads, whose end the reader sees.
INSTANTIATE_TEST_SUITE_P(Reads, ZazuDadCardAfterTheRead,
                         ::testing::Values(&kReads[0], &kReads[2], &kReads[4], &kReads[6]), readName);

}  // namespace zazudad_second_card
