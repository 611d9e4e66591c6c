/*
 * Builds and runs the form for paying another user in person by card. The layout wires its buttons
 * to selectors; the payee checks, the name lookup and the confirmation come from the base class,
 * while this class adds the purpose and reason pickers and the order itself. The next button leads
 * through the checks to the confirmation alert, and the base calls fillOrder once that is
 * accepted. One picker view serves both lists, and pickType tells its callbacks which list is
 * open.
 */
#include "payment/PaymentViewController.h"

#include "app/road/OrderForm.h"
#include "common/OEM.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kFixedProductId = "0000000000";

// Places everything by a running y. The shared payee rows end at 185, so the reason row sits at
// 185, the purpose row at 229 and the next button at 283.
ui::ViewPtr paymentLayout(fnd::Object& owner) {
    auto* screen = dynamic_cast<PaymentViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setBackgroundColor(ui::Color::white());
    auto scroll = ui::makeView<ui::ScrollView>(ui::Rect(0, 0, 320, 416));
    root->addSubview(scroll);
    double y = PhonePayeeViewController::addPayeeRows(*scroll, screen);
    // The offsets 15 and 59 are those at which addPayeeRows puts the two number fields; if the
    // rows move there, these two buttons must move too.
    auto self = PhonePayeeViewController::addButton(*scroll, ui::Rect(225, 15, 80, 36), "本人");
    auto contacts = PhonePayeeViewController::addButton(*scroll, ui::Rect(225, 59, 80, 36), "通讯录");
    // Reads y by reference but does not advance it, so that the button beside the field can use
    // the same y. The caller adds the step afterwards. Interaction is off because the text is
    // meant to come from the picker.
    auto row = [&](const char* placeholder) {
        auto f = ui::makeView<ui::TextField>(ui::Rect(15, y, 200, 36));
        f->setPlaceholder(placeholder);
        f->setBorderStyle(ui::BorderStyle::RoundedRect);
        f->setUserInteractionEnabled(false);
        scroll->addSubview(f);
        return f;
    };
    auto reason = row("请选择付款理由");
    auto reasonBtn = PhonePayeeViewController::addButton(*scroll, ui::Rect(225, y, 80, 36), "选择理由");
    y += 44;
    auto method = row("请选择付款用途");
    auto methodBtn = PhonePayeeViewController::addButton(*scroll, ui::Rect(225, y, 80, 36), "选择用途");
    auto arrow = ui::makeView<ui::ImageView>(ui::Rect(200, y + 11, 14, 14));
    scroll->addSubview(arrow);
    y += 54;
    auto next = PhonePayeeViewController::addButton(*scroll, ui::Rect(15, y, 290, 40), "下一步");
    // Without a PaymentViewController as owner the views are still built, but no targets or
    // outlets are set.
    if (screen) {
        auto target = owner.shared_from_this();
        self->addTarget(target, "pickSelf:", ui::ControlEventTouchUpInside);
        contacts->addTarget(target, "pickAbClick:", ui::ControlEventTouchUpInside);
        reasonBtn->addTarget(target, "pickReasonClick:", ui::ControlEventTouchUpInside);
        methodBtn->addTarget(target, "pickMethodClick:", ui::ControlEventTouchUpInside);
        next->addTarget(target, "nextBtnClick:", ui::ControlEventTouchUpInside);
        screen->reasonTxt = reason;
        screen->methodTxt = method;
        screen->payTypeBtn = methodBtn;
        screen->payTypeImage = arrow;
        screen->nextBtn = next;
    }
    return root;
}

}  // namespace

// The selector strings, colon included, must equal those passed to addTarget in paymentLayout.
void PaymentViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<PaymentViewController>("PaymentViewController")
        .method("pickSelf:", [](PaymentViewController& s, const fnd::Arguments&) { s.pickSelf(); })
        .method("pickAbClick:", [](PaymentViewController& s, const fnd::Arguments&) { s.pickAbClick(); })
        .method("pickReasonClick:", [](PaymentViewController& s, const fnd::Arguments&) { s.pickReasonClick(); })
        .method("pickMethodClick:", [](PaymentViewController& s, const fnd::Arguments&) { s.pickMethodClick(); })
        .method("nextBtnClick:", [](PaymentViewController& s, const fnd::Arguments&) { s.nextBtnClick(); });
    ui::LayoutRegistry::add("PaymentViewController", paymentLayout);
}

bool PaymentViewController::fixedPurposeEdition() {
    const std::string edition = OEM::valueFor("englishName").stringValue();
    return edition == "vux" || edition == "tamberosk";
}

void PaymentViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    setTitle("当面付款");
    initBackTitle("back");
    initHelp("credit_pay");
    const bool fixed = fixedPurposeEdition();
    // Hiding does not close the gap: the next button keeps its place below the empty purpose row.
    for (const auto& v : {std::shared_ptr<ui::View>(methodTxt), std::shared_ptr<ui::View>(payTypeBtn), payTypeImage})
        v->setHidden(fixed);
    // A fixed edition starts with a product id and so passes the purpose check in nextBtnClick;
    // elsewhere the id stays empty until something is picked.
    payMethods = fixed ? kFixedProductId : "";
    payReason.clear();
    // Needs the outlets from the layout, as it dereferences the number fields, the money field and
    // the next button. "50000" is the money field's limit in yuan.
    prepareForm("50000");
    recvPhoneTxt->setTag(kFirstNumberTag);
    recvPhoneTxt2->setTag(kSecondNumberTag);
}

void PaymentViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    recvPhoneTxt.reset();
    recvPhoneTxt2.reset();
    receiveName.reset();
    moneyTxt.reset();
    reasonTxt.reset();
    methodTxt.reset();
    payTypeBtn.reset();
    payTypeImage.reset();
    nextBtn.reset();
}

// Calls the check itself, since setting text from code ends no editing. Both fields get the same
// value, so the comparison of the two numbers cannot fail here.
void PaymentViewController::pickSelf() {
    const std::string own = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    recvPhoneTxt->setText(own);
    recvPhoneTxt2->setText(own);
    payeeNumbersChanged();
}

void PaymentViewController::pickReasonClick() { showPicker(1); }
void PaymentViewController::pickMethodClick() { showPicker(2); }

// pickType is set before the picker is shown, because the title, source, key and result callbacks
// all read it. The view is created on first use and then shared by both lists. Type 1 means the
// reason; any other value is treated as the purpose.
void PaymentViewController::showPicker(int type) {
    view()->endEditing(true);
    pickType = type;
    if (!pickerShadowView) {
        pickerShadowView = fnd::make<PickerShadowView>(view()->bounds());
        pickerShadowView->setDelegate(weakSelf<PaymentViewController>());
        view()->addSubview(pickerShadowView);
    }
    pickerShadowView->setPickerType(0);
    pickerShadowView->setAnimationType(1);
    pickerShadowView->showContentView(true);
}

std::string PaymentViewController::customPickerViewTitle(CustomPickerView&) {
    return pickType == 1 ? "付款理由" : "付款用途";
}

// The list is wrapped in an outer array of one element, a single column, which is why the result
// callback reads only index 0.
fnd::Array PaymentViewController::customPickerSourceArray(CustomPickerView&) {
    return fnd::Array{getDataList(pickType == 1 ? "PayReason" : "PayType")};
}

std::optional<std::string> PaymentViewController::customPickerViewKey(CustomPickerView&, int) {
    return pickType == 1 ? payReason : payMethods;
}

// An empty result closes the picker and keeps the earlier choice. Otherwise the value is shown to
// the user and the key is stored; for the purpose, that key becomes the order's product id.
void PaymentViewController::customPickerView(CustomPickerView&, const fnd::Array& keys, const fnd::Array& values) {
    pickerShadowView->showContentView(false);
    if (keys.empty() || values.empty()) return;
    if (pickType == 1) {
        reasonTxt->setText(values[0].stringValue());
        payReason = keys[0].stringValue();
    } else {
        methodTxt->setText(values[0].stringValue());
        payMethods = keys[0].stringValue();
    }
}

void PaymentViewController::customPickerViewHide(CustomPickerView&) { pickerShadowView->showContentView(false); }

// Only the first problem found is shown. The visible purpose text is checked as well as the stored
// id, except in fixed editions, where the field is hidden and has no text to check. A missing
// reason does not stop the payment.
void PaymentViewController::nextBtnClick() {
    endFormEditing();
    std::optional<std::string> problem = formProblem();
    if (!problem && payMethods.empty()) problem = "请选择付款用途！";
    if (!problem && !fixedPurposeEdition() && methodTxt->text().empty()) problem = "请选择付款用途！";
    if (problem) {
        showErrorMsg(*problem);
        return;
    }
    askConfirmation();
}

// Reached from the confirmation alert, and reads the fields at that moment. The payee's number
// travels as the order description, while mobileNo is the user's own. payReason is not put into
// the order.
void PaymentViewController::fillOrder() {
    road::OrderForm form;
    form.orderType = 1;
    form.merchantId = "0002000002";
    form.merchantName = "当面付款";
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    form.productId = payMethods;
    form.amount = moneyTxt->money();
    form.orderDesc = recvPhoneTxt->text();
    form.orderRemark = "备注";
    form.needHandsign = true;
    form.payWays = {road::kCardWay};
    road::pay(*this, form);
}
