#pragma once
// A cover sheet whose content is a picker chosen by type: 0 the list picker, 1 the date picker, 2 the
// date-and-time picker. The owner sets the delegate (the screen, which answers the picker's delegate
// interface) before the type, because the list picker reads its lists while it is made.
#include <memory>

#include "common/BaseCoverView.h"

class PickerShadowView : public BaseCoverView {
public:
    using BaseCoverView::BaseCoverView;
    const char* className() const override { return "PickerShadowView"; }

    std::shared_ptr<fnd::Object> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<fnd::Object> delegate) { delegate_ = std::move(delegate); }
    int pickerType() const { return pickerType_; }
    // Replaces the content with a new picker of the type; any other type leaves the content as it is.
    void setPickerType(int type);

    // Hides the sheet, then tells a delegate that answers datePickerViewHide, whatever the picker.
    void touchesBegan() override;

private:
    std::weak_ptr<fnd::Object> delegate_;
    int pickerType_ = 0;
};
