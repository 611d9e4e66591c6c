/*
 * Collects the details for a password recovery and passes them to ResetPasswordViewController. The
 * layout supplies the fields and two containers for code buttons; viewDidAppear connects the
 * button inside each container with the number field and with the other container. next() then
 * checks the entries in turn, shows the first problem it meets, and otherwise copies the values
 * into the second screen before pushing it.
 */
#include "accounts/FindPasswordViewController.h"

#include "app/HomeMenu.h"
#include "common/ImageCategories.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/StringAdditions.h"
#include "accounts/ResetPasswordViewController.h"

namespace {

// The left edge and the height of 40 are fixed, so rows placed 50 points apart, as at 20, 70, 120
// and 170, leave gaps of 10.
std::shared_ptr<JXTextField> layoutField(ui::View& root, double y, double width, const char* placeholder) {
    auto field = ui::makeView<JXTextField>(ui::Rect(20, y, width, 40));
    field->setPlaceholder(placeholder);
    field->setBorderStyle(ui::BorderStyle::RoundedRect);
    root.addSubview(field);
    return field;
}

std::shared_ptr<ZkButtonSMS> layoutCodeButton(ui::View& root, ui::Rect frame, int tag) {
    auto container = ui::makeView<ZkButtonSMS>(frame);
    container->setTag(tag);
    root.addSubview(container);
    return container;
}

}  // namespace

void FindPasswordViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<FindPasswordViewController>("FindPasswordViewController")
        .method("back", [](FindPasswordViewController& self, const fnd::Arguments&) { self.back(); })
        .method("next:", [](FindPasswordViewController& self, const fnd::Arguments&) { self.next(); });
    ui::LayoutRegistry::add("FindPasswordViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        const double width = root->bounds().size.width - 40;
        auto phone = layoutField(*root, 20, width, "请输入注册手机号码");
        phone->setKeyboardType(ui::KeyboardType::NumberPad);
        auto card = layoutField(*root, 70, width, "请输入身份证号码");
        auto name = layoutField(*root, 120, width, "请输入姓名");
        // The code field and its button share the row with a gap of 10 points. On a 320-point
        // screen width is 280: the field runs from 20 to 155 and the button from 165 to 300, level
        // with the fields above.
        auto code = layoutField(*root, 170, width / 2 - 5, "请输入验证码");
        code->setKeyboardType(ui::KeyboardType::NumberPad);
        auto sms = layoutCodeButton(*root, ui::Rect(20 + width / 2 + 5, 170, width / 2 - 5, 40), 0);
        auto voice = layoutCodeButton(*root, ui::Rect(20 + width / 2 + 5, 220, width / 2 - 5, 40), 1);
        auto submit = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 280, width, 44));
        submit->setTitle(std::string("下一步"));
        submit->setTitleColor(ui::Color::white());
        submit->addTarget(owner.shared_from_this(), "next:", ui::ControlEventTouchUpInside);
        root->addSubview(submit);
        if (auto* screen = dynamic_cast<FindPasswordViewController*>(&owner)) {
            screen->phoneTextField = phone;
            screen->cardNoField = card;
            screen->nameTextField = name;
            screen->macTxt = code;
            screen->smsButton = sms;
            screen->voiceButton = voice;
            screen->submitBtn = submit;
        }
        return root;
    });
}

void FindPasswordViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("找回密码");
    initBackTitle("back");
    if (submitBtn) {
        submitBtn->setBackgroundImage(imageWithColor(HomeMenu::accentColor()));
        setCornerRadius(*submitBtn, 2);
    }
    if (macTxt) macTxt->setTextColor(ui::Color::white());
}

void FindPasswordViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
}

void FindPasswordViewController::viewDidAppear(bool animated) {
    VarnelViewController::viewDidAppear(animated);
    if (!smsButton || !voiceButton) return;
    // A container may not have its button yet; it is then skipped and tried again at the next
    // appearance. Each button is given the other's container, which is why both containers have to
    // exist first.
    if (auto button = smsButton->button()) setSMSButton(button, voiceButton);
    if (auto button = voiceButton->button()) setSMSButton(button, smsButton);
}

void FindPasswordViewController::setSMSButton(const std::shared_ptr<SMSButton>& button,
                                              const std::shared_ptr<ui::View>& view) {
    // Passes the number field itself, not its text, since the pairing is made on appearance, when
    // the number may not have been typed yet.
    button->pairWith(phoneTextField, "RetrievePassword", view);
}

void FindPasswordViewController::back() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void FindPasswordViewController::next() {
    // A missing field counts as an empty number and ends in the first message.
    const std::string phone = phoneTextField ? phoneTextField->text() : std::string();
    // Stays null when every test passes. The tests form one chain, so the user sees one message at
    // a time, and the name is not among them.
    const char* problem = nullptr;
    if (phone.empty()) {
        problem = "请填写手机号码";
    } else if (!StringAdditions::isPhoneNumberString(phone)) {
        problem = "请输入正确的手机号！";
    } else if (!fnd::Regex::wholeMatch(R"(\d{11})", phone)) {
        // Reached by a number that passes isPhoneNumberString but is not exactly eleven digits
        // from start to end, for instance one with a separator or a country prefix.
        problem = "请填写正确的手机号码";
    } else if (!cardNoField || checkEmpty(*cardNoField)) {
        problem = "请填写证件号码";
    } else if (!macTxt || checkEmpty(*macTxt)) {
        problem = "请填写短信验证码";
    }
    if (problem) {
        showErrorMsg(problem);
        return;
    }
    // The cast also gives null when the name leads to a screen of another class, and nothing is
    // pushed then.
    auto reset = std::dynamic_pointer_cast<ResetPasswordViewController>(
        ui::LayoutRegistry::createScreen("ResetPasswordViewController"));
    auto navigation = navigationController();
    if (!reset || !navigation) return;
    reset->phoneNo = phone;
    // The tests above have already turned away a missing card or code field, so both are read
    // directly here. The name field was not tested, so it keeps its own check and may hand over an
    // empty text. All values are set before the push, so that the second screen has them when it
    // appears.
    reset->cardNo = cardNoField->text();
    reset->macTxt = macTxt->text();
    reset->nameTxt = nameTextField ? nameTextField->text() : std::string();
    navigation->pushViewController(reset, true);
}
