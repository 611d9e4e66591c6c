/*
 * Lets the user choose a way to pay and starts it. The layout function creates the labels and the
 * field and hands them to the screen, and viewDidLoad fills them from the shared order. Touching
 * the field opens the picker, whose choice is written back as text, and rightAction compares that
 * text with the way names. The QR way sends a pre-order first and opens its screen from the reply;
 * the two code ways open the scan screen at once.
 */
#include "features/personal/alipay/AplipayViewController.h"

#include "app/road/Charge.h"
#include "app/road/OrderGate.h"
#include "app/road/ReplyCheck.h"
#include "app/road/Request.h"
#include "common/Money.h"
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

ui::ViewPtr aplipayLayout(fnd::Object& owner) {
    auto root = ui::makeView<ui::View>(ui::Screen::bounds());
    root->setBackgroundColor(ui::Color::white());
    // The owner arrives as a plain object, so the cast decides whether the views are handed over;
    // for another type of owner the layout is still built and returned.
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
    // The three members are set together, which is why viewDidLoad can test the text field alone
    // before it uses both labels.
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
    // The bar buttons name their actions by text, so "leftAction" and "rightAction" here must
    // match the names given in viewDidLoad.
    fnd::Registry::define<AplipayViewController>("AplipayViewController")
        .method("leftAction", [](AplipayViewController& s, A) { s.leftAction(); })
        .method("rightAction", [](AplipayViewController& s, A) { s.rightAction(); })
        .method("showPickerView", [](AplipayViewController& s, A) { s.showPickerView(); })
        .method("toQR", [](AplipayViewController& s, A) { s.toQR(); });
    // The layout is filed under the same name that the constructor hands to the base class.
    ui::LayoutRegistry::add("AplipayViewController", aplipayLayout);
}

void AplipayViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("支付宝支付");
    setLeftItem(*navigationItem(), fnd::make<ZkBarButtonItem>(ui::Image::named("back"), ui::BarButtonItemStyle::Plain,
                                                              sharedSelf(), "leftAction"));
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("下一步", ui::BarButtonItemStyle::Plain, sharedSelf(), "rightAction"));
    // Without the layout's field the labels are null as well, so the screen stops here with its
    // title and buttons set.
    if (!txtFieldPayType) return;
    textFeildIndent(*txtFieldPayType);
    // The screen holds the field, so the field gets a weak reference back; a strong one would keep
    // both alive in a cycle.
    txtFieldPayType->setDelegate(weakSelf<AplipayViewController>());
    const auto order = ModelQmOrder::shareModelOrder();
    orderIdLbl->setText(order->orderId());
    realAmtLbl->setText(Money::yuanText(order->orderAmount) + "元");
}

void AplipayViewController::leftAction() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

// The field's text is the choice itself. It must equal one of the way constants exactly, so the
// entries of "AlipayPayType" have to match them; another text that is not empty does nothing.
// Sound wave passes 1 and bar code 0, the numbers codePaymentFields turns into the flags "1" and
// "2".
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

// The field serves as a button for the picker: as soon as editing begins, showPickerView ends it
// again and shows the list.
void AplipayViewController::textFieldDidBeginEditing(ui::TextField&) { showPickerView(); }

void AplipayViewController::showPickerView() {
    view()->endEditing(true);
    // The picker view is made on first use and then kept, so later openings show the same view
    // again and add no second one.
    if (!pickerShadowView) {
        pickerShadowView = fnd::make<PickerShadowView>(view()->bounds());
        pickerShadowView->setDelegate(weakSelf<AplipayViewController>());
        view()->addSubview(pickerShadowView);
    }
    pickerShadowView->setPickerType(0);
    pickerShadowView->setAnimationType(1);
    pickerShadowView->showContentView(true);
}

// The outer array holds one list, so the picker has a single column and the chosen text arrives as
// values[0] in customPickerView.
fnd::Array AplipayViewController::customPickerSourceArray(CustomPickerView&) {
    return {getDataList("AlipayPayType")};
}

void AplipayViewController::customPickerView(CustomPickerView&, const fnd::Array&, const fnd::Array& values) {
    pickerShadowView->showContentView(false);
    // An empty choice leaves the earlier text in place, though the picker has been hidden by then.
    if (!values.empty() && txtFieldPayType) txtFieldPayType->setText(values[0].stringValue());
}

void AplipayViewController::customPickerViewHide(CustomPickerView&) { pickerShadowView->showContentView(false); }

void AplipayViewController::toSonicWaveNFC(int payType) {
    auto screen = fnd::make<SonicWaveNFCVC>();
    // The type is set before the push, so the scan screen has it from the moment it is shown.
    screen->payType = payType;
    if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}

void AplipayViewController::toQR() {
    const auto order = ModelQmOrder::shareModelOrder();
    const auto fields =
        alipay::qrPaymentFields(*order, ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue());
    // The request takes its name from the "application" field, so the name it is sent under and
    // the one inside its fields cannot drift apart.
    const road::Request request = road::Request(fields["application"].stringValue(), fields)
                                     .check(kPreOrder)
                                     .unswitched()
                                     .timeout(fnd::fromSeconds(alipay::kTimeoutSeconds));
    if (requestGate().out(request.kindName())) return;  // a second tap sends nothing
    // The reply may come after the user has left. The callback therefore holds the screen weakly,
    // and if it is gone, it returns without opening the QR screen and drops its hold on the
    // charge.
    const auto self = weakSelf<AplipayViewController>();
    road::Charge::Ends ends;
    // The QR shown is the order's charge until the back end says how the order stands, asked once it is left.
    ends.shown = [self](const road::Reply& reply, std::shared_ptr<void> out) {
        const auto screen = self.lock();
        if (!screen) return;
        screen->handeleQR(reply.outcome.payload, std::move(out));
    };
    road::Charge::go(*this, road::OrderGate::Way::QR, request, std::move(ends));
}

// This form passes no charge, so the QR screen it opens holds none.
void AplipayViewController::handeleQR(const fnd::Value& reply) { handeleQR(reply, nullptr); }

void AplipayViewController::handeleQR(const fnd::Value& reply, std::shared_ptr<void> chargeOut) {
    auto screen = fnd::make<QRViewController>();
    screen->responseData = reply;
    // The hold on the charge moves into the QR screen, so it lasts as long as that screen keeps it
    // and not just until this call returns. Like the reply, it is set before the push.
    screen->chargeOut = std::move(chargeOut);
    if (auto navigation = navigationController()) navigation->pushViewController(screen, true);
}
