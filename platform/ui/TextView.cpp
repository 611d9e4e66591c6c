/*
 * Carries out the editing of a multi-line text through its delegate. Typing, deleting and pasting
 * each become one replacement of a UTF-16 range in replace(), which works only between becoming
 * and resigning first responder. There is no caret: typing adds at the end and deleting removes
 * the last character. Text set by code skips the delegate and needs no editing.
 */
#include "platform/ui/TextView.h"

#include "platform/ui/MainThread.h"

namespace ui {

namespace txt = fnd::text;

void TextView::setText(std::string text) {
    requireMainThread("TextView::setText");
    text_ = std::move(text);
}

bool TextView::becomeFirstResponder() {
    requireMainThread("TextView::becomeFirstResponder");
    if (isFirstResponder()) return true;
    if (!editable_) return false;
    auto self = sharedSelf<TextView>();
    if (auto d = delegate(); d && !d->textViewShouldBeginEditing(*this)) return false;
    takeFirstResponder();
    // The role may not have been granted, and editing_ must not be set without it.
    if (!isFirstResponder()) return false;
    editing_ = true;
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    auto self = sharedSelf<TextView>();
    if (auto d = delegate(); d && !d->textViewShouldEndEditing(*this)) return false;
    dropFirstResponder();
    editing_ = false;
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
    return true;
}

bool TextView::replace(txt::Range range, const std::string& replacement) {
    if (!editing_) return false;
    // Held for the whole call, as the delegate may drop the view while it is being asked or told.
    auto self = sharedSelf<TextView>();
    if (auto d = delegate(); d && !d->textViewShouldChangeText(*this, range, replacement)) return false;
    text_ = txt::substringTo(text_, range.location) + replacement + txt::substringFrom(text_, range.end());
    if (auto d = delegate()) d->textViewDidChange(*this);
    return true;
}

bool TextView::insertText(const std::string& characters) {
    size_t len = txt::utf16Length(text_);
    return replace({len, 0}, characters);
}

bool TextView::deleteBackward() {
    size_t len = txt::utf16Length(text_);
    if (len == 0) return false;
    // The last character: two units when it lies outside the BMP (four UTF-8 bytes).
    size_t start = text_.size();
    while (start > 0 && (static_cast<unsigned char>(text_[start - 1]) & 0xC0) == 0x80) --start;
    // The loop has stopped just after the lead byte; this step takes it in. With "x" and a
    // four-byte character, start becomes 1, the 4 bytes left mean two units, and the range is {1,
    // 2}.
    if (start > 0) --start;
    size_t units = text_.size() - start == 4 ? 2 : 1;
    return replace({len - units, units}, "");
}

bool TextView::pasteReplacingAll(const std::string& text) {
    // Refused like typing when the view is not editing.
    return replace({0, txt::utf16Length(text_)}, text);
}

void TextView::touchesEnded() {
    View::touchesEnded();
    if (editable_ && !isFirstResponder()) becomeFirstResponder();
}

std::vector<std::string> TextView::texts() const {
    if (text_.empty()) return {};
    return {text_};
}

void TextView::describe(std::vector<std::string>& parts) const {
    if (editing_) parts.push_back("editing");
    if (!editable_) parts.push_back("readonly");
    ScrollView::describe(parts);
}

}  // namespace ui
