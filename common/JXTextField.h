#pragma once
// A plain text field in the grey text colour 6f7278.
#include "platform/ui/TextField.h"

class JXTextField : public ui::TextField {
public:
    JXTextField();
    explicit JXTextField(ui::Rect frame);
    const char* className() const override { return "JXTextField"; }
};
