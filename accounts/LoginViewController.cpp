/*
 * Takes a user from the login form to an open session. loginAction sends the request with a
 * function that checks the form and builds the parameters; a passed reply goes to
 * handleUserLoginReq, which stores the session, starts the follow-up requests and closes the
 * screen, and only after that informs the session listeners and the application delegate. Alerts
 * about the form are recognised by their text when they close, which puts the cursor back in the
 * right field. An earlier session is ended whenever the screen is about to appear.
 */
#include "accounts/LoginViewController.h"

#include "app/HomeMenu.h"
#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "common/MsgHelp.h"
#include "common/NavigationCategories.h"
#include "common/OEM.h"
#include "common/ZkBarButtonItem.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelMessage.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"
#include "protocol/SessionListeners.h"
#include "protocol/StringAdditions.h"
#include "protocol/ZkAddressBook.h"
#include "protocol/ZkVersionCheck.h"
#include "accounts/NewMessageViewController.h"

namespace {

constexpr const char* kAlertTitle = "提示";
constexpr size_t kRsaBlockBytes = 117;  // a 1024-bit modulus less the 11 bytes of PKCS #1 padding

// The owner must already be held by a shared pointer, as shared_from_this() needs one. The action
// has to match a method name in registerClass, including the colon where there is one.
std::shared_ptr<ui::Button> layoutButton(fnd::Object& owner, ui::Rect frame, const char* title, const char* action) {
    auto button = ui::Button::make(ui::ButtonType::Custom, frame);
    button->setTitle(std::string(title));
    button->addTarget(owner.shared_from_this(), action, ui::ControlEventTouchUpInside);
    return button;
}

std::shared_ptr<ui::TextField> layoutField(ui::Rect frame) {
    auto field = ui::makeView<ui::TextField>(frame);
    field->setBorderStyle(ui::BorderStyle::RoundedRect);
    field->setBackgroundColor(ui::Color::white());
    return field;
}

// The field's left view: the bundle picture in 40 × 25 points, always shown.
void setLeftIcon(ui::TextField& field, const std::string& image) {
    // The frame is the space reserved beside the text; the picture is scaled into it without
    // distortion.
    auto icon = ui::makeView<ui::ImageView>(ui::Rect(0, 0, 40, 25));
    icon->setImage(imageName(image));
    icon->setContentMode(ui::ContentMode::ScaleAspectFit);
    field.setLeftView(icon);
    field.setLeftViewMode(ui::ViewMode::Always);
}

}  // namespace

void LoginViewController::registerClass() {
    OstrelUIViewController::registerClass();
    fnd::Registry::define<LoginViewController>("LoginViewController")
        .method("setShowDismissBtn:",
                [](LoginViewController& self, const fnd::Arguments& a) { self.showDismissBtn = a.at(0).boolValue(); })
        .method("leftAction", [](LoginViewController& self, const fnd::Arguments&) { self.leftAction(); })
        .method("loginAction:", [](LoginViewController& self, const fnd::Arguments&) { self.loginAction(); })
        .method("registAction:", [](LoginViewController& self, const fnd::Arguments&) { self.registAction(); })
        .method("findPasswordAction:",
                [](LoginViewController& self, const fnd::Arguments&) { self.findPasswordAction(); })
        .method("dismissSelf", [](LoginViewController& self, const fnd::Arguments&) { self.dismissSelf(); });
    ui::LayoutRegistry::add("LoginViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        const double width = root->bounds().size.width;
        auto logo = ui::makeView<ui::ImageView>(ui::Rect((width - 120) / 2, 50, 120, 60));
        logo->setImage(imageName("login_logo"));
        auto account = layoutField(ui::Rect(20, 130, width - 40, 44));
        account->setKeyboardType(ui::KeyboardType::NumberPad);
        auto password = layoutField(ui::Rect(20, 184, width - 40, 44));
        password->setSecureTextEntry(true);
        auto submit = layoutButton(owner, ui::Rect(20, 248, width - 40, 44), "登录", "loginAction:");
        submit->setTitleColor(ui::Color::white());
        auto regist = layoutButton(owner, ui::Rect(20, 306, 100, 30), "注册", "registAction:");
        // Ends at width - 20, level with the right edge of the fields: on a 320-point screen it
        // runs from 200 to 300.
        auto find = layoutButton(owner, ui::Rect(width - 120, 306, 100, 30), "忘记密码?", "findPasswordAction:");
        auto dismiss = layoutButton(owner, ui::Rect(10, 20, 60, 30), "关闭", "dismissSelf");
        // The list type is spelled out because the pointers have different types, from which no
        // common list type could be deduced.
        for (const ui::ViewPtr& v : std::initializer_list<ui::ViewPtr>{logo, account, password, submit, regist, find, dismiss})
            root->addSubview(v);
        if (auto* screen = dynamic_cast<LoginViewController*>(&owner)) {
            screen->logoImage = logo;
            screen->accountTextField = account;
            screen->passwordTextField = password;
            screen->submitBtn = submit;
            screen->dismissBtn = dismiss;
        }
        return root;
    });
}

