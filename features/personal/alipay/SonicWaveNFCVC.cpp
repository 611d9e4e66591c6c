#include "features/personal/alipay/SonicWaveNFCVC.h"

#include "app/road/OrderGate.h"
#include "app/road/ReplyCheck.h"
#include "common/MsgHelp.h"
#include "common/ZkBarButtonItem.h"
#include "features/personal/alipay/AlipayGoodsDetail.h"
#include "features/personal/alipay/OrderStatusVC.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kState = "HomeLifeHL0005";
constexpr const char* kCharge = "DravikAlipay1";
constexpr const char* kPaid = "DravikAlipay1.Req";
constexpr const char* kPaidAfterAll = "订单已支付";
constexpr const char* kNotPaid = "订单未支付，可重新支付";
constexpr const char* kStillUnknown = "支付结果未知，请稍后点“下一步”查询订单状态";

// A charge of the order went without its answer, by this way or any other, and the back end has not told
// the order's state since.
bool unknownFor(const ModelQmOrder& order) {
    return !order.hasClear() && road::OrderGate::shared()->unknown(order.orderId());
}

ui::ViewPtr sonicWaveLayout(fnd::Object& owner) {
    auto root = ui::makeView<ui::View>(ui::Screen::bounds());
    root->setBackgroundColor(ui::Color::white());
    auto code = ui::makeView<CustomTextField>(ui::Rect(20, 20, 220, 36));
    code->setPlaceholder("请扫描买家付款码");
    code->setBorderStyle(ui::BorderStyle::RoundedRect);
    auto barCode = ui::Button::make(ui::ButtonType::Custom, ui::Rect(245, 20, 60, 36));
    barCode->setTitle(std::string("扫码"));
    auto start = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 80, 130, 40));
    start->setTitle(std::string("开始接收"));
    auto stop = ui::Button::make(ui::ButtonType::Custom, ui::Rect(170, 80, 130, 40));
    stop->setTitle(std::string("停止接收"));
    auto status = ui::makeView<ui::Label>(ui::Rect(20, 130, 280, 30));
    for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{code, barCode, start, stop, status}) root->addSubview(v);
    if (auto* screen = dynamic_cast<SonicWaveNFCVC*>(&owner)) {
        barCode->addAction([screen] { screen->barCodeAction(); });
        screen->accountTextField = code;
        screen->btnBarCode = barCode;
        screen->btnStartReceive = start;
        screen->btnStopReceive = stop;
        screen->statusText = status;
    }
    return root;
}

}  // namespace

void SonicWaveNFCVC::registerClass() {
    using A = const fnd::Arguments&;
    VarnelViewController::registerClass();
    ZbarScanViewController::registerClass();
    fnd::Registry::define<SonicWaveNFCVC>("SonicWaveNFCVC")
        .method("rightAction", [](SonicWaveNFCVC& s, A) { s.rightAction(); })
        .method("leftAction", [](SonicWaveNFCVC& s, A) { s.leftAction(); })
        .method("checkOrderState", [](SonicWaveNFCVC& s, A) { s.checkOrderState(); });
    ui::LayoutRegistry::add("SonicWaveNFCVC", sonicWaveLayout);
}

void SonicWaveNFCVC::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initNavigationBarButton();
    if (payType == 0) setTitle("条码支付");
    if (payType == 1) setTitle("声波支付");
    initNib();
    if (accountTextField) accountTextField->setDelegate(weakSelf<SonicWaveNFCVC>());
}

void SonicWaveNFCVC::initNavigationBarButton() {
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("下一步", ui::BarButtonItemStyle::Plain, sharedSelf(), "rightAction"));
}

void SonicWaveNFCVC::initNib() {
    if (!accountTextField) return;
    if (payType == 0) {
        statusText->setHidden(true);
        btnStartReceive->setHidden(true);
        btnStopReceive->setHidden(true);
    } else if (payType == 1) {
        btnBarCode->setHidden(true);
        btnStopReceive->setHidden(true);
    }
}

bool SonicWaveNFCVC::textFieldShouldBeginEditing(ui::TextField&) {
    barCodeAction();
    return false;
}

void SonicWaveNFCVC::barCodeAction() {
    clearAmtDateLabel();
    auto scan = fnd::make<ZbarScanViewController>();
    scan->delegate = std::dynamic_pointer_cast<ZbarViewDelegate>(sharedSelf());
    scan->hidesBottomBarWhenPushed = true;
    if (auto navigation = navigationController()) navigation->pushViewController(scan, true);
}

void SonicWaveNFCVC::clearAmtDateLabel() {
    if (accountTextField) accountTextField->setText("");
}

void SonicWaveNFCVC::zbarcodeReaded(const std::string& text) {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
    if (accountTextField) accountTextField->setText(text);
}

