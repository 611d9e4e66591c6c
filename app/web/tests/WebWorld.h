#pragma once
// The back-end world with the web screens and the payment screen registered, the simulated partner sites
// serving pages, a logged-in user when asked, and a web screen pushed above a root screen.
#include <memory>
#include <string>

#include "app/AppClasses.h"
#include "app/tests/BackendWorld.h"
#include "app/web/WebClasses.h"
#include "app/web/ZkWebViewController.h"
#include "payment/PaymentClasses.h"
#include "platform/ui/Driver.h"
#include "protocol/ModelUserInfo.h"
#include "sim/web/SimulatedSites.h"

class WebWorld : public BackendWorld {
protected:
    static constexpr const char* kMobile = "13800138000";

    void SetUp() override {
        BackendWorld::SetUp();
        registerAppClasses();
        registerPaymentClasses();
        registerWebClasses();
        sites = sim::SimulatedSites::install();
        root = fnd::make<VarnelViewController>();
        show(root);
    }
    // The session of a logged-in user, as the login screen stores it, under a session the back end opened.
    void login(const std::string& mobileNo = kMobile) {
        ModelUserInfo::userDidLogin(fnd::Dictionary{{"authenFlag", fnd::Value("3")},
                                                    {"certPid", fnd::Value("110101199001011234")},
                                                    {"certType", fnd::Value("01")},
                                                    {"email", fnd::Value("li@example.com")},
                                                    {"mobileNo", fnd::Value(mobileNo)},
                                                    {"realName", fnd::Value("李四")},
                                                    {"userName", fnd::Value(mobileNo)},
                                                    {"userType", fnd::Value("0")},
                                                    {"token", fnd::Value(backend->openSession(mobileNo))}});
    }
    // Pushes the screen (its flags set by the caller) and lets its first page load.
    template <class T>
    std::shared_ptr<T> push(std::shared_ptr<T> screen, double seconds = 1) {
        navigation->pushViewController(screen, false);
        advance(seconds);
        return screen;
    }
    // Scripts evaluated in the screen's web view that start with the text.
    static std::vector<std::string> scriptsStartingWith(const ZkWebViewController& screen, const std::string& start) {
        std::vector<std::string> out;
        for (const auto& s : screen.webViewRoot()->evaluatedScripts())
            if (s.rfind(start, 0) == 0) out.push_back(s);
        return out;
    }

    std::shared_ptr<sim::SimulatedSites> sites;
    std::shared_ptr<VarnelViewController> root;
    ui::Driver driver;
};
