#pragma once
// The login panel shown while no login screen is registered under "LoginViewController": the mobile number
// and password, a login that opens the session ("UserLogin", the password sent as a password block), and
// a close button.
#include "app/VarnelViewController.h"
#include "platform/ui/TextField.h"

class LoginPanelViewController : public VarnelViewController {
public:
    const char* className() const override { return "LoginPanelViewController"; }
    bool showDismissBtn = false;

    void viewDidLoad() override;
    // The panel goes without a login.
    void close();
    void login();

    // Makes "close" and "login" reachable as the buttons' actions.
    static void registerClass();

private:
    void dismiss();

    std::shared_ptr<ui::TextField> mobileNo_, password_;
};
