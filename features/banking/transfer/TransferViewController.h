#pragma once
// The transfer form: one payee (name, bank, card number, province and city), the amount and, for transfer and
// remittance, the speed; the order is filled from the payee record and handed to payment. viewType 1 is
// transfer and remittance ("转账汇款"), any other value express transfer ("极速转账").
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "common/MoneyTextField.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"
#include "protocol/ModelBankCard.h"

class TransferViewController : public VarnelViewController,
                               public ui::PickerViewDataSource,
                               public ui::PickerViewDelegate {
public:
    enum Speed { Fast = 0, Normal = 1 };
    static constexpr const char* kFast = "快速转账";
    static constexpr const char* kFastConfirmed = "快速到账";
    static constexpr const char* kNormal = "普通汇款";
    static constexpr const char* kNext = "下一步";
    // Shown when the form was opened without a payee record.
    static constexpr const char* kNoPayee = "请先选择收款账户";
    static constexpr double kPanelHeight = 260;

    TransferViewController() : VarnelViewController("TransferViewController") {}
    const char* className() const override { return "TransferViewController"; }
    // The class and the layout "TransferViewController".
    static void registerClass();

    void setMenuItem(const fnd::Value& entry);
    void setViewType(int type) { viewType = type; }
    // Keeps the payee and shows it (again once the view has loaded).
    void setTheBankCard(const ModelBankCard& payee);

    void viewDidLoad() override;
    void selectType();
    void confirmSelect();
    void cancelSelect();
    void nextBtnClick();
    // Whether the speed panel is parked below the view.
    bool pickerParked();

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override { return 2; }
    std::string pickerViewTitleForRow(ui::PickerView&, int row, int) override;

    int viewType = 0;
    int zhuanzhangType = Fast;
    std::shared_ptr<ui::TextField> bankTxt, cardNoTxt, cardCityTxt, usernameTxt;
    std::shared_ptr<ui::View> sectionView2, typeView, pickerVuew;
    std::shared_ptr<ui::Button> nextBtn, zhuanzhangTypeButton;
    std::shared_ptr<MoneyTextField> moneyTxt;
    std::shared_ptr<ui::PickerView> modePicker;
    std::shared_ptr<ui::Label> moneyLbl;
    std::optional<ModelBankCard> card;

private:
    void hidePickerView();
};
