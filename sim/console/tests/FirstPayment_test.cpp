// The demo script in the shell with the console, against the real application and the back-end simulator,
// in virtual time: the screens at each step, the payment the simulator received, and its variants.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/AppClasses.h"
#include "app/VarnelAppDelegate.h"
#include "app/web/WebClasses.h"
#include "payment/PaymentClasses.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Shell.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/accounts/AccountsClasses.h"
#include "reader/manager/QmPOSManager.h"
#include "reader/manager/ReaderManagerClasses.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/TestPki.h"
#include "sim/console/Console.h"

namespace {

constexpr const char* kSignKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

std::vector<std::string> demoLines() {
    std::ifstream in(POS_SIM_CONSOLE_DIR "/demo/first-payment.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The demo script up to (not including) the first line that starts with `stop`, then `extra`.
std::string variant(const std::string& stop, const std::vector<std::string>& extra) {
    std::string out;
    for (const auto& line : demoLines()) {
        if (!stop.empty() && line.rfind(stop, 0) == 0) break;
        out += line + "\n";
    }
    for (const auto& line : extra) out += line + "\n";
    return out;
}

class FirstPayment : public ::testing::Test {
protected:
    void SetUp() override {
        const sim::TestPki& pki = sim::TestPki::shared();
        backend = std::make_unique<sim::BackendSimulator>(sim::BackendConfig::fromPki(pki, kSignKey));
        ASSERT_TRUE(backend->start());
        auto& settings = fnd::Settings::current();
        settings.set("protocol.signKey", kSignKey);
        settings.set(std::string(GlobalInfo::kCardPasswordModulusKey), sim::TestPki::modulusHex(pki.cardKeyPem));
        settings.set(std::string(GlobalInfo::kRegistPasswordModulusKey), sim::TestPki::modulusHex(pki.registKeyPem));
        settings.set("protocol.apiUrl0", "https://localhost:" + std::to_string(backend->apiPort()) + "/unifiedAction.do");
        settings.set("protocol.apiHostName", "localhost");
        settings.set("backend.sim.demoUser.mobileNo", "13800138000");
        settings.set("backend.sim.demoUser.password", "135790");
        backend->addDemoUserFromSettings();
        net::HttpClient::shared()->setCaPem(pki.caCertPem);
    }
    void TearDown() override { backend->stop(); }

    // Starts the application as the shell program does and runs the script; returns what the shell wrote.
    std::string run(const std::string& script) {
        registerAppClasses();
        registerPaymentClasses();
        registerAccountsClasses();
        registerReaderManagerClasses();
        installAudioReaderAdapters();
        registerWebClasses();
        sim::Console console(backend.get());
        auto app = ui::Application::shared();
        app->setDelegate(fnd::make<VarnelAppDelegate>());
        app->launch();
        QmPOSManager::sharedQmPOSManager();
        std::istringstream in(script);
        std::ostringstream out;
        ui::Shell shell(in, out);
        console.addTo(shell);
        shell.run();
        cardPays = 0;
        for (const auto& r : backend->requests())
            if (r.name == "DravikCardPay") {
                ++cardPays;
                lastPay = r;
            }
        app->setDelegate(nullptr);
        return out.str();
    }

    // The shell's output after the line "> command".
    static std::string after(const std::string& out, const std::string& command) {
        auto at = out.find("> " + command + "\n");
        return at == std::string::npos ? std::string() : out.substr(at);
    }

    std::unique_ptr<sim::BackendSimulator> backend;
    size_t cardPays = 0;
    sim::BackendRequest lastPay;
};

TEST_F(FirstPayment, TheDemoScriptPaysWithTheTestCard) {
    NEEDS_VIRTUAL_TIME();
    const std::string out = run(variant("", {}));
    // For the check that two runs give the same bytes (sim/console/CMakeLists.txt).
    if (const char* path = std::getenv("POS_CONSOLE_TRANSCRIPT")) std::ofstream(path) << out;
    // The screens at each step, in order.
    size_t at = 0;
    for (const char* step : {"GuidePage \"guide0.jpg\"", "=== 登录 ===", "> login", "=== 订单 ===", "Label \"￥1.00\"",
                             "Label \"刷卡支付\"", "plugged corva1 (type 1)", "corva1  type 1  jack", "connected",
                             "card debit swiped on corva1", "=== 请输入密码 ===", "AlertView \"交易成功\" \"交易成功\""}) {
        const auto next = out.find(step, at);
        ASSERT_NE(next, std::string::npos) << "missing after offset " << at << ": " << step << "\n" << out;
        at = next;
    }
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
}

struct Variant {
    const char* name;
    const char* stop;  // the demo's line before which the variant's lines come
    std::vector<std::string> lines;
    const char* expected;
    size_t cardPays;
};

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
                "交易失败", 1},
        Variant{"SilentReader", "tap 下一步", {"reader silent", "tap 下一步", "wait 20"}, "超时，请重试", 0},
        Variant{"GarbledReader", "tap 下一步", {"reader garble", "tap 下一步", "wait 20"}, "超时，请重试", 0},
        Variant{"DroppedReply", "plug corva1", {"plug corva2", "wait 3", "reader drop", "swipe debit", "tap 下一步", "wait 5"}, "数据格式错误", 0},
        Variant{"UnplugMidRead", "tap 下一步", {"tap 下一步", "unplug", "wait 2"}, "已取消", 0},
        Variant{"BackendDown", "tap 下一步",
                {"backend down", "tap 下一步", "wait 5", "type 请输入6位银行卡密码=123456", "tap 完成", "wait 1"},
                "网络连接失败", 0}),
    [](const ::testing::TestParamInfo<Variant>& info) { return std::string(info.param.name); });

}  // namespace
