#pragma once
// The partner's payment page of the card-not-present way "0000005". Every load of the page gets the
// script object `qmpay` with one function, noCardPayResult, whose message "zkPayResult:" carries the page's
// {"RESULT", "MSG"}; the bridge answers only pages on the root URL's host (and the hosts the settings list
// for this screen). The back arrow asks the page for its result ("getPayResult()") instead of going back.
// Either way the outcome goes, once, to the order payment screen's block, which ends the payment; this
// screen never closes itself.
#include <memory>
#include <string>
#include <utility>

#include "app/web/QmPayScript.h"
#include "app/web/WebBridge.h"
#include "app/web/ZkWebViewController.h"
#include "payment/CardNotPresent.h"

class NoCardPayVC : public ZkWebViewController, public NoCardPayPage {
public:
    static const ScriptFunction kScriptFunctions[1];

    const char* className() const override { return "NoCardPayVC"; }
    static void registerClass();

    // The outcome in the page's answer to "getPayResult()": success when it is a JSON object whose "RESULT"
    // is "0000", with its "MSG"; anything else is a failure with "支付取消".
    static std::pair<bool, std::string> payResultOfAnswer(const std::string& answer);
    // The outcome of the page's result object: success when "RESULT" is "0000", the message "MSG" as text.
    static std::pair<bool, std::string> payResultOf(const fnd::Value& result);

    void setRootUrl(std::string url) override { rootUrl = std::move(url); }
    void setHideNavBar(bool hide) override { hideNavBar = hide; }
    void setUrlNotEncode(bool notEncode) override { urlNotEncode = notEncode; }
    void setResult(Result result) override { zkPayResult_ = std::move(result); }

    void addMyselfJS();
    void zkPayResult(const fnd::Value& result);
    // The back arrow: the page's own result, or "支付取消".
    void payBackAction();

    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                           ui::WebViewNavigationType type) override;
    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;

    const WebBridge& bridge() const { return *bridge_; }

protected:
    void init() override;

private:
    void report(bool success, const std::string& message);

    std::unique_ptr<WebBridge> bridge_;
    Result zkPayResult_;
    bool reported_ = false;
};
