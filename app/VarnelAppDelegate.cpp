#include "app/VarnelAppDelegate.h"

#include <mutex>
#include <utility>

#include "app/GuideViewController.h"
#include "app/InAppPayURL.h"
#include "app/LoginPanelViewController.h"
#include "app/Model0TabBarController.h"
#include "app/SessionScreen.h"
#include "app/StationHouse.h"
#include "app/VarnelViewController.h"
#include "app/road/Charge.h"
#include "app/road/OrderForm.h"
#include "common/EngineWeiXin.h"
#include "common/ImageCategories.h"
#include "common/MsgHelp.h"
#include "common/NavigationCategories.h"
#include "common/OEM.h"
#include "common/ZkCatchException.h"
#include "common/ZkLocation.h"
#include "common/ZkNavigationController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlCache.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TabBarController.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelAgent.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"
#include "protocol/SessionListeners.h"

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

void VarnelAppDelegate::init() {
    // A session's start asks about its user's payments kept without a known outcome and tells what became of them.
    road::Charge::followSessions();
    SessionListeners::add([weakSelf = weakSelf<VarnelAppDelegate>()] {
        if (const auto self = weakSelf.lock()) self->endSession();
    });
}

void VarnelAppDelegate::endSession() {
    auto root = window_ ? window_->rootViewController() : nullptr;
    if (!root) return;
    if (root->presentedViewController() && !loginPanelIsUp()) root->dismissViewController(false);
    // Screens laid on the window itself rather than presented or pushed (the card payment's signature, the
    // unread-messages sheet) close too, as their own cancel closes them; the root screen, what it still
    // presents (the login panel) and the text overlays, which belong to no screen, stay.
    const auto onTheWindow = window_->subviews();
    for (const auto& view : onTheWindow) {
        auto screen = view->viewController();
        if (!screen || view->superview() != window_.get() || shownFromRoot(*screen)) continue;
        if (auto closing = std::dynamic_pointer_cast<SessionScreen>(screen)) {
            closing->sessionDidEnd();
        } else {
            view->removeFromSuperview();
        }
    }
    auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root);
    if (!tabs) return;
    // The person leaving takes their screens along: the next user starts from each tab's first screen.
    for (const auto& tab : tabs->viewControllers()) {
        if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(tab)) {
            navigation->popToRootViewControllerAnimated(false);
        }
    }
    tabs->setSelectedIndex(0);
}

bool VarnelAppDelegate::shownFromRoot(const ui::ViewController& screen) const {
    for (auto shown = window_ ? window_->rootViewController() : nullptr; shown; shown = shown->presentedViewController()) {
        if (shown.get() == &screen) return true;
    }
    return false;
}

void VarnelAppDelegate::loginPanelClosed() {
    auto waiting = std::exchange(waitingForLogin_, std::nullopt);
    if (!waiting) return;
    if (!ModelUserInfo::userDidLogin()) {
        MsgHelp::alertTitle("提示", kLoginRefused);
        return;
    }
    // A plug-in that handed the URL over and has gone since hears nothing: its order is not made.
    const auto plugin = waiting->plugin.lock();
    if (waiting->fromPlugin && !plugin) return;
    handleOpenURL(waiting->url, plugin);
}

void VarnelAppDelegate::connectdFail(const std::shared_ptr<fnd::Object>& sender) {
    showMessage(sender, "网络连接失败");
}

void VarnelAppDelegate::showMessage(const std::shared_ptr<fnd::Object>& target, const std::string& message) {
    GlobalInfo::showMessage(target, message);
}

// --- launch ---

bool VarnelAppDelegate::didFinishLaunching(ui::Application&, const fnd::Value&) {
    window_ = fnd::make<ui::Window>();
    ZkCatchException::sharedZkCatchException();
    ModelAgent::newAgentInfo();
    // The analytics service's own exception logging stays off: it would replace the crash catcher.
    showGuideView();
    window_->makeKeyAndVisible();
    return true;
}

void VarnelAppDelegate::showGuideView() {
    if (ModelUserInfo::userOldin()) {
        initAll();
        return;
    }
    std::weak_ptr<VarnelAppDelegate> weakSelf = sharedSelf<VarnelAppDelegate>();
    window_->setRootViewController(fnd::make<GuideViewController>(kGuidePages, [weakSelf] {
        ModelUserInfo::setUserOld();
        if (auto self = weakSelf.lock()) self->initAll();
    }));
}

void VarnelAppDelegate::initAll() {
    net::HttpClient::shared()->setDefaultTimeout(fnd::fromSeconds(kHttpTimeoutSeconds));
    setIPAdrress();
    setPyConn();
    setupSchemes();
    ZkLocation::sharedZkLocation();
    initStationHouseWithAppDlegate();
    ModelUserInfo::ClearUserInfoDic();
    startMainWindow();
}

void VarnelAppDelegate::startMainWindow() {
    auto app = ui::Application::shared();
    app->statusBarStyle = ui::StatusBarStyle::LightContent;
    app->statusBarHidden = false;
    auto& appearance = ui::NavigationBarAppearance::shared();
    appearance.barStyle = ui::BarStyle::Black;
    appearance.tintColor = ui::Color::black();
    ui::TitleTextAttributes title = appearance.titleTextAttributes.value_or(ui::TitleTextAttributes{});
    title.textColor = ui::Color::white();
    appearance.titleTextAttributes = title;
    setNavigationBarBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
    initModel0();
}

void VarnelAppDelegate::initModel0() { window_->setRootViewController(fnd::make<Model0TabBarController>()); }

