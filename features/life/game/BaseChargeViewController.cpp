/*
 * Keeps a quantity field in step with the list entry chosen in a picker. A tap on the segment
 * field is turned into opening the picker; the picker's choice comes back through its delegate
 * call, is shown in the segment field and is parsed into bounds for the quantity field. Both
 * fields may be absent, so each use checks for null.
 */
#include "features/life/game/BaseChargeViewController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"

fnd::Dictionary BaseChargeViewController::avaliableList(std::string_view amounts) {
    fnd::Dictionary list;
    for (const std::string& entry : fnd::text::split(amounts, ",")) list.set(entry, fnd::Value(entry));
    return list;
}

// For example, "50" gives 50 to 50, fixed, and "100-50" gives 50 to 100, not fixed. "10-10" still
// counts as a range, so its field stays enabled.
BaseChargeViewController::Quantity BaseChargeViewController::quantityOf(std::string_view entry) {
    if (entry.find('-') == std::string_view::npos) {
        const int32_t n = fnd::text::intValue(entry);
        return {n, n, true};
    }
    const auto pieces = fnd::text::split(entry, "-");
    const int32_t a = pieces.empty() ? 0 : fnd::text::intValue(pieces[0]);
    const int32_t b = pieces.size() < 2 ? 0 : fnd::text::intValue(pieces[1]);
    return a < b ? Quantity{a, b, false} : Quantity{b, a, false};
}

void BaseChargeViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    // The delegate is attached only if the field already exists, so a subclass has to create it
    // before calling this method.
    if (chargeSegmentsTextField) chargeSegmentsTextField->setDelegate(weakSelf<BaseChargeViewController>());
}

void BaseChargeViewController::touchesBegan() { view()->endEditing(true); }

// The numeric bounds are stored even when the quantity field is missing. A fixed entry is written
// to both fields as its original text, not as the parsed number.
void BaseChargeViewController::setMinMaxValue(const std::string& entry) {
    const Quantity quantity = quantityOf(entry);
    minValue = quantity.minValue;
    maxValue = quantity.maxValue;
    if (quantity.fixed) {
        if (chargeSegmentsTextField) chargeSegmentsTextField->setText(entry);
        if (chargeNumTextField) {
            chargeNumTextField->setText(entry);
            chargeNumTextField->setEnabled(false);
        }
        return;
    }
    if (!chargeNumTextField) return;
    chargeNumTextField->setEnabled(true);
    const std::string minimum = fnd::format("%d", minValue);
    chargeNumTextField->setText(minimum);
    chargeNumTextField->setMinNumber(minimum);
    chargeNumTextField->setMaxNumber(fnd::format("%d", maxValue));
}

void BaseChargeViewController::showPickerView() {
    view()->endEditing(true);
    // Built on first use and kept, so later openings only show the same view again.
    if (!pickerShadowView) {
        pickerShadowView = fnd::make<PickerShadowView>(view()->bounds());
        pickerShadowView->setDelegate(weakSelf<BaseChargeViewController>());
        view()->addSubview(pickerShadowView);
    }
    pickerShadowView->setPickerType(0);
    pickerShadowView->setAnimationType(1);
    pickerShadowView->showContentView(true);
}

bool BaseChargeViewController::textFieldShouldBeginEditing(ui::TextField& field) {
    // Returning false keeps the segment field from taking focus; other fields using this delegate
    // edit normally.
    if (&field != chargeSegmentsTextField.get()) return true;
    showPickerView();
    return false;
}

bool BaseChargeViewController::textFieldShouldEndEditing(ui::TextField& field) {
    // Spaces go first so that grouped digits are read as one number: "1 200" becomes "1200", and
    // an empty text becomes "0".
    const std::string text = fnd::text::replaceAll(field.text(), " ", "");
    field.setText(fnd::format("%d", fnd::text::intValue(text)));
    return true;
}

std::optional<std::string> BaseChargeViewController::customPickerViewKey(CustomPickerView&, int) {
    // The shown text can serve as the key because avaliableList uses each entry as both key and
    // value.
    if (!chargeSegmentsTextField) return std::nullopt;
    return chargeSegmentsTextField->text();
}

void BaseChargeViewController::customPickerView(CustomPickerView&, const fnd::Array& keys, const fnd::Array& values) {
    if (pickerShadowView) pickerShadowView->showContentView(false);
    if (keys.empty() || values.empty()) return;
    // Needed for ranges, since setMinMaxValue rewrites this field only for a fixed entry. The
    // bounds come from the key, not from the shown value.
    if (chargeSegmentsTextField) chargeSegmentsTextField->setText(values[0].stringValue());
    setMinMaxValue(keys[0].stringValue());
}

void BaseChargeViewController::customPickerViewHide(CustomPickerView&) {
    if (pickerShadowView) pickerShadowView->showContentView(false);
}
