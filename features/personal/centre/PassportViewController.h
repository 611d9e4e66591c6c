#pragma once
// The password change: the old password, the new one twice and a code sent to the user's own number by
// text message or voice call (the two code buttons block each other while one counts down). The checks
// run in a fixed order and the first failure ends the attempt; a change the server accepts closes the
// screen 2 s later.
#include <memory>
#include <string>
#include <vector>

#include "accounts/SMSButton.h"
#include "accounts/ZkButtonSMS.h"
#include "app/VarnelViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class PassportViewController : public VarnelViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate {
public:
    static constexpr const char* kApplication = "UserUpdatePwd";
    static constexpr double kPopDelaySeconds = 2.0;

    PassportViewController() : VarnelViewController("PassportViewController") {}
    const char* className() const override { return "PassportViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    // The first failing check's text and whether it shows as an alert; nothing when all pass (the trade
    // switch is asked separately).
    struct Refusal {
        std::string text;
        bool alert = false;
    };
    static std::optional<Refusal> check(const std::string& oldPassword, const std::string& newPassword,
                                        const std::string& repeated, const std::string& code);

    void submicClick();
    void setSMSButton(const std::shared_ptr<SMSButton>& button, const std::shared_ptr<ui::View>& view);
    void handleUserUpdatePwd();
    void returnToParent();

    int numberOfSectionsInTableView(ui::TableView&) override { return 2; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override { return section == 0 ? 1 : 4; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 50; }

    std::shared_ptr<ui::TableView> passwdTbl;
    std::shared_ptr<ui::TableViewCell> oldPasswdCell, newPasswdCell, newPasswdCell2, macCell, macSendCell;
    std::shared_ptr<ui::TextField> oldPwdTxt, newPasswdTxt, newPasswdTxt2, macTxt;
    std::shared_ptr<ZkButtonSMS> smsButton, voiceButton;
    std::vector<std::shared_ptr<ui::ImageView>> bgViews;
    std::shared_ptr<ui::Button> nextBtn;
};
