#pragma once
// The base of the recharge forms that sell a number of units of one product: the quantity-list field, which
// shows one entry of the product's list and changes only through a list picker, and the quantity field,
// whose bounds follow the chosen entry. A list is entries between ","; an entry is a whole number (exactly
// that many units) or a range "a-b" in either order.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/VarnelViewController.h"
#include "common/CustomPickerView.h"
#include "common/NumberTextField.h"
#include "common/PickerShadowView.h"

class BaseChargeViewController : public VarnelViewController,
                                 public ui::TextFieldDelegate,
                                 public CustomPickerViewDelegate {
public:
    // What one list entry allows: a fixed count, or any count from minValue to maxValue.
    struct Quantity {
        int32_t minValue = 0;
        int32_t maxValue = 0;
        bool fixed = true;
    };

    using VarnelViewController::VarnelViewController;
    const char* className() const override { return "BaseChargeViewController"; }

    // The picker's list: every entry text as its own key and value, an entry given twice once.
    static fnd::Dictionary avaliableList(std::string_view amounts);
    // The quantity rule of one entry: numbers are the integer values of their texts (0 without digits); a
    // range takes the first two pieces around "-", smaller first.
    static Quantity quantityOf(std::string_view entry);

    void viewDidLoad() override;
    // A touch on the screen's empty space ends the editing (the keyboard goes away).
    void touchesBegan() override;

    // Applies the entry: a single number fixes the quantity and disables the field; a range enables it with
    // its minimum and bounds it.
    void setMinMaxValue(const std::string& entry);
    // Ends editing, then shows the list picker with the current entry preselected.
    void showPickerView();

    // The segment field never edits: it opens the picker instead.
    bool textFieldShouldBeginEditing(ui::TextField& field) override;
    // Blanks removed and the text written as its integer value.
    bool textFieldShouldEndEditing(ui::TextField& field) override;

    std::string customPickerViewTitle(CustomPickerView&) override { return "请选择数量"; }
    bool customPickerViewItemIsIncrease(CustomPickerView&) override { return true; }
    std::optional<std::string> customPickerViewKey(CustomPickerView&, int component) override;
    void customPickerView(CustomPickerView& picker, const fnd::Array& keys, const fnd::Array& values) override;
    void customPickerViewHide(CustomPickerView& picker) override;

    std::shared_ptr<ui::TextField> chargeSegmentsTextField;
    std::shared_ptr<NumberTextField> chargeNumTextField;
    int32_t minValue = 0;
    int32_t maxValue = 0;
    std::shared_ptr<PickerShadowView> pickerShadowView;
};
