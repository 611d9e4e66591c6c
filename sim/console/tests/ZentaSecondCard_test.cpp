// A second card given to a ZENTA jack reader whose read already has its card (the first card's PIN asked on the
// phone, or the PIN just sent and the charge going out), in the shell against the real application and the
// back-end simulator, in virtual time: the reader does not read it and the console says so; the first card's PIN
// pays the first card once; the next read asks for its own card, and the card given at its prompt pays it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/Driver.h"
#include "sim/console/tests/DemoSession.h"

// Named, not anonymous: the test programs are built in unity files, where an anonymous namespace is shared.
namespace zenta_second_card {

constexpr const char* kPinScreen = "请输入6位银行卡密码";

struct Reader {
    const char* name;
    const char* reader;
    const char* connect;
    const char* prompt;
    const char* firstCard;  // given at the prompt
    const char* firstPin;
    const char* second;     // the other test card, as it is given
    const char* secondPin;
    const char* firstPan;
    const char* secondPan;
};

#define JACK(reader) "plug " reader "\nwait for reader " reader " connected\n"

const Reader kReaders[] = {
    {"zenta4", "zenta4", JACK("zenta4"), "请刷卡", "swipe stripe", "246802", "swipe debit", "123456", "9999010000000029",
     "9999010000000011"},
    {"zenta6Swiped", "zenta6", JACK("zenta6"), "请刷卡或插卡", "swipe stripe", "246802", "swipe debit", "123456",
     "9999010000000029", "9999010000000011"},
    {"zenta6Chip", "zenta6", JACK("zenta6"), "请刷卡或插卡", "insert debit", "123456", "swipe stripe", "246802",
     "9999010000000011", "9999010000000029"},
};

// When the second card comes: while the phone asks for the first card's PIN, or in the instant the PIN is sent.
enum class When { PinAsked, PinSent };

struct Case {
    const Reader* reader;
    When when;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.reader->name << (c.when == When::PinAsked ? " PinAsked" : " PinSent");
}

std::string phonePin(const std::string& pin) { return std::string("type ") + kPinScreen + "=" + pin + "\ntap 完成\n"; }

class ZentaSecondCard : public ::testing::TestWithParam<Case> {};

TEST_P(ZentaSecondCard, IsNotReadAndTheFirstCardPaysThenTheNextReadAsksForItsOwn) {
    NEEDS_VIRTUAL_TIME();
    const Reader& r = *GetParam().reader;
    const bool pinAsked = GetParam().when == When::PinAsked;
    const std::string secondName = std::string(r.second).substr(std::string(r.second).find(' ') + 1);
    sim::DemoSession session;
    ASSERT_TRUE(session.start());
    session.launch();
    ui::Driver driver;
    std::string out = session.runScript(sim::DemoSession::kCardOrderScript + r.connect + "tap 下一步\nwait for " +
                                        r.prompt + " within 20\n" + r.firstCard + "\nwait for " + kPinScreen +
                                        " within 20\n" +
                                        (pinAsked ? std::string(r.second) + "\nwait 2\n" + phonePin(r.firstPin)
                                                  : phonePin(r.firstPin) + r.second + "\n") +
                                        "wait for 交易成功 within 70\nwait for backend answered\n");
    EXPECT_NE(out.find("! card " + secondName + " not read: the " + r.reader + "'s read has its card"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("银行卡密码错误"), std::string::npos) << out;
    ASSERT_EQ(session.requests("DravikCardPay").size(), 1u) << out;

    // The next order: its read waits for a card (nothing kept of the first read's), and the card given at its
    // prompt pays it with that card's PIN.
    out += session.runScript(
        "alert 确定\n"
        "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=300&orderDesc=next\n"
        "wait for ￥3.00\nwait for backend answered\nselect 支付方式\npick 刷卡支付\ntap 完成\ntap 下一步\n"
        "wait for " + std::string(r.prompt) + " within 20\nwait 3\n");
    EXPECT_EQ(driver.screenText().find(kPinScreen), std::string::npos) << driver.screenText() << out;
    EXPECT_EQ(session.requests("DravikCardPay").size(), 1u) << out;
    out += session.runScript(std::string(r.second) + "\nwait for " + kPinScreen + " within 20\n" +
                             phonePin(r.secondPin) + "wait for 交易成功 within 70\nwait for backend answered\n");
    session.finish();
    session.stop();
    const auto pays = session.requests("DravikCardPay");
    ASSERT_EQ(pays.size(), 2u) << out;
    EXPECT_EQ(pays[0].field("orderAmt"), "100");
    EXPECT_EQ(pays[1].field("orderAmt"), "300");
    const auto trades = session.backend->trades();
    ASSERT_EQ(trades.size(), 2u) << out;
    EXPECT_EQ(trades[0].respCode, "0000") << out;
    EXPECT_EQ(trades[0].cardNo, fnd::maskCardNumber(r.firstPan)) << out;
    EXPECT_EQ(trades[1].respCode, "0000") << out;
    EXPECT_EQ(trades[1].cardNo, fnd::maskCardNumber(r.secondPan)) << out;
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const Reader& r : kReaders)
        for (When w : {When::PinAsked, When::PinSent}) cases.push_back({&r, w});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    return std::string(info.param.reader->name) + (info.param.when == When::PinAsked ? "_PinAsked" : "_PinSent");
}

INSTANTIATE_TEST_SUITE_P(Readers, ZentaSecondCard, ::testing::ValuesIn(allCases()), caseName);

}  // namespace zenta_second_card
