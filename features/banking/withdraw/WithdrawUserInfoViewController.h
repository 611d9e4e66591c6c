#pragma once
// The legal identity a withdrawal needs: legal name, identity-card number and e-mail address, kept by the
// server, which answers with the user's real-name state. On the withdrawal road (the default) the form first
// asks for the user's data: with a legal name on record it gives way to the withdrawal card list unseen,
// otherwise it fades in and gives way to the list after a successful update. On the identity road (the
// security centre, one-key activation) it shows at once and goes on to the identity-photo upload.
//
// The identity number is typed into `usrCardNoField`, the one shown: it is prefilled, locked, checked (18
// characters) and sent. `certPidTxt` stays out of sight; its placeholder is the message for a missing number.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "common/JXLabel.h"
#include "common/JXTextField.h"
#include "features/banking/withdraw/PickerSheet.h"
#include "payment/LongNumberField.h"
#include "platform/ui/Button.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

class WithdrawUserInfoViewController : public VarnelViewController,
                                       public ui::PickerViewDataSource,
                                       public ui::PickerViewDelegate,
                                       public ui::TextFieldDelegate {
public:
    static constexpr const char* kQuery = "QueryUserCash";
    static constexpr const char* kUpdate = "UserUpdateInfo";
    static constexpr const char* kNamePrompt = "请输入真实姓名";
    static constexpr const char* kNumberPrompt = "请输入身份证号码";
    static constexpr const char* kEmailPrompt = "请输入常用邮箱";
    static constexpr const char* kSubmit = "提交";
    static constexpr const char* kAgreement = "《实名注册协议》";
    static constexpr const char* kStatus = "查看认证状态";
    static constexpr const char* kLocked = "实名信息已提交，如需修改请致电客服热线";
    static constexpr const char* kAgreementTick = "同意实名注册协议";
    static constexpr const char* kAccountKindLabel = "账户类型";
    static constexpr const char* kDocumentLabel = "证件类型";
    static constexpr double kListDelaySeconds = 0.4;
    static constexpr double kLeaveDelaySeconds = 2.0;
    static constexpr double kFocusDelaySeconds = 0.1;
    static constexpr double kFadeSeconds = 0.5;

    WithdrawUserInfoViewController();
    const char* className() const override { return "WithdrawUserInfoViewController"; }
    static void registerClass();

    void setIsGetCash(bool value) { isGetCash = value; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void refresh() { requestUserInfo(); }
    void requestUserInfo();
    // The reply of the query or of the update, as the client parsed it.
    void takeReply(const std::optional<fnd::Dictionary>& reply);
    void nextBtnClick();
    void showUsrType();
    void showCardType();
    void check();
    void read();
    void checkRealName();
    void confirmDate();
    void cancelSelectDate();
    // Pops this screen without animation and pushes a new withdrawal card list.
    void showList();

    bool textFieldShouldReturn(ui::TextField& field) override;

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override;
    std::string pickerViewTitleForRow(ui::PickerView&, int row, int) override;

    // The agreement shown by read(), with the edition's name.
    static std::string agreementText();

    bool isGetCash = true;
    int type = 0;               // the account kind: always personal
    int currentPickerType = 0;  // 0 account kinds, 1 identity documents
    fnd::Array cardTypes;

    std::shared_ptr<ui::TextField> realNameTxt, emailTxt;
    std::shared_ptr<JXTextField> usrCardNoField;
    std::shared_ptr<LongNumberField> certPidTxt;
    std::shared_ptr<JXLabel> usrCardNoTextField, accountTypeLabel;
    std::shared_ptr<ui::Button> usrCardNoTypeButton, accountTypeButton;  // over the two labels
    std::shared_ptr<ui::Button> checkButton, readButton, statusButton, nextBtn;
    std::shared_ptr<ui::View> usrView, buttomView, buttom2View, helpInfo;
    std::shared_ptr<ui::ScrollView> mainScrl, mockScrl;
    std::shared_ptr<ui::PickerView> datePicker;
    std::unique_ptr<banking::PickerSheet> dateView;

private:
    void applyAccountKind();
    void showDatePicker();
    void handleQueryUserCash(const fnd::Value& reply);
    void handleUserUpdateInfo(const fnd::Dictionary& reply);
    void showForm();
    void focusLater(const std::shared_ptr<ui::TextField>& field);
};
