/*
 * Takes a buyer's payment code from the scan screen and charges the shared ModelQmOrder with it. A
 * tap on the field or on the scan button empties the field and pushes the scanner, which hands its
 * text back through zbarcodeReaded. rightAction then either asks about an earlier charge without
 * an answer or sends a new one, and both ways report through the callbacks built by ends(). A paid
 * order closes the request gate for kCharge and leads back to the first screen, by way of an alert
 * when the charge itself brought the news.
 */
#include "features/personal/alipay/SonicWaveNFCVC.h"

#include "app/road/Charge.h"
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
// The charge is sent under kCharge but its reply is checked under kPaid. The request gate is asked
// and closed with kCharge, so the two names cannot be swapped.
constexpr const char* kPaid = "DravikAlipay1.Req";

// A charge of the order went without its answer, by this way or any other, and the back end has not told
// the order's state since.
bool unknownFor(const ModelQmOrder& order) {
    // An order with hasClear() set is not in doubt, whatever road::Charge still holds for its
    // number.
    return !order.hasClear() && road::Charge::unknown(order.orderId());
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
    // The members are set together or, for an owner of another type, not at all.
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
    // The scan screen is registered along with this one, as barCodeAction opens it.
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
    // payType has to be set before the view loads, because the title and the hidden views are
    // settled once, here and in initNib. A value other than 0 or 1 sets no title and hides
    // nothing.
    if (payType == 0) setTitle("条码支付");
    if (payType == 1) setTitle("声波支付");
    initNib();
    if (accountTextField) accountTextField->setDelegate(weakSelf<SonicWaveNFCVC>());
}

void SonicWaveNFCVC::initNavigationBarButton() {
    // The item calls its action by name, so "rightAction" has to stay the name registered in
    // registerClass.
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("下一步", ui::BarButtonItemStyle::Plain, sharedSelf(), "rightAction"));
}

void SonicWaveNFCVC::initNib() {
    // The layout sets the field along with the buttons and the label, so this one test covers the
    // others used below.
    if (!accountTextField) return;
    if (payType == 0) {
        statusText->setHidden(true);
        btnStartReceive->setHidden(true);
        btnStopReceive->setHidden(true);
    } else if (payType == 1) {
        // With the scan button hidden, a tap on the field is the way to the scanner.
        btnBarCode->setHidden(true);
        btnStopReceive->setHidden(true);
    }
}

bool SonicWaveNFCVC::textFieldShouldBeginEditing(ui::TextField&) {
    // The tap opens the scanner, and returning false keeps the field out of editing, so its text
    // comes from zbarcodeReaded alone.
    barCodeAction();
    return false;
}

void SonicWaveNFCVC::barCodeAction() {
    // The old code goes before the scan starts. Coming back without a result then leaves the field
    // empty, not holding the code of an earlier buyer.
    clearAmtDateLabel();
    auto scan = fnd::make<ZbarScanViewController>();
    // ZbarViewDelegate is a separate base of this class, so the shared pointer has to be cast
    // across to it at run time.
    scan->delegate = std::dynamic_pointer_cast<ZbarViewDelegate>(sharedSelf());
    scan->hidesBottomBarWhenPushed = true;
    if (auto navigation = navigationController()) navigation->pushViewController(scan, true);
}

void SonicWaveNFCVC::clearAmtDateLabel() {
    if (accountTextField) accountTextField->setText("");
}

void SonicWaveNFCVC::zbarcodeReaded(const std::string& text) {
    // The scanner is taken off the stack and its text stored unchanged. Nothing is charged until
    // the user taps "下一步".
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
    if (accountTextField) accountTextField->setText(text);
}

// The order of the tests matters: an order in doubt is asked about first, and the tap ends there
// only if askAgain returns true. Otherwise it goes on to the gate, which stops a charge that is
// still out, and then to a new charge.
void SonicWaveNFCVC::rightAction() {
    // An earlier charge of the order left without a verdict: the back end is asked again instead.
    if (unknownFor(*ModelQmOrder::shareModelOrder()) &&
        road::Charge::askAgain(sharedSelf(), ModelQmOrder::shareModelOrder()->orderId(), ends())) {
        return;
    }
    if (requestGate().out(kCharge)) return;  // this screen's own charge: a second tap sends nothing
    charge();
}

road::Charge::Ends SonicWaveNFCVC::ends() {
    // The callbacks can outlive the screen, so each locks the weak pointer and does nothing when
    // the screen has gone.
    const auto self = weakSelf<SonicWaveNFCVC>();
    road::Charge::Ends ends;
    ends.paid = [self](const road::Reply& reply) {
        if (const auto screen = self.lock()) screen->paid(road::textAt(reply.outcome.payload, {"respDesc"}));
    };
    // This is the answer to a question about an earlier charge. When it is not paid the screen
    // stays as it is; when it is paid the screen goes back at once, without the alert that paid()
    // shows.
    ends.read = [self](bool isPaid) {
        const auto screen = self.lock();
        if (!screen || !isPaid) return;
        // A charge the back end holds paid is not sent again from this screen.
        screen->requestGate().close(kCharge);
        screen->leftAction();
    };
    return ends;
}

void SonicWaveNFCVC::charge() {
    const auto order = ModelQmOrder::shareModelOrder();
    // The fields are built anew for each charge from the shared order, the user's number, the
    // scanned code and payType.
    const fnd::Dictionary fields =
        alipay::codePaymentFields(*order, ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(),
                                  accountTextField ? accountTextField->text() : std::string(), payType);
    // The charge goes through road::Charge and not through post, so that its outcome is tracked
    // and comes back by ends(). post serves the plain state question.
    road::Charge::go(*this, road::OrderGate::Way::BuyerCode,
                     road::Request(kCharge, fields)
                         .check(road::ReplyCheck(kPaid))
                         .unswitched()
                         .timeout(fnd::fromSeconds(alipay::kTimeoutSeconds)),
                     ends());
}

void SonicWaveNFCVC::paid(const std::string& message) {
    // A charge the server took is not sent again from this screen.
    requestGate().close(kCharge);
    auto alert = fnd::make<ui::AlertView>("", message, weakSelf<SonicWaveNFCVC>(), std::string("确定"));
    // alertViewDidDismissWithButtonIndex looks for this tag before it leaves the screen.
    alert->setTag(kPaidAlertTag);
    alert->show();
}

// The answer depends on the shared order alone, so it needs no instance of this screen and changes
// when the current order does.
bool SonicWaveNFCVC::outcomeUnknown() { return unknownFor(*ModelQmOrder::shareModelOrder()); }

void SonicWaveNFCVC::checkOrderState() {
    const fnd::Dictionary fields{{"outTradeNo", ModelQmOrder::shareModelOrder()->orderId()},
                                 {"obj_loading", alipay::kLoadingText}};
    post(road::Request(kState, fields), [this](const road::Reply& reply) {
        const auto payload = reply.payload();
        // A reply without a payload opens nothing.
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
    // The button index is ignored: however the paid alert is dismissed, the screen goes back to
    // the first one.
    if (alert.tag() != kPaidAlertTag) return;
    leftAction();
}

void SonicWaveNFCVC::leftAction() {
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}
