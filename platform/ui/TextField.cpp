/*
 * Runs the editing of a one-line text field: taking and giving up first responder, keystrokes, the
 * return key and the clear button. Typing and deleting work out a UTF-16 range from the selection
 * and go through replace(), which refuses unless editing_ is set, asks the delegate, then updates
 * text and caret together. The delegate's vetoes come before the text or editing state changes;
 * did-calls, control events and notifications come after. The text is held as UTF-8 while ranges
 * count UTF-16 units, so a range must not be used as a byte index.
 */
#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/MainThread.h"

namespace ui {

namespace txt = fnd::text;

namespace {
// The UTF-16 length (1 or 2) of the character that ends at the UTF-16 position.
size_t unitsOfCharacterBefore(const std::string& text, size_t position) {
    // Walks from the start, adding two units for a four-byte character and one for others. For "a"
    // and then a four-byte character, position 3 gives units 1, then 3, and returns 2. Position 0
    // would return 1, so the caller rules it out first.
    size_t units = 0, last = 1;
    for (size_t i = 0; i < text.size() && units < position;) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t bytes = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        last = bytes == 4 ? 2 : 1;
        units += last;
        i += bytes;
    }
    return last;
}
}  // namespace

void TextField::setText(std::string text) {
    requireMainThread("TextField::setText");
    text_ = std::move(text);
    selection_ = {txt::utf16Length(text_), 0};
    setNeedsDisplay();
}

// Clamps the location first, so that the subtraction for the length cannot wrap below zero. In
// "abc", {5, 2} becomes {3, 0} and {1, 9} becomes {1, 2}.
void TextField::setSelectedRange(txt::Range r) {
    size_t len = txt::utf16Length(text_);
    r.location = std::min(r.location, len);
    r.length = std::min(r.length, len - r.location);
    selection_ = r;
}

bool TextField::canBecomeFirstResponder() const { return isEnabled(); }

bool TextField::becomeFirstResponder() {
    requireMainThread("TextField::becomeFirstResponder");
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    auto self = sharedSelf<TextField>();
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    // The old first responder resigns first (its should-end may refuse).
    takeFirstResponder();
    // Taking the role can fail when the old responder refuses to resign; editing must not begin
    // then.
    if (!isFirstResponder()) return false;
    // Set before the did-begin calls, so that a handler that types into the field gets past the
    // check in replace().
    editing_ = true;
    // This clearing asks no should-clear and sends no editing-changed event; the caret is reset
    // below to match the new text.
    if (clearsOnBegin_) text_.clear();
    selection_ = {txt::utf16Length(text_), 0};
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    fnd::NotificationCenter::defaultCenter().post(kTextFieldTextDidBeginEditingNotification, self);
    return true;
}

bool TextField::resignFirstResponder() {
    requireMainThread("TextField::resignFirstResponder");
    if (!isFirstResponder()) return true;
    auto self = sharedSelf<TextField>();
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    dropFirstResponder();
    // Cleared before the did-end calls, so an insertion made from one of them is refused by
    // replace().
    editing_ = false;
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    fnd::NotificationCenter::defaultCenter().post(kTextFieldTextDidEndEditingNotification, self);
    return true;
}

bool TextField::replace(txt::Range range, const std::string& replacement) {
    if (!editing_) return false;
    auto self = sharedSelf<TextField>();  // the delegate may drop the field
    if (auto d = delegate(); d && !d->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
    std::string before = txt::substringTo(text_, range.location);
    std::string after = txt::substringFrom(text_, range.end());
    text_ = before + replacement + after;
    // The caret lands after the inserted text: replacing {1, 1} by "ab" puts it at 3. An empty
    // replacement leaves it at the start of the removed range.
    selection_ = {range.location + txt::utf16Length(replacement), 0};
    textChanged();
    return true;
}

void TextField::textChanged() {
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    fnd::NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, sharedSelf());
}

bool TextField::insertText(const std::string& characters) {
    requireMainThread("TextField::insertText");
    setSelectedRange(selection_);
    if (characters == "\n") {
        // Return is an action here, not a character, so the text stays as it is and the result is
        // false.
        pressReturn();
        return false;
    }
    return replace(selection_, characters);
}

bool TextField::deleteBackward() {
    requireMainThread("TextField::deleteBackward");
    setSelectedRange(selection_);
    txt::Range range = selection_;
    // A selection is deleted as it stands. A bare caret is widened backwards over one whole
    // character, so that a surrogate pair is not split; at the start there is nothing to delete.
    if (range.length == 0) {
        if (range.location == 0) return false;
        size_t units = unitsOfCharacterBefore(text_, range.location);
        range = {range.location - units, units};
    }
    return replace(range, "");
}

void TextField::pressReturn() {
    requireMainThread("TextField::pressReturn");
    auto self = sharedSelf<TextField>();
    if (auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return;
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
}

bool TextField::pressClearButton() {
    auto self = sharedSelf<TextField>();
    if (auto d = delegate(); d && !d->textFieldShouldClear(*this)) return false;
    // The delegate is asked even when the field is empty, but then no change is announced.
    if (text_.empty()) return true;
    text_.clear();
    selection_ = {0, 0};
    textChanged();
    return true;
}

void TextField::touchesEnded() {
    Control::touchesEnded();
    if (isEnabled() && !isFirstResponder()) becomeFirstResponder();
}

std::string TextField::displayText() const {
    if (!secure_) return text_;
    std::string bullets;
    // One bullet for each UTF-16 unit, so a four-byte character shows as two.
    for (size_t i = 0, n = txt::utf16Length(text_); i < n; ++i) bullets += "\xE2\x80\xA2";
    return bullets;
}

std::vector<std::string> TextField::texts() const {
    if (!text_.empty()) return {displayText()};
    if (!placeholder_.empty()) return {placeholder_};
    return {};
}

void TextField::describe(std::vector<std::string>& parts) const {
    if (text_.empty() && !placeholder_.empty()) parts.push_back("placeholder=\"" + placeholder_ + "\"");
    if (secure_) parts.push_back("secure");
    if (editing_) parts.push_back("editing");
    Control::describe(parts);
}

}  // namespace ui
