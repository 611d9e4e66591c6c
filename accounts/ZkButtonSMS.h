#pragma once
// The place a layout gives a code button: a plain view that fills itself with one SMSButton of its own
// tag's kind. Screens configure that button, its first subview.
#include <memory>

#include "platform/ui/View.h"
#include "accounts/SMSButton.h"

class ZkButtonSMS : public ui::View {
public:
    using ui::View::View;
    const char* className() const override { return "ZkButtonSMS"; }

    // From a layout: the button is added once the layout has set the tag.
    void awakeFromNib() override { initUI(); }
    // The same for a view made in code, after its tag is set.
    void initUI();

    // The code button, nullptr before initUI.
    std::shared_ptr<SMSButton> button() const;
};
