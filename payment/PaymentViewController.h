#pragma once
// "当面付款": pays another user, named by a mobile number, with a bank card on the reader and the
// cardholder's signature. The payee's name is looked up once both numbers are typed; a purpose (the
// order's product id) is picked from "PayType" unless the edition fixes it, a reason from "PayReason" is
// shown only. The order "0002000002" then goes to the order payment screen.
#include <memory>
#include <string>

#include "common/CustomPickerView.h"
#include "common/PickerShadowView.h"
#include "payment/PhonePayeeViewController.h"

class PaymentViewController : public PhonePayeeViewController, public CustomPickerViewDelegate {
public:
    static constexpr int kFirstNumberTag = 1300;
    static constexpr int kSecondNumberTag = 1301;

    PaymentViewController() : PhonePayeeViewController("PaymentViewController") {}
    const char* className() const override { return "PaymentViewController"; }

    static void registerClass();
    // The editions whose purpose is fixed to "0000000000" and not shown.
    static bool fixedPurposeEdition();

    void viewDidLoad() override;
    void viewDidUnload() override;
    // Both number fields get the user's own number.
    void pickSelf();
    void pickReasonClick();
    void pickMethodClick();
    void nextBtnClick();
    void fillOrder() override;

    std::string customPickerViewTitle(CustomPickerView&) override;
    fnd::Array customPickerSourceArray(CustomPickerView&) override;
    std::optional<std::string> customPickerViewKey(CustomPickerView&, int) override;
    bool customPickerViewItemIsIncrease(CustomPickerView&) override { return true; }
    void customPickerView(CustomPickerView&, const fnd::Array& keys, const fnd::Array& values) override;
    void customPickerViewHide(CustomPickerView&) override;

    std::shared_ptr<ui::TextField> reasonTxt;
    std::shared_ptr<ui::TextField> methodTxt;
    std::shared_ptr<ui::Button> payTypeBtn;
    std::shared_ptr<ui::View> payTypeImage;

    std::shared_ptr<PickerShadowView> pickerShadowView;
    int pickType = 1;
    std::string payReason;
    std::string payMethods;

private:
    void showPicker(int type);
};
