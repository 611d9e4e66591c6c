#pragma once
// A pair of buttons, minus and plus, that step a value between a minimum and a maximum; a user's step sends
// value-changed. Values set by code send nothing.
#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace ui {

class Stepper : public Control {
public:
    static constexpr const char* kMinusText = "-";
    static constexpr const char* kPlusText = "+";

    Stepper() : Stepper(Rect(0, 0, 94, 29)) {}
    explicit Stepper(Rect frame) : Control(frame) {}
    const char* className() const override { return "Stepper"; }

    double value() const { return value_; }
    // Kept within the minimum and the maximum.
    void setValue(double value);
    double minimumValue() const { return minimum_; }
    void setMinimumValue(double minimum);
    double maximumValue() const { return maximum_; }
    void setMaximumValue(double maximum);
    double stepValue() const { return step_; }
    // A step of 0 or less is refused (the step stays).
    void setStepValue(double step);

    // A user's tap on plus (up) or minus: the value moves one step within the limits and value-changed is
    // sent. False, and nothing sent, when disabled or already at that limit.
    bool tapStep(bool up);

    std::vector<std::string> texts() const override { return {kMinusText, kPlusText}; }
    void describe(std::vector<std::string>& parts) const override;

private:
    double value_ = 0, minimum_ = 0, maximum_ = 100, step_ = 1;
};

}  // namespace ui
