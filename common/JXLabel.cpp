/*
 * Gives both label kinds their colours during construction, with or without a frame, so that code
 * running later can still replace them.
 */
#include "common/JXLabel.h"

#include "common/Utils.h"

namespace {
void violet(ui::Label& label) {
    label.setTextColor(*Utils::colorWithHexString("ddccff"));
    label.setBackgroundColor(ui::Color::clear());
}
}  // namespace

JXLabel::JXLabel() { violet(*this); }
JXLabel::JXLabel(ui::Rect frame) : ui::Label(frame) { violet(*this); }

ZSLabel::ZSLabel() { setTextColor(*Utils::colorWithHexString("833b17")); }
ZSLabel::ZSLabel(ui::Rect frame) : ui::Label(frame) { setTextColor(*Utils::colorWithHexString("833b17")); }
