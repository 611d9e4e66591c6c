#pragma once
// The application delegate: the launch (first-run guide, services, the three-tab root), the one place that
// gives every screen the API endpoint (with its persistent fail-over index), the current tab's navigation
// controller, the login panel and the network-failure message, the incoming pay URLs, and the end of a
// payment that a web page started.
#include <memory>
#include <optional>
#include <string>

#include "app/HybridPlugin.h"
#include "platform/foundation/Value.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"

#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"

class VarnelAppDelegate : public fnd::Object,
                          public ui::ApplicationDelegate,
                          public AppDelegateServices,
                          public net::HttpRequestDelegate {
public:
    // The shared application's delegate when it is this class.
    static std::shared_ptr<VarnelAppDelegate> defaultDelegate();

    static constexpr int kGuidePages = 4;
    static constexpr double kHttpTimeoutSeconds = 60;

    // --- launch ---
    bool didFinishLaunching(ui::Application& application, const fnd::Value& options) override;
    // The guide once per application version, then initAll.
    void showGuideView();
    void initAll();
    void startMainWindow();
    void initModel0();
    // Seeds the station table from the bundle while its version flag is empty.
    void initStationHouseWithAppDlegate();
    void initStationHouseWithFlag();
    // The "sdk" and "app" schemes of the Info.plist URL types (a later entry of a name replaces an earlier).
    void setupSchemes();
    const fnd::Dictionary& schemes() const { return schemes_; }

    // --- URLs ---
    bool openURL(ui::Application& application, const std::string& url, const std::string& sourceApplication) override;
    // A pay URL fills the current order and hands it to the top screen; another path of an own scheme is
    // accepted and ignored; the messaging service's callback is its engine's to answer; any other scheme
    // is refused. A pay URL is an outside order (road::OrderForm): it is refused, with an alert and nothing
    // sent, when its amount is not whole fen in range, when it names a merchant that does not sell through
    // URLs, or while another order is being registered or paid. While an earlier payment's outcome is not
    // known the URL waits for the back end's word and is opened again once that outcome is settled and told
    // (or refused, when the word does not come). A web plug-in that hands over the URL waits for the
    // payment's end only when its order was taken. Before a user is logged in the URL waits for the login
    // (the login panel comes up) and is then made for the user who logged in; when the panel goes without a
    // login it is refused (kLoginRefused). A later URL takes the place of one that waits.
    bool handleOpenURL(const std::string& url, const std::shared_ptr<HybridPlugin>& waiting = nullptr);

    // --- during the run ---
    // The waiting web plug-in hears "successOrder();" or "cancelOrder();" and is forgotten.
    void orderPaySucceed(bool success);
    std::weak_ptr<HybridPlugin> hybridPlugin;
    // The selected tab's navigation controller, the root when it is one, otherwise nothing.
    std::shared_ptr<ui::NavigationController> navigationController() const;
    // Back to the root of the current navigation, nothing presented.
    void home();
    void closeSignin();
    void userDidSignIn() { closeSignin(); }
    // Every cached response goes; nothing else changes.
    void didReceiveMemoryWarning(ui::Application& application) override;
    // An overlay over the application's last window (replacing one already there), and its removal.
    static std::shared_ptr<ui::ProgressHUD> showGlobalProgressHUDWithTitle(const std::string& title);
    static void dismissGlobalHUD();

    // The request client's application user, base URL, sign key and client version.
    void setPyConn();
    // Records the device's local address under "IP_ADDRESS".
    void setIPAdrress();

    // Presents the login panel from the window's root screen unless one is up already.
    void openLoginViewController() override;
    void showLoginPanel() override;
    // Registers endSession with SessionListeners.
    void init() override;
    // What a session's end does on screen, whoever ends it (run by SessionListeners once the user information is
    // emptied): what the session presented is dismissed (the login panel stays),
    // a screen laid on the window itself closes as its own cancel closes it, every tab goes back to its first
    // screen and the app centre is selected.
    void endSession();
    // A pay URL that waited for the login is made now, or refused when nobody logged in.
    void loginPanelClosed() override;
    // What a pay URL that waited for a login hears when the login panel goes without one.
    static constexpr const char* kLoginRefused = "请登录";
    // "网络连接失败" over the requesting screen.
    void connectdFail(const std::shared_ptr<fnd::Object>& sender) override;
    // A 2 s text overlay over a view or a screen's view.
    void showMessage(const std::shared_ptr<fnd::Object>& target, const std::string& message);

    const std::shared_ptr<ui::Window>& window() const override { return window_; }
    void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }

private:
    bool loginPanelIsUp() const;
    // The root screen, or a screen it presents (or one of those presents).
    bool shownFromRoot(const ui::ViewController& screen) const;

    // A pay URL that waits for a login, and the web plug-in that handed it over (if one did).
    struct WaitingURL {
        std::string url;
        std::weak_ptr<HybridPlugin> plugin;
        bool fromPlugin = false;
    };

    std::shared_ptr<ui::Window> window_;
    fnd::Dictionary schemes_;
    std::optional<WaitingURL> waitingForLogin_;
    fnd::RecursiveMutex lock_;
};
