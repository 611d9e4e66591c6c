#include "features/personal/alipay/AplipayViewController.h"

#include "app/road/OrderGate.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/Money.h"
#include "common/MsgHelp.h"
#include "common/NavigationCategories.h"
#include "common/ZkBarButtonItem.h"
#include "features/personal/alipay/AlipayGoodsDetail.h"
#include "features/personal/alipay/QRViewController.h"
#include "features/personal/alipay/SonicWaveNFCVC.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

namespace {

// The pre-order's reply is named with the request's ".Req" suffix; a bare name is no success.
const road::ReplyCheck kPreOrder = road::ReplyCheck("DravikAlipay2.Req");
constexpr const char* kPaidAfterAll = "订单已支付";
constexpr const char* kNotPaid = "订单未支付，可重新支付";
constexpr const char* kStillUnknown = "支付结果未知，请稍后点“下一步”查询订单状态";

ui::ViewPtr aplipayLayout(fnd::Object& owner) {
    auto root = ui::makeView<ui::View>(ui::Screen::bounds());
    root->setBackgroundColor(ui::Color::white());
    auto* screen = dynamic_cast<AplipayViewController*>(&owner);
    auto row = [&](double y, const char* caption) {
        auto label = ui::makeView<ui::Label>(ui::Rect(15, y, 90, 40));
        label->setText(caption);
        root->addSubview(label);
    };
    row(15, "订单号：");
    row(60, "订单金额：");
    row(105, "支付方式：");
    auto orderId = ui::makeView<ui::Label>(ui::Rect(105, 15, 200, 40));
    auto amount = ui::makeView<ui::Label>(ui::Rect(105, 60, 200, 40));
    auto way = ui::makeView<ui::TextField>(ui::Rect(105, 110, 200, 32));
    way->setPlaceholder("请选择支付方式");
    way->setBorderStyle(ui::BorderStyle::RoundedRect);
    for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{orderId, amount, way}) root->addSubview(v);
    if (screen) {
        screen->orderIdLbl = orderId;
        screen->realAmtLbl = amount;
        screen->txtFieldPayType = way;
    }
    return root;
}

}  // namespace

void AplipayViewController::registerClass() {
    using A = const fnd::Arguments&;
    VarnelViewController::registerClass();
    fnd::Registry::define<AplipayViewController>("AplipayViewController")
        .method("leftAction", [](AplipayViewController& s, A) { s.leftAction(); })
        .method("rightAction", [](AplipayViewController& s, A) { s.rightAction(); })
        .method("showPickerView", [](AplipayViewController& s, A) { s.showPickerView(); })
        .method("toQR", [](AplipayViewController& s, A) { s.toQR(); });
    ui::LayoutRegistry::add("AplipayViewController", aplipayLayout);
}

void AplipayViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("支付宝支付");
    setLeftItem(*navigationItem(), fnd::make<ZkBarButtonItem>(ui::Image::named("back"), ui::BarButtonItemStyle::Plain,
                                                              sharedSelf(), "leftAction"));
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("下一步", ui::BarButtonItemStyle::Plain, sharedSelf(), "rightAction"));
    if (!txtFieldPayType) return;
    textFeildIndent(*txtFieldPayType);
    txtFieldPayType->setDelegate(weakSelf<AplipayViewController>());
    const auto order = ModelQmOrder::shareModelOrder();
    orderIdLbl->setText(order->orderId());
    realAmtLbl->setText(Money::yuanText(order->orderAmount) + "元");
}

void AplipayViewController::leftAction() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void AplipayViewController::rightAction() {
    const std::string way = txtFieldPayType ? txtFieldPayType->text() : std::string();
    if (way.empty()) {
        showErrorMsg("请选择支付宝支付方式");
    } else if (way == kQRWay) {
        toQR();
    } else if (way == kSonicWaveWay) {
        toSonicWaveNFC(1);
    } else if (way == kBarCodeWay) {
        toSonicWaveNFC(0);
    }
}

