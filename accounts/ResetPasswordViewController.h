#pragma once
// The second step of password recovery: the new password twice on the secure keypad, its strength shown
// while it is typed, and "RetrievePassword" with what the first step collected.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "accounts/SecurityPasswordField.h"

class ResetPasswordViewController : public VarnelViewController, public ui::TextFieldDelegate {
public:
    static constexpr double kLevelStep = 97;

    ResetPasswordViewController() : VarnelViewController("ResetPasswordViewController") {}
    const char* className() const override { return "ResetPasswordViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void confirm();
    // Moves and colours the strength indicator for the field's text.
    void checkPassword(const ui::TextField& field);
    // The number of character classes (digits, capitals, small letters, others) in the text.
    static int checkStrong(std::string_view text);
    static int charMode(char c);
    static int bitTotal(int bits);
    // The server has set the new password: told, and back to the first screen.
    void passwordReset();
    void back();

    // Handed over by the first step.
    std::string phoneNo;
    std::string cardNo;
    std::string macTxt;
    std::string nameTxt;

    std::shared_ptr<SecurityPasswordField> psdField1;
    std::shared_ptr<SecurityPasswordField> psdField2;
    std::shared_ptr<ui::View> strongCheckBar;
    std::shared_ptr<ui::Label> strongCheckLabel;
    std::shared_ptr<ui::View> level1View, level2View, level3View;
    std::shared_ptr<ui::Button> nextBtn;
};
