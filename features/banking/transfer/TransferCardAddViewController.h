#pragma once
// "添加转账账户信息": a new payee's name, card number (typed twice or read by the reader), bank, province, city
// and branch. After the user confirms the number the transfer form opens with a payee record made here; the
// server is not told (the payee lives only in that form and its order).
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "features/banking/account/BankPickers.h"
#include "payment/LongNumberField.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "protocol/ModelBankCard.h"

class TransferCardAddViewController : public VarnelViewController,
                                      public BankSelectDelegate,
                                      public ProvinceSelectDelegate,
                                      public CitySelectDelegate,
                                      public BankBranchSelectDelegate,
                                      public ui::AlertViewDelegate,
                                      public ui::TextFieldDelegate {
public:
    static constexpr const char* kNamePrompt = "请输入收款人姓名";
    static constexpr const char* kCardPrompt = "请输入收款银行卡号";
    static constexpr const char* kCardAgainPrompt = "请再次输入收款银行卡号";
    static constexpr const char* kBankPrompt = "请选择收款银行";
    static constexpr const char* kProvincePrompt = "请选择开户省份";
    static constexpr const char* kCityPrompt = "请选择开户城市";
    static constexpr const char* kBranchPrompt = "请选择开户支行";
    static constexpr const char* kSubmit = "下一步";
    static constexpr const char* kConfirmTitle = "友情提醒";

    TransferCardAddViewController() : VarnelViewController("TransferCardAddViewController") {}
    const char* className() const override { return "TransferCardAddViewController"; }
    // The class and the layout "TransferCardAddViewController".
    static void registerClass();

    void setViewType(int type) { viewType = type; }
    void viewDidLoad() override;
    void selectBtnClick();
    void selectProvinceClick();
    void selectCityClick();
    void selectBranchClick();
    void addbtnClick() { showInfo(); }
    // Checks the form and asks the user to confirm the number.
    using VarnelViewController::showInfo;
    void showInfo() override;
    // Reads a card and shows its number, grouped, in the number field and its confirmation.
    void swipGetCardNo();
    // The payee as the form holds it.
    ModelBankCard payeeRecord() const;

    void setTheBank(const fnd::Value& bank) override;
    void setTheProvince(const fnd::Value& province) override;
    void setTheCity(const fnd::Value& city) override;
    void setTheBankBranch(const fnd::Value& branch) override;
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    int viewType = 0;
    std::shared_ptr<ui::TextField> bankTxt, bankCityTxt, bankNameTxt, cardName, bankProvinceTxt;
    std::shared_ptr<LongNumberField> cardNo, cardNo2;
    std::shared_ptr<ui::Button> submitBtn;
    std::string provinceId, cityId, bankId, branchId;
    std::shared_ptr<ui::ScrollView> scrollview;

private:
    void push(const std::shared_ptr<ui::ViewController>& picker);
    // The field asked to take the focus 0.1 s later.
    void focusLater(const std::shared_ptr<ui::TextField>& field);
};
