/*
 * Fills the view with one SMSButton made for its tag and finds that button again as the first
 * subview.
 */
#include "accounts/ZkButtonSMS.h"

void ZkButtonSMS::initUI() {
    auto button = SMSButton::initwithTag(tag());
    button->setFrame(bounds());
    button->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    addSubview(button);
}

std::shared_ptr<SMSButton> ZkButtonSMS::button() const {
    return subviews().empty() ? nullptr : std::dynamic_pointer_cast<SMSButton>(subviews().front());
}
