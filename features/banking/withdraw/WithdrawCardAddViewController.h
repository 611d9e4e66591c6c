#pragma once
// "增加银行卡": binds a new withdrawal card (kind "01"). Bank first, then province, city and branch from the
// pickers; the number typed twice or read by the reader; the user confirms the holder's name and the form sends
// "BankCardBind". The back button skips an agreement screen below the form.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "features/banking/account/BankPickers.h"
#include "payment/CardRead.h"
#include "payment/LongNumberField.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

class WithdrawCardAddViewController : public VarnelViewController,
                                      public BankSelectDelegate,
                                      public WDCitySelectDelegate,
                                      public BankBranchSelectDelegate,
                                      public ui::AlertViewDelegate {
public:
    enum Tag { ProvinceTag = 1, CityTag = 2, BankTag = 3, BranchTag = 4 };
    static constexpr const char* kTitle = "增加银行卡";
    static constexpr const char* kProvincePrompt = "请选择开户行省份";
    static constexpr const char* kCityPrompt = "请选择开户行城市";
    static constexpr const char* kBankPrompt = "请选择开户银行";
    static constexpr const char* kBranchPrompt = "请选择开户行网点";
    static constexpr const char* kCardPrompt = "请输入12位以上银行卡号";
    static constexpr const char* kConfirmPrompt = "请再次输入银行卡号";
    static constexpr const char* kNext = "下一步";
    static constexpr const char* kConfirmTitle = "友情提示";
    const char* className() const override { return "WithdrawCardAddViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void selectBtnClick(int tag);
    // Reads a card and shows its number, grouped, in the number field and its confirmation.
    void swipGetCardNo();
    void nextBtnClick();
    // Skips an agreement screen below the form.
    void gotoBackEx(const std::shared_ptr<fnd::Object>& sender) override;

    void setTheBank(const fnd::Value& bank) override;
    void itemDidSelected(const fnd::Value& item, int type) override;
    void setTheBankBranch(const fnd::Value& branch) override;
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

    int type = 0;  // 0 personal account, 1 company account
    fnd::Value bank, province, city, subbank;
    fnd::Array cityInfo;
    std::shared_ptr<ui::TextField> bankTxt, bankProvinceTxt, bankCityTxt, bankNameTxt, cardName;
    std::shared_ptr<LongNumberField> cardNo, cardNoConfirm;
    std::shared_ptr<ui::Label> userNameLabel;
    std::shared_ptr<ui::Button> nextBtn;

private:
    CardRead cardRead_;  // the card-number read of the form
};
