#pragma once
// Payment of the current order from the user's account balance: the order number, the amount and the
// available balance, two ways to get a one-time code (text message or voice call, one usable while the
// other counts down), the account password and the code. It sends nothing itself: Next hands both texts
// to the order payment screen's callback, which sends "DravikAcctPay".
#include <functional>
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

class SMSButton;
class ZkButtonSMS;

class AccountPayViewController : public VarnelViewController {
public:
    using PayInfo = std::function<void(const std::string& password, const std::string& mobileMac)>;

    AccountPayViewController() : VarnelViewController("AccountPayViewController") {}
    const char* className() const override { return "AccountPayViewController"; }

    // The class with its actions, and its layout.
    static void registerClass();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidUnload() override;

    void getPayInfo(PayInfo payInfo) { this->payInfo = std::move(payInfo); }
    // Both fields filled: the callback gets the texts as typed and the screen pops; an empty field shows its
    // placeholder, and a password the encryption block cannot carry (too long, not ASCII) the login
    // screen's message for it.
    void nextBtnAction();
    // The code goes to the user's own number for this business; while it counts down the other holder is
    // dimmed and takes no touches.
    void setSMSButton(SMSButton& button, const std::shared_ptr<ZkButtonSMS>& other);

    PayInfo payInfo;
    // Outlets of the layout.
    std::shared_ptr<ui::Label> orderIdLabel;
    std::shared_ptr<ui::Label> amountLabel;
    std::shared_ptr<ui::Label> blanceAmountLabel;
    std::shared_ptr<ui::TextField> psdInputTextField;
    std::shared_ptr<ui::TextField> smsCodeTextField;
    std::shared_ptr<ZkButtonSMS> smsButton;
    std::shared_ptr<ZkButtonSMS> voiceButton;
    std::shared_ptr<ui::Button> nextBtn;
};
