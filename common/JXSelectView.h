#pragma once
// A drop-down-looking selector from the layout "JXSelectView": a text field that shows the choice and a
// button that opens the owner's list.
#include <memory>

#include "common/JXTextField.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

class JXSelectView : public ui::View {
public:
    using ui::View::View;
    const char* className() const override { return "JXSelectView"; }

    // Registers the layout "JXSelectView", whose root is the selector with both outlets connected.
    static void registerClass();

    std::shared_ptr<JXTextField> textFiled;
    std::shared_ptr<ui::Button> button;
};
