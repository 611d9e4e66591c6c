#pragma once
// The application object: its delegate, the windows in order and the key window, openURL (recorded; the
// application's own schemes come back to the delegate's URL entry on the next loop turn), status bar
// flags, incoming URLs, memory warnings and the visible alerts. One per world (fresh in each test).
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/AlertSeam.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

namespace ui {

class Application;
class Window;
class ViewController;
class AlertView;
class ActionSheet;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&, const fnd::Value& /*options*/) { return true; }
    // A URL handed to the application (an own scheme opened by itself or another application).
    virtual bool openURL(Application&, const std::string& /*url*/, const std::string& /*sourceApplication*/) {
        return false;
    }
    virtual void didReceiveMemoryWarning(Application&) {}
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void didBecomeActive(Application&) {}
};

enum class StatusBarStyle { Default, LightContent, BlackOpaque };

inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

class Application : public Responder, public fnd::AlertPresenter {
public:
    static std::shared_ptr<Application> shared();

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
    // Start-up: the delegate's did-finish-launching.
    bool launch(const fnd::Value& options = {});

    // Visible windows, lowest level first (in the order they became visible within a level).
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const { return key_.lock(); }

    // The buttons of the system's question before a "telprompt:" number is dialled.
    static constexpr const char* kCallCancel = "取消";
    static constexpr const char* kCallPlace = "呼叫";

    // Records the URL; one of the application's own schemes (Info.plist URL types) reaches the delegate's
    // openURL on the next loop turn; a "telprompt:" number is first put to the user as the system does (the
    // number, kCallCancel and kCallPlace, which opens "tel:" with it). Returns whether something can open it.
    bool openURL(const std::string& url);
    bool canOpenURL(const std::string& url) const;
    const std::vector<std::string>& openedURLs() const { return opened_; }
    std::vector<std::string> ownURLSchemes() const;
    // A URL from outside (another application): the delegate's openURL, now.
    bool receiveURL(const std::string& url, const std::string& sourceApplication = {});

    void simulateMemoryWarning();

    bool statusBarHidden = false;
    // The kit draws no status bar; the colour a screen gives the view behind it is kept here.
    std::optional<Color> statusBarBackgroundColor;
    StatusBarStyle statusBarStyle = StatusBarStyle::Default;
    bool networkActivityIndicatorVisible = false;
    bool idleTimerDisabled = false;
    int applicationIconBadgeNumber = 0;

    // Alerts and action sheets on screen, oldest first. One alert is on screen at a time: an alert shown
    // while another is up waits, and comes up once every alert shown before it has been answered.
    std::vector<std::shared_ptr<AlertView>> visibleAlerts() const { return alerts_; }
    // Alerts shown that wait for the one on screen, in the order they come up.
    std::vector<std::shared_ptr<AlertView>> waitingAlerts() const { return {waiting_.begin(), waiting_.end()}; }
    std::vector<std::shared_ptr<ActionSheet>> visibleActionSheets() const { return sheets_; }

    // The seam's alerts (from below the UI).
    void presentAlert(fnd::AlertRequest request) override;

    Responder* nextResponder() const override { return nullptr; }

    // --- kit internals ---
    void windowBecameVisible(const std::shared_ptr<Window>& w, bool makeKey);
    void windowHidden(const Window* w);
    // A window went away; when it was the key window, the key role goes to the topmost window left.
    void windowReleased();
    void makeKey(const std::shared_ptr<Window>& w) { key_ = w; }
    // An alert asks to come up: true when it is on screen now, false when it waits for the one up.
    bool alertShown(std::shared_ptr<AlertView> a);
    // An alert went (answered, or dismissed by code whether up or waiting): the next waiting one comes up.
    void alertGone(const AlertView* a);
    void sheetShown(std::shared_ptr<ActionSheet> s);
    void sheetGone(const ActionSheet* s);
    void controllerCreated(const std::shared_ptr<ViewController>& c);

protected:
    void init() override;

private:
    std::shared_ptr<ApplicationDelegate> delegate_;
    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> key_;
    std::vector<std::string> opened_;
    std::vector<std::shared_ptr<AlertView>> alerts_;
    std::deque<std::shared_ptr<AlertView>> waiting_;
    std::vector<std::shared_ptr<ActionSheet>> sheets_;
    std::vector<std::weak_ptr<ViewController>> controllers_;
};

}  // namespace ui
