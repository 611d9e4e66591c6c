/*
 * Connects a web screen to its WebBridge. A finished load injects the qmpay object; a call of it
 * in the page comes back as a load request, which the bridge cancels and hands to a handler, and
 * the screen replies through answer. The bridge is created in init, so init has to run before the
 * web view reports loads or a subclass answers.
 */
#include "app/web/QmBaseWebViewController.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"

// The second column must match a name in installHandlers, colon included. When pageOmitsColons is
// true the bridge appends a colon, so "makeOrder:" would be looked up as "makeOrder::"; such a
// screen needs a table without colons.
const ScriptFunction QmBaseWebViewController::kScriptFunctions[5] = {
    {"getUserInfo", "getUserInfo", ScriptFunction::Argument::None},
    {"makeOrder", "makeOrder:", ScriptFunction::Argument::Spliced},
    {"makeFilmOrder", "makeOrder:", ScriptFunction::Argument::Spliced},
    {"qmnewpage", "openNewPage:", ScriptFunction::Argument::Quoted},
    {"goHome", "goHome", ScriptFunction::Argument::None},
};

void QmBaseWebViewController::registerClass() {
    ZkWebViewController::registerClass();
    fnd::Registry::define<QmBaseWebViewController>("QmBaseWebViewController");
}

void QmBaseWebViewController::init() {
    ZkWebViewController::init();
    // The virtual className picks the host list, so VavoDo reads "web.allowedHosts.VavoDo".
    bridge_ = std::make_unique<WebBridge>(className(), pageOmitsColons());
    installHandlers(*bridge_);
}

void QmBaseWebViewController::installHandlers(WebBridge& bridge) {
    auto weak = weakBase();
    // A pointer to a virtual member calls the subclass's override, so overriding makeOrder is
    // enough without registering it again.
    bridge.handle("getUserInfo", weak, &QmBaseWebViewController::getUserInfo);
    bridge.handle("makeOrder:", weak, &QmBaseWebViewController::makeOrder);
    bridge.handle("openNewPage:", weak, &QmBaseWebViewController::openNewPage);
    bridge.handle("goHome", weak, &QmBaseWebViewController::goHome);
}

void QmBaseWebViewController::viewDidLoad() {
    ZkWebViewController::viewDidLoad();
    navigationItem()->setBackBarButtonItem(nullptr);
}

void QmBaseWebViewController::goHome() {
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

void QmBaseWebViewController::getUserInfo() {
    auto weak = weakBase();
    // The screen may be gone when the login check ends, hence the lock; the dictionary is ignored
    // and userInfoBack serves as the signal.
    ModelUserInfo::checkLoginStatus([weak](const fnd::Dictionary&) {
        if (auto s = weak.lock()) s->userInfoBack();
    });
}

void QmBaseWebViewController::addMyselfJS() {
    if (!webViewRoot()) return;
    webViewRoot()->stringByEvaluatingJavaScriptFromString(QmPayScript::injectionScript(scriptFunctions()));
}

bool QmBaseWebViewController::webViewShouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                                                 ui::WebViewNavigationType type) {
    // The base runs for its effects only; its result is dropped and the bridge decides whether the
    // load goes on.
    ZkWebViewController::webViewShouldStartLoadWithRequest(webView, url, type);
    return bridge_->shouldStartLoad(url, webView, rootUrl);
}

void QmBaseWebViewController::webViewDidFinishLoad(ui::WebView& webView) {
    // A new document starts without the script object, so it is injected again after each load.
    addMyselfJS();
    ZkWebViewController::webViewDidFinishLoad(webView);
}

void QmBaseWebViewController::answer(std::string_view format, const fnd::Value& dictionary) {
    if (webViewRoot()) bridge_->answer(*webViewRoot(), rootUrl, format, dictionary);
}
