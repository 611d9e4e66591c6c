/*
 * Connects the running program to its delegate and keeps the shared lists of windows, controllers,
 * alerts and sheets. Foundation notifications are relayed to whichever delegate is set at that
 * moment, while launch, incoming URLs and memory warnings call it directly. Windows and
 * controllers are held weakly, so being listed here does not keep them alive; alerts and sheets
 * are held strongly until they report that they are gone. Alerts pass through a queue: alertShown
 * admits or parks one, and alertGone brings up the next.
 */
#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Text.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

std::shared_ptr<Application> Application::shared() { return fnd::Shared<Application>::instance(); }

void Application::init() {
    fnd::setAlertPresenter(weakSelf<Application>());
    auto& nc = fnd::NotificationCenter::defaultCenter();
    // The observers hold the application weakly and read delegate_ on delivery, so a delegate set
    // or replaced after init is the one told, and without a delegate the notification is dropped.
    std::weak_ptr<Application> weak = weakSelf<Application>();
    auto forward = [&](const char* name, void (ApplicationDelegate::*member)(Application&)) {
        nc.addObserver(this, name, nullptr, [weak, member](const fnd::Notification&) {
            auto app = weak.lock();
            if (app && app->delegate_) ((*app->delegate_).*member)(*app);
        });
    };
    forward(fnd::kApplicationWillResignActiveNotification, &ApplicationDelegate::willResignActive);
    forward(fnd::kApplicationDidEnterBackgroundNotification, &ApplicationDelegate::didEnterBackground);
    forward(fnd::kApplicationWillEnterForegroundNotification, &ApplicationDelegate::willEnterForeground);
    forward(fnd::kApplicationDidBecomeActiveNotification, &ApplicationDelegate::didBecomeActive);
}

bool Application::launch(const fnd::Value& options) {
    requireMainThread("Application::launch");
    if (!delegate_) return true;
    // The local copy keeps the delegate alive through the call even if it replaces itself with
    // setDelegate meanwhile.
    auto d = delegate_;
    return d->didFinishLaunching(*this, options);
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : windows_)
        if (auto s = w.lock(); s && s->isVisible()) out.push_back(s);
    // The sort has to be stable to keep the order of windows_ within a level: A at 0, B at 5 and C
    // at 0 come out as A, C, B.
    std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->windowLevel() < b->windowLevel(); });
    return out;
}

void Application::windowBecameVisible(const std::shared_ptr<Window>& w, bool makeKey) {
    // Removing the old entry before appending moves a window shown again to the end, in front of
    // others on its level, and avoids duplicates. Entries of destroyed windows go in the same
    // pass.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](auto& x) { auto s = x.lock(); return !s || s == w; }),
                   windows_.end());
    windows_.push_back(w);
    if (makeKey) key_ = w;
    View::displayPassNeeded();
}

void Application::windowReleased() {
    // With the key window destroyed, key_ locks to null, which equals the null passed here, so
    // windowHidden gets past its guard and picks a successor.
    if (key_.expired()) windowHidden(nullptr);
}

void Application::windowHidden(const Window* w) {
    if (key_.lock().get() != w) return;
    // The key role goes to the topmost window left.
    key_.reset();
    auto left = windows();
    // Runs from the back because windows() puts the lowest level first. The window being hidden is
    // skipped in case it still reports itself visible; if no other is left, key_ stays empty.
    for (auto it = left.rbegin(); it != left.rend(); ++it)
        if (it->get() != w) {
            key_ = *it;
            break;
        }
}

namespace {
// "TEL:123" gives "tel"; text without a colon gives an empty scheme, which canOpenURL refuses.
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    return fnd::text::lowercase(url.substr(0, colon));
}
}  // namespace

std::vector<std::string> Application::ownURLSchemes() const {
    std::vector<std::string> out;
    const fnd::Value types = fnd::Bundle::infoValue("CFBundleURLTypes");
    if (auto* list = types.array())
        for (auto& t : *list)
            if (auto* schemes = t["CFBundleURLSchemes"].array())
                for (auto& s : *schemes)
                    if (s.isText()) out.push_back(fnd::text::lowercase(*s.text()));
    return out;
}

bool Application::canOpenURL(const std::string& url) const {
    std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    static const char* kSystem[] = {"http", "https", "tel", "telprompt", "mailto", "sms", "itms-apps", "itms-services"};
    for (auto* s : kSystem)
        if (scheme == s) return true;
    auto own = ownURLSchemes();
    return std::find(own.begin(), own.end(), scheme) != own.end();
}

