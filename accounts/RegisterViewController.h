#pragma once
// Registration: mobile number, the login password twice, a code by text message or voice call, an optional
// referrer and the accepted agreement, sent as "UserRegister"; success returns to the login screen.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "common/JXTextField.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "accounts/SMSButton.h"
#include "accounts/ZkButtonSMS.h"

class RegisterViewController : public VarnelViewController, public ui::TextFieldDelegate {
public:
    RegisterViewController() : VarnelViewController("RegisterViewController") {}
    const char* className() const override { return "RegisterViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // Shows the bar that the login panel hides.
    void viewWillAppear(bool animated) override;
    // Connects both code buttons each time the screen comes on screen.
    void viewDidAppear(bool animated) override;

    void doRegister();
    void switchPasswordShow();
    void agreeClicked();
    void readAgreement();
    // The code goes to the phone field's number; while it is on its way the other container is dimmed and
    // takes no touches.
    void setSMSButton(const std::shared_ptr<SMSButton>& button, const std::shared_ptr<ui::View>& view);
    static void initLeftViewOfLoginTextField(ui::TextField& field, const std::string& imageName);
    // The server has made the account: told, and back to the login after a moment.
    void registered();
    void backToLogin();
    void back();
    bool textFieldShouldReturn(ui::TextField& field) override;

    std::shared_ptr<JXTextField> phoneTxt, passwdTxt, passwdTxt2, macTxt, recommentNo;
    std::shared_ptr<ui::Button> showPasswdSwt;
    std::shared_ptr<ui::Button> agreeButton;
    std::shared_ptr<ui::ImageView> imageViewAgree;
    std::shared_ptr<ui::View> agreeBgView;
    std::shared_ptr<ZkButtonSMS> smsButton, voiceButton;
    std::shared_ptr<ui::Button> registerBtn;
    std::shared_ptr<ui::Label> passwordLabel;

    // Put into the number and password fields when the screen loads.
    std::string tel, passwd;

private:
    void setAgreed(bool agreed);
};