bool LoginViewController::passwordFitsBlock(std::string_view password, std::string_view phone) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass a plain
    // comparison with 0x7F; the cast to unsigned prevents that.
    for (char c : password)
        if (static_cast<unsigned char>(c) > 0x7F) return false;
    // Only the size matters, so the patterns stand in for a real date and time of the same length,
    // 8 and 6 characters. The phone is part of the measurement. kPasswordFormatMessage promises 82
    // characters, which leaves 35 of the 117 bytes for the rest of the block, so a change to the
    // block's layout has to be matched in that text.
    return PyConn::PasswordBlock(password, "yyyyMMdd", "HHmmss", phone).size() <= kRsaBlockBytes;
}

void LoginViewController::leftAction() {
    ModelUserInfo::shareModelUserInfo()->hadLogin();
    dismissSelf();
}

void LoginViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("登录");
    ZkAddressBook::sharedZkAddressBook();
    if (dismissBtn) dismissBtn->setHidden(showDismissBtn);
    auto self = sharedSelf();
    setLeftItem(*navigationItem(),
                fnd::make<ZkBarButtonItem>(ui::Image::named("back@2x.png"), ui::BarButtonItemStyle::Plain, self, "leftAction"));
    // Remembers how the bar stood when the screen loaded. FindPasswordViewController shows the bar
    // when it appears, and viewWillAppear here puts the remembered state back on return.
    auto navigation = navigationController();
    hideNavBar = navigation && navigation->isNavigationBarHidden();
    view()->setBackgroundColor(ui::Color::rgb(239, 239, 244));

    // The same object serves both fields as delegate, so the return key reaches
    // textFieldShouldReturn from either one.
    auto delegate = std::dynamic_pointer_cast<ui::TextFieldDelegate>(self);
    if (accountTextField) {
        setLeftIcon(*accountTextField, "login_account");
        accountTextField->setPlaceholder("请输入登录手机号码");
        accountTextField->setText(ModelUserInfo::lastLoginAccount());
        accountTextField->setDelegate(delegate);
    }
    if (passwordTextField) {
        setLeftIcon(*passwordTextField, "login_password");
        passwordTextField->setPlaceholder("请输入登录密码");
        passwordTextField->setDelegate(delegate);
    }
    if (submitBtn) {
        submitBtn->setBackgroundImage(imageWithColor(HomeMenu::accentColor()));
        setCornerRadius(*submitBtn, 2);
    }
    // The answer is ignored here, as the empty callback shows; the login does not depend on it.
    fnd::make<ZkVersionCheck>()->startCheck(false, [](const std::string&) {});
}

void LoginViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(hideNavBar, animated);
    // A session it finds ends as a logout ends it: the user's screens go with it, none is left to the next user.
    if (ModelUserInfo::userDidLogin()) {
        SessionListeners::endSession();
    } else {
        // User information can be left over even without a session, so it is cleared before the
        // next login.
        ModelUserInfo::ClearUserInfoDic();
    }
}

// Does nothing when there is no navigation controller or the class name yields no screen.
void LoginViewController::pushScreen(const char* className) {
    auto navigation = navigationController();
    auto screen = ui::LayoutRegistry::createScreen(className);
    if (navigation && screen) navigation->pushViewController(screen, true);
}

void LoginViewController::registAction() { pushScreen("RegisterViewController"); }

void LoginViewController::findPasswordAction() { pushScreen("FindPasswordViewController"); }

void LoginViewController::loginAction() {
    // Weak, so that an alert still on show does not keep the login screen alive through its
    // delegate.
    auto self = std::weak_ptr<ui::AlertViewDelegate>(sharedSelf<LoginViewController>());
    // The form is checked once the server's switch lets the login through.
    auto fill = [this, self]() -> std::optional<fnd::Dictionary> {
        const std::string account = accountTextField ? accountTextField->text() : std::string();
        if (!StringAdditions::isPhoneNumberString(account)) {
            // Each failed check shows an alert and returns no parameters. The text has to be the
            // shared constant, because alertViewDidDismissWithButtonIndex compares against it to
            // choose the field.
            MsgHelp::alertTitle(kAlertTitle, kAccountMessage, self);
            return std::nullopt;
        }
        if (!passwordTextField || checkEmpty(*passwordTextField)) {
            MsgHelp::alertTitle(kAlertTitle, kPasswordMessage, self);
            return std::nullopt;
        }
        const std::string password = passwordTextField->text();
        // The encoder sends an empty text for a password it cannot carry: refused here instead.
        if (!passwordFitsBlock(password, account)) {
            MsgHelp::alertTitle(kAlertTitle, kPasswordFormatMessage, self);
            return std::nullopt;
        }
        // Started only after all checks have passed, so a refused form never leaves the progress
        // message standing.
        MsgHelp::defaultMsgHelp()->startHUDmessage("登录中...", view());
        // The account goes out under two keys. The one under "phone" has to be the number given to
        // passwordFitsBlock, since the size of the password block depends on it.
        return fnd::Dictionary{{"mobileNo", account},        {"password", password},
                               {"token", "0000"},            {"phone", account},
                               {"encodetype", "userpassword"}, {"obj_loading", "登录中"}};
    };
    // Refusals and an unusable reply show in an alert; a reply of another request changes nothing.
    const auto check = road::ReplyCheck("UserLogin")
                           .sink([](const std::string& message) { MsgHelp::alertTitle(kAlertTitle, message); })
                           .sink({road::ReplyCheck::Layer::OtherRequest}, road::silent());
    road::send(sharedSelf(), gate_, road::Request("UserLogin").fill(fill).check(check),
               road::OnReply([this](const road::Reply& reply) {
                   // Comes before the reply is looked at: handleUserLoginReq starts a progress
                   // message of its own, which a later stop would take away.
                   MsgHelp::defaultMsgHelp()->stopHUDmessage();
                   if (reply.passed()) {
                       // The dictionary is dereferenced only after passed() has confirmed the
                       // reply.
                       handleUserLoginReq(*reply.dictionary);
                   } else if (reply.outcome.layer == road::ReplyCheck::Layer::RespCode && reply.outcome.code == "0077") {
                       // This code gets a fixed text in place of the reply's own message. The
                       // alert has no delegate, so closing it moves no cursor.
                       MsgHelp::alertTitle(kAlertTitle, "用户名不存在！");
                   } else {
                       reply.show();
                   }
               }),
               // No reply at all: the next attempt goes to the next endpoint.
               [] { AppDelegateServices::setApiIndexValue(); });
}

