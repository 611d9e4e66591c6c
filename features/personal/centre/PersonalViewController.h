#pragma once
// The personal-centre tab: the user's phone number, head photo and two balances above a menu from the
// bundle list "PersonalItemList" ("ItemList"). Each row names one of the screen's row methods, reached only
// through its registry table; a row whose screen is not built in opens nothing. The screen also changes
// the head photo (taken or picked, cut to 150 × 150, uploaded as JPEG hex) and logs the user out.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "common/ZkImagePicker.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class PersonalViewController : public VarnelViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public ui::ActionSheetDelegate,
                               public ui::AlertViewDelegate,
                               public ZkImagePickerDelegate {
public:
    static constexpr const char* kEnquiry = "DravikAcctEnquiry";
    static constexpr const char* kInstruction = "GetUserInstruction";
    static constexpr const char* kUpload = "UserPictureUpload";
    static constexpr double kPhotoSide = 150;
    static constexpr double kPhotoQuality = 0.7;
    // The row methods, in the order of the menu they may appear in.
    static constexpr const char* kRowMethods[] = {
        "showMyShop",    "withdrawal",         "showMyPoints",   "showTradeList", "showFundelo",
        "showMessageView", "showPrepaidCardView", "showSwipeCards", "posDeviceCheck", "securityCenter",
        "logOff",        "logout",             "updateHelpInfo",
    };

    const char* className() const override { return "PersonalViewController"; }
    // The class with its row methods, and its layout.
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // Row methods.
    void showMyShop();
    void withdrawal();
    void showMyPoints();
    void showTradeList();
    void showFundelo();
    void showMessageView();
    void showPrepaidCardView();
    void showSwipeCards();
    void posDeviceCheck();
    void securityCenter();
    void logOff();
    void logout();
    void updateHelpInfo();

    void headBtnAction();
    void requestAcctEnquiry();
    void upDateUserInfo();
    void updateHeadImage();
    // The photo cut to 150 × 150 and sent as upper-case JPEG hex.
    void uploadPhoto(const ui::ImagePtr& photo);
    void handleIAcctBalanceEnquiry(const fnd::Value& reply);
    void handleImageUpload(const fnd::Value& reply);

    // Whether "authenFlag" lets the user into the shop and withdrawals (3 or 6).
    static bool realNamePassed(const fnd::Value& authenFlag);
    // Every byte as two upper-case hexadecimal digits.
    static std::string hexText(const fnd::Bytes& bytes);
    // Whether the text forms an address the photo can be loaded from.
    static bool formsURL(const std::string& text);

    int numberOfSectionsInTableView(ui::TableView&) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRow(ui::TableView& table, ui::IndexPath path) override;
    std::optional<double> tableViewHeightForRow(ui::TableView&, ui::IndexPath) override { return 44; }
    std::optional<double> tableViewHeightForHeaderInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView&, int section) override;
    void tableViewDidSelectRow(ui::TableView& table, ui::IndexPath path) override;

    void actionSheetDidDismissWithButtonIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
    void zKImagePicker(ZkImagePicker& picker, const ui::ImagePickerInfo& info) override;

    fnd::Array listArray;
    std::shared_ptr<ui::TableView> tableView;
    std::shared_ptr<ui::View> userInfoView, logOutView;
    std::shared_ptr<ui::Label> userPhoneLabel, userTotleAmtLabel, userCashLabel;
    std::shared_ptr<ui::ImageView> headerImageView;
    std::shared_ptr<ui::Button> headButton, logoutBtn, shopCenterBtn;

private:
    static void buildViews(PersonalViewController& screen, ui::View& root);
    // Pushes the registered screen (from its layout when it has one) with the tab bar hidden; nothing when
    // the class is not built in.
    void open(const char* className, const std::function<void(ui::ViewController&)>& prepare = {});
    // The real-name gate: true when passed, else the alert.
    bool passRealNameGate();

    std::weak_ptr<ui::AlertView> logoutAlert_;
};
