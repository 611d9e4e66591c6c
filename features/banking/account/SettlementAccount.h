#pragma once
// "提现账户设定": the settlement account, the user's debit card to which withdrawals are paid (a bound card of
// kind "01"). The display shows it ("GetBankCardList2") and opens the edit form, or the add form while there is
// none; the add and edit forms choose bank, province, city and branch with the pickers and save with
// "BankCardBind", then push a fresh display.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "features/banking/account/BankPickers.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class BankCardInfoViewController : public VarnelViewController {
public:
    static constexpr const char* kTitle = "提现账户设定";
    static constexpr const char* kQuery = "GetBankCardList2";
    const char* className() const override { return "BankCardInfoViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // Back to the first screen of the stack, past the forms that pushed this one.
    void goBack() override;
    // The edit form of the shown account; the add form while there is none.
    void editBankCard();
    void showEntry(const fnd::Value& entry);

    std::shared_ptr<ui::TextField> cardNameTextField, cardNoTextField, bankTextField, proviceTextField, cityTextField,
        bankBranchTextField, phoneTextField;
    fnd::Value bankCardInfo;
};

// The fields, pickers, grouping and ordered checks the add and edit forms share.
class SettlementFormBase : public VarnelViewController,
                           public ui::TextFieldDelegate,
                           public BankSelectDelegate,
                           public ProvinceSelectDelegate,
                           public CitySelectDelegate,
                           public BankBranchSelectDelegate {
public:
    static constexpr const char* kBind = "BankCardBind";
    static constexpr const char* kNamePrompt = "请输入开户人姓名";
    static constexpr const char* kCardPrompt = "请输入银行卡号";
    static constexpr const char* kConfirmPrompt = "请再次输入银行卡号";
    static constexpr const char* kSave = "保存";

    void viewDidLoad() override;

    void selectBank();
    void selectProvince();
    void selectCity();
    void selectBranch();
    void setTheBank(const fnd::Value& bank) override;
    void setTheProvince(const fnd::Value& province) override;
    void setTheCity(const fnd::Value& city) override;
    void setTheBankBranch(const fnd::Value& branch) override;
    bool textFieldShouldChangeCharacters(ui::TextField& field, fnd::text::Range range,
                                         const std::string& replacement) override;

    // The gate and the ordered checks; then "BankCardBind" for the card index. A saved account shows on a
    // fresh display; a refusal shows its text and the form keeps its content.
    void saveBankInfo();

    std::shared_ptr<ui::TextField> cardNameTextField, phoneTextField, cardNoTextField, cardNoConfirmTextField,
        bankTextField, provinceTextField, cityTextField, bankBranchTextField;
    std::string bankId, provinceId, cityId, branchId;

protected:
    virtual std::string cardIdx() const = 0;
    void pushDisplay();
    // The binding's fields once the form passes its checks; nothing (and the refusal shown) otherwise.
    std::optional<fnd::Dictionary> bindFields();
};

class BankCardAddViewController : public SettlementFormBase {
public:
    const char* className() const override { return "BankCardAddViewController"; }
    static void registerClass();

protected:
    std::string cardIdx() const override { return "00"; }
};

class BankCardUpdateViewController : public SettlementFormBase {
public:
    const char* className() const override { return "BankCardUpdateViewController"; }
    static void registerClass();
    void viewDidLoad() override;

    fnd::Value bankCardInfo;

protected:
    std::string cardIdx() const override { return bankCardInfo["cardIdx"].stringValue(); }
};
