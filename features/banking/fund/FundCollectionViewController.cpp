/*
 * Takes an amount, has the user confirm it and hands a card order to payment. nextBtnClick turns
 * back an amount that cannot be charged and otherwise shows an alert, whose answer arrives in
 * alertViewDidDismissWithButtonIndex. Nothing is stored between the two steps: both read moneyTxt,
 * so the field must still hold the confirmed amount when the alert closes.
 */
#include "features/banking/fund/FundCollectionViewController.h"

#include "app/road/OrderForm.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Label.h"
#include "protocol/ModelUserInfo.h"

void FundCollectionViewController::registerClass() {
    fnd::Registry::define<FundCollectionViewController>("FundCollectionViewController")
        .method("nextBtnClick:", [](FundCollectionViewController& s, const fnd::Arguments&) { s.nextBtnClick(); });
}

void FundCollectionViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle(kTitle);
    initBackTitle("back");
    const ui::Size size = view()->bounds().size;
    auto label = ui::makeView<ui::Label>(ui::Rect(10, 20, 90, 35));
    label->setText("归集金额");
    view()->addSubview(label);
    // The width leaves 10 points at the right edge: on a view 320 wide the field runs from 100 to
    // 310.
    moneyTxt = ui::makeView<MoneyTextField>(ui::Rect(100, 20, size.width - 110, 35));
    moneyTxt->setPlaceholder(kAmountPrompt);
    moneyTxt->setMaxNumber("50000");
    view()->addSubview(moneyTxt);
    nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(10, 75, size.width - 20, 40));
    nextBtn->setTitle(std::string(kConfirm));
    nextBtn->setTitleColor(ui::Color::white());
    nextBtn->setBackgroundColor(ui::Color::rgb(230, 66, 57));
    nextBtn->layer().cornerRadius = 2;
    // The button finds its action by name, so this text must match the one defined in
    // registerClass.
    nextBtn->addTarget(sharedSelf(), "nextBtnClick:", ui::ControlEventTouchUpInside);
    view()->addSubview(nextBtn);
}

void FundCollectionViewController::nextBtnClick() {
    endFormEditing();
    // Empty, nothing, no amount or beyond what an order carries: no order.
    if (!Money::chargeable(moneyTxt->money())) {
        showErrorMsg("请输入正确的金额!");
        return;
    }
    fnd::make<ui::AlertView>(kAlertTitle, "您确认支付【" + moneyTxt->text() + "】元吗？",
                             weakSelf<FundCollectionViewController>(), std::string("取消"),
                             std::vector<std::string>{"确定"})
        ->show();
}

void FundCollectionViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    // The title must stay the same text as the one nextBtnClick gives the alert, or a confirmed
    // amount would send no order.
    if (alert.buttonTitleAtIndex(buttonIndex) != "确定") return;
    road::OrderForm form;
    form.orderType = 0;
    form.merchantId = "0015000001";
    form.merchantName = "资金一键归集";
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    form.productId = "0000000000";
    form.amount = moneyTxt->money();
    form.orderDesc = "00";
    form.orderRemark = "备注";
    form.needHandsign = true;
    form.payWays = {road::kCardWay};
    road::pay(*this, form);
}
