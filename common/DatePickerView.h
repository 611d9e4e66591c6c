#pragma once
// The date picker: the same 260-point panel as the list picker, titled "时间", over a date wheel limited to
// the range its delegate gives; Done hands back the date shown.
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"

class DatePickerView;

class DatePickerViewViewDelegate {
public:
    virtual ~DatePickerViewViewDelegate() = default;
    // Done.
    virtual void datePickerView(DatePickerView& picker, fnd::Date selectedDate) = 0;
    virtual std::optional<fnd::Date> datePickerViewMinDate(DatePickerView&) { return std::nullopt; }
    virtual std::optional<fnd::Date> datePickerViewMaxDate(DatePickerView&) { return std::nullopt; }
    // Cancel, and a touch on the sheet's dimmed area (then with whichever picker the sheet shows).
    virtual void datePickerViewHide(ui::View& /*picker*/) {}
};

class DatePickerView : public ui::Control {
public:
    static constexpr double kHeight = 260, kBarHeight = 44, kWheelHeight = 216;

    // The frame's origin is ignored: the panel is the screen's width by 260 points at (0, 0).
    explicit DatePickerView(ui::Rect frame = {});
    const char* className() const override { return "DatePickerView"; }

    std::shared_ptr<DatePickerViewViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DatePickerViewViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // The delegate's minimum and maximum dates become the wheel's range.
    void upDateRangeDate();
    void leftItemAction();
    void rightItemAction();

    const std::shared_ptr<ui::DatePicker>& datePickerView_() const { return datePicker_; }
    const std::shared_ptr<ui::NavigationItem>& titleItem() const { return titleItem_; }
    // Kept for callers; the bar always reads "时间".
    std::string title;

protected:
    void init() override;

private:
    std::weak_ptr<DatePickerViewViewDelegate> delegate_;
    std::shared_ptr<ui::NavigationItem> titleItem_;
    std::shared_ptr<ui::NavigationBar> bar_;
    std::shared_ptr<ui::DatePicker> datePicker_;
};
