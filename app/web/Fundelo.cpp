/*
 * Connects the page's script calls to the session user and to the payment flow. Handlers installed
 * on the bridge receive the calls, and replies go back through answer, a script template filled
 * with a dictionary. A login query ends in loading the asked URL with a signed hand-over added,
 * while an order must pass a user check and an amount check before road::pay, whose outcome
 * returns through orderPaySucceed. The hashes share one secret setting, and the two that identify
 * the user also change with the day.
 */
#include "app/web/Fundelo.h"

#include "common/Money.h"
#include "common/MsgHelp.h"
#include "common/OEM.h"
#include "app/web/WebBridgeMessage.h"
#include "app/web/WebSettings.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "protocol/DateAdditions.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/crypto/StringEncryption.h"

namespace {

// Doubles as the alert's identity: makeOrder shows it and alertViewDidDismissWithButtonIndex
// compares against it, so both must use this constant or the page is not reloaded after the alert.
constexpr const char* kOrderAlertTitle = "订单异常";

std::string secret() { return web::setting("web.fundelo.secret"); }

std::string session(std::string_view key) { return ModelUserInfo::valueOfUserInfoDicForKey(key).stringValue(); }

}  // namespace

// The second name in a row is the selector that installHandlers passes to bridge.handle, so the
// two must stay in step. Selectors whose calls carry an argument end in a colon.
const ScriptFunction Fundelo::kScriptFunctions[6] = {
    {"getUserInfo", "getUserInfo", ScriptFunction::Argument::None},
    {"getSeriorUserInfo", "getSeriorUserInfo:", ScriptFunction::Argument::Spliced},
    {"makeOrder", "makeOrder:", ScriptFunction::Argument::Spliced},
    {"qmnewpage", "openNewPage:", ScriptFunction::Argument::Quoted},
    {"getUserLoginStatus", "getUserLoginStatus:", ScriptFunction::Argument::Quoted},
    {"goHome", "goHome", ScriptFunction::Argument::None},
};

void Fundelo::registerClass() {
    QmBaseWebViewController::registerClass();
    fnd::Registry::define<Fundelo>("Fundelo");
}

void Fundelo::installHandlers(WebBridge& bridge) {
    // The site's script offers qmnewpage, but this screen has no handler for it.
    auto weak = weakSelf<Fundelo>();
    bridge.handle("getUserInfo", weak, &Fundelo::getUserInfo);
    // The selector has a colon, but the method takes no parameter: what the page passes has no
    // effect on the answer.
    bridge.handle("getSeriorUserInfo:", weak, &Fundelo::getSeriorUserInfo);
    bridge.handle("makeOrder:", weak, &Fundelo::makeOrder);
    bridge.handle("getUserLoginStatus:", weak, &Fundelo::getUserLoginStatus);
    bridge.handle("goHome", weak, &Fundelo::goHome);
}

std::string Fundelo::hashDate() { return DateAdditions::dateString(fnd::Clock::date(), "yyyyMMdd"); }

// Computed anew for each call, because a stored hash would go stale when the date changes at
// midnight in China.
std::string Fundelo::loginSign(const std::string& mobileNo) {
    return StringEncryption::md5(mobileNo + hashDate() + secret());
}

std::string Fundelo::userHash(const std::string& mobileNo) {
    return StringEncryption::md5(StringEncryption::md5(mobileNo + "+" + hashDate() + "+" + secret()));
}

// An amount must pass both tests. The chargeable check comes before the cast, so that narrowing to
// 32 bits cannot change the number.
std::optional<int32_t> Fundelo::amountInFen(const fnd::Value& amt) {
    const auto text = Money::textOf(amt);
    const auto fen = text ? Money::exactFen(*text, true) : std::nullopt;
    if (!fen || !Money::chargeable(*fen)) return std::nullopt;
    return int32_t(*fen);
}

// For example, "/a?x=1" becomes "/a?x=1&_qm_login=%7B..." and "/a" becomes "/a?_qm_login=%7B...".
// Escaping all but the unreserved characters keeps an "&" or "=" inside the JSON from ending the
// parameter early.
std::string Fundelo::loginStatusURL(const std::string& url, const std::string& json) {
    const char* joint = url.find('?') == std::string::npos ? "?_qm_login=" : "&_qm_login=";
    return url + joint + fnd::text::percentEncode(json, fnd::text::kUnreservedCharacters);
}

void Fundelo::viewDidLoad() {
    // Set before the base class loads the view, so that its code already sees the value.
    hideNavBar = true;
    QmBaseWebViewController::viewDidLoad();
    colourStatusBar();
}

void Fundelo::userInfoBack() {
    // Read once, so that the name and the hash in the answer belong to the same number.
    const std::string mobileNo = session("mobileNo");
    answer("getUserInfoBack('%@')", fnd::Value{{"username", mobileNo}, {"md5", userHash(mobileNo)}});
}

// Several keys differ from the session's: certPid goes out as IdCardNo and authenFlag as
// userLevel. "sex" is a fixed empty text, and "appuser" comes from the OEM settings, not from the
// session.
void Fundelo::getSeriorUserInfo() {
    answer("getSeriorUserInfoBack('%@');", fnd::Value{{"mobileNo", session("mobileNo")},
                                                       {"name", session("realName")},
                                                       {"sex", ""},
                                                       {"email", session("email")},
                                                       {"IdCardNo", session("certPid")},
                                                       {"userLevel", session("authenFlag")},
                                                       {"appuser", OEM::valueFor("englishName").stringValue()}});
}

