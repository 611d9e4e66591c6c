// The grouping rule of the long-number field, by its known answers, and the field as a person types into it.
#include "payment/LongNumberField.h"

#include <gtest/gtest.h>

#include "platform/ui/Driver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

using Range = fnd::text::Range;

// Checks how edits to a long number regroup its digits in fours, first through the static edit()
// and then through a live field in a window. edit() takes the current text, a selected range and
// an insertion, and gives back the new text and caret, or an empty result when it refuses. The
// live tests read the field after driver or direct edits, so they also cover the path from a
// keystroke to that rule.
TEST(LongNumberRule, KnownEdits) {
    struct Case {
        const char* name;
        const char* current;
        Range range;
        const char* inserted;
        const char* text;  // nullptr: refused
        size_t caret;
    };
    // A range is a location and a length. A 19-character paste into an empty field leaves the
    // caret at 1, while a paste at the end of 7309 leaves it at 9. Deleting the space at 4 gives
    // the same text back, since grouping restores it, and only the caret tells that something
    // happened. The last row starts from 32 digits and 7 spaces, so location 39 is the end of the
    // text.
    const Case cases[] = {
        {"first digit", "", {0, 0}, "7", "7", 1},
        {"fifth digit steps over the new space", "7309", {4, 0}, "2", "7309 2", 6},
        {"paste with spaces into an empty field", "", {0, 0}, "4000 2917 5503 8816", "4000 2917 5503 8816", 1},
        {"paste at the end", "7309", {4, 0}, "2158", "7309 2158", 9},
        {"backspace on a lone last digit", "7309 2", {5, 1}, "", "7309", 4},
        {"backspace right after a space", "7309 2158", {4, 1}, "", "7309 2158", 4},
        {"digit before a space regroups", "7309 2158", {4, 0}, "6", "7309 6215 8", 6},
        {"backspace inside a group", "7309 2158", {2, 1}, "", "7392 158", 2},
        {"first character deleted: caret clamped", "7309", {0, 1}, "", "309", 0},
        {"long selection replaced: caret clamped", "1234 5678 9012 3456", {4, 15}, "9", "1234 9", 0},
        {"dashes refused", "", {0, 0}, "4000-2917", nullptr, 0},
        {"letter refused", "7309", {4, 0}, "a", nullptr, 0},
        {"33rd digit refused", "1234 5678 1234 5678 1234 5678 1234 5678", {39, 0}, "9", nullptr, 0},
    };
    for (const Case& c : cases) {
        const auto edit = LongNumberFieldDelegate::edit(c.current, c.range, c.inserted);
        if (!c.text) {
            EXPECT_FALSE(edit) << c.name;
            continue;
        }
        // An unexpected refusal ends the whole test here, because the lines below would read an
        // empty result.
        ASSERT_TRUE(edit) << c.name;
        EXPECT_EQ(edit->text, c.text) << c.name;
        EXPECT_EQ(edit->caret, c.caret) << c.name;
    }
}

struct Field : ::testing::Test {
    std::shared_ptr<ui::Window> window = fnd::make<ui::Window>();
    std::shared_ptr<ui::ViewController> screen = fnd::make<ui::ViewController>();
    std::shared_ptr<LongNumberField> field = ui::makeView<LongNumberField>(ui::Rect(10, 80, 300, 36));
    ui::Driver driver;
    void SetUp() override {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        field->setPlaceholder("请输入卡号");
        screen->view()->addSubview(field);
    }
};

TEST_F(Field, TypingGroupsTheDigitsAndNumberTextDropsTheSpaces) {
    // The x is refused alone and typing goes on, so the 4 after it still lands in the field.
    ASSERT_TRUE(driver.type("请输入卡号", "73092158x4")) << driver.lastError();
    EXPECT_EQ(field->text(), "7309 2158 4");
    EXPECT_EQ(field->selectedRange(), (Range{11, 0}));
    EXPECT_EQ(field->numberText(), "730921584");
    EXPECT_NEAR(field->textColor().red * 255, 0x6f, 0.01);
    EXPECT_NEAR(field->textColor().blue * 255, 0x78, 0.01);

    field->setSelectedRange({5, 0});
    EXPECT_FALSE(field->deleteBackward()) << "the field applies the change itself";
    EXPECT_EQ(field->text(), "7309 2158 4");
    EXPECT_EQ(field->selectedRange(), (Range{4, 0}));
}

TEST_F(Field, DrawingReplacesTheScreensDelegateWithTheGrouping) {
    struct Accepting : fnd::Object, ui::TextFieldDelegate {};
    auto own = fnd::make<Accepting>();
    field->setDelegate(own);
    ui::View::runDisplayPass();
    ASSERT_TRUE(field->numberDelegate());
    EXPECT_EQ(field->delegate(), std::static_pointer_cast<ui::TextFieldDelegate>(field->numberDelegate()));
}

}  // namespace
