// The PIN on the keypad of the ZazuDad readers (M360, M361), in the shell against the real application and the
// back-end simulator, in virtual time: a read owns the PIN typed for it. A swiped card's read asks for its PIN on
// the keypad before anything is paid; a PIN typed once the keypad's wait has run out goes nowhere, and the next
// read asks for the card and the PIN again; a second card given while the keypad asks for the first one's PIN is
// refused, and the order is paid once, with the first card and its PIN.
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
namespace zazudad_pad_pin {

using sim::shown;
using sim::alertUp;
using sim::tradesOf;

struct Reader {
    const char* name;     // the test's
    const char* reader;   // the console's
    const char* connect;  // to the order screen with the reader linked
};

const Reader kReaders[] = {
    {"m360", "m360", DEMO_RADIO_LINKED("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001")},
    {"m361", "m361", DEMO_RADIO_LINKED("m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001")},
    {"m360_old_firmware", "m360", "firmware m360 old\n" DEMO_RADIO_LINKED("m360", "ZENTA M360 蓝牙刷卡器", "M360 0001")},
    {"m361_old_firmware", "m361", "firmware m361 old\n" DEMO_RADIO_LINKED("m361", "ZENTA M361 蓝牙打印刷卡器", "M361 0001")},
};

void PrintTo(const Reader* r, std::ostream* os) { *os << r->name; }
std::string readerName(const ::testing::TestParamInfo<const Reader*>& info) { return info.param->name; }

// 下一步 and the amount confirmed on the reader, up to its card prompt.
std::string toTheCard(const Reader& r) {
    return "tap 下一步\nwait for reader " + std::string(r.reader) + " amount within 40\nconfirm yes\n"
           "wait for 请刷卡或插卡 within 10\n";
}

std::string padAsks(const Reader& r) { return "wait for reader " + std::string(r.reader) + " pin within 20\n"; }

// The order paid once, 1.00, with this card, approved.
void paidOnceWith(const sim::DemoSession& session, const std::string& pan, const std::string& out) {
    const auto trades = session.backend->trades();
    ASSERT_EQ(trades.size(), 1u) << tradesOf(session) << out;
    EXPECT_EQ(trades[0].respCode, "0000") << out;
    EXPECT_EQ(trades[0].amount, 100) << out;
    EXPECT_EQ(trades[0].cardNo, fnd::maskCardNumber(pan)) << out;
}

class ZazuDadSwipedCard : public ::testing::TestWithParam<const Reader*> {};

// The stripe swiped at the card prompt: the keypad asks for its PIN and nothing is paid until it is typed; then
// the order is paid once, with that card.
TEST_P(ZazuDadSwipedCard, IsReadWithItsPinOnTheKeypad) {
    NEEDS_VIRTUAL_TIME();
    const Reader& r = *GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(sim::DemoSession::kCardOrderScript + r.connect + toTheCard(r) +
                                        "swipe stripe\n" + padAsks(r) + "wait 3\n");
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    EXPECT_TRUE(session.requests("DravikCardPay").empty()) << "paid before the swiped card's PIN was typed\n" << out;
    EXPECT_FALSE(alertUp()) << shown() << out;
    out += session.runScript("pin 246802\nwait for 交易成功 within 30\nwait for backend answered\n");
    session.finish();
    session.stop();
    EXPECT_EQ(out.find("\n! "), std::string::npos) << out;
    paidOnceWith(session, "9999010000000029", out);
}

class ZazuDadPadPinAfterItsWait : public ::testing::TestWithParam<const Reader*> {};

// The chip in, the keypad asking for its PIN; nobody types it until the keypad's wait has run out and the read
// ended with its time-out. The PIN typed then goes nowhere: the next read asks for the card and for the PIN again,
// nothing is paid before they are given, and then it is paid once.
TEST_P(ZazuDadPadPinAfterItsWait, GoesNowhereAndTheNextReadAsksForItsOwn) {
    NEEDS_VIRTUAL_TIME();
    const Reader& r = *GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    std::string out = session.runScript(sim::DemoSession::kCardOrderScript + r.connect + toTheCard(r) +
                                        "insert debit\n" + padAsks(r));
    ASSERT_TRUE(driver.waitUntil(alertUp, 135)) << "no word after the keypad's wait\n" << out;
    EXPECT_NE(shown().find("超时"), std::string::npos) << shown() << out;
    out += session.runScript("pin 123456\nwait 2\n");
    while (alertUp()) ui::Application::shared()->visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
    out += session.runScript(toTheCard(r) + "wait 3\n");
    EXPECT_TRUE(session.requests("DravikCardPay").empty()) << "the PIN typed after its wait paid\n" << out;
    EXPECT_FALSE(alertUp()) << shown() << out;
    out += session.runScript("insert debit\n" + padAsks(r) + "wait 3\n");
    EXPECT_TRUE(session.requests("DravikCardPay").empty()) << "paid before the next read's PIN was typed\n" << out;
    out += session.runScript("pin 123456\nwait for 交易成功 within 30\nwait for backend answered\n");
    session.finish();
    session.stop();
    paidOnceWith(session, "9999010000000011", out);
}

class ZazuDadSecondCardAtThePin : public ::testing::TestWithParam<const Reader*> {};

// The chip in, the keypad asking for its PIN; the stripe swiped then is refused with a word, and the PIN typed
// pays the order once, with the chip's card. The next read asks for its own card and PIN.
TEST_P(ZazuDadSecondCardAtThePin, IsRefusedAndTheFirstCardPaysWithItsPin) {
    NEEDS_VIRTUAL_TIME();
    const Reader& r = *GetParam();
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    std::string out = session.runScript(sim::DemoSession::kCardOrderScript + r.connect + toTheCard(r) +
                                        "insert debit\n" + padAsks(r));
    const std::string second = session.runScript("swipe stripe\n");
    EXPECT_NE(second.find("! card stripe not read"), std::string::npos) << second;
    out += session.runScript("wait 2\npin 123456\nwait for 交易成功 within 30\nwait for backend answered\n");
    session.finish();
    session.stop();
    EXPECT_EQ(out.find("银行卡密码错误"), std::string::npos) << out;
    paidOnceWith(session, "9999010000000011", out + second);
}

INSTANTIATE_TEST_SUITE_P(Readers, ZazuDadSwipedCard, ::testing::Values(&kReaders[0], &kReaders[1]), readerName);
INSTANTIATE_TEST_SUITE_P(Readers, ZazuDadPadPinAfterItsWait,
                         ::testing::Values(&kReaders[0], &kReaders[1], &kReaders[2], &kReaders[3]), readerName);
INSTANTIATE_TEST_SUITE_P(Readers, ZazuDadSecondCardAtThePin, ::testing::Values(&kReaders[0], &kReaders[2]),
                         readerName);

}  // namespace zazudad_pad_pin
