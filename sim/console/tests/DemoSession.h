#pragma once
// The shell program's start-up in a test world: the back-end simulator on loopback with the demo account,
// the request client pointed at it, every module's screens, the console, the application launched; then a
// script through the shell. Shared by the demo-script tests and the benchmark.
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/VarnelAppDelegate.h"
#include "main/Modules.h"
#include "platform/foundation/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Shell.h"
#include "protocol/GlobalInfo.h"
#include "reader/manager/QmPOSManager.h"
#include "sim/backend/BackendSimulator.h"
#include "sim/backend/TestPki.h"
#include "sim/console/Console.h"
#include "sim/web/SimulatedSites.h"

// A radio reader linked from the order screen with no reader linked: "下一步" opens the chooser, whose row opens
// the scan window, where the reader is picked and linked, and the order screen is back.
#define DEMO_RADIO_LINKED(reader, row, name)                                                                       \
    "power " reader " on\ntap 下一步\nwait for " row "\nselect " row "\nwait for " name "\nselect " name           \
    "\nwait for reader " reader " linked\nwait for 订单\nwait for backend answered\nwait 3\n"

namespace sim {

class DemoSession {
public:
    static constexpr const char* kSignKey = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    // The first-run guide and the demo account's login, up to the app centre.
    inline static const std::string kLoginScript = R"(swipe left
swipe left
swipe left
tap guide3.jpg
wait for 登录
login
wait for 应用中心
)";
    // The login, and an order of 1.00 yuan on the order screen with card payment chosen; no reader yet.
    inline static const std::string kCardOrderScript = kLoginScript + R"(url varnelpay://shop/pay/?merchantId=0000000002&productId=0000000001&orderAmt=100&orderDesc=demo
wait for 支付方式
wait for backend answered
select 支付方式
pick 刷卡支付
tap 完成
)";

    // The debit card swiped on a swiper that waits for it, and its PIN on the phone's PIN screen, to "交易成功".
    inline static const std::string kSwipedDebitScript = R"(swipe debit
wait for 请输入6位银行卡密码
type 请输入6位银行卡密码=123456
tap 完成
wait for 交易成功
)";

    // The account payment of the order on the order screen, from its pick of 账户支付 to "交易成功": the logged-in
    // user's payment password and the simulator's SMS code.
    inline static const std::string kAccountPaymentScript = R"(pick 账户支付
