#pragma once
// A field for numbers: an upper bound enforced while typing, a lower bound applied when editing ends. Its
// rules live in a NumberTextFieldDelegate that the field makes and installs as its own delegate each time it
// is drawn (replacing a delegate a screen set), with the decimal pad as keyboard.
#include <cstdint>
#include <memory>
#include <string>

#include "common/CustomTextField.h"

class NumberTextFieldDelegate;

class NumberTextField : public CustomTextField {
public:
    using CustomTextField::CustomTextField;
    const char* className() const override { return "NumberTextField"; }

    // The largest value accepted while typing, read as a number (no text reads as 0).
    const std::string& maxNumber() const { return maxNumber_; }
    void setMaxNumber(std::string n) { maxNumber_ = std::move(n); }
    // The smallest value kept when editing ends.
    const std::string& minNumber() const { return minNumber_; }
    void setMinNumber(std::string n) { minNumber_ = std::move(n); }

    void drawRect(ui::Rect rect) override;

    // The whole number the field holds as it shows it once editing ends: the text without spaces rounded
    // half up; 0 when it is no number.
    int64_t wholeValue() const;

private:
    std::shared_ptr<NumberTextFieldDelegate> obj_;
    std::string maxNumber_, minNumber_;
};

// The input rules of number and money fields. Typed text is always added at the end of the text, whatever
// the caret; a keystroke that would take the value over the field's maximum is refused.
class NumberTextFieldDelegate : public ui::TextFieldDelegate {
public:
    bool textFieldShouldChangeCharacters(ui::TextField& field, fnd::text::Range range,
                                         const std::string& replacement) override;
    // Money fields show "￥" and two decimals, number fields a whole number not below the minimum; a value of
    // zero (or no number) leaves the field empty.
    bool textFieldShouldEndEditing(ui::TextField& field) override;
    // A money field worth nothing starts empty.
    void textFieldDidBeginEditing(ui::TextField& field) override;
};
