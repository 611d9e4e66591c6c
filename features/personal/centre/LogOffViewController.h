#pragma once
// The account cancellation: reasons (toggle buttons), the login password twice, a code to the user's own
// number and agreement to the cancellation agreement; after a confirmation "OutAcountInfo" goes straight
// to the server. When the server accepts, the session is cleared, the remembered account forgotten and the
// login shown over the first tab.
#include <memory>
#include <string>
#include <vector>

#include "accounts/ReadProtocolViewController.h"
#include "accounts/SMSButton.h"
#include "accounts/ZkButtonSMS.h"
#include "app/VarnelViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class LogOffViewController : public VarnelViewController, public ui::AlertViewDelegate {
public:
    static constexpr const char* kApplication = "OutAcountInfo";
    static constexpr const char* kMerchantId = "0014000006";
    static constexpr int kConfirmTag = 300;
    static constexpr int kResultTag = 301;
    // The reasons the form offers, in button order.
    static constexpr const char* kReasons[] = {"不再使用", "账户安全顾虑", "手续费太高", "其他原因"};

    LogOffViewController() : VarnelViewController("LogOffViewController") {}
    const char* className() const override { return "LogOffViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // The titles of the chosen buttons, in button order, joined with ";".
    static std::string joinedReasons(const std::vector<std::shared_ptr<ui::Button>>& buttons);

    void chooseLogOffReason(ui::Button& button);
    void agree();
    void readAgreement();
    void logOff();
    void setSMSButton(const std::shared_ptr<SMSButton>& button, const std::shared_ptr<ui::View>& view);
    void requestLogOff();
    void payResult(const std::string& message, bool succeed);
    void handleOutAcountInfo();
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

    std::shared_ptr<ui::TextField> account, password, password2, mac;
    std::vector<std::shared_ptr<ui::Button>> reasonBtn;
    std::shared_ptr<ui::Button> agreeBtn, logoffProtocolBtn, logOffBtn;
    std::shared_ptr<ZkButtonSMS> smsButton, voiceButton;
};

// The cancellation agreement: the agreement screen with the bundle text "LogoutProtocol.txt" as it is.
class LogOffProtocolViewController : public ReadProtocolViewController {
public:
    const char* className() const override { return "LogOffProtocolViewController"; }
    static void registerClass();
    void viewDidLoad() override;
};