void Fundelo::getUserLoginStatus(const fnd::Value& url) {
    // "(null)" is what Foundation's string formatting prints for nil, so it counts as no URL.
    if (!url.isText() || url.stringValue() == "(null)") return;
    auto weak = weakSelf<Fundelo>();
    ModelUserInfo::checkLoginStatus([weak, url = url.stringValue()](const fnd::Dictionary& user) {
        auto self = weak.lock();
        if (!self) return;
        // The size of the dictionary decides: with two entries the user counts as not logged in
        // and the screen's own page is loaded again, with three the hand-over goes ahead.
        if (user.size() < 3) {
            self->loadUrl();
            return;
        }
        self->loadLoginStatus(url);
    });
}

// The checks run here, after the login callback, because the page shown may have changed since it
// asked.
void Fundelo::loadLoginStatus(const std::string& url) {
    // The user's name, e-mail and sign go only to the wealth site, and only from its own page.
    if (!webViewRoot() || !bridge().allows(*webViewRoot(), rootUrl) || !bridge().allowsURL(url, rootUrl)) {
        fnd::Log::info("web", "the login hand-over is not sent to a page of another site");
        return;
    }
    const std::string mobileNo = session("mobileNo");
    const fnd::Value handOver{{"username", mobileNo}, {"email", session("email")}, {"sign", loginSign(mobileNo)}};
    loadUrl(loginStatusURL(url, WebBridgeMessage::JSONString(handOver)));
}

void Fundelo::makeOrder(const fnd::Value& order) {
    const std::string mobileNo = session("mobileNo");
    // The empty test matters: without a logged-in number, an order with an empty username would
    // otherwise match.
    if (mobileNo.empty() || !order["username"].isText() || order["username"].stringValue() != mobileNo) {
        // The logout page is loaded behind the alert; dismissing the alert then loads the screen's
        // own page.
        loadUrl(web::setting("web.fundelo.logoutUrl"));
        MsgHelp::alertTitle(kOrderAlertTitle,
                            "当前订单不是您提交的，您无法支付。\n请重新选择该商品后并提交支付！",
                            weakSelf<Fundelo>());
        return;
    }
    // The site's amount in fen is charged as it stands, or no order is made.
    const auto amount = amountInFen(order["amt"]);
    if (!amount) {
        showErrorMsg(ModelQmOrder::kAmountRefused);
        return;
    }
    road::OrderForm form = productOrder(order, mobileNo, *amount);
    form.viewController = sharedSelf<Fundelo>();
    // The screen is held weakly, so an outcome that arrives after it is gone is dropped.
    form.outcome = [weak = weakSelf<Fundelo>()](bool success) {
        if (auto self = weak.lock()) self->orderPaySucceed(success);
    };
    road::pay(*this, form);
}

road::OrderForm Fundelo::productOrder(const fnd::Value& order, const std::string& mobileNo, int32_t amount) {
    road::OrderForm form;
    form.orderType = 1;
    form.merchantName = "商品支付";
    form.mobileNo = mobileNo;
    form.merchantId = "0014000004";
    form.productId = "0000000000";
    form.amount = amount;
    // The product number travels as blesstype, both in the form and in the extra fields of the two
    // ways to pay. It must be set before cardPayFields, which dereferences it.
    form.blesstype = order["productNo"].stringValue();
    form.cardPayFields = {{"blesstype", *form.blesstype}};
    form.accountPayFields = form.cardPayFields;
    form.orderDesc = order["orderId"].stringValue();
    form.orderRemark = order["appuser"].stringValue();
    form.needHandsign = false;
    form.payWays = {road::kAccountWay, road::kCardWay};
    return form;
}

void Fundelo::orderPaySucceed(bool success) {
    // The site hears nothing of a failed or cancelled payment.
    if (!success) return;
    // The order id is read from the shared order model, not from this screen, so the model must
    // still describe the order just paid. For order "A17" the signed text is "0000A17" followed by
    // the secret.
    const std::string orderId = ModelQmOrder::shareModelOrder()->orderDesc;
    answer("makeOrderBack('%@');", fnd::Value{{"status", "0000"},
                                             {"orderid", orderId},
                                             {"sign", StringEncryption::md5("0000" + orderId + secret())}});
}

void Fundelo::addMyselfJS() {
    QmBaseWebViewController::addMyselfJS();
    // Called after the base class's step, so the page is told only once that has run.
    if (webViewRoot()) webViewRoot()->stringByEvaluatingJavaScriptFromString("_jsInserted()");
}

void Fundelo::webViewDidStartLoad(ui::WebView& webView) {
    MsgHelp::defaultMsgHelp()->startHUDmessage("加载中...", view());
    QmBaseWebViewController::webViewDidStartLoad(webView);
}

void Fundelo::webViewDidFinishLoad(ui::WebView& webView) {
    MsgHelp::defaultMsgHelp()->stopHUDmessage();
    // The script goes in before the user is answered. The last call names ZkWebViewController
    // directly, so an override in QmBaseWebViewController would not run here, unlike in
    // webViewDidStartLoad.
    addMyselfJS();
    getUserInfo();
    ZkWebViewController::webViewDidFinishLoad(webView);
}

// The button index is ignored: any way of closing the order alert reloads the page, and other
// alerts do nothing.
void Fundelo::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int) {
    if (alert.title() == kOrderAlertTitle) loadUrl();
}
