#pragma once
// The world of a fuzz target that hands a module's screens replies of any bytes: virtual time, a sandbox in
// memory, the request client configured as the application configures it but answered in-process by a
// transport that gives every request the input, the application delegate with a window, and a logged-in user.
// Each screen is shown as the root of a navigation controller, does what it does on appearing (and the step
// the target asks of it), reads what comes back by its own reply handlers, and is closed again with whatever
// it opened, its alerts and its timers run out.
//
// A screen costs far more than a reply's reading, so an input goes to the screens that read a reply of its
// request's name, and an input that names none of them to one screen in turn:
//
//   static fuzz_screens::Harness harness("features_mall_replies", registerMallClasses);
//   harness.play(data, size, {{{"QmCommodityQuery"}, [] { harness.show("QmEMBViewController"); }}, ...});
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/VarnelAppDelegate.h"
#include "common/MsgHelp.h"
#include "fuzz/foundation_fuzz_sandbox.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/World.h"
#include "platform/net/FakeTransport.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"

namespace fuzz_screens {

// Answers every alert up, and those its answers bring: the first button, or "确定" of an alert that offers it
// beside another when `confirm`. `heard`, when given, reads each alert before it is answered.
inline void pressAlerts(bool confirm, const std::function<void(const ui::AlertView&)>& heard = {}) {
    for (int guard = 0; guard < 8; ++guard) {
        const auto alerts = ui::Application::shared()->visibleAlerts();
        if (alerts.empty()) return;
        for (const auto& alert : alerts) {
            if (heard) heard(*alert);
            const auto& titles = alert->buttonTitles();
            const auto ok = std::find(titles.begin(), titles.end(), "确定");
            alert->pressButton(confirm && titles.size() > 1 && ok != titles.end() ? int(ok - titles.begin()) : 0);
        }
    }
}

class Harness {
    fnd::World world;  // first: everything below lives in it

public:
    Harness(const char* name, const std::function<void()>& registerClasses) {
        fuzz_sandbox::useOwnSandbox(name, true);
        fnd::Log::setSink([](const fnd::LogLine&) {});
        auto& settings = fnd::Settings::current();
        settings.set("protocol.apiUrl0", "https://localhost:9/unifiedAction.do");
        settings.set("protocol.signKey", "0f1e2d3c4b5a69788796a5b4c3d2e1f0");
        registerClasses();
        app = fnd::make<VarnelAppDelegate>();
        ui::Application::shared()->setDelegate(app);
        app->setPyConn();
    }

    // A screen and the requests whose replies it reads.
    struct Entry {
        std::vector<std::string> reads;
        std::function<void()> show;
    };

    // Every request, of any name or address, gets the input as its reply, while the entries that read a reply
    // of the input's request name show their screens; when it names none of them (or no name can be read), the
    // entry its length picks does.
    void play(const uint8_t* data, size_t size, const std::vector<Entry>& entries) {
        body_.assign(reinterpret_cast<const char*>(data), size);
        const auto reply = PyConn::parseReply(200, fnd::ByteView(data, size));
        const std::string name = reply ? (*reply)["application"].stringValue() : std::string();
        bool shown = false;
        for (const Entry& entry : entries) {
            for (const std::string& read : entry.reads) {
                if (read != name) continue;
                entry.show();
                shown = true;
                break;
            }
        }
        if (!shown && !entries.empty()) entries[size % entries.size()].show();
    }

    // The user the screens serve, logged in as the login reply leaves them.
    static void logIn() {
        ModelUserInfo::userDidLogin(fnd::Dictionary{{"authenFlag", "3"}, {"certType", "01"},
                                                    {"certPid", "110101199003070011"}, {"email", "demo@example.com"},
                                                    {"mobileNo", "13800138000"}, {"realName", "测试用户"},
                                                    {"userName", "13800138000"}, {"userType", "0"},
                                                    {"token", "T0123456789"}});
    }

    // Shows the screen of that class (nothing when none is registered), lets it load and appear, runs the
    // step, lets the replies be read, then closes everything.
    template <class Screen = ui::ViewController>
    void show(std::string_view className, const std::function<void(Screen&)>& step = {}) {
        auto screen = std::dynamic_pointer_cast<Screen>(ui::LayoutRegistry::createScreen(className));
        if (!screen) return;
        show(screen, step);
    }

    template <class Screen>
    void show(const std::shared_ptr<Screen>& screen, const std::function<void(Screen&)>& step = {}) {
        logIn();
        // A transport of its own for each screen, so that its log holds only that screen's requests.
        transport = std::make_shared<net::FakeTransport>();
        transport->setDefaultReply(net::FakeTransport::Reply::ok(body_));
        net::HttpClient::shared()->setTransport(transport);
        auto window = fnd::make<ui::Window>();
        app->setWindow(window);
        window->setRootViewController(fnd::make<ui::NavigationController>(screen));
        window->makeKeyAndVisible();
        settle();
        look();
        if (step) {
            step(*screen);
            settle();
            look();
        }
        close(window);
    }

    // Chooses the first row of the top screen's first table, as a person taps it.
    void pickFirstRow() {
        const auto tables = driver.findAllOf<ui::TableView>();
        if (!tables.empty()) (void)driver.selectRow(tables.front(), ui::IndexPath{0, 0});
        settle();
        look();
    }

    // Lets everything due within a few seconds run: replies, their alerts and messages, delayed steps.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            pressAlerts();
            world.advance(fnd::fromSeconds(3));
        }
        pressAlerts();
    }

    std::shared_ptr<net::FakeTransport> transport;
    ui::Driver driver;
    // The person confirms what an alert asks ("确定" beside another button, a payment say); by default every
    // alert is answered with its first button.
    bool confirm = false;

private:
    // Reads the screen as a person sees it: every row the tables show is drawn from what the replies gave.
    void look() {
        (void)driver.screenText();
        (void)driver.rows();
    }

    void pressAlerts() const { fuzz_screens::pressAlerts(confirm); }

    void close(const std::shared_ptr<ui::Window>& window) {
        MsgHelp::defaultMsgHelp()->stopHUDmessage();
        // A sheet a screen put over the window (the new messages after a login) holds itself until the person
        // closes it: closed here by its own close action.
        const std::vector<ui::ViewPtr> over = window->subviews();
        for (const ui::ViewPtr& view : over) {
            const auto sheet = view->viewController();
            if (sheet && fnd::Registry::responds(*sheet, "closeAction:")) {
                (void)fnd::Registry::call(*sheet, "closeAction:", {fnd::Value()});  // the sender: none
            }
        }
        window->setRootViewController(nullptr);
        app->setWindow(nullptr);
        settle();
    }

    std::shared_ptr<VarnelAppDelegate> app;
    std::string body_;
};

}  // namespace fuzz_screens
