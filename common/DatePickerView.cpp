/*
 * Builds a bar with Cancel and Done above a date wheel and reports both buttons to a weakly held
 * delegate. The views are created in init, so the range and button methods need it to have run.
 * The range is read from the delegate only when upDateRangeDate is called, so set the delegate
 * first.
 */
#include "common/DatePickerView.h"

#include "common/ZkBarButtonItem.h"
#include "platform/ui/Screen.h"

DatePickerView::DatePickerView(ui::Rect) : ui::Control(ui::Rect(0, 0, ui::Screen::bounds().size.width, kHeight)) {
    setBackgroundColor(ui::Color::white());
}

void DatePickerView::init() {
    ui::Control::init();
    const double width = bounds().size.width;
    titleItem_ = fnd::make<ui::NavigationItem>("时间");
    bar_ = ui::makeView<ui::NavigationBar>(ui::Rect(0, 0, width, kBarHeight));
    bar_->pushNavigationItem(titleItem_, true);
    addSubview(bar_);

    auto self = sharedSelf<DatePickerView>();
    // The handler names must match the strings given to the bar items below, which find their
    // action by name.
    setActionHandler("leftItemAction:", [this](const auto&) { leftItemAction(); });
    setActionHandler("rightItemAction:", [this](const auto&) { rightItemAction(); });
    // The application's bar items are tinted white from 7.0 on.
    titleItem_->setLeftBarButtonItem(fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::Cancel, self, "leftItemAction:"));
    titleItem_->setRightBarButtonItem(fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::Done, self, "rightItemAction:"));

    datePicker_ = ui::makeView<ui::DatePicker>(ui::Rect(0, kBarHeight, width, kWheelHeight));
    datePicker_->setMode(ui::DatePickerMode::Date);
    addSubview(datePicker_);
}

void DatePickerView::upDateRangeDate() {
    auto d = delegate();
    if (!d) return;
    // A limit the delegate does not give leaves the wheel's previous one in place; it is not
    // cleared.
    if (auto min = d->datePickerViewMinDate(*this)) datePicker_->setMinimumDate(min);
    if (auto max = d->datePickerViewMaxDate(*this)) datePicker_->setMaximumDate(max);
}

void DatePickerView::leftItemAction() {
    if (auto d = delegate()) d->datePickerViewHide(*this);
}

void DatePickerView::rightItemAction() {
    if (auto d = delegate()) d->datePickerView(*this, datePicker_->date());
}
