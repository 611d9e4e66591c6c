#pragma once
// "新增信用卡": a credit card to repay, made on the phone: the number typed twice or read by the reader, the
// holder's name (at most 30 characters) and the monthly repayment day (1 to 28, from a sliding panel). Saving opens the repayment
// form with that card; nothing is sent and no list learns of the card.
#include <memory>
#include <string>

#include "app/VarnelViewController.h"
#include "common/JXSelectView.h"
#include "payment/CardRead.h"
#include "payment/LongNumberField.h"
#include "platform/ui/Button.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"
#include "protocol/ModelBankCard.h"

class CreditCardAddViewController : public VarnelViewController,
                                    public ui::PickerViewDataSource,
                                    public ui::PickerViewDelegate {
public:
    static constexpr const char* kTitle = "新增信用卡";
    static constexpr const char* kNamePrompt = "请输入持卡人姓名";
    static constexpr const char* kCardPrompt = "请输入信用卡卡号";
    static constexpr const char* kConfirmPrompt = "请再次输入信用卡卡号";
    static constexpr const char* kSave = "下一步";
    // A holder's name longer than a name may be, or with a control character in it.
    static constexpr const char* kNameRefused = "姓名输入不正确";
    static constexpr int kDays = 28;
    static constexpr double kPanelSeconds = 0.5;
    const char* className() const override { return "CreditCardAddViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void swipGetCardNo();
    // The day selector's button: the repayment-day panel.
    void dropdown();
    void showDatePicker();
    // The panel's "确定": the picker's day becomes the chosen day; "取消" keeps the day.
    void confirmDate();
    void cancelSelectDate();
    // The checks in order (the first failure stops), then the repayment form for the card.
    void saveBtnClick();
    // Return in a field: the next field a moment later, the save after the repeated number.
    void textFieldShouldReturn(const std::shared_ptr<ui::TextField>& field);

    // The card the form describes: the number's digits, the holder and the day.
    ModelBankCard creditCard() const;

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override { return kDays; }
    std::string pickerViewTitleForRow(ui::PickerView&, int row, int) override;

    std::shared_ptr<ui::TextField> cardName;
    std::shared_ptr<LongNumberField> cardNumber, cardNumber2;
    std::shared_ptr<ui::Button> saveBtn;
    std::shared_ptr<ui::PickerView> datePicker;  // made on first use
    std::shared_ptr<ui::View> dateView;          // the panel of the picker and its bar, made on first use
    int huankuanDate = 0;                        // the chosen day's index: day = index + 1
    std::shared_ptr<JXSelectView> selectview1;

private:
    void showPanel(bool shown);
    void showDay();

    CardRead cardRead_;  // the card-number read of the form
};
