/*
 * Keeps a text and its drawing attributes on top of View, and answers how large the text is and
 * whether it shows a given string. Changing the text goes through a main-thread check and asks for
 * a redraw, while the other setters only store their value. The font and line count also feed
 * sizeThatFits, so a size measured earlier no longer holds once either changes.
 */
#pragma once
// A read-only text with font, colour, alignment and line rules.
#include <string>

#include "platform/ui/View.h"

namespace ui {

class Label : public View {
public:
    // Both constructors replace the background with clear and turn user interaction off, so a
    // label that needs either must set it after construction.
    Label() { setBackgroundColor(Color::clear()); setUserInteractionEnabled(false); }
    explicit Label(Rect frame) : View(frame) { setBackgroundColor(Color::clear()); setUserInteractionEnabled(false); }
    const char* className() const override { return "Label"; }

    const std::string& text() const { return text_; }
    void setText(std::string text);
    const Font& font() const { return font_; }
    void setFont(Font f) { font_ = std::move(f); }
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color c) { textColor_ = std::move(c); }
    const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(std::optional<Color> c) { highlightedTextColor_ = std::move(c); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n) { lines_ = n; }
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; }
    bool adjustsFontSizeToFitWidth() const { return adjusts_; }
    void setAdjustsFontSizeToFitWidth(bool a) { adjusts_ = a; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }
    const std::optional<Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> c) { shadowColor_ = std::move(c); }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s) { shadowOffset_ = s; }

    Size sizeThatFits(Size size) const override;
    std::vector<std::string> texts() const override;
    // Matches the whole text exactly, not a part of it; an empty label matches nothing, not even
    // an empty string.
    bool showsText(const std::string& text) const override { return !text_.empty() && text_ == text; }
    void describe(std::vector<std::string>& parts) const override;

private:
    std::string text_;
    Font font_ = Font::system(17);
    Color textColor_ = Color::black();
    std::optional<Color> highlightedTextColor_;
    TextAlignment alignment_ = TextAlignment::Left;
    // With exactly 1, sizeThatFits measures the text unwrapped and ignores the offered size; any
    // other value makes it wrap by words.
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    bool adjusts_ = false;
    bool highlighted_ = false;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
};

}  // namespace ui
