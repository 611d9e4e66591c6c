#pragma once
// "公共缴费": an electricity, water or gas bill. The user picks the bill type, then the province, city and
// payment unit from lists the server sends one request at a time (each list is fetched afresh when the user
// comes to its field from another one), types the account number, which brings the unit's product and the
// bill's contract number, and the amount; the pay button orders "0017000002" with the seven values joined by
// "#" in "blesstype".
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/VarnelViewController.h"
#include "app/road/OrderForm.h"
#include "app/road/Request.h"
#include "platform/ui/Button.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"

class PublicPayViewController : public VarnelViewController,
                                public ui::TextFieldDelegate,
                                public ui::PickerViewDataSource,
                                public ui::PickerViewDelegate {
public:
    static constexpr const char* kMerchantId = "0017000002";
    static constexpr const char* kLoading = "提交请求中,请稍等...";
    // The prompts of the six fields, which are also their messages.
    static constexpr const char* kTypePrompt = "请选择缴费类型";
    static constexpr const char* kProvincePrompt = "请选择省份";
    static constexpr const char* kCityPrompt = "请选择城市";
    static constexpr const char* kUnitPrompt = "请选择缴费单位";
    static constexpr const char* kAccountPrompt = "请输入缴费账号";
    static constexpr const char* kMoneyPrompt = "请输入缴费金额";

    // The bill types: shown name and type code, in the picker's order.
    static const std::vector<std::pair<std::string, std::string>>& payTypedic();

    // What the order is made of.
    struct Bill {
        std::string provinceId, cityId, typeCode, unitId, productId, account, contractNo;
        std::string amount;  // yuan as typed
    };
    // The order of the bill, or the refusal to show: an amount that is no amount or nothing (rounded half up
    // to the fen), one beyond any order, or a typed account holding "#".
    static std::optional<road::OrderForm> billOrder(const Bill& bill, std::string& refusal);

    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "PublicPayViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    int pickerViewNumberOfRowsInComponent(ui::PickerView&, int component) override;
    std::string pickerViewTitleForRow(ui::PickerView&, int row, int component) override;

    void toolbarDone();
    void toolbarCancel();
    void nextStep() override;

    void requestProvince();
    void requestCity();
    void requestUnit();
    void requestClassId();
    void requestBalance();
    void requestOrder();

    // The type code of the bill-type field's text ("" when it names no type).
    std::string typeCode() const;

    std::shared_ptr<ui::TextField> publicPayType, publicPayProvince, publicPayCity, publicPayUnit, account, money;
    std::vector<std::shared_ptr<ui::TextField>> textField;
    std::shared_ptr<ui::PickerView> pickerView;
    std::shared_ptr<ui::Toolbar> toolBar;
    std::shared_ptr<ui::Button> nextBtn;
    std::shared_ptr<ui::TextField> tempTextField;
    fnd::Array publicPayLocate;
    std::string publicPayProvinceID, publicPayCityID, publicPayUnitID, publicPayProductId, publicPayContractNo;

private:
    // The list key and shown and id keys of a picker field's entries.
    struct ListKeys {
        const char* list;
        const char* name;
        const char* id;
    };
    std::optional<ListKeys> listKeysOf(const ui::TextField* field) const;
    void send(const char* application, fnd::Dictionary fields, road::OnPayload onData);
    void handleList(const fnd::Value& data, const std::shared_ptr<ui::TextField>& field);
};
