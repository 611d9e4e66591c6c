#pragma once
// The movie-ticket partner's shop in the browser, with a bridge of its own: the script object `qmpay`
// (getUserInfo, makeFilmOrder, goHome) injected when each load starts and when it finishes, the page's
// messages caught by the load filter, and the order paid through the payment screen.
#include <memory>
#include <span>

#include "app/web/QmPayScript.h"
#include "app/web/WebBridge.h"
#include "app/web/ZkWebViewController.h"

class MovieViewController : public ZkWebViewController {
public:
    static constexpr const char* kAnswerUser = "getUserInfoBack('%@')";
    static constexpr const char* kAnswerOrder = "makeOrderBack('%@');";
    static constexpr const char* kOrderSucceed = "MovieOrderSucceed";
    static const ScriptFunction kScriptFunctions[3];

    const char* className() const override { return "MovieViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void addMyselfJS();
    void getUserInfo();
    // The page's order object: paid when it may start a payment; a refused one is only logged.
    void makeFilmOrder(const fnd::Value& order);
    void goHome();
    // "MovieOrderSucceed": back to the movie page, which hears {status "0000", orderId}. The screen listens
    // for as long as it lives.
    void movieOrderSucceed();
    // The payment of the page's order has ended: an approval posts "MovieOrderSucceed".
    void orderPaySucceed(bool success);
    ~MovieViewController() override;

    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                           ui::WebViewNavigationType type) override;
    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;

    const WebBridge& bridge() const { return *bridge_; }

protected:
    void init() override;

private:
    std::unique_ptr<WebBridge> bridge_;
};
