#include "payment/NoCardPayVC.h"

#include "app/road/OrderGate.h"
#include "app/road/ReplyCheck.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/ModelQmOrder.h"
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

void NoCardPayVC::viewDidLoad() {
    orderId_ = ModelQmOrder::shareModelOrder()->orderId();
    // The partner may take the payment at any time while its page is up: the order's one charge is out.
    if (auto taken = road::OrderGate::shared()->take(road::OrderGate::Way::NoCardPage)) {
        charge_ = std::make_unique<road::OrderGate::Charge>(std::move(*taken));
    } else {
        // The gate refused the charge and said why: the partner's page, which would take the payment, stays away.
        rootUrl.clear();
    }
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
    // One question at a time: what a page says while the back end is asked changes nothing.
    const auto gate = road::OrderGate::shared();
    if (reported_ || gate->asking(orderId_)) return;
    claimedSuccess_ = success;
    claimedMessage_ = message;
    const bool asked = gate->ask(orderId_, [self = weakSelf<NoCardPayVC>()](road::OrderState state, const fnd::Dictionary&) {
        if (const auto page = self.lock()) return page->settle(state);
        // The page is gone: its charge has become the order's unknown outcome, or the answer settled it.
        if (state == road::OrderState::Unknown) return road::OrderGate::shared()->stillUnknown();
        road::OrderGate::tellThenGoOn("提示", state == road::OrderState::Paid ? road::OrderGate::kEarlierPaid
                                                                              : road::OrderGate::kEarlierNotPaid);
    });
    if (!asked && !gate->asking(orderId_)) fnd::Log::info("payment", "the card-not-present order is not asked about now");
}

void NoCardPayVC::settle(road::OrderState state) {
    if (reported_) return;
    if (state == road::OrderState::Unknown) return stillUnknown("no state of the order");
    if (state == road::OrderState::Paid) {
        report(true, claimedSuccess_ ? claimedMessage_ : std::string(kPaid));
    } else {
        report(false, claimedSuccess_ ? std::string(kNotPaid) : claimedMessage_);
    }
}

void NoCardPayVC::stillUnknown(const std::string& why) {
    fnd::Log::info("payment", "the state of a card-not-present order is not known: " + why);
    // The order's charge stays out while the page is up, and is its payer's unknown outcome once it is gone.
    MsgHelp::alertTitle("提示", kUnconfirmed);
    road::OrderGate::shared()->stillUnknown(false);
}

// One payment has one outcome: once the page or the back arrow has given it, later ones are dropped.
void NoCardPayVC::report(bool success, const std::string& message) {
    if (reported_) return;
    reported_ = true;
    charge_.reset();  // settled by the back end's answer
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
