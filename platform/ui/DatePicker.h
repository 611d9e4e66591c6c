#pragma once
// A date wheel: mode, the date shown, and an optional minimum and maximum that every date is clamped to.
// A user's pick sends value-changed.
#include <optional>

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"

namespace ui {

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
public:
    DatePicker();
    explicit DatePicker(Rect frame);
    const char* className() const override { return "DatePicker"; }

    DatePickerMode mode() const { return mode_; }
    void setMode(DatePickerMode m) { mode_ = m; }
    fnd::Date date() const { return date_; }
    // By code: clamped to the range, no value-changed.
    void setDate(fnd::Date date, bool animated = false);
    std::optional<fnd::Date> minimumDate() const { return min_; }
    void setMinimumDate(std::optional<fnd::Date> d);
    std::optional<fnd::Date> maximumDate() const { return max_; }
    void setMaximumDate(std::optional<fnd::Date> d);
    int minuteInterval = 1;

    // A user's turn of the wheels to the date: clamped into the range (the wheel springs back), then
    // value-changed.
    void userSelectDate(fnd::Date date);

    // The shown date as text for the mode ("yyyy-MM-dd", "HH:mm" or both), in the device zone.
    std::string displayText() const;
    std::vector<std::string> texts() const override { return {displayText()}; }

private:
    fnd::Date clamp(fnd::Date d) const;
    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    fnd::Date date_;
    std::optional<fnd::Date> min_, max_;
};

}  // namespace ui
