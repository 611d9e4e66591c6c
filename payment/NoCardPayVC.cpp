#include "payment/NoCardPayVC.h"

#include "app/road/ReplyCheck.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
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
    const auto order = ModelQmOrder::shareModelOrder();
    orderId_ = order->orderId();
    // The partner may take the payment at any time while its page is up: the order's one charge is out.
    charge_ = order->charging();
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
    if (reported_ || requestGate().out(kEnquiry)) return;
    claimedSuccess_ = success;
    claimedMessage_ = message;
    // Switched off, the switch has said why; the outcome stays unknown until the back end can be asked.
    if (road::switchedOff(ModelTradeControl::TradeControlKey(kEnquiry))) {
        ModelQmOrder::shareModelOrder()->outcomeStillUnknown(false);
        return;
    }
    const road::Request enquiry =
        road::Request(kEnquiry, {{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                                 {"orderId", orderId_},
                                 {"obj_loading", "正在确认支付结果..."}})
            .check(road::ReplyCheck::resultCode(kEnquiry))
            .unswitched();
    const bool sent = road::send(
        *this, enquiry, road::OnReply([this](const road::Reply& reply) { settle(reply); }),
        [this] { stillUnknown("no answer"); });
    if (!sent) stillUnknown("not sent");
}

void NoCardPayVC::settle(const road::Reply& reply) {
    if (reported_) return;
    const auto isPaid = road::orderPaid(reply, orderId_);
    if (!isPaid) return stillUnknown(reply.passed() ? "no state of the order" : "no usable answer");
    ModelQmOrder::shareModelOrder()->outcomeSettled(orderId_);
    if (*isPaid) {
        report(true, claimedSuccess_ ? claimedMessage_ : std::string(kPaid));
    } else {
        report(false, claimedSuccess_ ? std::string(kNotPaid) : claimedMessage_);
    }
}

void NoCardPayVC::stillUnknown(const std::string& why) {
    fnd::Log::info("payment", "the state of a card-not-present order is not known: " + why);
    // The order's unknown outcome, kept (also across a restart) until the back end tells; this page asks.
    const auto order = ModelQmOrder::shareModelOrder();
    if (!reported_ && order->orderId() == orderId_ && !order->hasClear()) {
        order->outcomeUnknown([self = sharedSelf<NoCardPayVC>()] { self->outcome(self->claimedSuccess_, self->claimedMessage_); });
    }
    MsgHelp::alertTitle("提示", kUnconfirmed);
    order->outcomeStillUnknown(false);
}

// One payment has one outcome: once the page or the back arrow has given it, later ones are dropped.
void NoCardPayVC::report(bool success, const std::string& message) {
    if (reported_) return;
    reported_ = true;
    charge_.reset();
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
