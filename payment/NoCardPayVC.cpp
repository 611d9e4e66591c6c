#include "payment/NoCardPayVC.h"

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"
#include "protocol/RecordText.h"

namespace {
constexpr const char* kEnquiry = "EnquiryOrder";
}  // namespace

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

void NoCardPayVC::viewDidLoad() {
    orderId_ = ModelQmOrder::shareModelOrder()->orderId();
    ZkWebViewController::viewDidLoad();
}

void NoCardPayVC::zkPayResult(const fnd::Value& result) {
    if (!result.isDictionary()) return;
    const auto [success, message] = payResultOf(result);
    outcome(success, message);
}

void NoCardPayVC::payBackAction() {
    if (!webViewRoot() || !bridge_->allows(*webViewRoot(), rootUrl)) {
        fnd::Log::info("payment", "the page shown is not the partner's: it is not asked for a result");
        outcome(false, kForeignPage);
        return;
    }
    const auto [success, message] = payResultOfAnswer(webViewRoot()->stringByEvaluatingJavaScriptFromString("getPayResult()"));
    outcome(success, message);
}

void NoCardPayVC::outcome(bool success, const std::string& message) {
    if (reported_ || confirming_) return;
    if (!success) {
        report(false, message);
        return;
    }
    confirming_ = true;
    claimedMessage_ = message;
    auto request = PyConn::AsyncRequest(
        sharedSelf(), AppDelegateServices::apiURLString(),
        fnd::Dictionary{{"application", kEnquiry},
                        {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                        {"orderId", orderId_},
                        {"obj_loading", "正在确认支付结果..."}});
    if (!request) {
        confirming_ = false;
        report(false, kUnconfirmed);
    }
}

void NoCardPayVC::requestFinished(const std::shared_ptr<net::HttpRequest>& request) {
    if (!confirming_) return;
    confirming_ = false;
    const auto reply = parseRequest(*request);
    if (!reply || (*reply)["application"].stringValue() != kEnquiry || (*reply)["respCode"].stringValue() != "0000") {
        report(false, kUnconfirmed);
        return;
    }
    const fnd::Value& order = (*reply)["resultBean"];
    const bool paid = (*reply)["result"]["resultCode"].stringValue() == "0000" &&
                      recordText(order["orderId"]).value_or("") == orderId_ &&
                      recordText(order["orderStatus"]).value_or("") == "1";
    report(paid, paid ? claimedMessage_ : kNotPaid);
}

void NoCardPayVC::requestFailed(const std::shared_ptr<net::HttpRequest>&) {
    if (!confirming_) return;
    confirming_ = false;
    report(false, kUnconfirmed);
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
