#pragma once
// The partner's payment page of the card-not-present way "0000005". Every load of the page gets the
// script object `qmpay` with one function, noCardPayResult, whose message "zkPayResult:" carries the page's
// {"RESULT", "MSG"}; the bridge answers only the root URL's site (https, its host and port) or the hosts the
// settings list for this screen, and only the page's main frame. The back arrow asks the page for its result
// ("getPayResult()") instead of going back, and asks only such a page: any other page gets no question and
// the payment ends unpaid. A page's success is only a claim: the order's state is asked of the back end
// ("EnquiryOrder"), and only an order the back end holds paid ends as paid. Either way the outcome goes,
// once, to the order payment screen's block, which ends the payment; this screen never closes itself.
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

    // What the person reads when the page that answers is not the partner's, when the back end does not
    // hold the order paid, and when the back end cannot be asked.
    static constexpr const char* kForeignPage = "页面来源不明，订单未支付";
    static constexpr const char* kNotPaid = "订单未支付";
    static constexpr const char* kUnconfirmed = "未能确认支付结果，请稍后在交易记录中查看";

    void addMyselfJS();
    void zkPayResult(const fnd::Value& result);
    // The back arrow: the partner page's own result, or "支付取消"; any other page: nothing paid.
    void payBackAction();

    void viewDidLoad() override;
    void requestFinished(const std::shared_ptr<net::HttpRequest>& request) override;
    void requestFailed(const std::shared_ptr<net::HttpRequest>& request) override;

    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                           ui::WebViewNavigationType type) override;
    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;

    const WebBridge& bridge() const { return *bridge_; }

protected:
    void init() override;

private:
    // A failure ends at once; the page's success is confirmed with the back end first.
    void outcome(bool success, const std::string& message);
    void report(bool success, const std::string& message);

    std::unique_ptr<WebBridge> bridge_;
    Result zkPayResult_;
    std::string orderId_;         // the order this page pays, as it was when the page opened
    std::string claimedMessage_;  // the page's message while the back end is asked
    bool confirming_ = false;
    bool reported_ = false;
};
