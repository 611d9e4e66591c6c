#include "common/NumberTextField.h"

#include "common/Money.h"
#include "common/MoneyTextField.h"
#include "platform/foundation/Text.h"

namespace {

// The number of a field's text as the amount reader reads it; a text that is no number counts as 0.
Money::Decimal numberIn(const std::string& text) { return Money::read(text).value_or(Money::Decimal{}); }

std::optional<int64_t> wholeNumberIn(const std::string& text) {
    const auto value = Money::read(fnd::text::replaceAll(text, " ", ""));
    return value ? Money::roundHalfUp(*value, 0) : std::nullopt;
}

}  // namespace

void NumberTextField::drawRect(ui::Rect rect) {
    CustomTextField::drawRect(rect);
    if (keyboardType() == ui::KeyboardType::Default) setKeyboardType(ui::KeyboardType::DecimalPad);
    if (!obj_) obj_ = std::make_shared<NumberTextFieldDelegate>();
    setDelegate(obj_);
}

int64_t NumberTextField::wholeValue() const { return wholeNumberIn(text()).value_or(0); }

bool NumberTextFieldDelegate::textFieldShouldChangeCharacters(ui::TextField& field, fnd::text::Range,
                                                              const std::string& replacement) {
    if (replacement.empty()) return true;
    if (replacement == ".") return field.text().find('.') == std::string::npos;
    const std::string candidate = MoneyTextField::withoutSign(field.text() + replacement);
    auto* number = dynamic_cast<NumberTextField*>(&field);
    const Money::Decimal maximum = number ? numberIn(number->maxNumber()) : Money::Decimal{};
    // A text that is no number is left as typed: it is refused when the amount is read.
    if (const auto value = Money::read(candidate); value && *value > maximum) return false;
    field.setText(candidate);
    return false;
}

bool NumberTextFieldDelegate::textFieldShouldEndEditing(ui::TextField& field) {
    if (dynamic_cast<MoneyTextField*>(&field)) {
        // Rounded half up to the fen once, here: what the field shows is what money() charges.
        const auto fen = Money::typedFen(MoneyTextField::withoutSign(field.text()));
        field.setText(fen && *fen > 0 ? "￥" + Money::yuanText(*fen) : std::string());
    } else if (auto* number = dynamic_cast<NumberTextField*>(&field)) {
        // A whole number, rounded half up as amounts are; nothing, zero or less than the minimum is cleared.
        const auto value = Money::read(fnd::text::replaceAll(field.text(), " ", ""));
        const auto whole = wholeNumberIn(field.text());
        if (!whole || *whole == 0 || *value < numberIn(number->minNumber())) {
            field.setText({});
        } else {
            field.setText(std::to_string(*whole));
        }
    }
    return true;
}

void NumberTextFieldDelegate::textFieldDidBeginEditing(ui::TextField& field) {
    if (!dynamic_cast<MoneyTextField*>(&field)) return;
    if (Money::typedFen(MoneyTextField::withoutSign(field.text())).value_or(0) == 0) field.setText({});
}
