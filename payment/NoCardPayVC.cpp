#include "payment/NoCardPayVC.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/RecordText.h"

const ScriptFunction NoCardPayVC::kScriptFunctions[1] = {
    {"noCardPayResult", "zkPayResult:", ScriptFunction::Argument::Spliced},
};

void NoCardPayVC::registerClass() {
    ZkWebViewController::registerClass();
    fnd::Registry::define<NoCardPayVC>("NoCardPayVC")
        .method("backAction", [](NoCardPayVC& s, const fnd::Arguments&) { s.payBackAction(); });
}

std::pair<bool, std::string> NoCardPayVC::payResultOf(const fnd::Value& result) {
    return {recordText(result["RESULT"]) == "0000", recordText(result["MSG"]).value_or("")};
}

std::pair<bool, std::string> NoCardPayVC::payResultOfAnswer(const std::string& answer) {
    const auto parsed = fnd::Json::read(answer);
    if (!parsed || !parsed->isDictionary()) return {false, "支付取消"};
    return payResultOf(*parsed);
}

void NoCardPayVC::init() {
    ZkWebViewController::init();
    bridge_ = std::make_unique<WebBridge>(className());
    bridge_->handle("zkPayResult:", weakSelf<NoCardPayVC>(), &NoCardPayVC::zkPayResult);
}

void NoCardPayVC::addMyselfJS() {
    if (webViewRoot()) webViewRoot()->stringByEvaluatingJavaScriptFromString(QmPayScript::injectionScript(kScriptFunctions));
}

void NoCardPayVC::zkPayResult(const fnd::Value& result) {
    if (!result.isDictionary()) return;
    const auto [success, message] = payResultOf(result);
    report(success, message);
}

void NoCardPayVC::payBackAction() {
    const std::string answer = webViewRoot() ? webViewRoot()->stringByEvaluatingJavaScriptFromString("getPayResult()") : "";
    const auto [success, message] = payResultOfAnswer(answer);
    report(success, message);
}

// One payment has one outcome: once the page or the back arrow has given it, later ones are dropped.
void NoCardPayVC::report(bool success, const std::string& message) {
    if (reported_) return;
    reported_ = true;
    if (zkPayResult_) zkPayResult_(success, message);
}

bool NoCardPayVC::webViewShouldStartLoadWithRequest(ui::WebView& webView, const std::string& url,
                                                    ui::WebViewNavigationType) {
    return bridge_->shouldStartLoad(url, webView, rootUrl);
}

void NoCardPayVC::webViewDidStartLoad(ui::WebView& webView) {
    ZkWebViewController::webViewDidStartLoad(webView);
    addMyselfJS();
}

void NoCardPayVC::webViewDidFinishLoad(ui::WebView& webView) {
    addMyselfJS();
    ZkWebViewController::webViewDidFinishLoad(webView);
}
