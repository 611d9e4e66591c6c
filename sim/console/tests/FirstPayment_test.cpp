// The demo script in the shell with the console, against the real application and the back-end simulator,
// in virtual time: the screens at each step, the payment the simulator received, and its variants.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "sim/console/tests/DemoSession.h"
#include "sim/console/tests/TimedReplies.h"

namespace {

// The demo script up to (not including) the first line that starts with `stop`, then `extra`.
std::string variant(const std::string& stop, const std::vector<std::string>& extra) {
    std::string out;
    for (const auto& line : sim::DemoSession::demoLines(POS_SIM_CONSOLE_DIR)) {
        if (!stop.empty() && line.rfind(stop, 0) == 0) break;
        out += line + "\n";
    }
    for (const auto& line : extra) out += line + "\n";
    return out;
}

class FirstPayment : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.start()); }
    void TearDown() override { session.stop(); }

    // Runs the script and notes the card payments the back end received.
    std::string run(const std::string& script) {
        const std::string out = session.run(script);
        cardPays = 0;
        for (const auto& r : session.backend->requests())
            if (r.name == "DravikCardPay") {
                ++cardPays;
                lastPay = r;
            }
        return out;
    }

    // The shell's output after the line "> command".
    static std::string after(const std::string& out, const std::string& command) {
        auto at = out.find("> " + command + "\n");
        return at == std::string::npos ? std::string() : out.substr(at);
    }

    sim::DemoSession session;
    size_t cardPays = 0;
    sim::BackendRequest lastPay;
};

