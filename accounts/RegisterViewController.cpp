/*
 * Collects a phone number, a password typed twice, an SMS or voice code and an optional referrer,
 * and registers a user with them. registerClass builds the form and binds its buttons to methods
 * by name; viewDidLoad styles and prefills it, and viewDidAppear pairs the two code buttons.
 * doRegister hands the request a function that checks the form and returns its fields, and a good
 * reply leads through registered to backToLogin. Whether the agreement is accepted is kept in the
 * selected flag of agreeButton, which setAgreed writes and doRegister reads.
 */
#include "accounts/RegisterViewController.h"

#include "app/HomeMenu.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "common/Utils.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/PyConn.h"
#include "protocol/StringAdditions.h"
#include "accounts/LoginViewController.h"
#include "accounts/ReadProtocolViewController.h"

namespace {

// The code buttons and the registration request share this name, so that a code is asked for under
// the same application it is then used with.
constexpr const char* kApplication = "UserRegister";
// Time for the success message to be read before the screen changes.
constexpr double kBackToLoginSeconds = 2.0;

// Adds the field to root and also returns it, so the caller can keep it as an outlet.
std::shared_ptr<JXTextField> layoutField(ui::View& root, double y, double width, const char* placeholder) {
    auto field = ui::makeView<JXTextField>(ui::Rect(20, y, width, 40));
    field->setPlaceholder(placeholder);
    field->setBorderStyle(ui::BorderStyle::RoundedRect);
    root.addSubview(field);
    return field;
}

// A null title leaves the button without text, for those that show an image. The action must be a
// name defined in registerClass, and the owner must already be held by a shared_ptr, as
// shared_from_this requires.
std::shared_ptr<ui::Button> layoutButton(ui::View& root, fnd::Object& owner, ui::Rect frame, const char* title,
                                         const char* action) {
    auto button = ui::Button::make(ui::ButtonType::Custom, frame);
    if (title) button->setTitle(std::string(title));
    button->addTarget(owner.shared_from_this(), action, ui::ControlEventTouchUpInside);
    root.addSubview(button);
    return button;
}

}  // namespace

void RegisterViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<RegisterViewController>("RegisterViewController")
        .method("doRegister:", [](RegisterViewController& self, const fnd::Arguments&) { self.doRegister(); })
        .method("switchPasswordShow:",
                [](RegisterViewController& self, const fnd::Arguments&) { self.switchPasswordShow(); })
        .method("agreeClicked:", [](RegisterViewController& self, const fnd::Arguments&) { self.agreeClicked(); })
        .method("readAgreement:", [](RegisterViewController& self, const fnd::Arguments&) { self.readAgreement(); })
        .method("backToLogin", [](RegisterViewController& self, const fnd::Arguments&) { self.backToLogin(); })
        .method("back", [](RegisterViewController& self, const fnd::Arguments&) { self.back(); });
    ui::LayoutRegistry::add("RegisterViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        // Margins of 20 on both sides: a screen 320 wide gives 280, so full-width fields run from
        // 20 to 300.
        const double width = root->bounds().size.width - 40;
        auto phone = layoutField(*root, 20, width, "请输入手机号码");
        phone->setKeyboardType(ui::KeyboardType::NumberPad);
        // Shortened by 50 to make room for the show button on the same line. With width 280 the
        // field ends at 250 and the button covers 256 to 300.
        auto password = layoutField(*root, 70, width - 50, "请输入密码");
        auto password2 = layoutField(*root, 120, width, "请再次输入密码");
        auto show = layoutButton(*root, owner, ui::Rect(20 + width - 44, 70, 44, 40), nullptr, "switchPasswordShow:");
        show->setAccessibilityLabel("显示密码");
        // Code field and SMS button split the line with a gap of 10: with width 280 the field
        // covers 20 to 155 and the button 165 to 300.
        auto code = layoutField(*root, 170, width / 2 - 5, "请输入验证码");
        code->setKeyboardType(ui::KeyboardType::NumberPad);
        auto sms = ui::makeView<ZkButtonSMS>(ui::Rect(20 + width / 2 + 5, 170, width / 2 - 5, 40));
        auto voice = ui::makeView<ZkButtonSMS>(ui::Rect(20 + width / 2 + 5, 220, width / 2 - 5, 40));
        // Both buttons are of the same class; the tag marks this one as the voice variant.
        voice->setTag(SMSButton::kVoiceTag);
        root->addSubview(sms);
        root->addSubview(voice);
        auto referrer = layoutField(*root, 270, width, "推荐人手机号码(选填)");
        referrer->setKeyboardType(ui::KeyboardType::NumberPad);
        auto panel = ui::makeView<ui::View>(ui::Rect(20, 320, width, 30));
        root->addSubview(panel);
        // Positions from here on are relative to the panel. The button is 24 square at (0, 3) and
        // the tick 16 square at (4, 7), so both are centred on (12, 15).
        auto agree = layoutButton(*panel, owner, ui::Rect(0, 3, 24, 24), nullptr, "agreeClicked:");
        agree->setAccessibilityLabel("同意协议");
        auto tick = ui::makeView<ui::ImageView>(ui::Rect(4, 7, 16, 16));
        tick->setImage(ui::Image::named("agree_tick.png"));
        // The tick is added above the agree button and would otherwise take the taps meant for it.
        tick->setUserInteractionEnabled(false);
        panel->addSubview(tick);
        layoutButton(*panel, owner, ui::Rect(30, 0, width - 30, 30), "我已阅读并同意《用户注册协议》",
                     "readAgreement:");
        auto submit = layoutButton(*root, owner, ui::Rect(20, 370, width, 44), "注册", "doRegister:");
        submit->setTitleColor(ui::Color::white());
        // The outlets are set just for an owner of this class, so the methods below treat each of
        // them as possibly null.
        if (auto* screen = dynamic_cast<RegisterViewController*>(&owner)) {
            screen->phoneTxt = phone;
            screen->passwdTxt = password;
            screen->passwdTxt2 = password2;
            screen->macTxt = code;
            screen->recommentNo = referrer;
            screen->showPasswdSwt = show;
            screen->agreeButton = agree;
            screen->imageViewAgree = tick;
            screen->agreeBgView = panel;
            screen->smsButton = sms;
            screen->voiceButton = voice;
            screen->registerBtn = submit;
        }
        return root;
    });
}

void RegisterViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("注册");
    initBackTitle("back");
    // Falls back to dark grey if the colour string cannot be parsed.
    const auto grey = Utils::colorWithHexString("6f7278").value_or(ui::Color::darkGray());
    // Both fields start masked, in step with the show button, which starts unselected with the
    // "off" image.
    for (const auto& field : {passwdTxt, passwdTxt2}) {
        if (field) field->setSecureTextEntry(true);
    }
    for (const auto& field : {phoneTxt, passwdTxt, passwdTxt2}) {
        if (field) field->setTextColor(grey);
    }
    if (passwordLabel) passwordLabel->setTextColor(grey);
    if (agreeBgView) {
        setCornerRadius(*agreeBgView, 8);
        agreeBgView->setClipsToBounds(true);
    }
    if (phoneTxt) {
        // The phone field is the one that gets this delegate, so textFieldShouldReturn is set up
        // for it alone.
        phoneTxt->setDelegate(weakSelf<RegisterViewController>());
        if (!tel.empty()) phoneTxt->setText(tel);
    }
    // The first password field alone is prefilled; the user still has to type the repetition.
    if (passwdTxt && !passwd.empty()) passwdTxt->setText(passwd);
    // The form opens with the agreement ticked; a tap on the button can clear it.
    setAgreed(true);
    if (showPasswdSwt) showPasswdSwt->setImage(ui::Image::named("remember_off.png"));
    const std::pair<std::shared_ptr<JXTextField>, const char*> icons[] = {
        {phoneTxt, "login_account"}, {passwdTxt, "login_password"}, {passwdTxt2, "login_password"}, {macTxt, "login_sms"}};
    for (const auto& [field, image] : icons) {
        if (field) initLeftViewOfLoginTextField(*field, image);
    }
    if (registerBtn) {
        registerBtn->setBackgroundImage(imageWithColor(HomeMenu::accentColor()));
        setCornerRadius(*registerBtn, 2);
    }
}

void RegisterViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    // Brings the bar back on each appearance, since the screen before may have hidden it and the
    // way back sits there.
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(false, animated);
}

void RegisterViewController::viewDidAppear(bool animated) {
    VarnelViewController::viewDidAppear(animated);
    // Each button is paired with the other's view, so neither is set up unless both exist. A
    // container whose button() is still null is skipped.
    if (!smsButton || !voiceButton) return;
    if (auto button = smsButton->button()) setSMSButton(button, voiceButton);
    if (auto button = voiceButton->button()) setSMSButton(button, smsButton);
}

// The button gets the phone field itself, not its text, so a number typed after the pairing can
// still be read. The view is that of the opposite button.
void RegisterViewController::setSMSButton(const std::shared_ptr<SMSButton>& button, const std::shared_ptr<ui::View>& view) {
    button->pairWith(phoneTxt, kApplication, view);
}

void RegisterViewController::initLeftViewOfLoginTextField(ui::TextField& field, const std::string& imageName) {
    auto icon = ui::makeView<ui::ImageView>(ui::Rect(0, 0, 40, 25));
    // Aspect fit keeps the icon's proportions inside the 40 by 25 box, which also sets the
    // distance between the field's edge and its text.
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    icon->setImage(ui::Image::named(imageName));
    field.setLeftView(icon);
    field.setLeftViewMode(ui::ViewMode::Always);
}

void RegisterViewController::switchPasswordShow() {
    if (!showPasswdSwt) return;
    // The button's selected flag is the one record of whether the passwords are visible; the new
    // state is its opposite.
    const bool shown = !showPasswdSwt->isSelected();
    showPasswdSwt->setSelected(shown);
    showPasswdSwt->setImage(ui::Image::named(shown ? "remember_on.png" : "remember_off.png"));
    for (const auto& field : {passwdTxt, passwdTxt2}) {
        if (!field) continue;
        // When hiding, a field being edited gives up the keyboard before its mode changes. Showing
        // leaves the focus where it is.
        if (!shown && field->isEditing()) field->resignFirstResponder();
        field->setSecureTextEntry(!shown);
    }
}

// Keeps the flag, the background image and the tick in step, so changes of the agreement should go
// through here.
void RegisterViewController::setAgreed(bool agreed) {
    if (agreeButton) {
        agreeButton->setSelected(agreed);
        agreeButton->setBackgroundImage(ui::Image::named(agreed ? "agree_a.png" : "agree.png"));
    }
    if (imageViewAgree) imageViewAgree->setHidden(!agreed);
}

// A missing button counts as not agreed, so the call then passes true.
void RegisterViewController::agreeClicked() { setAgreed(!(agreeButton && agreeButton->isSelected())); }

void RegisterViewController::readAgreement() {
    // Ticked as soon as the text is opened, because the agreement screen reports nothing back when
    // it closes.
    setAgreed(true);
    // File name, title and button text are left empty, which selects that screen's defaults, among
    // them "protocol.txt".
    auto agreement = fnd::make<ReadProtocolViewController>();
    if (auto navigation = navigationController()) navigation->pushViewController(agreement, true);
}

