#include "common/MoneyTextField.h"

#include "common/Utils.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"

MoneyTextField::MoneyTextField() { setTextColor(*Utils::colorWithHexString("6f7278")); }

MoneyTextField::MoneyTextField(ui::Rect frame) : NumberTextField(frame) {
    setTextColor(*Utils::colorWithHexString("6f7278"));
}

std::string MoneyTextField::withoutSign(const std::string& text) { return fnd::text::replaceAll(text, "￥", ""); }

int64_t MoneyTextField::money() const {
    // Six decimals absorb the error of the multiplication (0.29 × 100 = 28.999999999999996).
    const std::string fen = fnd::format("%f", fnd::text::doubleValue(withoutSign(text())) * 100);
    return fnd::text::integerValue(fen);
}