void AplipayViewController::textFieldDidBeginEditing(ui::TextField&) { showPickerView(); }

void AplipayViewController::showPickerView() {
    view()->endEditing(true);
    if (!pickerShadowView) {
        pickerShadowView = fnd::make<PickerShadowView>(view()->bounds());
        pickerShadowView->setDelegate(weakSelf<AplipayViewController>());
        view()->addSubview(pickerShadowView);
    }
    pickerShadowView->setPickerType(0);
    pickerShadowView->setAnimationType(1);
    pickerShadowView->showContentView(true);
}

fnd::Array AplipayViewController::customPickerSourceArray(CustomPickerView&) {
    return {getDataList("AlipayPayType")};
}

void AplipayViewController::customPickerView(CustomPickerView&, const fnd::Array&, const fnd::Array& values) {
    pickerShadowView->showContentView(false);
    if (!values.empty() && txtFieldPayType) txtFieldPayType->setText(values[0].stringValue());
}

void AplipayViewController::customPickerViewHide(CustomPickerView&) { pickerShadowView->showContentView(false); }

void AplipayViewController::toSonicWaveNFC(int payType) {
    auto screen = fnd::make<SonicWaveNFCVC>();
    screen->payType = payType;
    if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}

void AplipayViewController::toQR() {
    const auto order = ModelQmOrder::shareModelOrder();
    const auto fields =
        alipay::qrPaymentFields(*order, ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue());
    const road::Request request = road::Request(fields["application"].stringValue(), fields)
                                     .check(kPreOrder)
                                     .unswitched()
                                     .timeout(fnd::fromSeconds(alipay::kTimeoutSeconds));
    if (requestGate().out(request.kindName())) return;  // a second tap sends nothing
    // The pre-order is the order's one charge, from its gate: none while another charge of the order is out,
    // nor while a payment of the user has no known outcome (the back end is then asked, and the person hears
    // what became of it or why nothing goes).
    auto taken = road::OrderGate::shared()->take(road::OrderGate::Way::QR);
    if (!taken) return;
    auto out = std::make_shared<road::OrderGate::Charge>(std::move(*taken));
    const bool sent = road::send(
        *this, request,
        road::OnReply([this, out](const road::Reply& reply) {
            switch (out->end(reply)) {
                case road::Verdict::Paid: return handeleQR(reply.outcome.payload);
                case road::Verdict::Refused: return reply.show();
                case road::Verdict::None: return preOrderUnanswered();
            }
        }),
        [this, out] {
            out->unanswered();
            preOrderUnanswered();
        });
    if (!sent) out->notSent();
}

void AplipayViewController::preOrderUnanswered() {
    // Whether the back end took the pre-order is not known: it is asked, and until it answers no other charge
    // of the order goes (a second tap asks again).
    road::OrderGate::shared()->ask(
        ModelQmOrder::shareModelOrder()->orderId(),
        [self = weakSelf<AplipayViewController>()](road::OrderState state, const fnd::Dictionary&) {
            const auto gate = road::OrderGate::shared();
            const auto screen = self.lock();
            if (state == road::OrderState::Unknown) {
                if (!screen || !screen->parentViewController()) return gate->stillUnknown();
                MsgHelp::alertTitle("提示", kStillUnknown);
                return gate->stillUnknown(false);
            }
            const bool paid = state == road::OrderState::Paid;
            if (!screen || !screen->parentViewController()) {
                return road::OrderGate::tellThenGoOn("提示", paid ? road::OrderGate::kEarlierPaid
                                                                : road::OrderGate::kEarlierNotPaid);
            }
            road::OrderGate::tellThenGoOn("提示", paid ? kPaidAfterAll : kNotPaid);
        });
}

void AplipayViewController::handeleQR(const fnd::Value& reply) {
    auto screen = fnd::make<QRViewController>();
    screen->responseData = reply;
    if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}
