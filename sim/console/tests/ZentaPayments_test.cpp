// The ZENTA demo script in the shell with the console, against the real application and the back-end
// simulator, in virtual time: a chip payment on the chip reader and a swipe payment on the swipe reader, and
// each card serving one read.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/Log.h"
#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "sim/console/tests/DemoSession.h"

namespace {

std::string zentaDemoScript(const std::string& name) { return sim::DemoSession::demoScript(POS_SIM_CONSOLE_DIR, name); }

class ZentaPayments : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    sim::DemoSession session;
};

TEST_F(ZentaPayments, TheDemoScriptPaysByChipAndBySwipe) {
    NEEDS_VIRTUAL_TIME();
    fnd::LogCapture captured;
    fnd::Log::setMinimumLevel(fnd::LogLevel::Debug);
    const std::string out = session.run(zentaDemoScript("zenta-payments.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"plugged zenta6 (type 6)", "zenta6  type 6  jack", "connected", "card debit inserted in zenta6",
                             "=== 请输入密码 ===", "AlertView \"交易成功\" \"交易成功\"", "plugged zenta4 (type 4)",
                             "card stripe swiped on zenta4", "=== 请输入密码 ===", "AlertView \"交易成功\" \"交易成功\"",
                             "> log"}), "") << out;
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear());

    std::vector<sim::BackendRequest> pays;
    for (const auto& r : session.backend->requests())
        if (r.name == "DravikCardPay") pays.push_back(r);
    ASSERT_EQ(pays.size(), 2u);
    EXPECT_EQ(pays[0].field("posType"), "ZENTA_EMV");
    EXPECT_EQ(pays[0].field("cardInfo").value_or("").substr(0, 2), "FC");
    EXPECT_EQ(pays[0].field("cardPassword"), "123456");
    EXPECT_EQ(pays[1].field("posType"), "ZENTA_SWIPE");
    EXPECT_EQ(pays[1].field("cardInfo").value_or("").substr(0, 2), "FF");
    EXPECT_EQ(pays[1].field("cardPassword"), "246802");

    // Neither the console's log nor the process's own shows a card number or track.
    const auto cards = sim::Console::readCards(sim::Console::defaultCardsFile());
    ASSERT_EQ(cards.size(), 2u);
    std::vector<std::string> secrets;
    for (const auto& card : cards) {
        secrets.insert(secrets.end(), {card.pan, card.track2, fnd::toHex(fnd::view(card.track2))});
    }
    const std::string log = out.substr(out.rfind("> log"));
    for (const auto& secret : secrets) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    for (const auto& line : captured.messages())
        for (const auto& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

// A person taps "下一步" and then presents the card, as the screen asks: the ZENTA readers read it then, not
// only a card already in them.
TEST_F(ZentaPayments, CardsPresentedOnThePromptAreRead) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(zentaDemoScript("zenta-card-on-prompt.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"plugged zenta6 (type 6)", "> tap 下一步", "card debit inserted in zenta6", "=== 请输入密码 ===",
                             "AlertView \"交易成功\" \"交易成功\"", "plugged zenta4 (type 4)", "> tap 下一步",
                             "card stripe swiped on zenta4", "=== 请输入密码 ===", "AlertView \"交易成功\" \"交易成功\"",
                             "> log"}), "") << out;
    EXPECT_EQ(out.find("超时，请重试"), std::string::npos) << out;
    std::vector<std::string> pays;
    for (const auto& r : session.backend->requests())
        if (r.name == "DravikCardPay") pays.push_back(r.field("posType").value_or(""));
    EXPECT_EQ(pays, (std::vector<std::string>{"ZENTA_EMV", "ZENTA_SWIPE"})) << out;
}

// A card presented once pays one order: on each ZENTA jack reader (the chip reader on either firmware) the
// next order's read waits for a new card and, with none, times out; a card presented after that pays; the
// back end sees one payment per card.
TEST_F(ZentaPayments, ACardServesOneRead) {
    NEEDS_VIRTUAL_TIME();
    const std::string prelude = "swipe left\nswipe left\nswipe left\ntap guide3.jpg\nwait 3\nlogin\nwait 3\n";
    const std::string order = "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100"
                              "&orderDesc=demo\nwait 3\nselect 支付方式\npick 刷卡支付\ntap 完成\n";
    struct Case {
        const char* firmware;
        const char* reader;
        const char* present;
        const char* pin;
        const char* posType;
    } const kCases[] = {
        {"current", "zenta6", "insert debit", "123456", "ZENTA_EMV"},
        {"old", "zenta6", "insert debit", "123456", "ZENTA_EMV"},
        {"current", "zenta4", "swipe stripe", "246802", "ZENTA_SWIPE"},
    };
    std::string script = prelude;
    for (const auto& c : kCases) {
        if (std::string(c.reader) == "zenta6") script += std::string("firmware zenta6 ") + c.firmware + "\n";
        script += order + "plug " + c.reader + "\nwait 3\n" + c.present + "\ntap 下一步\nwait 8\n" +
                  "type 请输入6位银行卡密码=" + c.pin + "\ntap 完成\nwait 8\nalert 确定\n";
        // The next order, no card presented: the read waits for one and times out. A card presented then
        // pays it.
        script += order + "tap 下一步\nwait 40\nalert 知道了\n" + c.present + "\ntap 下一步\nwait 8\n" +
                  "type 请输入6位银行卡密码=" + c.pin + "\ntap 完成\nwait 8\nalert 确定\nunplug\n";
    }
    script += "log\n";
    const std::string out = session.run(script);
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"plugged zenta6 (type 6)", "AlertView \"交易成功\"", "> tap 下一步", "超时，请重试",
                             "AlertView \"交易成功\"", "> firmware zenta6 old", "plugged zenta6 (type 6)",
                             "AlertView \"交易成功\"", "> tap 下一步", "超时，请重试", "AlertView \"交易成功\"",
                             "plugged zenta4 (type 4)", "AlertView \"交易成功\"", "> tap 下一步", "超时，请重试",
                             "AlertView \"交易成功\"", "> log"}), "") << out;
    EXPECT_EQ(out.find("\n! "), std::string::npos) << "every step acts\n" << out;
    std::vector<std::string> pays, expected;
    for (const auto& r : session.backend->requests())
        if (r.name == "DravikCardPay") pays.push_back(r.field("posType").value_or(""));
    for (const auto& c : kCases) expected.insert(expected.end(), 2, c.posType);
    EXPECT_EQ(pays, expected) << out;
}

}  // namespace
