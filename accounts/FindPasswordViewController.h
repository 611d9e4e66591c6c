#pragma once
// The first step of password recovery: the registered mobile number, the identity-card number and the name,
// a verification code by text message or voice call, and a local check before the second step takes over.
// It sends nothing itself; its code buttons send theirs.
#include <memory>

#include "app/VarnelViewController.h"
#include "common/JXTextField.h"
#include "platform/ui/Button.h"
#include "accounts/SMSButton.h"
#include "accounts/ZkButtonSMS.h"

class FindPasswordViewController : public VarnelViewController {
public:
    FindPasswordViewController() : VarnelViewController("FindPasswordViewController") {}
    const char* className() const override { return "FindPasswordViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // Shows the bar that the login panel hides.
    void viewWillAppear(bool animated) override;
    // Connects both code buttons each time the screen comes on screen.
    void viewDidAppear(bool animated) override;
    // The code goes to the number field's number; while it is on its way the other container is dimmed
    // and takes no touches.
    void setSMSButton(const std::shared_ptr<SMSButton>& button, const std::shared_ptr<ui::View>& view);
    void back();
    // Checks the input and hands it to the second step.
    void next();

    std::shared_ptr<JXTextField> phoneTextField;
    std::shared_ptr<JXTextField> cardNoField;
    std::shared_ptr<JXTextField> macTxt;
    std::shared_ptr<JXTextField> nameTextField;
    std::shared_ptr<ZkButtonSMS> smsButton;
    std::shared_ptr<ZkButtonSMS> voiceButton;
    std::shared_ptr<ui::Button> submitBtn;
};
