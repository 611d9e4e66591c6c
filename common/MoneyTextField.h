#pragma once
// A number field for amounts in yuan: once editing ends the typed amount is rounded half up to the fen and
// shown with "￥" and two decimals; the value in fen on demand; the grey text colour 6f7278.
#include <cstdint>

#include "common/NumberTextField.h"

class MoneyTextField : public NumberTextField {
public:
    MoneyTextField();
    explicit MoneyTextField(ui::Rect frame);
    const char* className() const override { return "MoneyTextField"; }

    // The amount in fen as the field shows it once editing ends (rounded half up; 64 bits, so large amounts
    // do not wrap); 0 for an empty field and for a text that is no amount ("-5", "12abc", "1e3"), which
    // every screen refuses.
    int64_t money() const;

    // The text with every "￥" (U+FFE5) removed.
    static std::string withoutSign(const std::string& text);
};
