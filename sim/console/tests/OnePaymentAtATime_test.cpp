// The payment screen in the shell against the back-end simulator, in virtual time, when the back end is slow
// or away: the demo script that presses "下一步" twice while the payment is out, and what the person is told
// when a request comes to nothing or a pay URL carries a bad amount.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/foundation/testing/TestWorld.h"
#include "sim/console/tests/DemoSession.h"

namespace {

std::string onePaymentScript(const std::string& name) {
    std::ifstream in(std::string(POS_SIM_CONSOLE_DIR) + "/demo/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The script's lines up to (not including) the first that starts with `stop`, then `extra`.
std::string upTo(const std::string& text, const std::string& stop, const std::vector<std::string>& extra) {
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(stop, 0) == 0) break;
        out += line + "\n";
    }
    for (const auto& line : extra) out += line + "\n";
    return out;
}

// The shell's output from the line "> command" on.
std::string after(const std::string& out, const std::string& command) {
    auto at = out.find("> " + command + "\n");
    return at == std::string::npos ? std::string() : out.substr(at);
}

class OnePaymentAtATime : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.start());
    }
    void TearDown() override { session.stop(); }

    size_t received(const std::string& name) const {
        size_t n = 0;
        for (const auto& r : session.backend->requests()) n += r.name == name;
        return n;
    }

    sim::DemoSession session;
};

TEST_F(OnePaymentAtATime, TheDemoScriptPressesNextTwiceAndPaysOnce) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = session.run(onePaymentScript("one-payment-at-a-time.txt"));
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"backend leaves the next payment unanswered", "=== 请输入密码 ===", "正在支付，请稍候...",
                             "> log"}), "") << out;
    const std::string second = after(out, "tap 下一步").substr(1);
    EXPECT_EQ(after(second, "tap 下一步").find("=== 请输入密码 ==="), std::string::npos)
        << "the second press reads no card\n" << out;
    EXPECT_EQ(sim::DemoSession::occurrences(after(out, "log"), "  DravikCardPay "), 1u) << out;
    EXPECT_EQ(received("DravikCardPay"), 1u);
    // The back end going away leaves the payment unanswered: the overlay goes and the phone says its outcome is
    // not known.
    const std::string end = out.substr(out.rfind("> wait for 支付结果未知"));
    EXPECT_NE(end.find("AlertView \"提示\""), std::string::npos) << end;
    EXPECT_EQ(end.find("正在支付，请稍候..."), std::string::npos) << end;
}

// Each request that comes to nothing, and each refused pay URL, ends with a message that stays until the
// person dismisses it.
struct Case {
    const char* name;
    const char* stop;  // the demo's line before which the case's lines come
    std::vector<std::string> lines;
    const char* shown;  // in the last alert
    size_t orders;      // "RequestOrder" the back end received
    size_t pays;        // "DravikCardPay" the back end received
};

std::vector<std::string> operator+(std::vector<std::string> first, const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

const std::string kUrl = "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderDesc=demo&orderAmt=";
const std::vector<std::string> kPay{"swipe debit", "tap 下一步", "wait 5", "type 请输入6位银行卡密码=123456", "tap 完成"};

class WhenARequestComesToNothing : public OnePaymentAtATime, public ::testing::WithParamInterface<Case> {};

TEST_P(WhenARequestComesToNothing, ThePersonIsToldAndMayAskAgain) {
    NEEDS_VIRTUAL_TIME();
    const Case& c = GetParam();
    const std::string out = session.run(upTo(onePaymentScript("one-payment-at-a-time.txt"), c.stop, c.lines));
    const std::string tail = out.substr(out.rfind("> " + c.lines.back() + "\n"));
    const auto alert = tail.rfind("AlertView");
    ASSERT_NE(alert, std::string::npos) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    EXPECT_NE(tail.find(c.shown, alert), std::string::npos) << tail;
    EXPECT_EQ(tail.find("正在支付，请稍候..."), std::string::npos) << "the paying overlay is gone\n" << tail;
    EXPECT_EQ(received("RequestOrder"), c.orders);
    EXPECT_EQ(received("DravikCardPay"), c.pays);
    if (const auto timeout = out.find("> wait 61\n"); timeout != std::string::npos) {
        EXPECT_NE(out.find("AlertView", timeout), std::string::npos) << "told of the time-out";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Console, WhenARequestComesToNothing,
    ::testing::Values(
        Case{"AmountOverTheRange", "url ", {kUrl + "99999999999", "wait 3"}, "订单金额有误", 0, 0},
        Case{"FractionalAmount", "url ", {kUrl + "1.5", "wait 3"}, "订单金额有误", 0, 0},
        Case{"AmountWithASuffix", "url ", {kUrl + "100abc", "wait 3"}, "订单金额有误", 0, 0},
        Case{"BackendDownForTheOrder", "url ", {"backend down", kUrl + "100", "wait 3"}, "网络连接失败", 0, 0},
        // A payment the back end never received (it is away) is no charge: the person is told, nothing is kept.
        Case{"BackendDownForThePayment", "backend hang", std::vector<std::string>{"backend down"} + kPay + std::vector<std::string>{"wait 3"},
             "网络连接失败", 1, 0},
        // The request client's time-out ends the wait; the person pays again once the back end answers.
        Case{"BackendHangingThenBack", "backend hang",
             std::vector<std::string>{"backend hang"} + kPay +
                 std::vector<std::string>{"wait 61", "alert 知道了", "backend approve"} + kPay +
                 std::vector<std::string>{"wait 3"},
             "交易成功", 1, 2}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
