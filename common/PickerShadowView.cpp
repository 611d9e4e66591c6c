#include "common/PickerShadowView.h"

#include "common/CustomPickerView.h"
#include "common/DatePickerView.h"

void PickerShadowView::setPickerType(int type) {
    pickerType_ = type;
    if (type < 0 || type > 2) return;
    const auto owner = delegate();
    std::shared_ptr<ui::View> picker;
    if (type == 0) {
        auto list = fnd::make<CustomPickerView>();
        list->setDelegate(std::dynamic_pointer_cast<CustomPickerViewDelegate>(owner));
        picker = list;
    } else {
        auto date = fnd::make<DatePickerView>();
        date->setDelegate(std::dynamic_pointer_cast<DatePickerViewViewDelegate>(owner));
        date->datePickerView_()->setMode(type == 1 ? ui::DatePickerMode::Date : ui::DatePickerMode::DateAndTime);
        picker = date;
    }
    // The previous picker is never shown again.
    if (contentView()) contentView()->removeFromSuperview();
    addSubview(picker);
    setContentView(picker);
    if (auto date = std::dynamic_pointer_cast<DatePickerView>(picker)) date->upDateRangeDate();
}

void PickerShadowView::touchesBegan() {
    BaseCoverView::touchesBegan();
    const auto content = contentView();
    std::shared_ptr<DatePickerViewViewDelegate> d;
    if (auto date = std::dynamic_pointer_cast<DatePickerView>(content)) {
        d = date->delegate();
    } else if (auto list = std::dynamic_pointer_cast<CustomPickerView>(content)) {
        d = std::dynamic_pointer_cast<DatePickerViewViewDelegate>(list->delegate());
    }
    if (d && content) d->datePickerViewHide(*content);
}
