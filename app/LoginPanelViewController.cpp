/*
 * Builds a login form in code, sends its two fields as a "UserLogin" request and, on success,
 * records the user and closes the panel. The buttons name their actions by string, and
 * registerClass ties those strings to the methods. Both ways out, a login and the close button, go
 * through dismiss and then tell the application delegate that the panel has closed.
 */
#include "app/LoginPanelViewController.h"

#include "app/road/Request.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/SessionListeners.h"

void LoginPanelViewController::registerClass() {
    fnd::Registry::define<LoginPanelViewController>("LoginPanelViewController")
        .method("close", [](LoginPanelViewController& self, const fnd::Arguments&) { self.close(); })
        .method("login", [](LoginPanelViewController& self, const fnd::Arguments&) { self.login(); });
}

void LoginPanelViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    // The panel draws no bar of its own: its navigation controller keeps the bar hidden.
    if (auto navigation = navigationController()) navigation->setNavigationBarHidden(true);
    setTitle("登录");
    auto label = std::make_shared<ui::Label>(ui::Rect{20, 80, 280, 30});
    label->setText("请登录");
    view()->addSubview(label);
    mobileNo_ = ui::makeView<ui::TextField>(ui::Rect(20, 120, 280, 36));
    mobileNo_->setPlaceholder("手机号");
    // The last account is filled in, so a returning user needs to type just the password.
    mobileNo_->setText(ModelUserInfo::lastLoginAccount());
    view()->addSubview(mobileNo_);
    password_ = ui::makeView<ui::TextField>(ui::Rect(20, 166, 280, 36));
    password_->setPlaceholder("密码");
    password_->setSecureTextEntry(true);
    view()->addSubview(password_);
    auto submit = ui::Button::make(ui::ButtonType::Custom, ui::Rect(20, 220, 280, 44));
    submit->setTitle(std::string("登录"));
    submit->addTarget(sharedSelf(), "login", ui::ControlEventTouchUpInside);
    view()->addSubview(submit);
    // Read once, while the view loads: showDismissBtn has to be set before then, as a later change
    // adds no button.
    if (showDismissBtn) {
        auto button = std::make_shared<ui::Button>(ui::Rect{20, 20, 60, 30});
        button->setTitle(std::string("关闭"));
        button->addTarget(sharedSelf(), "close", ui::ControlEventTouchUpInside);
        view()->addSubview(button);
    }
}

void LoginPanelViewController::login() {
    // An empty field stops here with a message, and nothing is sent. The content of the fields is
    // not checked further on this side.
    if (mobileNo_->text().empty() || password_->text().empty()) {
        showInfo("请输入手机号和密码");
        return;
    }
    // A refusal shows over the panel; an unusable reply has been told of by the request client.
    const auto check = road::ReplyCheck("UserLogin")
                           .sink({road::ReplyCheck::Layer::RespCode}, [this](const std::string& m) { showInfo(m); })
                           .sink({road::ReplyCheck::Layer::Unreadable, road::ReplyCheck::Layer::OtherRequest},
                                 road::silent());
    // The check built above sorts the failures: a refusal by response code reaches showInfo, while
    // the two unusable kinds stay silent here so that the person is not told twice. The payload
    // block below handles the accepted reply.
    road::send(*this,
               road::Request("UserLogin", fnd::Dictionary{{"mobileNo", mobileNo_->text()},
                                                          {"password", password_->text()},
                                                          {"encodetype", "userpassword"},
                                                          {"obj_loading", "登录中..."}})
                   .unswitched()
                   .check(check),
               road::OnPayload([this](const fnd::Value& reply) {
                   // The order matters: the user is stored first, because the session started
                   // below asks about a payment left by this very user. The panel is dismissed
                   // before that question, and the delegate hears of the closing last.
                   ModelUserInfo::userDidLogin(*reply.dictionary());
                   dismiss();
                   // A payment this user left without a known outcome is asked about before anything else.
                   SessionListeners::startSession();
                   ModelUserInfo::shareModelUserInfo()->hadLogin();
                   if (auto app = AppDelegateServices::defaultDelegate()) app->loginPanelClosed();
               }));
}

void LoginPanelViewController::close() {
    dismiss();
    if (auto app = AppDelegateServices::defaultDelegate()) app->loginPanelClosed();
}

// The presenting controller takes the panel down; when nothing presents it, this does nothing, and
// the callers still go on to notify the delegate.
void LoginPanelViewController::dismiss() {
    if (auto presenting = presentingViewController()) presenting->dismissViewController(true);
}
