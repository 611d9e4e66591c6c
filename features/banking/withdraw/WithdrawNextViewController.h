#pragma once
// "交易确认": the last step of a withdrawal. It shows the amount (for a fast withdrawal also the fee and the
// total), takes a code sent to the user's own phone (by text message or voice call) and the login password,
// and sends the cash-out, which always carries the typed amount: once, not again while it is out nor after
// it was accepted. Success returns to the root screen 2 s later; a refusal keeps both entries for another
// try.
#include <memory>
#include <string>

#include "accounts/SecurityPasswordField.h"
#include "accounts/ZkButtonSMS.h"
#include "app/VarnelViewController.h"
#include "common/Money.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "protocol/ModelBankCard.h"

class WithdrawNextViewController : public VarnelViewController {
public:
    static constexpr const char* kCashOut = "DravikCash";
    static constexpr const char* kCodeType = "DravikAcctPay";
    static constexpr const char* kCodePrompt = "请输入手机验证码";
    static constexpr const char* kPasswordPrompt = "请输入登录密码";
    static constexpr const char* kConfirm = "确认提款";
    static constexpr double kHomeDelaySeconds = 2.0;
    static constexpr double kOperateShift = 80;  // the code block moves down under the fee block

    const char* className() const override { return "WithdrawNextViewController"; }
    static void registerClass();

    void setBankcard(const ModelBankCard& card) { bankcard = card; }
    void setCashTypeKey(std::string key) { cashTypeKey = std::move(key); }
    void setRealReceiveAmt(Money::Fen fen) { realReceiveAmt = fen; }
    void setTransFee(Money::Fen fen) { transFee = fen; }
    void setTransAmt(Money::Fen fen) { transAmt = fen; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void nextBtnClick();
    // The code button sends its code to the user's own number; while it counts down the other is dimmed.
    void setSMSButton(const std::shared_ptr<SMSButton>& button, const std::shared_ptr<ui::View>& other);
    void goHome();

    ModelBankCard bankcard;
    std::string cashTypeKey;
    Money::Fen realReceiveAmt = 0;
    Money::Fen transFee = 0;
    Money::Fen transAmt = 0;

    std::shared_ptr<ui::Label> transName, dravikAccount, transAmtLabel, transFeeLabel, realReceiveAmtLabel;
    std::shared_ptr<ui::TextField> macText;
    std::shared_ptr<SecurityPasswordField> passwordText;
    std::shared_ptr<ZkButtonSMS> smsButton, voiceButton;
    std::shared_ptr<ui::View> infoView, operateView;
    std::shared_ptr<ui::Button> nextBtn;
    std::shared_ptr<ui::ScrollView> scrollV;

private:
    void handleDravikCash(const fnd::Value& reply);
};
