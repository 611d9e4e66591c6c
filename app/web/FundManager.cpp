#include "app/web/FundManager.h"

#include <utility>

#include "common/Money.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelUserInfo.h"

namespace {

std::string mobileNo() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(); }

}  // namespace

const ScriptFunction FundManager::kScriptFunctions[4] = {
    {"getMobileNoPRO", "getMobileNoPRO", ScriptFunction::Argument::None},
    {"getUserInfo", "getUserInfo", ScriptFunction::Argument::None},
    {"subFqgg", "subFqgg", ScriptFunction::Argument::Spliced},
    {"goHome", "goHome", ScriptFunction::Argument::None},
};

void FundManager::registerClass() {
    QmBaseWebViewController::registerClass();
    fnd::Registry::define<FundManager>("FundManager");
}

void FundManager::installHandlers(WebBridge& bridge) {
    auto weak = weakSelf<FundManager>();
    // "getMobileNoPRO" takes no argument; the other three ignore or take theirs.
    bridge.handle("getMobileNoPRO:", weak, &FundManager::getMobileNoPRO);
    bridge.handle("getUserInfo:", weak, &FundManager::getUserInfo);
    bridge.handle("subFqgg:", weak, &FundManager::subFqgg);
    bridge.handle("goHome:", weak, &FundManager::goHome);
}

std::optional<std::string> FundManager::amountInFen(const fnd::Value& amount) {
    const auto text = Money::textOf(amount);
    const auto fen = text ? Money::exactFen(*text) : std::nullopt;
    if (!fen || !Money::chargeable(*fen)) return std::nullopt;
    return std::to_string(*fen);
}

std::string FundManager::weight(const std::string& auditors) {
    size_t parts = 1;
    for (char c : auditors) parts += c == ',';
    return std::to_string(parts);
}

void FundManager::viewDidLoad() {
    hideNavBar = true;
    QmBaseWebViewController::viewDidLoad();
    colourStatusBar();
    arguments_ = {};
}

void FundManager::addMyselfJS() {
    QmBaseWebViewController::addMyselfJS();
    if (webViewRoot()) webViewRoot()->stringByEvaluatingJavaScriptFromString("_jsInserted()");
}

void FundManager::goHome() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void FundManager::getUserInfo() { answer("getUserInfoBack('%@')", fnd::Value{{"userName", mobileNo()}}); }

void FundManager::subFqgg(const fnd::Value& form) {
    // A message without a form does nothing.
    const fnd::Dictionary* fields = form.dictionary();
    if (!fields) return;
    // The amount is charged as the page states it, or the application goes nowhere.
    const auto amount = amountInFen(form["amount"]);
    if (!amount) {
        showErrorMsg(Money::kNotChargeable);
        return;
    }
    arguments_ = *fields;
    const fnd::Date now = fnd::Clock::date();
    const std::string auditors = form["auditors"].stringValue();
    PyConn::AsyncRequest(sharedSelf(), AppDelegateServices::apiURLString(),
                         fnd::Dictionary{{"application", fnd::Value("CondominiumAssetsApply")},
                                         {"title", fnd::Value(form["title"].stringValue())},
                                         {"mobileNoPRO", fnd::Value(form["mobileNoPRO"].stringValue())},
                                         {"mobileNoCUS", fnd::Value(mobileNo())},
                                         {"amount", fnd::Value(*amount)},
                                         {"auditors", fnd::Value(auditors)},
                                         {"weight", fnd::Value(weight(auditors))},
                                         {"transDate", fnd::Value(fnd::DateFormatter::posix("yyyyMMdd").format(now))},
                                         {"transTime", fnd::Value(fnd::DateFormatter::posix("HHmmss").format(now))},
                                         {"obj_loading", fnd::Value("加载中")}});
}

void FundManager::pay(const fnd::Dictionary& reply) {
    const auto amount = amountInFen(std::as_const(arguments_)["amount"]);
    if (!amount) return;  // the application was not sent
    const fnd::Value* batch = reply.find("assetsbatchno");
    PyConn::AsyncRequest(sharedSelf(), AppDelegateServices::apiURLString(),
                         fnd::Dictionary{{"application", fnd::Value("CondominiumAssets")},
                                         {"merchantId", fnd::Value("0017000001")},
                                         {"productId", fnd::Value("0000000000")},
                                         {"mobileNo", fnd::Value(mobileNo())},
                                         {"orderAmt", fnd::Value(*amount)},
                                         {"totalAmt", fnd::Value(*amount)},
                                         {"assetsbatchno", fnd::Value(batch ? batch->stringValue() : std::string())},
                                         {"obj_loading", fnd::Value("支付中")}});
}

void FundManager::pickAbClick() {
    picker_ = fnd::make<ZkPickContactsInfo>();
    auto weak = weakSelf<FundManager>();
    picker_->pickContactsPhone([weak](const std::string&, const std::string& phone) {
        if (auto s = weak.lock()) s->answer("getMobileNoPROBack('%@');", fnd::Value{{"mobile", phone}});
    });
}

void FundManager::webViewDidStartLoad(ui::WebView& webView) {
    MsgHelp::defaultMsgHelp()->startHUDmessage("加载中...", view());
    QmBaseWebViewController::webViewDidStartLoad(webView);
}

void FundManager::webViewDidFinishLoad(ui::WebView& webView) {
    MsgHelp::defaultMsgHelp()->stopHUDmessage();
    QmBaseWebViewController::webViewDidFinishLoad(webView);
}

void FundManager::requestFinished(const std::shared_ptr<net::HttpRequest>& request) {
    isLoad = false;
    auto reply = parseRequest(*request);
    if (!reply) {
        showInfo("网络错误，请稍后重试");
        return;
    }
    const fnd::Dictionary& fields = *reply;
    if (fields["respCode"].stringValue() == "0000" && fields["application"].stringValue() == "CondominiumAssetsApply") {
        pay(fields);
        return;
    }
    // Every other reply, a successful payment included, is shown through the error display.
    showErrorMsg(fields["respDesc"].stringValue());
}