tap 完成
tap 下一步
wait for 请输入账户支付密码
password 请输入账户支付密码
tap 获取短信验证码
wait while 获取短信验证码
wait while 发送成功
type 请输入短信验证码=246810
tap 确认支付
wait for 交易成功
)";

    // The text of the demo script of that name (a file of the console's demo folder); empty when missing.
    static std::string demoScript(const std::string& consoleDir, const std::string& name) {
        std::ifstream in(consoleDir + "/demo/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The first-payment demo script's lines.
    static std::vector<std::string> demoLines(const std::string& consoleDir) {
        std::istringstream in(demoScript(consoleDir, "first-payment.txt"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Starts the back end, keeping its files in `keptIn` when given; false when it cannot listen.
    bool start(const std::string& keptIn = {}) {
        const TestPki& pki = TestPki::shared();
        BackendConfig config = BackendConfig::fromPki(pki, kSignKey);
        config.orderDirectory = keptIn;
        // Connections kept between requests, as a phone's client and a real back end keep them: a session makes one
        // handshake per server, not one per request.
        config.keepAlive = true;
        backend = std::make_unique<BackendSimulator>(config);
        if (!backend->start()) return false;
        auto& settings = fnd::Settings::current();
        settings.set("protocol.signKey", kSignKey);
        // What the phone is given of the shared keys, worked out once for every session.
        static const std::string cardModulus = TestPki::modulusHex(pki.cardKeyPem);
        static const std::string registModulus = TestPki::modulusHex(pki.registKeyPem);
        static const std::string noCardPublicKey = TestPki::publicKeyPem(pki.noCardKeyPem);
        settings.set(std::string(GlobalInfo::kCardPasswordModulusKey), cardModulus);
        settings.set(std::string(GlobalInfo::kRegistPasswordModulusKey), registModulus);
        settings.set("payment.noCardPublicKey", noCardPublicKey);
        settings.set("protocol.apiUrl0", "https://localhost:" + std::to_string(backend->apiPort()) + "/unifiedAction.do");
        settings.set("protocol.apiHostName", "localhost");
        // The plain-HTTP services (news, agent information, the mall's pictures) are this back end too, as
        // in the application: a demo reaches no other host.
        settings.set("protocol.newsServiceUrl", backend->newsUrl());
        settings.set("protocol.agentServiceUrl", backend->newsUrl());
        settings.set("mall.picServiceUrl", backend->pictureServiceUrl());
        settings.set("backend.sim.demoUser.mobileNo", "13800138000");
        settings.set("backend.sim.demoUser.password", "135790");
        settings.set("backend.sim.demoPayee.mobileNo", "13900139000");
        settings.set("backend.sim.demoPayee.realName", "林晓雨");
        admitDemoShop(settings);
        backend->addDemoUserFromSettings();
        net::HttpClient::shared()->setCaPem(pki.caCertPem);
        return true;
    }
    void stop() { backend->stop(); }

    // The requests the back end received under that name, in order.
    std::vector<BackendRequest> requests(const std::string& name) const {
        std::vector<BackendRequest> found;
        for (const auto& r : backend->requests())
            if (r.name == name) found.push_back(r);
        return found;
    }

    // Empty when the output shows every step in this order, each after the one before (a step named twice
    // must show twice); else the first step missing and where the search for it began.
    static std::string missingStep(const std::string& out, std::initializer_list<const char*> steps) {
        size_t at = 0;
        for (const char* step : steps) {
            const auto next = out.find(step, at);
            if (next == std::string::npos) return "missing after offset " + std::to_string(at) + ": " + step;
            at = next + 1;
        }
        return {};
    }

    // How many times `what` stands in the output.
    static size_t occurrences(const std::string& out, const std::string& what) {
        size_t n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
        return n;
    }

    // Starts the application as the shell program does and runs the script; returns what the shell wrote.
    std::string run(const std::string& script) {
        launch();
        const std::string out = runScript(script);
        finish();
        return out;
    }

    // Starts the application as the shell program does, its console ready; the test then drives it (and
    // may run scripts through the shell).
    void launch() {
        registerAllModules();
        SimulatedSites::install();
        console_ = std::make_unique<Console>(backend.get());
        auto app = ui::Application::shared();
        app->setDelegate(fnd::make<VarnelAppDelegate>());
        app->launch();
        QmPOSManager::sharedQmPOSManager();
    }
    // Lets the launched application and its console go.
    void finish() {
        ui::Application::shared()->setDelegate(nullptr);
        console_.reset();
    }
    // A script through the shell with the console's commands, in the launched application.
    std::string runScript(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream out;
        ui::Shell shell(in, out);
        shell.setShowsScreens(showsScreens);
        console_->addTo(shell);
        shell.run();
        return out.str();
    }

    // The launched application's console (between launch() and finish()).
    Console& console() { return *console_; }

    std::unique_ptr<BackendSimulator> backend;
    // Whether a script's output shows the screen after each step.
    bool showsScreens = true;

private:
    std::unique_ptr<Console> console_;
};

// Whether an alert is up.
inline bool alertUp() { return !ui::Application::shared()->visibleAlerts().empty(); }

// The alerts up, a line each: title / message.
inline std::string shown() {
    std::string out;
    for (const auto& a : ui::Application::shared()->visibleAlerts()) out += a->title() + " / " + a->message() + "\n";
    return out;
}

// Every trade of the session's back end, a line each: the card, the amount, the answer's code and word.
inline std::string tradesOf(const DemoSession& session) {
    std::string out;
    for (const auto& t : session.backend->trades())
        out += t.cardNo + " " + std::to_string(t.amount) + " " + t.respCode + " " + t.respDesc + "\n";
    return out;
}

}  // namespace sim
