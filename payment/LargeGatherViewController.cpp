/*
 * Builds the large-amount collection form and turns its input into one card-only order. The layout
 * function stores its views in the controller, viewDidLoad configures them and viewDidUnload lets
 * go of them. Tapping the reason field opens a picker, whose choice sets both the field's text and
 * payReason. nextBtnClick then checks the amount and the reason and hands the order to road::pay.
 */
#include "payment/LargeGatherViewController.h"

#include "app/road/OrderForm.h"
#include "common/ImageCategories.h"
#include "common/Money.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"

namespace {

// The cast gives null for an owner of another class; the same views are then returned, but without
// the button's target and without being stored anywhere.
ui::ViewPtr largeGatherLayout(fnd::Object& owner) {
    auto* screen = dynamic_cast<LargeGatherViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setBackgroundColor(ui::Color::white());
    auto caption = ui::makeView<ui::Label>(ui::Rect(15, 15, 90, 30));
    caption->setText("收款账户：");
    root->addSubview(caption);
    auto account = ui::makeView<ui::Label>(ui::Rect(105, 15, 200, 30));
    root->addSubview(account);
    auto money = ui::makeView<MoneyTextField>(ui::Rect(15, 55, 290, 36));
    money->setPlaceholder("请输入收款金额");
    root->addSubview(money);
    auto reason = ui::makeView<ui::TextField>(ui::Rect(15, 99, 290, 36));
    reason->setPlaceholder("请选择收款理由");
    reason->setBorderStyle(ui::BorderStyle::RoundedRect);
    root->addSubview(reason);
    auto next = ui::makeView<ui::Button>(ui::Rect(15, 155, 290, 40));
    next->setTitle("下一步");
    root->addSubview(next);
    if (screen) {
        // The action is looked up by name, so this string must match the one defined in
        // registerClass, colon included.
        next->addTarget(owner.shared_from_this(), "nextBtnClick:", ui::ControlEventTouchUpInside);
        screen->accountLabel = account;
        screen->moneyTextField = money;
        screen->reasonTextField = reason;
        screen->nextBtn = next;
    }
    return root;
}

}  // namespace

void LargeGatherViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<LargeGatherViewController>("LargeGatherViewController")
        .method("nextBtnClick:", [](LargeGatherViewController& s, const fnd::Arguments&) { s.nextBtnClick(); });
    ui::LayoutRegistry::add("LargeGatherViewController", largeGatherLayout);
}

void LargeGatherViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    // This is the key the picker is told is current before any choice. The reason field itself
    // stays empty, so nextBtnClick still insists on a pick.
    payReason = "货款";
    initBackTitle("back");
    setTitle("大额收款");
    initHelp("receipt");
    nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
    setCornerRadius(*nextBtn, 2.0);
    moneyTextField->setMaxNumber("100000");
    accountLabel->setText(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue());
    reasonTextField->setDelegate(weakSelf<LargeGatherViewController>());
}

void LargeGatherViewController::touchesBegan() { view()->endEditing(true); }

void LargeGatherViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    accountLabel.reset();
    moneyTextField.reset();
    reasonTextField.reset();
    nextBtn.reset();
}

// Ends any editing first, so the amount's keyboard does not stay up with the picker. Returning
// false keeps the field from taking typed text.
bool LargeGatherViewController::textFieldShouldBeginEditing(ui::TextField&) {
    view()->endEditing(true);
    showPickerView();
    return false;
}

// The picker is created and added on first use; later calls reuse it and only set it up again
// before showing it.
void LargeGatherViewController::showPickerView() {
    if (!pickerShadowView) {
        pickerShadowView = fnd::make<PickerShadowView>(view()->bounds());
        pickerShadowView->setDelegate(weakSelf<LargeGatherViewController>());
        view()->addSubview(pickerShadowView);
    }
    pickerShadowView->setPickerType(0);
    pickerShadowView->setAnimationType(1);
    pickerShadowView->showContentView(true);
}

// The reason list is the single element of the outer array, which is why customPickerView reads
// only index 0.
fnd::Array LargeGatherViewController::customPickerSourceArray(CustomPickerView&) {
    return fnd::Array{getDataList("PayReason")};
}

// Hiding comes before the check, so an empty choice still closes the picker and leaves the earlier
// reason as it was.
void LargeGatherViewController::customPickerView(CustomPickerView&, const fnd::Array& keys, const fnd::Array& values) {
    pickerShadowView->showContentView(false);
    if (keys.empty() || values.empty()) return;
    reasonTextField->setText(values[0].stringValue());
    payReason = keys[0].stringValue();
}

void LargeGatherViewController::customPickerViewHide(CustomPickerView&) { pickerShadowView->showContentView(false); }

// The amount is checked first, so when both inputs are bad only the amount's message appears.
void LargeGatherViewController::nextBtnClick() {
    endFormEditing();
    // Empty, nothing, no amount or beyond what an order carries: no order.
    if (!Money::chargeable(moneyTextField->money())) {
        showErrorMsg("请输入正确的金额!");
        return;
    }
    if (reasonTextField->text().empty()) {
        showErrorMsg("请输入收款理由！");
        return;
    }
    road::OrderForm form;
    form.orderType = 1;
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    form.merchantName = "大额收款";
    form.merchantId = "0002000002";
    form.productId = "0000000003";
    form.amount = moneyTextField->money();
    // The description is the mobile number that viewDidLoad put in the label, while the remark is
    // the picked key, not the text shown in the field.
    form.orderDesc = accountLabel->text();
    form.orderRemark = payReason;
    form.needHandsign = true;
    form.payWays = {road::kCardWay};
    road::pay(*this, form);
}
