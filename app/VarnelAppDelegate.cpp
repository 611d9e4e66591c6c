#include "app/VarnelAppDelegate.h"

#include <mutex>

#include "app/LoginPanelViewController.h"
#include "app/tools/EngineWeiXin.h"
#include "app/tools/OEM.h"
#include "app/tools/ZkNavigationController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/GlobalInfo.h"
#include "protocol/PyConn.h"

namespace {
constexpr const char* kLoginScreen = "LoginViewController";

bool isLoginScreen(const std::shared_ptr<ui::ViewController>& controller) {
    if (!controller) return false;
    if (std::dynamic_pointer_cast<LoginPanelViewController>(controller)) return true;
    return fnd::Registry::nameOf(*controller) == std::optional<std::string>(kLoginScreen);
}
}  // namespace

std::shared_ptr<VarnelAppDelegate> VarnelAppDelegate::defaultDelegate() {
    return std::dynamic_pointer_cast<VarnelAppDelegate>(ui::Application::shared()->delegate());
}

void VarnelAppDelegate::setPyConn() {
    PyConn::setAppUser(OEM::valueFor("englishName").stringValue());
    PyConn::setBaseUrl(apiURLString());
    // The sign key is a deployment setting; it is never logged.
    PyConn::setSignKey(fnd::Settings::current().text("protocol.signKey").value_or(std::string()));
    PyConn::setClientVersion(fnd::Bundle::infoValue("CFBundleShortVersionString").stringValue());
}

void VarnelAppDelegate::setIPAdrress() {
    fnd::UserDefaults::standard().setObject(fnd::Value(GlobalInfo::getIPAddress()), "IP_ADDRESS");
}

bool VarnelAppDelegate::loginPanelIsUp() const {
    if (!window_) return false;
    auto root = window_->rootViewController();
    if (!root) return false;
    auto presented = root->presentedViewController();
    if (isLoginScreen(presented)) return true;
    // The panel is presented inside its own navigation controller.
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented)) {
        const auto& stack = navigation->viewControllers();
        return !stack.empty() && isLoginScreen(stack.front());
    }
    return false;
}

void VarnelAppDelegate::openLoginViewController() {
    std::lock_guard lock(lock_);
    if (loginPanelIsUp() || !window_ || !window_->rootViewController()) return;
    std::shared_ptr<ui::ViewController> login;
    // The login screen with the layout of the same name, when it is registered.
    if (fnd::Registry::hasClass(kLoginScreen)) login = ui::LayoutRegistry::createScreen(kLoginScreen);
    if (login) {
        if (fnd::Registry::responds(*login, "setShowDismissBtn:")) {
            fnd::Registry::call(*login, "setShowDismissBtn:", {fnd::Value(true)});
        }
    } else {
        LoginPanelViewController::registerClass();
        auto panel = fnd::make<LoginPanelViewController>();
        panel->showDismissBtn = true;
        login = panel;
    }
    auto navigation = fnd::make<ZkNavigationController>(login);
    navigation->setNavigationBarHidden(true);
    navigation->modalTransitionStyle = ui::ModalTransitionStyle::FlipHorizontal;
    window_->rootViewController()->presentViewController(navigation, true);
}

void VarnelAppDelegate::showLoginPanel() { openLoginViewController(); }

void VarnelAppDelegate::connectdFail(const std::shared_ptr<fnd::Object>& sender) {
    showMessage(sender, "网络连接失败");
}

void VarnelAppDelegate::showMessage(const std::shared_ptr<fnd::Object>& target, const std::string& message) {
    GlobalInfo::showMessage(target, message);
}

// --- incoming URLs ---

bool VarnelAppDelegate::openURL(ui::Application&, const std::string& url, const std::string&) {
    if (auto answer = EngineWeiXin::openURL(url)) return *answer;
    return false;
}
