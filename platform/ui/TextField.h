#pragma once
// A one-line text field. Editing goes through its delegate in the platform's order: should-begin and
// did-begin when it becomes first responder; for each keystroke should-change-characters-in-range (with a
// UTF-16 range of the current text) before the text changes; should-return for the return key;
// should-end and did-end when it resigns. Text set by code calls no delegate.
#include <memory>
#include <string>

#include "platform/foundation/Text.h"
#include "platform/ui/Control.h"

namespace ui {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField&) { return true; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual bool textFieldShouldEndEditing(TextField&) { return true; }
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual bool textFieldShouldChangeCharacters(TextField&, fnd::text::Range, const std::string&) { return true; }
    virtual bool textFieldShouldClear(TextField&) { return true; }
    virtual bool textFieldShouldReturn(TextField&) { return true; }
};

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad,
                          EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class BorderStyle { None, Line, Bezel, RoundedRect };
enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };

inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

class TextField : public Control {
public:
    using Control::Control;
    const char* className() const override { return "TextField"; }

    const std::string& text() const { return text_; }
    void setText(std::string text);  // no delegate call; the caret moves to the end
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
    const Font& font() const { return font_; }
    void setFont(Font f) { font_ = std::move(f); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = std::move(c); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    BorderStyle borderStyle() const { return border_; }
    void setBorderStyle(BorderStyle b) { border_ = b; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s) { secure_ = s; }
    KeyboardType keyboardType() const { return keyboard_; }
    void setKeyboardType(KeyboardType k) { keyboard_ = k; }
    ReturnKeyType returnKeyType() const { return returnKey_; }
    void setReturnKeyType(ReturnKeyType r) { returnKey_ = r; }
    ViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(ViewMode m) { clearMode_ = m; }
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    void setClearsOnBeginEditing(bool c) { clearsOnBegin_ = c; }
    const ViewPtr& leftView() const { return leftView_; }
    void setLeftView(ViewPtr v) { leftView_ = std::move(v); }
    ViewMode leftViewMode() const { return leftMode_; }
    void setLeftViewMode(ViewMode m) { leftMode_ = m; }
    const ViewPtr& rightView() const { return rightView_; }
    void setRightView(ViewPtr v) { rightView_ = std::move(v); }
    ViewMode rightViewMode() const { return rightMode_; }
    void setRightViewMode(ViewMode m) { rightMode_ = m; }
    // Shown instead of the keyboard while editing (a picker, for example).
    const ViewPtr& inputView() const { return inputView_; }
    void setInputView(ViewPtr v) { inputView_ = std::move(v); }
    const ViewPtr& inputAccessoryView() const { return accessoryView_; }
    void setInputAccessoryView(ViewPtr v) { accessoryView_ = std::move(v); }

    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }

    bool isEditing() const { return editing_; }
    // The caret or selection, in UTF-16 units.
    fnd::text::Range selectedRange() const { return selection_; }
    void setSelectedRange(fnd::text::Range r);

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // Keyboard input while editing. Each goes through should-change with the range it replaces and
    // returns whether the text changed.
    bool insertText(const std::string& characters);
    bool deleteBackward();
    // The return key: should-return, then the did-end-on-exit actions.
    void pressReturn();
    // The clear button: should-clear, then the empty text.
    bool pressClearButton();

    virtual Rect textRectForBounds(Rect bounds) const { return bounds; }
    virtual Rect editingRectForBounds(Rect bounds) const { return textRectForBounds(bounds); }
    virtual Rect placeholderRectForBounds(Rect bounds) const { return textRectForBounds(bounds); }

    // A tap starts editing.
    void touchesEnded() override;

    std::vector<std::string> texts() const override;
    void describe(std::vector<std::string>& parts) const override;
    // What is shown: the text (bullets when secure) or nothing.
    std::string displayText() const;

private:
    bool replace(fnd::text::Range range, const std::string& replacement);
    void textChanged();

    std::string text_, placeholder_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    BorderStyle border_ = BorderStyle::None;
    bool secure_ = false;
    KeyboardType keyboard_ = KeyboardType::Default;
    ReturnKeyType returnKey_ = ReturnKeyType::Default;
    ViewMode clearMode_ = ViewMode::Never;
    bool clearsOnBegin_ = false;
    ViewPtr leftView_, rightView_, inputView_, accessoryView_;
    ViewMode leftMode_ = ViewMode::Never, rightMode_ = ViewMode::Never;
    std::weak_ptr<TextFieldDelegate> delegate_;
    bool editing_ = false;
    fnd::text::Range selection_{0, 0};
};

}  // namespace ui
