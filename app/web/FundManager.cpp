#include "app/web/FundManager.h"

#include <utility>
#include <vector>

#include "app/Request.h"
#include "common/Money.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kApply = "CondominiumAssetsApply";
constexpr const char* kPay = "CondominiumAssets";
// The application and the payment are one piece of work: while either is out, the page's taps send nothing.
constexpr const char* kFundWork = "CondominiumAssets";

std::string mobileNo() { return ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(); }

std::optional<Money::Fen> fenOf(const fnd::Value& amount) {
    const auto text = Money::textOf(amount);
    const auto fen = text ? Money::exactFen(*text) : std::nullopt;
    if (!fen || !Money::chargeable(*fen)) return std::nullopt;
    return fen;
}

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
    const auto fen = fenOf(amount);
    if (!fen) return std::nullopt;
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
    const fnd::Dictionary* given = form.dictionary();
    if (!given) return;
    const fnd::Dictionary fields = *given;
    const auto fen = fenOf(form["amount"]);
    // An unreadable reply shows over the page; a successful one must name the batch it assigned.
    const auto check = kit::ReplyCheck(kApply)
                           .status([](const fnd::Value& reply) -> std::optional<std::string> {
                               if (!kit::textAt(reply, {"assetsbatchno"}).empty()) return std::nullopt;
                               return std::string(kit::kNetworkErrorText);
                           })
                           .sink({kit::ReplyCheck::Layer::Unreadable, kit::ReplyCheck::Layer::Status},
                                 [this](const std::string& message) { showInfo(message); });
    auto request = kit::Request(kApply).unswitched().kind(kFundWork).check(check).fill(
        [this, fields, fen]() -> std::optional<fnd::Dictionary> {
            // The amount is charged as the page states it, or the application goes nowhere.
            if (!fen) {
                showErrorMsg(ModelQmOrder::kAmountRefused);
                return std::nullopt;
            }
            arguments_ = fields;
            const fnd::Date now = fnd::Clock::date();
            const std::string auditors = fields["auditors"].stringValue();
            return fnd::Dictionary{{"title", fnd::Value(fields["title"].stringValue())},
                                   {"mobileNoPRO", fnd::Value(fields["mobileNoPRO"].stringValue())},
                                   {"mobileNoCUS", fnd::Value(mobileNo())},
                                   {"amount", fnd::Value(std::to_string(*fen))},
                                   {"auditors", fnd::Value(auditors)},
                                   {"weight", fnd::Value(weight(auditors))},
                                   {"transDate", fnd::Value(fnd::DateFormatter::posix("yyyyMMdd").format(now))},
                                   {"transTime", fnd::Value(fnd::DateFormatter::posix("HHmmss").format(now))},
                                   {"obj_loading", fnd::Value("加载中")}};
        });
    kit::send(*this, std::move(request), kit::OnPayload([this, fen](const fnd::Value& reply) {
                  isLoad = false;
                  // The batch is paid at the amount it was applied for, whatever the page sends later.
                  const std::string batch = kit::textAt(reply, {"assetsbatchno"});
                  batches_[batch] = *fen;
                  confirmPayment(batch);
              }),
              [this] { isLoad = false; });
}

void FundManager::confirmPayment(const std::string& batch) {
    const auto it = batches_.find(batch);
    if (it == batches_.end()) return;
    auto alert = fnd::make<ui::AlertView>("提示", "您确认支付【" + Money::yuanText(it->second) + "】元吗？",
                                          std::weak_ptr<ui::AlertViewDelegate>(), std::string("取消"),
                                          std::vector<std::string>{"确定"});
    alert->setButtonHandler([weak = weakSelf<FundManager>(), batch](int index) {
        auto self = weak.lock();
        if (!self) return;
        if (index == 0) {
            self->batches_.erase(batch);  // declined: the batch stays unpaid
            return;
        }
        self->pay(batch);
    });
    alert->show();
}

void FundManager::pay(const std::string& batch) {
    if (!batches_.count(batch)) return;
    // Every reply, a successful payment included, is shown through the error display.
    const auto check = kit::ReplyCheck(kPay).sink({kit::ReplyCheck::Layer::Unreadable},
                                                  [this](const std::string& message) { showInfo(message); });
    auto request = kit::Request(kPay).unswitched().kind(kFundWork).check(check).fill(
        [this, batch]() -> std::optional<fnd::Dictionary> {
            const auto it = batches_.find(batch);
            if (it == batches_.end()) return std::nullopt;
            const std::string amount = std::to_string(it->second);
            // A batch is paid once from here: whatever comes back, it is not sent again.
            batches_.erase(it);
            return fnd::Dictionary{{"merchantId", fnd::Value("0017000001")},
                                   {"productId", fnd::Value("0000000000")},
                                   {"mobileNo", fnd::Value(mobileNo())},
                                   {"orderAmt", fnd::Value(amount)},
                                   {"totalAmt", fnd::Value(amount)},
                                   {"assetsbatchno", fnd::Value(batch)},
                                   {"obj_loading", fnd::Value("支付中")}};
        });
    kit::send(*this, std::move(request), kit::OnReply([this](const kit::Reply& reply) {
                  isLoad = false;
                  if (reply.passed()) {
                      showErrorMsg(kit::textAt(reply.outcome.payload, {"respDesc"}));
                  } else {
                      reply.show();
                  }
              }),
              [this] { isLoad = false; });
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