void VarnelAppDelegate::initStationHouseWithAppDlegate() {
    if (stationhouse::storedVersion().empty()) initStationHouseWithFlag();
}

void VarnelAppDelegate::initStationHouseWithFlag() {
    // A missing or unreadable file stores nothing, so the next launch tries again.
    if (auto bytes = fnd::Bundle::dataForResource("StationHouse", "json")) stationhouse::load(fnd::ByteView(*bytes));
}

void VarnelAppDelegate::setupSchemes() {
    fnd::Dictionary schemes;
    const fnd::Value types = fnd::Bundle::infoValue("CFBundleURLTypes");
    if (const fnd::Array* entries = types.array()) {
        for (const fnd::Value& entry : *entries) {
            const std::string name = entry["CFBundleURLName"].stringValue();
            if (name != "app" && name != "sdk") continue;
            const fnd::Array* list = entry["CFBundleURLSchemes"].array();
            if (list && !list->empty()) schemes.set(name, list->back());
        }
    }
    schemes_ = std::move(schemes);
}

// --- URLs ---

bool VarnelAppDelegate::openURL(ui::Application&, const std::string& url, const std::string&) {
    return handleOpenURL(url);
}

bool VarnelAppDelegate::handleOpenURL(const std::string& url, const std::shared_ptr<HybridPlugin>& waiting) {
    InAppPayURL::Match match;
    auto pay = InAppPayURL::parse(url, schemes_, &match);
    // A URL of the application's own schemes that is no pay URL (another path, or none) is not taken: nothing
    // was done with it, and the one who opened it is told so.
    if (match == InAppPayURL::Match::NotPay) return false;
    if (match == InAppPayURL::Match::OtherScheme) {
        // The messaging service's callback ("weixin") is answered by its engine; any other scheme is refused.
        if (auto answer = EngineWeiXin::openURL(url)) return *answer;
        return false;
    }
    // A refused URL leaves the order in hand, if any, as it is.
    auto refused = [](const std::string& message) { MsgHelp::alertTitle("提示", message); };
    if (const std::string why = pay->refusal(); !why.empty()) {
        refused(why);
        return true;
    }
    // The order is the logged-in user's: before anyone is, it waits for the login.
    if (!ModelUserInfo::userDidLogin()) {
        waitingForLogin_ = WaitingURL{url, waiting, waiting != nullptr};
        openLoginViewController();
        return true;
    }
    road::OrderForm form = pay->orderForm(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue());
    std::weak_ptr<VarnelAppDelegate> self = sharedSelf<VarnelAppDelegate>();
    // Only the plug-in whose order this is waits for its end, which the order tells it.
    if (waiting) {
        form.outcome = [self](bool success) {
            if (auto app = self.lock()) app->orderPaySucceed(success);
        };
    }
    // While an earlier payment's outcome is unknown the URL waits for the back end's word, and is opened again
    // once that outcome is settled and told.
    std::weak_ptr<HybridPlugin> plugin = waiting;
    auto openAgain = [self, url, plugin, waits = waiting != nullptr] {
        const auto app = self.lock();
        const auto page = plugin.lock();
        // A plug-in that waited for this order and has gone since hears nothing: its order is not made.
        if (app && (page || !waits)) app->handleOpenURL(url, page);
    };
    if (!road::fillOrder(form, refused, openAgain)) return true;
    hybridPlugin = waiting;
    auto navigation = navigationController();
    auto top = navigation ? navigation->topViewController() : nullptr;
    if (auto screen = std::dynamic_pointer_cast<VarnelViewController>(top)) screen->goOrderView();
    return true;
}

// --- during the run ---

void VarnelAppDelegate::orderPaySucceed(bool success) {
    auto plugin = hybridPlugin.lock();
    hybridPlugin.reset();
    if (plugin) plugin->runScript(success ? "successOrder();" : "cancelOrder();");
}

std::shared_ptr<ui::NavigationController> VarnelAppDelegate::navigationController() const {
    auto root = window_ ? window_->rootViewController() : nullptr;
    if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root)) {
        return std::dynamic_pointer_cast<ui::NavigationController>(tabs->selectedViewController());
    }
    return std::dynamic_pointer_cast<ui::NavigationController>(root);
}

void VarnelAppDelegate::home() {
    auto navigation = navigationController();
    if (!navigation) return;
    if (navigation->presentedViewController()) navigation->dismissViewController(false);
    navigation->popToRootViewControllerAnimated(true);
}

void VarnelAppDelegate::closeSignin() {
    auto root = window_ ? window_->rootViewController() : nullptr;
    if (root && root->presentedViewController()) root->dismissViewController(false);
}

void VarnelAppDelegate::didReceiveMemoryWarning(ui::Application&) { net::UrlCache::shared()->removeAllCachedResponses(); }

std::shared_ptr<ui::ProgressHUD> VarnelAppDelegate::showGlobalProgressHUDWithTitle(const std::string& title) {
    auto windows = ui::Application::shared()->windows();
    if (windows.empty()) return nullptr;
    ui::ProgressHUD::hideHUDForView(windows.back(), false);
    auto hud = ui::ProgressHUD::showHUDAddedTo(windows.back(), true);
    hud->labelText = title;
    return hud;
}

void VarnelAppDelegate::dismissGlobalHUD() {
    auto windows = ui::Application::shared()->windows();
    if (!windows.empty()) ui::ProgressHUD::hideHUDForView(windows.back(), true);
}
