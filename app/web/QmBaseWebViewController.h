#pragma once
// The browser with a bridge from the page to native code: after every finished load it injects the
// `qmpay` script object; the page's messages reach the handlers of the screen's table (WebBridge), and the
// screen answers by evaluating script in the page. Subclasses choose the table and the script object and
// fill the hooks (the user answer, the order hand-off and its outcome).
#include <memory>
#include <span>
#include <string_view>

#include "app/web/QmPayScript.h"
#include "app/web/WebBridge.h"
#include "app/web/ZkWebViewController.h"

class QmBaseWebViewController : public ZkWebViewController {
public:
    // The script object of the plain bridge screens.
    static const ScriptFunction kScriptFunctions[5];

    const char* className() const override { return "QmBaseWebViewController"; }
    static void registerClass();

    void viewDidLoad() override;

    // Pops to the root of the navigation stack, animated.
    virtual void goHome();
    // Asks the session for a logged-in user (the login screen opens when there is none); then userInfoBack.
    virtual void getUserInfo();
    virtual void userInfoBack() {}
    virtual void makeOrder(const fnd::Value& /*order*/) {}
    // The end of a payment this screen started: true on success.
    virtual void orderPaySucceed(bool /*success*/) {}
    virtual void openNewPage(const fnd::Value& /*url*/) {}
    virtual void addMyselfJS();

    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                           ui::WebViewNavigationType type) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;

    const WebBridge& bridge() const { return *bridge_; }

protected:
    void init() override;
    // The handlers a page may name; the plain screens offer getUserInfo, makeOrder:, openNewPage: and goHome.
    virtual void installHandlers(WebBridge& bridge);
    // Whether pages name the handlers without their trailing ":".
    virtual bool pageOmitsColons() const { return false; }
    virtual std::span<const ScriptFunction> scriptFunctions() const { return kScriptFunctions; }
    // Evaluates the answer in the page when the page may hear it.
    void answer(std::string_view format, const fnd::Value& dictionary);
    // Pending work holds the screen weakly.
    std::weak_ptr<QmBaseWebViewController> weakBase() { return weakSelf<QmBaseWebViewController>(); }

private:
    std::unique_ptr<WebBridge> bridge_;
};
