/*
 * Keeps a value between two limits: a limit setter moves the other limit along if they would
 * cross, then clamps the value again, and tapStep alone sends value-changed.
 */
#include "platform/ui/Stepper.h"

#include <algorithm>
#include <cstdio>

#include "platform/ui/MainThread.h"

namespace ui {

void Stepper::setValue(double value) { value_ = std::clamp(value, minimum_, std::max(minimum_, maximum_)); }

void Stepper::setMinimumValue(double minimum) {
    minimum_ = minimum;
    // std::clamp needs ordered limits: a minimum of 150 over a maximum of 100 raises the maximum
    // to 150.
    maximum_ = std::max(maximum_, minimum_);
    setValue(value_);
}

void Stepper::setMaximumValue(double maximum) {
    maximum_ = maximum;
    minimum_ = std::min(minimum_, maximum_);
    setValue(value_);
}

void Stepper::setStepValue(double step) {
    if (step > 0) step_ = step;
}

bool Stepper::tapStep(bool up) {
    requireMainThread("Stepper::tapStep");
    if (!isEnabled()) return false;
    // The last step may be shorter: 99.5 plus 1 stops at 100 and still counts as a change.
    const double next = std::clamp(up ? value_ + step_ : value_ - step_, minimum_, maximum_);
    if (next == value_) return false;
    value_ = next;
    sendActionsForControlEvents(ControlEventValueChanged);
    return true;
}

void Stepper::describe(std::vector<std::string>& parts) const {
    char text[64];
    std::snprintf(text, sizeof text, "value=%g", value_);
    parts.push_back(text);
    Control::describe(parts);
}

}  // namespace ui
