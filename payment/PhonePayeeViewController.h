#pragma once
// The common part of the two forms that pay another user named by a mobile number: the payee's number
// typed twice, at most 11 characters each, checked in a fixed order; the payee's registered name looked up
// with "UserInfoQuery" and shown (or "--"); the amount. The subclasses decide when the lookup runs, what
// the order is and how it is paid.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "common/MoneyTextField.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

class ZkPickContactsInfo;
namespace road {
struct Reply;
}

class PhonePayeeViewController : public VarnelViewController,
                                 public ui::TextFieldDelegate,
                                 public ui::AlertViewDelegate {
public:
    static constexpr int kMobileLength = 11;
    static constexpr const char* kConfirmTitle = "友情提示";

    using VarnelViewController::VarnelViewController;

    // Typing stops at 11 characters: a change is taken only where it starts at position 10 or before.
    bool textFieldShouldChangeCharacters(ui::TextField& field, fnd::text::Range range, const std::string& text) override;

    // The first failed check of the two numbers, nothing when both are good. With `bothFilled` either
    // field empty fails; else only the first field's emptiness is checked and the second is compared.
    std::optional<std::string> payeeNumbersProblem(bool bothFilled) const;
    // The checks of the numbers and the amount before the confirmation (the subclass adds its own).
    std::optional<std::string> formProblem() const;
    // "UserInfoQuery" for the second field's number.
    void sendUserInfoQuery();
    // The payee's real name from the lookup, "--" when the server knows no such user.
    void showPayeeName(const road::Reply& reply);
    // The confirmation "您确认向【number】支付【amount】元吗？".
    void askConfirmation();
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
    // Runs after "确定": fills the current order and hands it over.
    virtual void fillOrder() = 0;
    // A contact's number into both fields, then the check as at the end of editing of a number.
    void pickAbClick();
    // A number field left or filled in: once both numbers are typed they are checked and the payee looked
    // up; before, nothing is said, so that a person going from one number to the other, or to the amount
    // first, is not told off on the way ("下一步" checks the whole form).
    void payeeNumbersChanged();
    void textFieldDidEndEditing(ui::TextField& field) override;

    std::shared_ptr<ui::TextField> recvPhoneTxt;
    std::shared_ptr<ui::TextField> recvPhoneTxt2;
    std::shared_ptr<ui::Label> receiveName;
    std::shared_ptr<MoneyTextField> moneyTxt;
    std::shared_ptr<ui::Button> nextBtn;

    // The rows both layouts share, from the top of `root`: the two numbers, the name and the amount;
    // returns the y below them. The outlets are set when `screen` is given.
    static double addPayeeRows(ui::View& root, PhonePayeeViewController* screen);
    static std::shared_ptr<ui::Button> addButton(ui::View& root, ui::Rect frame, const std::string& title);

protected:
    // Whether the payee may be looked up now; when not, leaving a number says nothing.
    virtual bool payeeLookupAllowed() const { return true; }
    // The look the forms share: the action button's colour and corners, the number fields' delegate.
    void prepareForm(const std::string& maxYuan);

private:
    std::shared_ptr<ZkPickContactsInfo> contactPicker_;
};
