#pragma once
// The login panel shown while no real login screen is registered under "LoginViewController": a titled
// screen with a close button that dismisses it, so the session-end and login-gate paths can be exercised.
#include "platform/ui/ViewController.h"

class LoginPanelViewController : public ui::ViewController {
public:
    const char* className() const override { return "LoginPanelViewController"; }
    bool showDismissBtn = false;

    void viewDidLoad() override;
    void close();

    // Makes "close" reachable as the close button's action.
    static void registerClass();
};