TEST_F(FirstPayment, TheDemoScriptPaysWithTheTestCard) {
    NEEDS_VIRTUAL_TIME();
    fnd::LogCapture captured;
    fnd::Log::setMinimumLevel(fnd::LogLevel::Debug);
    // For the check that the loopback replies' timing on the real clock shows nowhere (sim/console/CMakeLists.txt):
    // each reply at once, or late.
    std::shared_ptr<sim::TimedReplies> timed;
    if (const char* when = std::getenv("POS_CONSOLE_REPLIES")) {
        const auto named = sim::TimedReplies::named(when);
        ASSERT_TRUE(named) << "POS_CONSOLE_REPLIES is at-once or late, not " << when;
        auto client = net::HttpClient::shared();
        timed = std::make_shared<sim::TimedReplies>(client->transport(), *named);
        client->setTransport(timed);
    }
    const std::string out = run(variant("", {}));
    if (timed) timed->drain();
    // For the checks that two runs give the same bytes (sim/console/CMakeLists.txt).
    if (const char* path = std::getenv("POS_CONSOLE_TRANSCRIPT")) std::ofstream(path) << out;
    // The screens at each step, in order.
    ASSERT_EQ(sim::DemoSession::missingStep(out, {"GuidePage \"guide0.jpg\"", "=== 登录 ===", "> login", "=== 订单 ===", "Label \"￥1.00\"",
                             "Label \"刷卡支付\"", "plugged corva1 (type 1)", "corva1  type 1  jack", "connected",
                             "card debit swiped on corva1", "=== 请输入密码 ===", "AlertView \"交易成功\" \"交易成功\""}), "") << out;
    EXPECT_EQ(after(after(out, "alert 确定"), "log").find("AlertView"), std::string::npos) << "the result alert is gone";
    EXPECT_TRUE(ModelQmOrder::shareModelOrder()->hasClear()) << "the order is cleared";

    // The payment carried the test card's stripe and a PIN block that decrypts to the card's PIN.
    const auto cards = sim::Console::readCards(sim::Console::defaultCardsFile());
    ASSERT_FALSE(cards.empty());
    ASSERT_EQ(cardPays, 1u);
    std::string panHex;
    for (char c : cards[0].pan) panHex += fnd::format("%02X", unsigned(static_cast<unsigned char>(c)));
    std::string cardInfo = lastPay.field("cardInfo").value_or("");
    for (char& c : cardInfo) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(cardInfo.find(panHex), std::string::npos) << cardInfo;
    EXPECT_TRUE(lastPay.arrivedEncrypted("cardPassword"));
    EXPECT_EQ(lastPay.field("cardPassword"), cards[0].pin);
    // The log shows the payment, with no card number, track or PIN.
    const std::string log = after(out, "log");
    EXPECT_NE(log.find("DravikCardPay"), std::string::npos);
    for (const std::string& secret : {cards[0].pan, panHex, cards[0].pin}) EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    // Nor does the process's own log, at every level.
    std::string panHexLower = panHex;
    for (char& c : panHexLower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& line : captured.messages())
        for (const std::string& secret : {cards[0].pan, panHex, panHexLower, cards[0].track2})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

struct Variant {
    const char* name;
    const char* stop;  // the demo's line before which the variant's lines come
    std::vector<std::string> lines;
    const char* expected;
    size_t cardPays;
};

// A radio reader switched on, chosen in the chooser and picked in the scan window, then `then`.
std::vector<std::string> onTheRadio(const std::string& reader, const std::string& row, const std::string& name,
                                    std::vector<std::string> then) {
    std::vector<std::string> lines{"plug " + reader, "tap 下一步", "select " + row, "wait 3", "select " + name, "wait 15"};
    lines.insert(lines.end(), then.begin(), then.end());
    return lines;
}

class FirstPaymentVariant : public FirstPayment, public ::testing::WithParamInterface<Variant> {};

TEST_P(FirstPaymentVariant, EndsWithItsText) {
    NEEDS_VIRTUAL_TIME();
    const Variant& c = GetParam();
    const std::string out = run(variant(c.stop, c.lines));
    const std::string tail = after(out, c.lines.back());
    EXPECT_NE(tail.find(c.expected), std::string::npos) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    EXPECT_EQ(cardPays, c.cardPays);
}

INSTANTIATE_TEST_SUITE_P(
    Console, FirstPaymentVariant,
    ::testing::Values(
        Variant{"Decline", "tap 下一步",
                {"backend decline 51", "tap 下一步", "wait 5", "type 请输入6位银行卡密码=123456", "tap 完成", "wait 3"},
                "AlertView \"交易失败\" \"余额不足\"", 1},
        // A PIN typed on the phone that is not the card's: another card's on a chip, any other on a stripe.
        Variant{"WrongPin", "tap 下一步",
                {"tap 下一步", "wait 5", "type 请输入6位银行卡密码=654321", "tap 完成", "wait 3"}, "银行卡密码错误", 1},
        Variant{"WrongPinOnChip", "plug corva1",
                {"plug zenta6", "wait 3", "insert debit", "tap 下一步", "wait 5", "type 请输入6位银行卡密码=246802",
                 "tap 完成", "wait 5"},
                "银行卡密码错误", 1},
        Variant{"SilentReader", "tap 下一步", {"reader silent", "tap 下一步", "wait 20"}, "超时，请重试", 0},
        Variant{"PoseeyReader", "plug corva1",
                {"plug poseey debit", "wait 8", "tap 下一步", "wait 5", "type 请输入6位银行卡密码=123456", "tap 完成", "wait 3"},
                "交易成功", 1},
        // A garbled reply is a failed read at once, not a time-out.
        Variant{"GarbledReader", "tap 下一步", {"reader garble", "tap 下一步", "wait 3"}, "数据格式错误", 0},
        Variant{"DroppedReply", "plug corva1", {"plug corva2", "wait 3", "reader drop", "swipe debit", "tap 下一步", "wait 5"}, "数据格式错误", 0},
        Variant{"UnplugMidRead", "tap 下一步", {"tap 下一步", "unplug", "wait 2"}, "设备已拔出", 0},
        Variant{"BackendDown", "tap 下一步",
                {"backend down", "tap 下一步", "wait 5", "type 请输入6位银行卡密码=123456", "tap 完成", "wait 1"},
                "网络连接失败", 0},
        Variant{"V50Swipe", "plug corva1",
                onTheRadio("v50", "V50 蓝牙刷卡器", "V50-0001", {"swipe stripe", "pin 246802", "tap 下一步", "wait 10"}),
                "交易成功", 1},
        Variant{"V50Insert", "plug corva1",
                onTheRadio("v50", "V50 蓝牙刷卡器", "V50-0001", {"insert debit", "pin 123456", "tap 下一步", "wait 10"}),
                "交易成功", 1},
        Variant{"Zf200Swipe", "plug corva1",
                onTheRadio("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21", {"swipe stripe", "pin 246802", "tap 下一步", "wait 60"}),
                "交易成功", 1},
        Variant{"Zf200Insert", "plug corva1",
                onTheRadio("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21", {"insert debit", "pin 123456", "tap 下一步", "wait 60"}),
                "交易成功", 1},
        Variant{"Zf200SwitchedOffMidRead", "plug corva1",
                onTheRadio("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21", {"tap 下一步", "wait 2", "power zf200 off", "wait 5"}),
                "设备已断开", 0},
        Variant{"CorvaBluetoothSwitchedOffMidRead", "plug corva1",
                onTheRadio("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01", {"tap 下一步", "wait 2", "power corvabt off", "wait 5"}),
                "设备已断开", 0},
        // A reply cut mid-frame on the swiper ends the read with its message.
        Variant{"SwiperDroppedReply", "tap 下一步", {"reader drop", "tap 下一步", "wait 20"}, "数据格式错误", 0},
        // A card swiped once pays once: the next order's read waits for a card and times out without one.
        Variant{"SwiperCardServesOneRead", "",
                {"url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100&orderDesc=demo",
                 "wait 3", "select 支付方式", "pick 刷卡支付", "tap 完成", "tap 下一步", "wait 20"},
                "超时，请重试", 1},
        // A card swiped while the read waits is read.
        Variant{"SwiperCardDuringTheRead", "swipe debit",
                {"tap 下一步", "wait 3", "swipe debit", "wait 5", "type 请输入6位银行卡密码=123456", "tap 完成", "wait 3"},
                "交易成功", 1},
        // The V50's read runs off the shell's thread: a card presented after "下一步" reaches the waiting read.
        Variant{"V50CardAfterNextStep", "plug corva1",
                onTheRadio("v50", "V50 蓝牙刷卡器", "V50-0001", {"tap 下一步", "wait 3", "insert debit", "wait 3", "pin 123456", "wait 10"}),
                "交易成功", 1},
        Variant{"V50CardServesOneRead", "plug corva1",
                onTheRadio("v50", "V50 蓝牙刷卡器", "V50-0001",
                           {"insert debit", "pin 123456", "tap 下一步", "wait 10", "alert 确定", "wait 3",
                            "url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100&orderDesc=demo",
                            "wait 3", "select 支付方式", "pick 刷卡支付", "tap 完成", "tap 下一步", "wait 70"}),
                "超时", 1},
        // The Corva Bluetooth reader prompts for the card, reads one presented after "下一步", and without one
        // ends with its time-out.
        Variant{"CorvaBluetoothCardAfterNextStep", "plug corva1",
                onTheRadio("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01", {"tap 下一步", "wait 3", "insert debit", "pin 123456", "wait 10"}),
                "交易成功", 1},
        Variant{"CorvaBluetoothWithoutACard", "plug corva1",
                onTheRadio("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01", {"tap 下一步", "wait 70"}), "超时，请重试", 0},
        Variant{"CorvaBluetoothInsert", "plug corva1",
                onTheRadio("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01", {"insert debit", "pin 123456", "tap 下一步", "wait 10"}),
                "交易成功", 1},
        // The readers with their own PIN pad: nothing is paid before the PIN is typed there, and a PIN typed there
        // that is not the card's is declined as the phone's would be.
        Variant{"CorvaBluetoothWaitsForThePin", "plug corva1",
                onTheRadio("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01", {"insert debit", "tap 下一步", "wait 20"}),
                "请刷卡或插卡", 0},
        Variant{"CorvaBluetoothWrongPin", "plug corva1",
                onTheRadio("corvabt", "CORVA 蓝牙刷卡器", "CORVA-BT 01", {"swipe stripe", "tap 下一步", "wait 3",
                                                                          "pin 123456", "wait 10"}),
                "银行卡密码错误", 1},
        Variant{"Zf200WrongPinOnStripe", "plug corva1",
                onTheRadio("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21", {"swipe stripe", "pin 000000", "tap 下一步", "wait 60"}),
                "银行卡密码错误", 1},
        Variant{"Zf200WrongPinOnChip", "plug corva1",
                onTheRadio("zf200", "ZF200 蓝牙刷卡器", "ZI200Z-B7C4E21", {"insert debit", "tap 下一步", "wait 10",
                                                                              "pin 246802", "wait 30"}),
                "银行卡密码错误", 1},
        Variant{"CorvaCardReaderWaitsForThePin", "plug corva1",
                {"plug corva2", "wait 3", "swipe debit", "tap 下一步", "wait 20"}, "请刷卡", 0},
        Variant{"CorvaCardReaderWrongPin", "plug corva1",
                {"plug corva2", "wait 3", "swipe debit", "tap 下一步", "wait 3", "pin 654321", "wait 5"}, "银行卡密码错误", 1},
        Variant{"CorvaPrinterReaderPin", "plug corva1",
                {"plug corva3", "wait 3", "pin 123456", "swipe debit", "tap 下一步", "wait 8"}, "交易成功", 1}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

}  // namespace

