/*
 * Builds the balance-payment form in code, fills it from the shared order and user models, and
 * passes what was typed to a callback. registerClass ties the class name to its layout function,
 * which stores the views in the screen's outlets. viewDidLoad uses those outlets unchecked, so the
 * layout has to have run by then. viewDidAppear links the two code buttons, and viewDidUnload
 * drops the views and the callback together. The callback has to be set through getPayInfo before
 * the user presses Next, or the texts go nowhere.
 */
#include "payment/AccountPayViewController.h"

#include "common/ImageCategories.h"
#include "common/Money.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelQmOrder.h"
#include "protocol/ModelUserInfo.h"
#include "accounts/LoginViewController.h"
#include "accounts/SMSButton.h"
#include "accounts/ZkButtonSMS.h"

namespace {

std::string yuanText(long long fen) { return Money::yuanText(fen) + "元"; }

// y is a running cursor down the page: three rows of 35 take it from 15 to 120, the password field
// sits at 125, the code field at 171, the voice button at 217, and the pay button at 268, ending
// at 308 of 416. A new row must advance y as well, or it covers the next one.
ui::ViewPtr accountPayLayout(fnd::Object& owner) {
    auto* screen = dynamic_cast<AccountPayViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setBackgroundColor(ui::Color::white());
    double y = 15;
    // Captures y by reference, so the calls must stay in display order; it returns the still empty
    // value label for viewDidLoad to fill.
    auto valueRow = [&](const char* title) {
        auto caption = ui::makeView<ui::Label>(ui::Rect(15, y, 90, 30));
        caption->setText(title);
        root->addSubview(caption);
        auto value = ui::makeView<ui::Label>(ui::Rect(105, y, 200, 30));
        root->addSubview(value);
        y += 35;
        return value;
    };
    auto orderId = valueRow("订单号：");
    auto amount = valueRow("支付金额：");
    auto balance = valueRow("可用余额：");

    auto password = ui::makeView<ui::TextField>(ui::Rect(15, y + 5, 290, 36));
    password->setPlaceholder("请输入账户支付密码");
    password->setSecureTextEntry(true);
    password->setBorderStyle(ui::BorderStyle::RoundedRect);
    root->addSubview(password);
    y += 46;
    auto code = ui::makeView<ui::TextField>(ui::Rect(15, y + 5, 150, 36));
    code->setPlaceholder("请输入短信验证码");
    code->setKeyboardType(ui::KeyboardType::NumberPad);
    code->setBorderStyle(ui::BorderStyle::RoundedRect);
    root->addSubview(code);
    auto sms = ui::makeView<ZkButtonSMS>(ui::Rect(175, y + 5, 130, 36));
    root->addSubview(sms);
    y += 46;
    auto voice = ui::makeView<ZkButtonSMS>(ui::Rect(175, y + 5, 130, 36));
    voice->setTag(SMSButton::kVoiceTag);
    root->addSubview(voice);
    y += 56;
    auto next = ui::makeView<ui::Button>(ui::Rect(15, y, 290, 40));
    next->setTitle("确认支付");
    root->addSubview(next);

    // With an owner of another class the cast gives null: the views are still built, but no outlet
    // is set.
    if (screen) {
        screen->orderIdLabel = orderId;
        screen->amountLabel = amount;
        screen->blanceAmountLabel = balance;
        screen->psdInputTextField = password;
        screen->smsCodeTextField = code;
        screen->smsButton = sms;
        screen->voiceButton = voice;
        screen->nextBtn = next;
    }
    return root;
}

}  // namespace

void AccountPayViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<AccountPayViewController>("AccountPayViewController")
        .method("nextBtnAction:", [](AccountPayViewController& self, const fnd::Arguments&) { self.nextBtnAction(); });
    ui::LayoutRegistry::add("AccountPayViewController", accountPayLayout);
}

void AccountPayViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("账户支付");
    initBackTitle("back");
    nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
    setCornerRadius(*nextBtn, 2.0);
    // The action is looked up by text, so it must match the name given in registerClass, colon
    // included.
    nextBtn->addTarget(sharedSelf(), "nextBtnAction:", ui::ControlEventTouchUpInside);
    const auto order = ModelQmOrder::shareModelOrder();
    orderIdLabel->setText(order->orderId());
    amountLabel->setText(yuanText(order->realAmount));
    blanceAmountLabel->setText(yuanText(ModelUserInfo::shareModelUserInfo()->availableAmount()));
}

void AccountPayViewController::viewDidAppear(bool animated) {
    VarnelViewController::viewDidAppear(animated);
    // Each way's button blocks the other while it counts down.
    if (auto button = smsButton ? smsButton->button() : nullptr) setSMSButton(*button, voiceButton);
    if (auto button = voiceButton ? voiceButton->button() : nullptr) setSMSButton(*button, smsButton);
}

void AccountPayViewController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    // Dropping the callback also releases whatever it captured; a Next press after this would pop
    // without handing anything over.
    payInfo = nullptr;
    orderIdLabel.reset();
    amountLabel.reset();
    blanceAmountLabel.reset();
    psdInputTextField.reset();
    smsCodeTextField.reset();
    smsButton.reset();
    voiceButton.reset();
    nextBtn.reset();
}

void AccountPayViewController::setSMSButton(SMSButton& button, const std::shared_ptr<ZkButtonSMS>& other) {
    button.txtField = nullptr;
    button.forSelf = true;
    button.smsType = "DravikAcctPay";
    // Held weakly so that the callback on one button does not keep the other view alive; once that
    // view is gone, the lock fails and the callback does nothing.
    std::weak_ptr<ZkButtonSMS> holder = other;
    button.buttonPressed = [holder](bool usable) {
        auto view = holder.lock();
        if (!view) return;
        view->setUserInteractionEnabled(usable);
        view->setAlpha(usable ? 1.0 : 0.5);
    };
}

void AccountPayViewController::nextBtnAction() {
    // The password is checked before the code, so with both empty the user sees the password
    // prompt first.
    for (const auto& field : {psdInputTextField, smsCodeTextField}) {
        if (field->text().empty()) {
            showErrorMsg(field->placeholder());
            return;
        }
    }
    // The request client sends a password it cannot encrypt as an empty field: refused here instead.
    const std::string phone = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue();
    // The phone number takes part in the check, so the same password can be judged differently for
    // another user.
    if (!LoginViewController::passwordFitsBlock(psdInputTextField->text(), phone)) {
        showErrorMsg(LoginViewController::kPasswordFormatMessage);
        return;
    }
    // The callback runs before the pop, while the fields still exist; without a navigation
    // controller it still runs and the screen stays.
    if (payInfo) payInfo(psdInputTextField->text(), smsCodeTextField->text());
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
