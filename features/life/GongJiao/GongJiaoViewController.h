#pragma once
// "公共缴费" by bar code: the bill type, the charging organisation (the server's list for the type) and the
// kind of bill number are picked, then the bill's bar code is scanned; the organisation's layout gives the
// amount and the period cut out of the code. The pay button orders "0004000000", payable by card only.
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "common/CustomPickerView.h"
#include "common/CustomTextField.h"
#include "common/DatePickerView.h"
#include "common/MoneyTextField.h"
#include "common/PickerShadowView.h"
#include "common/Money.h"
#include "payment/ZbarScanViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

class GongJiaoViewController : public VarnelViewController,
                               public ui::TextFieldDelegate,
                               public CustomPickerViewDelegate,
                               public DatePickerViewViewDelegate,
                               public ZbarViewDelegate {
public:
    static constexpr const char* kMerchantId = "0004000000";
    static constexpr const char* kOrganisations = "ChargeOrganizationCode";
    static constexpr const char* kBillDetail = "QueryPublicUtilities";
    static constexpr int kPayTypeTag = 1, kCompanyTag = 2, kAccountTypeTag = 4, kBillDateTag = 8;
    // The prompts of the fields, which are also their messages.
    static constexpr const char* kPayTypePrompt = "请选择缴费类型";
    static constexpr const char* kCompanyPrompt = "请选择收费机构";
    static constexpr const char* kAccountTypePrompt = "请选择账号类型";
    static constexpr const char* kAccountPrompt = "请扫描账单条码";

    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "GongJiaoViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // A touch on the screen's empty space ends the editing (the keyboard goes away).
    void touchesBegan() override;
    void viewDidUnload() override;

    void initAllArguments();
    void requestCompanyCode();
    void handelChargeOrganizationCode(const fnd::Value& reply);
    void requestBillDetail();

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void showPickerView();
    std::string customPickerViewTitle(CustomPickerView&) override;
    std::optional<std::string> customPickerViewKey(CustomPickerView&, int component) override;
    bool customPickerViewItemIsIncrease(CustomPickerView&) override { return true; }
    fnd::Array customPickerSourceArray(CustomPickerView&) override;
    void customPickerView(CustomPickerView& picker, const fnd::Array& keys, const fnd::Array& values) override;
    void customPickerViewHide(CustomPickerView&) override;
    void datePickerView(DatePickerView& picker, fnd::Date selectedDate) override;
    void datePickerViewHide(ui::View&) override;

    void barCodeAction();
    void zbarcodeReaded(const std::string& text) override;
    void clearAmtDateLabel();
    void remindBillCodeValid();
    void doneAction();

    std::shared_ptr<CustomTextField> payTypeTextField, payCompanyTextField, accuntTypeTextField, accountTextField,
        billDateTextField;
    std::shared_ptr<MoneyTextField> amtTextField;
    std::shared_ptr<ui::Label> amtLabel, dateLabel;
    std::shared_ptr<ui::Button> nextBtn;
    std::string payType, payCompany, accuntType;
    Money::Fen billAmt = 0;
    std::string billDateStr;
    fnd::Dictionary payCompanyDic;
    fnd::Value selectCompanyDic{fnd::Dictionary{}};
    int textFieldType = 0;
    std::shared_ptr<PickerShadowView> pickerShadowView;
};