bool Application::openURL(const std::string& url) {
    requireMainThread("Application::openURL");
    // Recorded before anything is decided, so URLs that nothing can open are listed too. A
    // confirmed "telprompt:123" leaves two entries, itself and then "tel:123".
    opened_.push_back(url);
    std::string scheme = schemeOf(url);
    if (scheme == "telprompt") {
        // The system asks before it dials: the number, "取消" and "呼叫", which places the call ("tel:").
        const std::string number = url.substr(url.find(':') + 1);
        auto question = fnd::make<AlertView>(number, "", std::weak_ptr<AlertViewDelegate>{}, std::string(kCallCancel),
                                             std::vector<std::string>{kCallPlace});
        std::weak_ptr<Application> weak = weakSelf<Application>();
        question->setButtonHandler([weak, number](int index) {
            auto app = weak.lock();
            if (app && index == 1) app->openURL("tel:" + number);
        });
        question->show();
        return true;
    }
    auto own = ownURLSchemes();
    if (!scheme.empty() && std::find(own.begin(), own.end(), scheme) != own.end()) {
        std::weak_ptr<Application> weak = weakSelf<Application>();
        // Deferred so that the delegate is not entered from inside the caller's openURL. The
        // result is therefore true before the delegate has been asked, and its own answer is not
        // passed back.
        fnd::RunLoop::main().perform([weak, url] {
            if (auto app = weak.lock()) app->receiveURL(url, fnd::Bundle::identifier());
        });
        return true;
    }
    return canOpenURL(url);
}

bool Application::receiveURL(const std::string& url, const std::string& sourceApplication) {
    requireMainThread("Application::receiveURL");
    auto d = delegate_;
    return d ? d->openURL(*this, url, sourceApplication) : false;
}

void Application::controllerCreated(const std::shared_ptr<ViewController>& c) {
    // Expired entries are purged at each registration, which keeps the list from growing with
    // controllers long gone.
    controllers_.erase(std::remove_if(controllers_.begin(), controllers_.end(), [](auto& w) { return w.expired(); }),
                       controllers_.end());
    controllers_.push_back(c);
}

void Application::simulateMemoryWarning() {
    requireMainThread("Application::simulateMemoryWarning");
    if (auto d = delegate_) d->didReceiveMemoryWarning(*this);
    fnd::NotificationCenter::defaultCenter().post(kApplicationDidReceiveMemoryWarningNotification);
    // Strong references are collected first because a handler may create a controller, and
    // controllerCreated would then change controllers_ during the loop. Controllers released by
    // the delegate or by observers are no longer told.
    std::vector<std::shared_ptr<ViewController>> live;
    for (auto& w : controllers_)
        if (auto c = w.lock()) live.push_back(c);
    for (auto& c : live) c->didReceiveMemoryWarning();
}

bool Application::alertShown(std::shared_ptr<AlertView> a) {
    if (std::find(alerts_.begin(), alerts_.end(), a) != alerts_.end()) return true;
    // Waiting alerts count as well as the visible one, so a newcomer cannot overtake them. Asking
    // again while waiting keeps the alert's first place in the queue.
    if (!alerts_.empty() || !waiting_.empty()) {
        if (std::find(waiting_.begin(), waiting_.end(), a) == waiting_.end()) waiting_.push_back(std::move(a));
        return false;
    }
    alerts_.push_back(std::move(a));
    return true;
}

// Works for a visible or a waiting alert. With A up and B and C waiting, dismissing B leaves A up;
// dismissing A then brings up C.
void Application::alertGone(const AlertView* a) {
    auto same = [&](auto& x) { return x.get() == a; };
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), same), waiting_.end());
    alerts_.erase(std::remove_if(alerts_.begin(), alerts_.end(), same), alerts_.end());
    if (!alerts_.empty() || waiting_.empty()) return;
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    // The alert is listed as visible before cameUp runs, so code called from there already finds
    // it in visibleAlerts().
    alerts_.push_back(next);
    next->cameUp();
}

void Application::sheetShown(std::shared_ptr<ActionSheet> s) {
    if (std::find(sheets_.begin(), sheets_.end(), s) == sheets_.end()) sheets_.push_back(std::move(s));
}

void Application::sheetGone(const ActionSheet* s) {
    sheets_.erase(std::remove_if(sheets_.begin(), sheets_.end(), [&](auto& x) { return x.get() == s; }), sheets_.end());
}

void Application::presentAlert(fnd::AlertRequest request) {
    auto alert = fnd::make<AlertView>(request.title, request.message);
    for (size_t i = 0; i < request.buttons.size(); ++i) {
        // The first button becomes the cancel button, through the index addButton returns; the
        // rest follow in request order.
        if (i == 0) alert->setCancelButtonIndex(int(alert->addButton(request.buttons[i])));
        else alert->addButton(request.buttons[i]);
    }
    if (request.onButton) alert->setButtonHandler(std::move(request.onButton));
    alert->show();
}

}  // namespace ui
