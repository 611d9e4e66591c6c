#include "app/web/FundManager.h"

#include <utility>
#include <vector>

#include "app/road/Charge.h"
#include "app/road/OrderGate.h"
#include "app/road/Request.h"
#include "common/Money.h"
#include "common/MsgHelp.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kApply = "CondominiumAssetsApply";
constexpr const char* kPay = "CondominiumAssets";
// The application, the payment and the question after it are one piece of work: while any is out, the
// page's taps send nothing.
constexpr const char* kFundWork = "CondominiumAssets";
constexpr const char* kFundMerchantId = "0017000001";
constexpr const char* kFundProductId = "0000000000";
constexpr const char* kStillUnknown = "支付结果未知，请稍后查询";
// The page's application form did not read as a form (a JSON object): nothing is applied for.
constexpr const char* kFormRefused = "申请信息有误";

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
    // A message that does not read at all (a form spliced in that is not JSON) is refused as a form would be.
    bridge.handleUnreadable([weak] {
        if (weak.lock()) showErrorMsg(kFormRefused);
    });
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
    // A message without a form is refused with its reason, and nothing is applied for.
    const fnd::Dictionary* given = form.dictionary();
    if (!given) {
        showErrorMsg(kFormRefused);
        return;
    }
    if (!gateAllows()) return;
    const fnd::Dictionary fields = *given;
    const auto fen = fenOf(form["amount"]);
    // An unreadable reply shows over the page; a successful one must name the batch it assigned.
    const auto check = road::ReplyCheck(kApply)
                           .status([](const fnd::Value& reply) -> std::optional<std::string> {
                               if (!road::textAt(reply, {"assetsbatchno"}).empty()) return std::nullopt;
                               return std::string(road::kNetworkErrorText);
                           })
                           .sink({road::ReplyCheck::Layer::Unreadable, road::ReplyCheck::Layer::Status},
                                 [this](const std::string& message) { showInfo(message); });
    auto request = road::Request(kApply).unswitched().kind(kFundWork).check(check).fill(
        [fields, fen]() -> std::optional<fnd::Dictionary> {
            // The amount is charged as the page states it, or the application goes nowhere.
            if (!fen) {
                showErrorMsg(ModelQmOrder::kAmountRefused);
                return std::nullopt;
            }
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
    const auto applied = road::OnPayload([this, fen](const fnd::Value& reply) {
        isLoad = false;
        // The batch is paid at the amount it was applied for, whatever the page sends later.
        const std::string batch = road::textAt(reply, {"assetsbatchno"});
        batches_[batch] = *fen;
        confirmPayment(batch);
    });
    // A form that went nowhere (refused, the person told why) is no form applied for.
    if (road::send(*this, std::move(request), applied, [this] { isLoad = false; })) arguments_ = fields;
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

bool FundManager::gateAllows() {
    if (requestGate().out(kFundWork)) return false;
    if (ownsUnknownOutcome()) {
        enquireBatchState();
        return false;
    }
    if (charge_ && road::Charge::asking(charge_->batch)) return false;  // the batch's question is out
    charge_.reset();  // settled elsewhere, if it was still here
    if (const char* refusal = road::textOf(road::OrderGate::shared()->admit())) {
        showErrorMsg(refusal);
        return false;
    }
    return true;
}

road::Charge::Ends FundManager::ends() {
    const auto self = weakSelf<FundManager>();
    road::Charge::Ends ends;
    // Every reply, a successful payment included, is shown through the error display.
    ends.paid = [self](const road::Reply& reply) {
        if (const auto page = self.lock()) {
            page->isLoad = false;
            page->chargeEnded();
            page->showErrorMsg(road::textAt(reply.outcome.payload, {"respDesc"}));
        }
    };
    ends.refused = [self](const road::Reply& reply) {
        if (const auto page = self.lock()) {
            page->isLoad = false;
            page->chargeEnded();
        }
        reply.show();
    };
    // Until the back end tells, the order keeps the batch and no other order is made.
    ends.unknown = [self] {
        if (const auto page = self.lock()) {
            page->isLoad = false;
            page->hold_.reset();
        }
    };
    ends.read = [self](bool) {
        if (const auto page = self.lock()) page->chargeEnded();
    };
    ends.stillUnknown = kStillUnknown;
    return ends;
}

void FundManager::pay(const std::string& batch) {
    const auto it = batches_.find(batch);
    if (it == batches_.end() || !gateAllows()) return;
    // The batch becomes the order, held while its payment is out.
    const auto order = ModelQmOrder::shareModelOrder();
    ModelQmOrder::Form form;
    form.orderType = 1;
    form.merchantId = kFundMerchantId;
    form.productId = kFundProductId;
    form.mobileNo = mobileNo();
    form.orderAmount = static_cast<int32_t>(it->second);
    form.orderId = batch;
    form.registered = true;  // the batch's number is the back end's ("CondominiumAssetsApply")
    order->fill(form);
    if (!road::OrderGate::shared()->mayTake()) return;
    hold_ = road::OrderGate::shared()->hold();
    charge_ = Charge{batch, order->serial()};
    const int64_t fen = it->second;
    const std::string amount = std::to_string(fen);
    // A batch is paid once from here: whatever comes back, it is not sent again.
    batches_.erase(it);
    const fnd::Dictionary fields{{"merchantId", fnd::Value(kFundMerchantId)},
                                 {"productId", fnd::Value(kFundProductId)},
                                 {"mobileNo", fnd::Value(mobileNo())},
                                 {"orderAmt", fnd::Value(amount)},
                                 {"totalAmt", fnd::Value(amount)},
                                 {"assetsbatchno", fnd::Value(batch)},
                                 {"obj_loading", fnd::Value("支付中")}};
    road::Charge::Ends ends = this->ends();
    // Nothing reached the back end: the batch may be paid again.
    ends.notSent = [self = weakSelf<FundManager>(), batch, fen] {
        if (const auto page = self.lock()) {
            page->isLoad = false;
            page->chargeEnded();
            page->batches_[batch] = fen;
        }
    };
    const bool sent = road::Charge::go(
        *this, road::OrderGate::Way::Fund,
        road::Request(kPay, fields).unswitched().kind(kFundWork).check(road::ReplyCheck(kPay)), std::move(ends));
    if (!sent) {
        chargeEnded();
        batches_[batch] = fen;
    }
}

void FundManager::enquireBatchState() {
    if (charge_) road::Charge::askAgain(sharedSelf(), charge_->batch, ends());
}

void FundManager::chargeEnded() {
    hold_.reset();
    const auto order = ModelQmOrder::shareModelOrder();
    if (charge_ && order->isCurrent(charge_->serial) && !road::Charge::unknown(order->orderId())) {
        ModelQmOrder::clearOrder();
    }
    charge_.reset();
}

bool FundManager::ownsUnknownOutcome() const {
    const auto order = ModelQmOrder::shareModelOrder();
    return charge_ && road::Charge::unknown(charge_->batch) && order->isCurrent(charge_->serial) &&
           order->orderId() == charge_->batch;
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
