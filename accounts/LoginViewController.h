#pragma once
// The login screen, the only way into a session: checks the mobile number and password, sends "UserLogin"
// (the password travels as an encrypted password block), stores the session, starts the follow-up
// requests of a fresh session and closes. A login request without any reply moves the API endpoint on,
// so that the next attempt goes elsewhere. Registration and password recovery start here.
#include <memory>
#include <string>
#include <string_view>

#include "common/OstrelUIViewController.h"
#include "platform/net/HttpRequest.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "protocol/RequestGate.h"

class LoginViewController : public ui::ViewController,
                            public OstrelUIViewController,
                            public net::HttpRequestDelegate,
                            public ui::TextFieldDelegate,
                            public ui::AlertViewDelegate {
public:
    static constexpr const char* kAccountMessage = "请输入正确的手机号码";
    static constexpr const char* kPasswordMessage = "请输入登录密码";
    // A password that the block encryption cannot carry (shared with registration and password reset).
    static constexpr const char* kPasswordFormatMessage = "登录密码只能包含字母、数字和符号，且不超过82位";

    const char* className() const override { return "LoginViewController"; }
    static void registerClass();

    // Whether the password, in the password block sent with that phone, fits the block encryption: ASCII
    // only, and the block within one 1024-bit RSA block (117 bytes).
    static bool passwordFitsBlock(std::string_view password, std::string_view phone);

    void leftAction();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void registAction();
    void findPasswordAction();
    void loginAction();
    void dismissSelf();

    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
    // A session opened by the server's "UserLogin" answer.
    void handleUserLoginReq(const fnd::Dictionary& reply);
    bool textFieldShouldReturn(ui::TextField& field) override;

    bool hideNavBar = false;
    // YES hides the close button; the login panel always sets it.
    bool showDismissBtn = false;
    std::shared_ptr<ui::ImageView> logoImage;
    std::shared_ptr<ui::TextField> accountTextField;
    std::shared_ptr<ui::TextField> passwordTextField;
    std::shared_ptr<ui::Button> submitBtn;
    std::shared_ptr<ui::Button> dismissBtn;

private:
    void pushScreen(const char* className);

    RequestGate gate_;
    void showNewMessages();
};
