/*
 * Holds a date within an optional range and gives it as text. It starts at the clock's current
 * date with no bounds; after that, new dates and new bounds both go through clamp. A user's pick
 * sends value-changed, while changes by code stay silent.
 */
#include "platform/ui/DatePicker.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/DateFormat.h"
#include "platform/ui/MainThread.h"

namespace ui {

DatePicker::DatePicker() : Control(Rect(0, 0, 320, 216)), date_(fnd::Clock::date()) {}
DatePicker::DatePicker(Rect frame) : Control(frame), date_(fnd::Clock::date()) {}

fnd::Date DatePicker::clamp(fnd::Date d) const {
    if (min_ && d < *min_) d = *min_;
    // The maximum is applied last, so it wins when the bounds cross: with minimum 10 and maximum
    // 5, the result is 5.
    if (max_ && d > *max_) d = *max_;
    return d;
}

void DatePicker::setDate(fnd::Date date, bool) {
    requireMainThread("DatePicker::setDate");
    date_ = clamp(date);
}

void DatePicker::setMinimumDate(std::optional<fnd::Date> d) {
    min_ = d;
    // A new bound can move the date already shown; no event tells of it.
    date_ = clamp(date_);
}

void DatePicker::setMaximumDate(std::optional<fnd::Date> d) {
    max_ = d;
    date_ = clamp(date_);
}

void DatePicker::userSelectDate(fnd::Date date) {
    requireMainThread("DatePicker::userSelectDate");
    date_ = clamp(date);
    sendActionsForControlEvents(ControlEventValueChanged);
}

std::string DatePicker::displayText() const {
    // CountDownTimer falls to the last branch and shares the time pattern.
    const char* pattern = mode_ == DatePickerMode::Date          ? "yyyy-MM-dd"
                          : mode_ == DatePickerMode::Time        ? "HH:mm"
                          : mode_ == DatePickerMode::DateAndTime ? "yyyy-MM-dd HH:mm"
                                                                 : "HH:mm";
    return fnd::DateFormatter::posix(pattern, fnd::DeviceLocale::timeZone()).format(date_);
}

}  // namespace ui
