#pragma once
// The help-text screen "用户须知": shows the cached help text of its help key when it comes on screen.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/TextView.h"

class InstructionViewController : public VarnelViewController {
public:
    InstructionViewController() : VarnelViewController("InstructionViewController") {}
    const char* className() const override { return "InstructionViewController"; }

    // The class with "setHelpKey:", and its layout.
    static void registerClass();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    std::shared_ptr<ui::TextView> textView;  // from the layout
};
