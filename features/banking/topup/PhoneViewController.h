#pragma once
// "手机充值": a mobile-phone top-up. The number typed twice (or taken from the contacts or the own account),
// an amount from the bundle's list "PhoneCharge", and the order goes to payment by the balance or by card.
// A number stored in the Documents store under "CHARGE_PHONNUMBER" starts in the first field.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "common/CustomPickerView.h"
#include "common/PickerShadowView.h"
#include "common/ZkPickContactsInfo.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

class PhoneViewController : public VarnelViewController,
                            public ui::TextFieldDelegate,
                            public CustomPickerViewDelegate {
public:
    enum Tag { NoActionTag = 100, AmountTag = 101 };
    static constexpr const char* kTitle = "手机充值";
    static constexpr const char* kNumberPrompt = "请输入充值手机号码";
    static constexpr const char* kConfirmPrompt = "请再次输入充值手机号码";
    static constexpr const char* kAmount = "充值金额";
    static constexpr const char* kContacts = "通讯录";
    static constexpr const char* kOwnNumber = "本机号码";
    static constexpr const char* kSubmit = "下一步";
    static constexpr const char* kStoredNumber = "CHARGE_PHONNUMBER";
    const char* className() const override { return "PhoneViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void nextStep() override;
    // The amount button (tag 101) opens the amount list; other tags do nothing.
    void buttonClick(int tag);
    void showPickerView();
    void pickAbClick();
    void pickSelf();

    // Typing stops once a field holds 11 bytes; replacing or deleting one character still works.
    bool textFieldShouldChangeCharacters(ui::TextField& field, fnd::text::Range range,
                                         const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    fnd::Array customPickerSourceArray(CustomPickerView&) override;
    void customPickerView(CustomPickerView& picker, const fnd::Array& keys, const fnd::Array& values) override;
    void customPickerViewHide(CustomPickerView&) override;
    std::string customPickerViewTitle(CustomPickerView&) override { return kAmount; }
    bool customPickerViewItemIsIncrease(CustomPickerView&) override { return true; }
    std::optional<std::string> customPickerViewKey(CustomPickerView&, int) override { return chargeMoney; }

    std::shared_ptr<ui::TextField> czPhoneNumber, czPhoneNumber2, czMoney;
    std::shared_ptr<ui::Button> submitBtn;
    std::shared_ptr<ui::ScrollView> scroll;
    std::shared_ptr<ui::View> back;
    std::string chargeMoney = "100";  // the chosen amount in whole yuan, a key of "PhoneCharge"
    std::shared_ptr<PickerShadowView> pickerShadowView;

private:
    std::shared_ptr<ZkPickContactsInfo> picker_;
};
