#pragma once
// "大额收款": a merchant collects a larger amount from a payer's bank card into the own account. The amount
// and a reason (from "PayReason", never typed) make a card-only order with the cardholder's signature.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "common/CustomPickerView.h"
#include "common/MoneyTextField.h"
#include "common/PickerShadowView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

class LargeGatherViewController : public VarnelViewController,
                                  public ui::TextFieldDelegate,
                                  public CustomPickerViewDelegate {
public:
    LargeGatherViewController() : VarnelViewController("LargeGatherViewController") {}
    const char* className() const override { return "LargeGatherViewController"; }

    static void registerClass();

    void viewDidLoad() override;
    // A touch on the screen's empty space ends the editing (the keyboard goes away).
    void touchesBegan() override;
    void viewDidUnload() override;
    // The reason field opens the picker instead of the keyboard.
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void showPickerView();
    void nextBtnClick();

    std::string customPickerViewTitle(CustomPickerView&) override { return "收款理由"; }
    fnd::Array customPickerSourceArray(CustomPickerView&) override;
    std::optional<std::string> customPickerViewKey(CustomPickerView&, int) override { return payReason; }
    bool customPickerViewItemIsIncrease(CustomPickerView&) override { return true; }
    void customPickerView(CustomPickerView&, const fnd::Array& keys, const fnd::Array& values) override;
    void customPickerViewHide(CustomPickerView&) override;

    std::shared_ptr<PickerShadowView> pickerShadowView;
    std::string payReason;
    std::shared_ptr<ui::Label> accountLabel;
    std::shared_ptr<MoneyTextField> moneyTextField;
    std::shared_ptr<ui::TextField> reasonTextField;
    std::shared_ptr<ui::Button> nextBtn;
};
