#include "payment/NoCardPayVC.h"

#include <memory>
#include <optional>
#include <utility>

#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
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

void NoCardPayVC::viewDidLoad() {
    // The partner may take the payment at any time while its page is up: the order's one charge is out. When
    // the gate refuses it (and has said why), the partner's page, which would take the payment, stays away.
    road::Charge::Ends ends;
    // The page reports the back end's word as its result, and an order that waited for it goes on once the
    // person has read it and the page has gone.
    ends.answered = [self = weakSelf<NoCardPayVC>()](road::OrderState state, const fnd::Dictionary&,
                                                     road::Charge::Telling& telling) {
        const auto page = self.lock();
        if (!page) return;
        page->telling_.emplace(std::move(telling));
        page->settle(state == road::OrderState::Paid);
    };
    ends.stillUnknown = kUnconfirmed;
    charge_ = road::Charge::open(sharedSelf(), road::OrderGate::Way::NoCardPage, std::move(ends));
    if (!charge_) rootUrl.clear();
    ZkWebViewController::viewDidLoad();
}

void NoCardPayVC::zkPayResult(const fnd::Value& result) {
    if (!result.isDictionary()) return;
    const auto [success, message] = payResultOf(result);
    outcome(success, message);
}

void NoCardPayVC::payBackAction() {
    // No charge was taken (the gate refused it and said why), so nothing can be paid here: the page goes back.
    if (!charge_ && !reported_) return backAction();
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
    if (reported_ || !charge_ || charge_->asking()) return;
    claimedSuccess_ = success;
    claimedMessage_ = message;
    if (!charge_->askBackEnd()) fnd::Log::info("payment", "the card-not-present order is not asked about now");
}

void NoCardPayVC::settle(bool paid) {
    if (paid) {
        report(true, claimedSuccess_ ? claimedMessage_ : std::string(kPaid));
    } else {
        report(false, claimedSuccess_ ? std::string(kNotPaid) : claimedMessage_);
    }
}

// One payment has one outcome: once the page or the back arrow has given it, later ones are dropped.
void NoCardPayVC::report(bool success, const std::string& message) {
    if (reported_) return;
    reported_ = true;
    charge_.reset();  // settled by the back end's answer
    // What waited for the order's end goes on once the person has read it, whatever becomes of the page.
    auto telling = std::make_shared<std::optional<road::Charge::Telling>>(std::exchange(telling_, std::nullopt));
    auto read = [telling] {
        if (*telling) (*telling)->release();
    };
    if (!zkPayResult_) return read();
    zkPayResult_(success, message, std::move(read));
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
