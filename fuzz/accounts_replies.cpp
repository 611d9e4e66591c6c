// Server replies of any bytes through the account screens' own reply handlers: the login (with the update
// check, the notices and the user information a passed login asks for next), the registration and its
// text-message code, the password recovery's code and reset, and the message centre.
#include <cstddef>
#include <cstdint>

#include "accounts/AccountsClasses.h"
#include "accounts/FindPasswordViewController.h"
#include "accounts/LoginViewController.h"
#include "accounts/RegisterViewController.h"
#include "accounts/ResetPasswordViewController.h"
#include "accounts/SMSButton.h"
#include "accounts/SecurityPasswordField.h"
#include "accounts/ZkButtonSMS.h"
#include "fuzz/app_fuzz_screens.h"
#include "platform/ui/Button.h"

namespace {

// Built on the first call and then shared by every input of the run, so the account classes are
// handed over for registration once, not per input.
fuzz_screens::Harness& harness() {
    static fuzz_screens::Harness h("accounts_replies_fuzz", registerAccountsClasses);
    return h;
}

// Both fields are filled before the action, so the login has an account and a password to work
// with.
void login() {
    harness().show<LoginViewController>("LoginViewController", [](LoginViewController& login) {
        if (!login.accountTextField || !login.passwordTextField) return;
        login.accountTextField->setText("13800138000");
        login.passwordTextField->setText("123456");
        login.loginAction();
    });
}

// Goes through the form in a user's order: fields, agreement, text-message code, then
// registration. The two passwords are equal on purpose, so that a comparison of them would pass.
void registration() {
    harness().show<RegisterViewController>("RegisterViewController", [](RegisterViewController& form) {
        if (!form.phoneTxt || !form.passwdTxt || !form.passwdTxt2 || !form.macTxt) return;
        form.phoneTxt->setText("13900139000");
        form.passwdTxt->setText("123456");
        form.passwdTxt2->setText("123456");
        form.macTxt->setText("246810");
        // Clicked only while unselected, as a click on a button already selected could take the
        // agreement back.
        if (form.agreeButton && !form.agreeButton->isSelected()) form.agreeClicked();
        if (form.smsButton && form.smsButton->button()) form.smsButton->button()->requestSMS();
        form.doRegister();
    });
}

// Stops after asking for the code; the new password is covered by reset, which opens its own
// screen.
void recovery() {
    harness().show<FindPasswordViewController>("FindPasswordViewController", [](FindPasswordViewController& form) {
        if (!form.phoneTextField || !form.voiceButton || !form.voiceButton->button()) return;
        form.phoneTextField->setText("13800138000");
        form.voiceButton->button()->requestSMS();
    });
}

// Opens the last recovery step directly, so the phone, card number, code and name are set by hand
// here.
void reset() {
    harness().show<ResetPasswordViewController>("ResetPasswordViewController", [](ResetPasswordViewController& form) {
        form.phoneNo = "13800138000";
        form.cardNo = "110101199003070011";
        form.macTxt = "246810";
        form.nameTxt = "测试用户";
        if (!form.psdField1 || !form.psdField2) return;
        form.psdField1->setText("654321");
        form.psdField2->setText("654321");
        form.confirm();
    });
}

}  // namespace

// A screen shown for each input.
extern "C" long posFuzzReplayRuns() { return 300; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Pairs request names with the function that shows the screen sending them. GetMobileMac
    // stands in two entries because registration and recovery each handle its reply in their own
    // screen. The message centre needs no filled fields or taps, so it is just shown.
    harness().play(data, size,
                   {{{"UserLogin", "ClientUpdate2", "UserInfoQuery"}, login},
                    {{"UserRegister", "GetMobileMac"}, registration},
                    {{"GetMobileMac"}, recovery},
                    {{"RetrievePassword"}, reset},
                    {{"GetPublicNotice"}, [] { harness().show("MessageViewController"); }}});
    return 0;
}
