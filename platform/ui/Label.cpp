/*
 * Stores a label's text on the main thread and measures it, on one line or word-wrapped, for
 * layout.
 */
#include "platform/ui/Label.h"

#include "platform/ui/MainThread.h"
#include "platform/ui/TextMetrics.h"

namespace ui {

void Label::setText(std::string text) {
    requireMainThread("Label::setText");
    text_ = std::move(text);
    setNeedsDisplay();
}

Size Label::sizeThatFits(Size size) const {
    if (lines_ == 1) return TextMetrics::sizeOf(text_, font_);
    // A width of zero or less counts as practically unbounded.
    double width = size.width > 0 ? size.width : 1e9;
    // With a line height of 20, three lines cap the height at 60; a line count of zero or less
    // passes 0.
    double maxHeight = lines_ > 0 ? TextMetrics::lineHeight(font_) * lines_ : 0;
    return TextMetrics::sizeOf(text_, font_, {width, maxHeight}, LineBreakMode::WordWrap);
}

std::vector<std::string> Label::texts() const {
    if (text_.empty()) return {};
    return {text_};
}

void Label::describe(std::vector<std::string>& parts) const { View::describe(parts); }

}  // namespace ui