void RegisterViewController::doRegister() {
    // The form is checked once the server's switch lets the request through.
    auto fill = [this]() -> std::optional<fnd::Dictionary> {
        // A missing field reads as empty and so fails the same checks as one left blank.
        auto textOf = [](const std::shared_ptr<JXTextField>& field) { return field ? field->text() : std::string(); };
        const std::string phone = textOf(phoneTxt);
        const std::string password = textOf(passwdTxt);
        const std::string password2 = textOf(passwdTxt2);
        // The first rule that fails sets the message and the rest are skipped: with an empty phone
        // number and a short password, the user sees just the phone message.
        const char* problem = nullptr;
        if (phone.empty()) {
            problem = "请填写手机号码";
        } else if (!StringAdditions::isPhoneNumberString(phone)) {
            problem = "请填写正确的手机号码";
        } else if (password.empty()) {
            problem = "请填写密码";
        } else if (fnd::text::utf16Length(password) < 6 || fnd::text::utf16Length(password2) < 6) {
            // Length is counted in UTF-16 units, not bytes: two Chinese characters take six bytes
            // in UTF-8 but count as 2 and are refused. The repetition is measured too, so leaving
            // it blank gives this message and not the mismatch one.
            problem = "密码不能少于6位";
        } else if (password != password2) {
            problem = "两次密码不一致";
        } else if (!LoginViewController::passwordFitsBlock(password, phone)) {
            // The request client sends a password it cannot encrypt as an empty field: refused here instead.
            problem = LoginViewController::kPasswordFormatMessage;
        } else if (textOf(macTxt).empty()) {
            // Here the code is tested for being present, not for being right.
            problem = "请填写短信验证码";
        } else if (!agreeButton || !agreeButton->isSelected()) {
            problem = "请阅读并同意注册协议";
        }
        if (problem) {
            // The user sees the reason, and the empty result means there are no fields to send.
            showErrorMsg(problem);
            return std::nullopt;
        }
        // The phone number goes out under three keys: userName, mobileNo and phone. The referrer
        // is optional and is sent as an empty string when left blank, without a format check.
        return fnd::Dictionary{{"userName", phone},
                               {"mobileNo", phone},
                               {"password", password},
                               {"certType", "01"},
                               {"mobileMac", textOf(macTxt)},
                               {"token", "0001"},
                               {"phone", phone},
                               {"encodetype", "userpassword"},
                               {"referrerMobileNo", textOf(recommentNo)}};
    };
    // The request takes its fields from fill, and the reply check sends the OtherRequest layer to
    // road::silent(). The payload of a good reply is not read; its arrival is enough to call
    // registered.
    road::send(*this,
               road::Request(kApplication)
                   .fill(fill)
                   .check(road::ReplyCheck(kApplication).sink({road::ReplyCheck::Layer::OtherRequest}, road::silent())),
               road::OnPayload([this](const fnd::Value&) { registered(); }));
}

void RegisterViewController::registered() {
    showInfo("注册成功,请登录");
    // The callback holds the screen weakly and does nothing if it is gone when the two seconds are
    // over.
    fnd::performAfterDelay(sharedSelf(), "backToLogin", {}, fnd::fromSeconds(kBackToLoginSeconds),
                           [weak = weakSelf<RegisterViewController>()] {
                               if (auto self = weak.lock()) self->backToLogin();
                           });
}

void RegisterViewController::backToLogin() {
    // Drops all screens above the first one of the navigation stack, so it ends at the login form
    // when that form is the root.
    if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

void RegisterViewController::back() {
    // Goes back one screen, unlike backToLogin.
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

bool RegisterViewController::textFieldShouldReturn(ui::TextField& field) {
    // The field is recognised by its address. Any other field skips this block and just gets true.
    if (&field == phoneTxt.get()) {
        field.resignFirstResponder();
        // The focus moves to the password field 0.1 s after the phone field has given it up, and
        // the weak pointer lets the form close in between.
        fnd::RunLoop::main().performAfterDelay(fnd::fromSeconds(0.1), [weak = std::weak_ptr<JXTextField>(passwdTxt)] {
            if (auto next = weak.lock()) next->becomeFirstResponder();
        });
    }
    return true;
}
