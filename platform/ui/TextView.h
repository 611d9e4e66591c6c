#pragma once
// A multi-line, optionally editable text with its delegate (begin, change in a UTF-16 range, end).
#include <memory>
#include <string>

#include "platform/foundation/Text.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace ui {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView&) { return true; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual bool textViewShouldEndEditing(TextView&) { return true; }
    virtual void textViewDidEndEditing(TextView&) {}
    virtual bool textViewShouldChangeText(TextView&, fnd::text::Range, const std::string&) { return true; }
    virtual void textViewDidChange(TextView&) {}
};

// The paragraph style of an attributed text: indents of the first and of the following lines from the
// leading edge, and the tail indent (positive: from the leading edge; zero or negative: from the trailing edge).
struct ParagraphStyle {
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    double tailIndent = 0;
    friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

class TextView : public ScrollView {
public:
    using ScrollView::ScrollView;
    const char* className() const override { return "TextView"; }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Font& font() const { return font_; }
    void setFont(Font f) { font_ = std::move(f); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = std::move(c); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    const ParagraphStyle& paragraphStyle() const { return paragraph_; }
    void setParagraphStyle(ParagraphStyle p) { paragraph_ = p; }
    bool isEditable() const { return editable_; }
    void setEditable(bool e) { editable_ = e; }
    std::shared_ptr<TextViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> d) { delegate_ = std::move(d); }
    bool isEditing() const { return editing_; }
    KeyboardType keyboardType() const { return keyboard_; }
    void setKeyboardType(KeyboardType k) { keyboard_ = k; }

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Typed characters at the end of the text ("\n" is a line break).
    bool insertText(const std::string& characters);
    bool deleteBackward();
    // A paste over the whole text: one change (the whole range replaced by the text) through the delegate.
    bool pasteReplacingAll(const std::string& text);

    void touchesEnded() override;
    std::vector<std::string> texts() const override;
    void describe(std::vector<std::string>& parts) const override;

private:
    bool replace(fnd::text::Range range, const std::string& replacement);
    std::string text_;
    Font font_ = Font::system(12);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    ParagraphStyle paragraph_;
    bool editable_ = true;
    bool editing_ = false;
    KeyboardType keyboard_ = KeyboardType::Default;
    std::weak_ptr<TextViewDelegate> delegate_;
};

}  // namespace ui
