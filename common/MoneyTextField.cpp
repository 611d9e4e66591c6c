/*
 * Strips the currency sign from the field's text before the shared amount reader parses it, so
 * "￥12.50" and "12.50" both give 1250 fen.
 */
#include "common/MoneyTextField.h"

#include "common/Money.h"
#include "common/Utils.h"
#include "platform/foundation/Text.h"

MoneyTextField::MoneyTextField() { setTextColor(*Utils::colorWithHexString("6f7278")); }

MoneyTextField::MoneyTextField(ui::Rect frame) : NumberTextField(frame) {
    setTextColor(*Utils::colorWithHexString("6f7278"));
}

std::string MoneyTextField::withoutSign(const std::string& text) { return fnd::text::replaceAll(text, "￥", ""); }

int64_t MoneyTextField::money() const { return Money::typedFen(withoutSign(text())).value_or(0); }
