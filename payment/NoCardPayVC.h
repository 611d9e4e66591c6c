#pragma once
// The partner's payment page of the card-not-present way "0000005". Every load of the page gets the
// script object `qmpay` with one function, noCardPayResult, whose message "zkPayResult:" carries the page's
// {"RESULT", "MSG"}; the bridge answers only the root URL's site (https, its host and port) or the hosts the
// settings list for this screen, and only the page's main frame. The back arrow asks the page for its result
// ("getPayResult()") instead of going back, and asks only such a page: any other page gets no question.
// Whatever a page says, success or failure, and a back arrow on any other page, is only a claim: the
// order's state is asked of the back end ("EnquiryOrder"), and the order ends paid or unpaid as the back end
// holds it. Without its answer the outcome stays unknown (the order's: it holds new orders and is kept across
// a restart until the back end tells), the page stays, and the back arrow asks again. While the page is up
// it is the order's one charge (road::Charge::open); once it is gone without the back end's answer, that
// charge is its payer's unknown outcome.
// The outcome goes once to the order payment screen's block, which ends the payment; this screen never
// closes itself.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/road/Charge.h"
#include "app/road/Request.h"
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

    // What the person reads when the back end does not hold the order paid after a back arrow on a page
    // that is not the partner's, or after the page said paid; when it holds the order paid although the
    // page did not say so; and while the back end's answer has not come.
    static constexpr const char* kForeignPage = "页面来源不明，订单未支付";
    static constexpr const char* kNotPaid = "订单未支付";
    static constexpr const char* kPaid = road::Charge::kPaid;
    static constexpr const char* kUnconfirmed = "支付结果未知，请稍后点返回查询订单状态";

    void addMyselfJS();
    void zkPayResult(const fnd::Value& result);
    // The back arrow: the partner page's own result, or "支付取消"; any other page: nothing paid. Without the
    // order's charge (the gate refused it) the page goes back.
    void payBackAction();

    void viewDidLoad() override;

    bool webViewShouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                           ui::WebViewNavigationType type) override;
    void webViewDidStartLoad(ui::WebView& webView) override;
    void webViewDidFinishLoad(ui::WebView& webView) override;

    const WebBridge& bridge() const { return *bridge_; }

protected:
    void init() override;

private:
    // What the page claims, or the back arrow on another page: the back end is asked what holds.
    void outcome(bool success, const std::string& message);
    // The back end's answer, paid or unpaid, ends the payment.
    void settle(bool paid);
    void report(bool success, const std::string& message);

    std::unique_ptr<WebBridge> bridge_;
    Result zkPayResult_;
    bool claimedSuccess_ = false;
    std::string claimedMessage_;  // the page's message while the back end is asked
    bool reported_ = false;
    // The order's charge, out until the back end's answer ends the page's payment.
    std::unique_ptr<road::Charge::Open> charge_;
    // Held while the result of the back end's word is read: the order that waited for it goes on once it goes.
    std::optional<road::Charge::Telling> telling_;
};
