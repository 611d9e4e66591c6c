#pragma once
// A one-line field for long numbers (card and order numbers): digits only, shown in groups of four
// separated by single spaces while the user types, pastes or deletes, with the caret placed by fixed
// rules. The grouping is done by a LongNumberFieldDelegate that the field installs as its own delegate
// each time it is drawn, replacing any delegate a screen set.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/foundation/Text.h"
#include "platform/ui/TextField.h"

class LongNumberFieldDelegate : public fnd::Object, public ui::TextFieldDelegate {
public:
    // At most 32 digits in eight groups.
    static constexpr size_t kMaxLength = 39;

    struct Edit {
        std::string text;
        size_t caret = 0;
    };
    // The field's text after the change (the range of `current`, in UTF-16 units, replaced by `inserted`)
    // and the caret after it; nothing when the change is refused (a non-digit, or more than 32 digits).
    // Every character of the result is a digit or a group's space, and the caret lies within it.
    static std::optional<Edit> edit(std::string_view current, fnd::text::Range range, std::string_view inserted);

    // Applies the change itself and always answers NO, so the raw change is never applied.
    bool textFieldShouldChangeCharacters(ui::TextField& field, fnd::text::Range range,
                                         const std::string& replacement) override;
};

class LongNumberField : public ui::TextField {
public:
    using ui::TextField::TextField;
    const char* className() const override { return "LongNumberField"; }

    // The text without its spaces.
    std::string numberText() const;
    // Installs a fresh grouping delegate; nothing else is drawn.
    void drawRect(ui::Rect rect) override;

    const std::shared_ptr<LongNumberFieldDelegate>& numberDelegate() const { return numberDelegate_; }

protected:
    void init() override;

private:
    // The field keeps its delegate alive: the kit holds delegates weakly.
    std::shared_ptr<LongNumberFieldDelegate> numberDelegate_;
};
