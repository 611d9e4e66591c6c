#pragma once
// A password field that never shows the system keyboard: each drawing pass builds its own keypad of three
// pads (digits in a new random order, letters with a shift key, symbols) and makes it the input view. Keys
// append their title to the end of the text; masking is the placing layout's choice.
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class SecurityPasswordField : public ui::TextField {
public:
    static constexpr int kCharacterKey = 10;
    static constexpr int kClearKey = 999;
    static constexpr int kReturnKey = 998;
    static constexpr int kShiftKey = 990;
    static constexpr int kNumbersTab = 201, kCharactersTab = 202, kSignsTab = 203;
    static constexpr int kMarker = 300;
    static constexpr int kFirstSeparator = 501, kSecondSeparator = 502;

    SecurityPasswordField();
    ~SecurityPasswordField() override;
    const char* className() const override { return "SecurityPasswordField"; }

    // Builds a new keypad (unless one is in use for editing), makes it the input view, then draws as a
    // text field.
    void drawRect(ui::Rect rect) override;
    // Also resigns when editing of this field ends elsewhere (subscribed once).
    bool becomeFirstResponder() override;

    void keyClicked(ui::Button& key);
    void changeSegment(ui::Button& tab);

    std::shared_ptr<ui::View> numbersPad;
    std::shared_ptr<ui::View> charactersPad;
    std::shared_ptr<ui::View> signsPad;
    std::shared_ptr<ui::View> segSection;
    std::shared_ptr<ui::View> returnSection;
    std::shared_ptr<ui::View> btnSection;

private:
    std::shared_ptr<ui::View> buildKeypad();
    std::shared_ptr<ui::Button> characterKey(ui::View& pad, const std::string& title, ui::Rect frame, bool letter);
    void addGridPad(ui::View& pad, const std::vector<std::string>& keys);
    void buildLetterPad(ui::View& pad);
    void setEditedText(std::string text);

    bool subscribed_ = false;
};