void SonicWaveNFCVC::rightAction() {
    const auto order = ModelQmOrder::shareModelOrder();
    if (unknownFor(*order)) {
        enquireOrderState();
        return;
    }
    if (requestGate().out(kCharge)) return;  // this screen's own charge: a second tap sends nothing
    charge();
}

void SonicWaveNFCVC::charge() {
    // The order's one charge, from its gate: none while another one of it is out, nor while a payment of the
    // user has no known outcome (the back end is then asked, and the person hears what became of it or why
    // nothing goes).
    auto taken = road::OrderGate::shared()->take(road::OrderGate::Way::BuyerCode);
    if (!taken) return;
    auto out = std::make_shared<road::OrderGate::Charge>(std::move(*taken));
    const auto order = ModelQmOrder::shareModelOrder();
    const fnd::Dictionary fields =
        alipay::codePaymentFields(*order, ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(),
                                  accountTextField ? accountTextField->text() : std::string(), payType);
    const bool sent = post(
        road::Request(kCharge, fields).check(road::ReplyCheck(kPaid)),
        [this, out](const road::Reply& reply) {
            switch (out->end(reply)) {
                case road::Verdict::Paid: return paid(road::textAt(reply.outcome.payload, {"respDesc"}));
                // A refusal of this charge is the back end's verdict: nothing was charged.
                case road::Verdict::Refused: return reply.show();
                case road::Verdict::None: return chargeUnanswered();
            }
        },
        [this, out] {
            out->unanswered();
            chargeUnanswered();
        });
    if (!sent) out->notSent();
}

void SonicWaveNFCVC::chargeUnanswered() {
    // The order's, not this screen's: it holds every new order and every other way of paying the order until
    // the back end tells, across a restart; this screen hears the answer, also once it has been left.
    enquireOrderState();
}

void SonicWaveNFCVC::enquireOrderState() {
    road::OrderGate::shared()->ask(ModelQmOrder::shareModelOrder()->orderId(),
                                   [self = sharedSelf<SonicWaveNFCVC>()](road::OrderState state, const fnd::Dictionary&) {
                                       self->orderStateReplied(state);
                                   });
}

void SonicWaveNFCVC::orderStateReplied(road::OrderState state) {
    if (state == road::OrderState::Unknown) return stillUnknown("no state of the order");
    const auto gate = road::OrderGate::shared();
    const bool isPaid = state == road::OrderState::Paid;
    // Once the screen and its order's screen are gone, the person is told of the earlier order, not offered
    // to pay it again; a new order that waited for the answer goes on once that is read.
    if (!parentViewController() && !gate->held()) {
        if (isPaid) requestGate().close(kCharge);
        return road::OrderGate::tellThenGoOn("提示", isPaid ? road::OrderGate::kEarlierPaid : road::OrderGate::kEarlierNotPaid);
    }
    if (isPaid) return paid(kPaidAfterAll);
    road::OrderGate::tellThenGoOn("提示", kNotPaid);
}

void SonicWaveNFCVC::stillUnknown(const std::string& why) {
    fnd::Log::info("alipay", "the state of an order charged without an answer is not known: " + why);
    const auto gate = road::OrderGate::shared();
    // Once the screen and its order's screen have been left, a new order that waited is refused with the
    // reason, and it alone.
    if (!parentViewController() && !gate->held()) return gate->stillUnknown();
    MsgHelp::alertTitle("提示", kStillUnknown);
    gate->stillUnknown(false);
}

void SonicWaveNFCVC::paid(const std::string& message) {
    // A charge the server took is not sent again from this screen.
    requestGate().close(kCharge);
    auto alert = fnd::make<ui::AlertView>("", message, weakSelf<SonicWaveNFCVC>(), std::string("确定"));
    alert->setTag(kPaidAlertTag);
    alert->show();
}

bool SonicWaveNFCVC::outcomeUnknown() { return unknownFor(*ModelQmOrder::shareModelOrder()); }

void SonicWaveNFCVC::checkOrderState() {
    const fnd::Dictionary fields{{"outTradeNo", ModelQmOrder::shareModelOrder()->orderId()},
                                 {"obj_loading", alipay::kLoadingText}};
    post(road::Request(kState, fields), [this](const road::Reply& reply) {
        const auto payload = reply.payload();
        if (!payload) return;
        auto screen = fnd::make<OrderStatusVC>();
        screen->reponseData = *payload;
        if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
    });
}

bool SonicWaveNFCVC::post(road::Request request, road::OnReply onReply, road::OnFailure onFailure) {
    return road::send(*this, std::move(request.unswitched().timeout(fnd::fromSeconds(alipay::kTimeoutSeconds))),
                      std::move(onReply), std::move(onFailure));
}

void SonicWaveNFCVC::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int) {
    if (alert.tag() != kPaidAlertTag) return;
    leftAction();
    road::OrderGate::shared()->goOnWaiting();
}

void SonicWaveNFCVC::leftAction() {
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}
