#include "common/NumberTextField.h"

#include <cstdio>

#include "common/MoneyTextField.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"

namespace {
double numberIn(const std::string& text) { return fnd::text::doubleValue(text); }
}  // namespace

void NumberTextField::drawRect(ui::Rect rect) {
    CustomTextField::drawRect(rect);
    if (keyboardType() == ui::KeyboardType::Default) setKeyboardType(ui::KeyboardType::DecimalPad);
    if (!obj_) obj_ = std::make_shared<NumberTextFieldDelegate>();
    setDelegate(obj_);
}

bool NumberTextFieldDelegate::textFieldShouldChangeCharacters(ui::TextField& field, fnd::text::Range,
                                                              const std::string& replacement) {
    if (replacement.empty()) return true;
    if (replacement == ".") return field.text().find('.') == std::string::npos;
    const std::string candidate = MoneyTextField::withoutSign(field.text() + replacement);
    auto* number = dynamic_cast<NumberTextField*>(&field);
    const double maximum = number ? numberIn(number->maxNumber()) : 0;
    if (numberIn(candidate) - maximum > 0) return false;
    field.setText(candidate);
    return false;
}

bool NumberTextFieldDelegate::textFieldShouldEndEditing(ui::TextField& field) {
    if (dynamic_cast<MoneyTextField*>(&field)) {
        const std::string formatted = fnd::format("￥%.2f", numberIn(MoneyTextField::withoutSign(field.text())));
        field.setText(numberIn(MoneyTextField::withoutSign(formatted)) == 0 ? std::string() : formatted);
    } else if (auto* number = dynamic_cast<NumberTextField*>(&field)) {
        const std::string text = fnd::text::replaceAll(field.text(), " ", "");
        field.setText(text);
        const double value = numberIn(text);
        if (value == 0 || value < numberIn(number->minNumber())) {
            field.setText({});
        } else {
            field.setText(fnd::format("%0.0f", value));
        }
    }
    return true;
}

void NumberTextFieldDelegate::textFieldDidBeginEditing(ui::TextField& field) {
    if (!dynamic_cast<MoneyTextField*>(&field)) return;
    if (numberIn(MoneyTextField::withoutSign(field.text())) * 100 == 0) field.setText({});
}
