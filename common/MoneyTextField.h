#pragma once
// A number field for amounts in yuan: "￥" and two decimals once editing ends, the value in fen on demand,
// the grey text colour 6f7278.
#include <cstdint>

#include "common/NumberTextField.h"

class MoneyTextField : public NumberTextField {
public:
    MoneyTextField();
    explicit MoneyTextField(ui::Rect frame);
    const char* className() const override { return "MoneyTextField"; }

    // The amount in fen (64 bits, so large amounts do not wrap); 0 for an empty field.
    int64_t money() const;

    // The text with every "￥" (U+FFE5) removed.
    static std::string withoutSign(const std::string& text);
};
