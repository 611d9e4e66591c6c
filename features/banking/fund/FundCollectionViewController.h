#pragma once
// "资金归集": money collected from a bank card into the account. The user types an amount (at most 50000
// yuan), confirms it in an alert, and the order goes to payment by card with the cardholder's signature.
// The amount is not checked here: the order registration refuses what it does not take.
#include <memory>

#include "app/VarnelViewController.h"
#include "common/MoneyTextField.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"

class FundCollectionViewController : public VarnelViewController, public ui::AlertViewDelegate {
public:
    static constexpr const char* kTitle = "资金归集";
    static constexpr const char* kAmountPrompt = "请输入归集金额";
    static constexpr const char* kConfirm = "确认";
    static constexpr const char* kAlertTitle = "友情提示";
    const char* className() const override { return "FundCollectionViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // Ends editing and asks the user to confirm the amount as shown.
    void nextBtnClick();
    // Only the button titled "确定" hands the order over, wherever it stands.
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

    std::shared_ptr<MoneyTextField> moneyTxt;
    std::shared_ptr<ui::Button> nextBtn;
};
