#pragma once
// A text field whose text sits 5 points in from each side.
#include "platform/ui/TextField.h"

class CustomTextField : public ui::TextField {
public:
    using ui::TextField::TextField;
    const char* className() const override { return "CustomTextField"; }

    ui::Rect textRectForBounds(ui::Rect bounds) const override;
    ui::Rect editingRectForBounds(ui::Rect bounds) const override;
};
