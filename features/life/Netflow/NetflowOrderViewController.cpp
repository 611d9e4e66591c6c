/*
 * Sells one data package for a typed mobile number. The product must be set before the view loads,
 * since the title, the price and the package id are read from it. nextAction checks the number and
 * the price and then asks for confirmation; the order is built and paid only from the alert's
 * callback, when the confirming button was pressed.
 */
#include "features/life/Netflow/NetflowOrderViewController.h"

#include "app/road/OrderForm.h"
#include "app/road/ReplyCheck.h"
#include "common/ImageCategories.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Text.h"
#include "platform/ui/GestureRecognizer.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/StringAdditions.h"

void NetflowOrderViewController::registerClass() {
    fnd::Registry::define<NetflowOrderViewController>("NetflowOrderViewController")
        .method("nextAction", [](NetflowOrderViewController& self, const fnd::Arguments&) { self.nextAction(); })
        .method("resignKeyboard",
                [](NetflowOrderViewController& self, const fnd::Arguments&) { self.resignKeyboard(); });
}

void NetflowOrderViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle(fnd::format("%s%s元直充", road::textAt(product, {"name"}), road::textAt(product, {"money"})));
    const ui::Rect bounds = view()->bounds();
    scrollView = ui::makeView<ui::ScrollView>(bounds);
    // The content is half as tall again as the view, 900 for a height of 600, so the form can be
    // scrolled even though its fields would fit.
    scrollView->setContentSize({bounds.size.width, bounds.size.height * 1.5});
    scrollView->addGestureRecognizer(ui::GestureRecognizer::tap(sharedSelf(), "resignKeyboard"));
    view()->addSubview(scrollView);
    const double width = bounds.size.width - 40;
    phone = ui::makeView<CustomTextField>(ui::Rect(20, 30, width, 36));
    phone->setPlaceholder("请输入手机号码");
    phone->setKeyboardType(ui::KeyboardType::NumberPad);
    phone->setDelegate(weakSelf<NetflowOrderViewController>());
    textFeildIndent(*phone);
    scrollView->addSubview(phone);
    nextBtn = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 90, width, 44));
    nextBtn->setTitle(std::string("下一步"));
    nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(255, 102, 0)));
    nextBtn->addTarget(sharedSelf(), "nextAction", ui::ControlEventTouchUpInside);
    scrollView->addSubview(nextBtn);
}

// The price passes three steps: it is read as text, turned into whole fen and tested as
// chargeable. A price of 30 yuan gives 3000; failing at any step gives an empty result, so callers
// must test it before use.
std::optional<Money::Fen> NetflowOrderViewController::packageFen() const {
    const auto text = Money::textOf(product["money"]);
    const auto fen = text ? Money::exactFen(*text) : std::nullopt;
    if (!fen || !Money::chargeable(*fen)) return std::nullopt;
    return fen;
}

void NetflowOrderViewController::resignKeyboard() { view()->endEditing(true); }

bool NetflowOrderViewController::textFieldShouldReturn(ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

// The checks run from the field to the package, and the first that fails shows its message and
// ends the action. Passing them all only opens the question; no order exists yet.
void NetflowOrderViewController::nextAction() {
    const std::string& number = phone->text();
    if (number.empty()) {
        showErrorMsg("请输入收款人手机号码!");
        return;
    }
    if (!StringAdditions::isPhoneNumberString(number)) {
        showErrorMsg("请输入正确的手机号码!");
        return;
    }
    if (!packageFen()) {
        showErrorMsg(ModelQmOrder::kAmountRefused);
        return;
    }
    showMessage(fnd::format("您确认向【%s】充【%s】元流量吗？", number, road::textAt(product, {"money"})), "友情提示", "取消",
                "确定");
}

void NetflowOrderViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) {
    // The button is recognised by its title, so this text must stay equal to the confirming title
    // passed in nextAction. Any other button leaves without an order.
    if (alert.buttonTitleAtIndex(buttonIndex) != "确定") return;
    const std::string& number = phone->text();
    road::pay(*this, packageOrder(ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue(),
                                  packageFen().value_or(0), number, road::textAt(product, {"id"})));
}

// Works from its arguments alone, without the screen's state. mobileNo is the signed-in user's
// number, while number is the one to be recharged, and it serves as both description and remark.
road::OrderForm NetflowOrderViewController::packageOrder(const std::string& mobileNo, Money::Fen fen,
                                                         const std::string& number, const std::string& packageId) {
    road::OrderForm form;
    form.orderType = 1;
    form.mobileNo = mobileNo;
    form.merchantName = "流量充值";
    form.merchantId = kMerchantId;
    form.amount = fen;
    form.orderDesc = number;
    form.orderRemark = number;
    form.blesstype = packageId;
    // The package goes with both payments as the number and the package's id.
    form.cardPayFields = {{"blesstype", number + "," + packageId}};
    // Copied from the card fields, so it has to follow their assignment. For package id 15 both
    // hold the number, a comma and 15 under blesstype, whereas the form's own blesstype is just
    // 15.
    form.accountPayFields = form.cardPayFields;
    form.needHandsign = false;
    // Both ways are offered, which is why both sets of fields above are filled.
    form.payWays = {road::kCardWay, road::kAccountWay};
    return form;
}
