#pragma once
// "提款信息": the amount of a withdrawal to the card chosen in the card list. The screen asks how much of the
// account balance may be withdrawn (normal and fast), takes the amount and the kind of withdrawal (fast, with
// a fee the server computes, or normal and free), checks the amount against the balance of that kind and
// hands everything to the confirmation. Nothing is withdrawn here.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/VarnelViewController.h"
#include "common/MoneyTextField.h"
#include "features/banking/withdraw/PickerSheet.h"
#include "common/Money.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "protocol/ModelBankCard.h"

class WithdrawViewController : public VarnelViewController,
                               public ui::PickerViewDataSource,
                               public ui::PickerViewDelegate {
public:
    static constexpr const char* kMerchantId = "0009000001";
    static constexpr const char* kProductId = "0000000001";
    static constexpr const char* kBalance = "DravikAcctEnquiry";
    static constexpr const char* kFee = "GetWithdrawalsFee";
    static constexpr const char* kNormalKey = "0";
    static constexpr const char* kFastKey = "1";
    static constexpr const char* kMaxAmount = "200000";  // yuan
    static constexpr const char* kAmountPrompt = "请输入提款金额";
    static constexpr const char* kCashTypeLabel = "提现方式";
    static constexpr const char* kNext = "下一步";
    static constexpr const char* kNormalText = "普通提现(免手续费)";
    static constexpr const char* kFastText = "快速提现";

    const char* className() const override { return "WithdrawViewController"; }
    static void registerClass();

    void setBankcard(const ModelBankCard& card) { bankcard = card; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void sendRequest();
    void showCashType();
    void nextBtnClick();
    void getWithdrawalsFee();
    void gotoNextViewController();
    void confirmDate();
    void cancelSelectDate();
    void refreshCachSelect();

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override { return int(cashTypeList.size()); }
    std::string pickerViewTitleForRow(ui::PickerView&, int row, int) override;
    void pickerViewDidSelectRow(ui::PickerView&, int row, int) override { pickerSelectedIndex = row; }
    double pickerViewWidthForComponent(ui::PickerView&, int) override;
    double pickerViewRowHeightForComponent(ui::PickerView&, int) override { return 44; }

    ModelBankCard bankcard;
    // The withdrawable balances of the last successful balance reply, in fen, compared as integers.
    Money::Fen cashAvailableAmt = 0;
    Money::Fen cashAvailableFastAmt = 0;
    std::vector<std::string> cashTypeList;
    int pickerSelectedIndex = 1;
    std::string cashTypeKey = kFastKey;
    Money::Fen transFee = 0;  // from the last successful fee reply
    Money::Fen transAmt = 0;

    std::shared_ptr<MoneyTextField> withdrawMoneyTxt;
    std::shared_ptr<ui::TextField> cashType;
    std::shared_ptr<ui::Button> cashTypeButton;  // over cashType: a tap opens the picker
    std::shared_ptr<ui::Label> availableMoneyLabel, availableFastMoneyLabel;
    std::shared_ptr<ui::Label> bankLabel, bankCityLabel, cardNoLabel, nameLabel, phoneLabel;
    std::shared_ptr<ui::PickerView> cashTypePickerView;
    std::shared_ptr<ui::Button> nextBtn;
    std::shared_ptr<ui::ScrollView> scrollV;
    std::shared_ptr<ui::View> withdrawBg;
    std::unique_ptr<banking::PickerSheet> dateView;  // built on first use

private:
    void handleDravikAcctEnquiry(const fnd::Value& reply);
    void handleGetWithdrawalsFee(const fnd::Value& reply);
};
