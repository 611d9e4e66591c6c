#include "features/personal/alipay/SonicWaveNFCVC.h"

#include "app/road/ReplyCheck.h"
#include "common/MsgHelp.h"
#include "common/ZkBarButtonItem.h"
#include "app/OrderEnquiry.h"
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
constexpr const char* kEnquiry = "EnquiryOrder";
constexpr const char* kEnquiring = "支付结果未知，正在查询订单状态...";
constexpr const char* kPaidAfterAll = "订单已支付";
constexpr const char* kNotPaid = "订单未支付，可重新支付";
constexpr const char* kStillUnknown = "支付结果未知，请稍后点“下一步”查询订单状态";

// A charge of the order went without its answer, by this way or any other, and the back end has not told
// the order's state since.
bool unknownFor(const ModelQmOrder& order) {
    const auto unsettled = order.unsettled();
    return unsettled && !order.hasClear() && unsettled->orderId == order.orderId();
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
    // The order's one gate: no charge while another one of it is out, nor while a payment of the user has no
    // known outcome (the back end is then asked, and the person hears what became of it or why nothing goes).
    if (const char* refusal = order->chargeRefusal()) {
        const auto refused = [](const char* why) { MsgHelp::alertTitle("提示", why); };
        if (!order->hasUnknownOutcome() || !order->awaitOutcome({}, refused)) refused(refusal);
        return;
    }
    charge();
}

void SonicWaveNFCVC::charge() {
    const auto order = ModelQmOrder::shareModelOrder();
    const fnd::Dictionary fields =
        alipay::codePaymentFields(*order, ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(),
                                  accountTextField ? accountTextField->text() : std::string(), payType);
    // The order's one charge is out until the request has ended, whichever way it ends.
    auto out = std::make_shared<std::shared_ptr<void>>(order->charging());
    const bool sent = post(
        road::Request(kCharge, fields).check(road::ReplyCheck(kPaid)),
        [this, out](const road::Reply& reply) {
            out->reset();
            if (reply.passed()) return paid(road::textAt(reply.outcome.payload, {"respDesc"}));
            // A refusal of this charge is the back end's verdict: nothing was charged.
            if (reply.answers()) return reply.show();
            chargeUnanswered();
        },
        [this, out] {
            out->reset();
            chargeUnanswered();
        });
    if (!sent) out->reset();
}

void SonicWaveNFCVC::chargeUnanswered() {
    // The order's, not this screen's: it holds every new order and every other way of paying the order until
    // the back end tells, across a restart; this screen asks, also once it has been left.
    ModelQmOrder::shareModelOrder()->outcomeUnknown([self = sharedSelf<SonicWaveNFCVC>()] { self->enquireOrderState(); });
    enquireOrderState();
}

void SonicWaveNFCVC::enquireOrderState() {
    if (requestGate().out(kEnquiry)) return;
    if (road::switchedOff(ModelTradeControl::TradeControlKey(kEnquiry))) {
        // The switch's reason has been shown; an order waiting for the answer is not made.
        ModelQmOrder::shareModelOrder()->outcomeStillUnknown(false);
        return;
    }
    const fnd::Dictionary fields{{"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                                 {"orderId", ModelQmOrder::shareModelOrder()->orderId()},
                                 {"obj_loading", kEnquiring}};
    const bool sent = post(
        road::Request(kEnquiry, fields).check(road::ReplyCheck::resultCode(kEnquiry)),
        [this](const road::Reply& reply) { orderStateReplied(reply); }, [this] { stillUnknown("no answer"); });
    if (!sent) stillUnknown("not sent");
}

void SonicWaveNFCVC::orderStateReplied(const road::Reply& reply) {
    const auto order = ModelQmOrder::shareModelOrder();
    const auto isPaid = road::orderPaid(reply, order->orderId());
    if (!isPaid) return stillUnknown(reply.passed() ? "no state of the order" : "no usable answer");
    order->outcomeSettled(order->orderId());
    // Once the screen and its order's screen are gone, the person is told of the earlier order, not offered
    // to pay it again; a new order that waited for the answer goes on once that is read.
    if (!parentViewController() && !order->held()) {
        if (*isPaid) requestGate().close(kCharge);
        return OrderEnquiry::tellSettled(*isPaid);
    }
    if (*isPaid) return paid(kPaidAfterAll);
    auto alert = fnd::make<ui::AlertView>("提示", kNotPaid, std::weak_ptr<ui::AlertViewDelegate>{}, std::string("知道了"));
    alert->setButtonHandler([](int) { ModelQmOrder::shareModelOrder()->goOnWaiting(); });
    alert->show();
}

void SonicWaveNFCVC::stillUnknown(const std::string& why) {
    fnd::Log::info("alipay", "the state of an order charged without an answer is not known: " + why);
    const auto order = ModelQmOrder::shareModelOrder();
    // Once the screen and its order's screen have been left, a new order that waited is refused with the
    // reason, and it alone.
    if (!parentViewController() && !order->held()) return order->outcomeStillUnknown();
    MsgHelp::alertTitle("提示", kStillUnknown);
    order->outcomeStillUnknown(false);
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
    ModelQmOrder::shareModelOrder()->goOnWaiting();
}

void SonicWaveNFCVC::leftAction() {
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}