// The message text is the only thing that tells the alerts apart. Both password messages lead to
// the password field, and an alert with another text changes nothing.
void LoginViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int) {
    if (alert.message() == kAccountMessage && accountTextField) {
        accountTextField->becomeFirstResponder();
    } else if ((alert.message() == kPasswordMessage || alert.message() == kPasswordFormatMessage) && passwordTextField) {
        passwordTextField->becomeFirstResponder();
    }
}

void LoginViewController::handleUserLoginReq(const fnd::Dictionary& reply) {
    // The password is not kept on the form once the server has accepted it.
    if (passwordTextField) passwordTextField->setText("");
    MsgHelp::defaultMsgHelp()->startHUDmessage("登录成功");
    // With a reply this overload opens the session, whereas the one without arguments, used in
    // viewWillAppear, only asks whether there is one. It comes before the requests below, which
    // concern the user just stored.
    ModelUserInfo::userDidLogin(reply);
    ModelMessage::newMessage(false, nullptr);
    ModelMessage::newMessage(true, nullptr);
    ModelUserInfo::newUserInfo([](const fnd::Dictionary&) {});
    // Captured by the block below, so the controller lives until the block has run, even if the
    // dismissal drops the last other reference to it.
    auto self = sharedSelf<LoginViewController>();
    dismissViewController(false, [self] {
        MsgHelp::defaultMsgHelp()->stopHUDmessage();
        // A payment this user left without a known outcome is asked about before anything else is paid.
        SessionListeners::startSession();
        // Still inside the completion block, so the screen has gone by the time the delegate is
        // told. The message sheet comes last, over whatever the window then shows.
        ModelUserInfo::shareModelUserInfo()->hadLogin();
        if (auto app = AppDelegateServices::defaultDelegate()) app->loginPanelClosed();
        if (ModelMessage::getHaveNew()) self->showNewMessages();
    });
    // Applies to a single edition, picked by its setting, and stands outside the completion block,
    // so it does not depend on the dismissal.
    if (OEM::valueFor("englishName").stringValue() == "velkorune") ModelUserInfo::getTerminalReceipted();
}

// The unread-messages sheet over the whole window, until it asks to be removed.
void LoginViewController::showNewMessages() {
    auto app = AppDelegateServices::defaultDelegate();
    // The conditional yields a temporary, and binding it to a const reference keeps it alive to
    // the end of the method.
    const auto& window = app ? app->window() : nullptr;
    auto sheet = std::dynamic_pointer_cast<NewMessageViewController>(ui::LayoutRegistry::createScreen("NewMessageViewController"));
    if (!window || !sheet) return;
    sheet->view()->setFrame(window->bounds());
    // Nothing else holds the sheet: its own remove block keeps it alive until the block has run.
    sheet->setRemoveBlock([sheet] {
        sheet->view()->removeFromSuperview();
        // Sheet and block hold each other, and without this neither would be freed. It has to stay
        // the last statement, because it drops the block that is running and the reference
        // captured in it.
        sheet->setRemoveBlock(nullptr);
    });
    window->addSubview(sheet->view());
}

// The return key submits from either field. With a good number and no password, the check in
// loginAction raises the password alert, and closing that alert moves the cursor to the password
// field.
bool LoginViewController::textFieldShouldReturn(ui::TextField&) {
    loginAction();
    return true;
}

// Tells the delegate at once, without waiting for the animation. A successful login closes the
// screen in handleUserLoginReq and does not pass through here, so the delegate is told once on
// either path.
void LoginViewController::dismissSelf() {
    dismissViewController(true);
    if (auto app = AppDelegateServices::defaultDelegate()) app->loginPanelClosed();
}
