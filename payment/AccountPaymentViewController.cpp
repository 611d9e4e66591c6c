/*
 * Adapts the shared payee form of PhonePayeeViewController to a payment from the account balance.
 * The layout takes the number and amount rows from the base class and adds a contacts button and a
 * Next button. Next checks the form and asks for confirmation; fillOrder, an override of the base
 * class's hook, turns the fields into an order and passes it to road::pay.
 */
#include "payment/AccountPaymentViewController.h"

#include "app/road/OrderForm.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"

namespace {

ui::ViewPtr accountPaymentLayout(fnd::Object& owner) {
    auto* screen = dynamic_cast<AccountPaymentViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setBackgroundColor(ui::Color::white());
    // The rows come first: the returned y places the Next button below them, and recvPhoneTxt2
    // must be set before it gets its tag further down.
    const double y = PhonePayeeViewController::addPayeeRows(*root, screen);
    auto contacts = PhonePayeeViewController::addButton(*root, ui::Rect(225, 15, 80, 36), "通讯录");
    auto next = PhonePayeeViewController::addButton(*root, ui::Rect(15, y + 10, 290, 40), "下一步");
    // The two action names are registered for this class, so they are attached just when the owner
    // is one.
    if (screen) {
        contacts->addTarget(owner.shared_from_this(), "pickAbClick:", ui::ControlEventTouchUpInside);
        next->addTarget(owner.shared_from_this(), "nextBtnClick:", ui::ControlEventTouchUpInside);
        screen->nextBtn = next;
        screen->recvPhoneTxt2->setTag(AccountPaymentViewController::kSecondNumberTag);
    }
    return root;
}

}  // namespace

void AccountPaymentViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<AccountPaymentViewController>("AccountPaymentViewController")
        .method("pickAbClick:", [](AccountPaymentViewController& s, const fnd::Arguments&) { s.pickAbClick(); })
        .method("nextBtnClick:", [](AccountPaymentViewController& s, const fnd::Arguments&) { s.nextBtnClick(); });
    ui::LayoutRegistry::add("AccountPaymentViewController", accountPaymentLayout);
}

void AccountPaymentViewController::viewDidLoad() {
    // The call names VarnelViewController, passing over the direct base class, so the form has to
    // be prepared explicitly here.
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("手机号付款");
    prepareForm("100000");
    initHelp("mobile_pay");
}

void AccountPaymentViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    recvPhoneTxt.reset();
    moneyTxt.reset();
    nextBtn.reset();
    recvPhoneTxt2.reset();
    receiveName.reset();
}

bool AccountPaymentViewController::payeeLookupAllowed() const {
    return !ModelTradeControl::skipByRequest(ModelTradeControl::TradeControlKey("UserInfoQuery"));
}

void AccountPaymentViewController::nextBtnClick() {
    // Editing ends before the check, so that the form is judged as the user left it.
    endFormEditing();
    // An empty result means the form is in order; otherwise it holds the text to show.
    if (auto problem = formProblem()) {
        showErrorMsg(*problem);
        return;
    }
    askConfirmation();
}

// Reads the fields directly, so it must run before viewDidUnload resets them. When A pays B,
// mobileNo carries A's number from the user data, while B's number from the form goes into both
// orderDesc and orderRemark.
void AccountPaymentViewController::fillOrder() {
    road::OrderForm form;
    form.orderType = 1;
    form.mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    form.merchantName = "手机号付款";
    form.merchantId = "0002000002";
    form.productId = "0000000000";
    form.amount = moneyTxt->money();
    form.orderDesc = recvPhoneTxt->text();
    form.orderRemark = recvPhoneTxt->text();
    form.needHandsign = false;
    form.payWays = {road::kAccountWay};
    road::pay(*this, form);
}
