/*
 * Drives text input the way a user would, through Driver, and compares the delegate calls, control
 * events and text that result. The fixture puts two fields on one screen in a key window, and a
 * recording delegate is attached to the first of them. The delegate logs a question before
 * answering it, so refused calls show up as well. Tests clear the log between phases, so a
 * comparison covers just the calls made since then. The driver finds inputs by placeholder,
 * current text or accessibility label, and its bool results tell whether the action could be
 * carried out.
 */
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// Records every delegate call with its range; can refuse some.
struct RecordingDelegate : TextFieldDelegate {
    std::vector<std::string> calls;
    bool allowBegin = true, allowEnd = true, allowReturn = true;
    // No test types this value, so changes are accepted until a test sets another one.
    std::string refuse = "\x01";  // a replacement text refused by should-change

    // The comma operator logs the question first and then yields the flag, so a refusal still
    // leaves an entry.
    bool textFieldShouldBeginEditing(TextField&) override { return note("shouldBegin"), allowBegin; }
    void textFieldDidBeginEditing(TextField&) override { note("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override { return note("shouldEnd"), allowEnd; }
    void textFieldDidEndEditing(TextField&) override { note("didEnd"); }
    bool textFieldShouldChangeCharacters(TextField& f, fnd::text::Range r, const std::string& s) override {
        // The text is read before the answer is returned, so an entry shows the field as it was
        // before the change: typing "a" after "1😀" logs the old "1😀".
        note("change(" + std::to_string(r.location) + "," + std::to_string(r.length) + ",\"" + s + "\") on \"" +
             f.text() + "\"");
        return s != refuse;
    }
    bool textFieldShouldReturn(TextField&) override { return note("shouldReturn"), allowReturn; }
    void note(std::string s) { calls.push_back(std::move(s)); }
};

struct TextFieldFixture : ::testing::Test {
    std::shared_ptr<Window> window = fnd::make<Window>();
    std::shared_ptr<ViewController> screen = fnd::make<ViewController>();
    std::shared_ptr<TextField> field = makeView<TextField>(Rect(20, 100, 280, 30));
    std::shared_ptr<TextField> other = makeView<TextField>(Rect(20, 150, 280, 30));
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    Driver driver;

    void SetUp() override {
        // The placeholders double as the names by which the driver finds the two fields.
        field->setPlaceholder("金额");
        other->setPlaceholder("备注");
        // The other field has no delegate, so moving the keyboard to it logs nothing but the end
        // calls of this one.
        field->setDelegate(delegate);
        screen->view()->addSubview(field);
        screen->view()->addSubview(other);
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
};

TEST_F(TextFieldFixture, DelegateCallsComeInThePlatformOrderWithUtf16Ranges) {
    // Characters go in one at a time, each with its own should-change question. The final newline
    // acts as the return key: it is reported as shouldReturn and never enters the text.
    ASSERT_TRUE(driver.type("金额", "1😀a\n")) << driver.lastError();
    // The emoji takes two UTF-16 units, so "a" goes in at 3.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{
                                   "shouldBegin", "didBegin",
                                   "change(0,0,\"1\") on \"\"",
                                   "change(1,0,\"😀\") on \"1\"",
                                   "change(3,0,\"a\") on \"1😀\"",
                                   "shouldReturn",
                               }));
    EXPECT_EQ(field->text(), "1😀a");
    delegate->calls.clear();
    // The first delete removes "a", one unit at 3. The second removes the emoji whole, as range
    // (1,2), so a surrogate pair is not split.
    ASSERT_TRUE(field->deleteBackward());
    ASSERT_TRUE(field->deleteBackward());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"change(3,1,\"\") on \"1😀a\"", "change(1,2,\"\") on \"1😀\""}));
    delegate->calls.clear();
    // Tapping another field moves first responder status there, which first asks this field and
    // then tells it that editing ended.
    ASSERT_TRUE(driver.tap(other)) << driver.lastError();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"shouldEnd", "didEnd"}));
    EXPECT_TRUE(other->isFirstResponder());
    EXPECT_FALSE(field->isEditing());
}

TEST_F(TextFieldFixture, RefusalsKeepTheTextAndTheEditingState) {
    delegate->allowBegin = false;
    // Typing has to begin editing first, so a refused begin makes the whole call fail.
    EXPECT_FALSE(driver.type("金额", "1"));
    EXPECT_FALSE(field->isFirstResponder());
    delegate->allowBegin = true;
    delegate->refuse = "x";
    // Only the "x" is refused. The characters around it are separate changes and pass, so the text
    // is "12" and the driver still reports success.
    ASSERT_TRUE(driver.type("金额", "1x2"));
    EXPECT_EQ(field->text(), "12");
    // A field that refuses to end editing keeps the keyboard: the other field cannot take it.
    delegate->allowEnd = false;
    EXPECT_FALSE(other->becomeFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    delegate->allowEnd = true;
    // This works only because allowEnd was set back to true just before.
    driver.dismissKeyboard();
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(TextFieldFixture, TextSetByCodeCallsNoDelegateAndClearGoesThroughIt) {
    field->setText("25");
    EXPECT_TRUE(delegate->calls.empty());
    // The field is now looked up by its text, and typing appends to what is there: "25" becomes
    // "251".
    ASSERT_TRUE(driver.type("25", "1"));
    EXPECT_EQ(field->text(), "251");
    delegate->calls.clear();
    ASSERT_TRUE(driver.clear("251"));
    // Clearing is a single change that replaces all three units, not three backward deletes, so
    // the delegate could refuse it as a whole.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"change(0,3,\"\") on \"251\""}));
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(driver.fieldText("金额"), "");
}

TEST_F(TextFieldFixture, EditingEventsReachTargetsAndSecureTextIsMasked) {
    std::vector<std::string> events;
    screen->setActionHandler("changed:", [&](auto&) { events.push_back("changed"); });
    screen->setActionHandler("began:", [&](auto&) { events.push_back("began"); });
    // Actions are looked up by name on the target, so the strings must match those given to
    // setActionHandler.
    field->addTarget(screen, "changed:", ControlEventEditingChanged);
    field->addTarget(screen, "began:", ControlEventEditingDidBegin);
    field->setSecureTextEntry(true);
    ASSERT_TRUE(driver.type("金额", "ab"));
    // Editing begins once, while the change event comes once for each of the two characters.
    EXPECT_EQ(events, (std::vector<std::string>{"began", "changed", "changed"}));
    // texts() gives what is shown on screen, one bullet per character; text() keeps the real
    // value.
    EXPECT_EQ(field->texts(), (std::vector<std::string>{"••"}));
    EXPECT_EQ(field->text(), "ab");
}

TEST_F(TextFieldFixture, APasteIsOneChangeOverTheWholeTextWithItsLineBreaks) {
    ASSERT_TRUE(driver.type("金额", "12"));
    delegate->calls.clear();
    // Pasting replaces the existing content instead of adding to it, hence the range (0,2) over
    // "12".
    ASSERT_TRUE(driver.paste("金额", "34"));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"change(0,2,\"34\") on \"12\""}));
    EXPECT_EQ(field->text(), "34");

    struct ViewDelegate : TextViewDelegate {
        std::vector<std::string> changes;
        bool textViewShouldChangeText(TextView& v, fnd::text::Range r, const std::string& s) override {
            changes.push_back(std::to_string(r.location) + "," + std::to_string(r.length) + ":" + s + " on " + v.text());
            // Refuses a lone newline only. A longer text that contains newlines is not equal to
            // "\n" and passes.
            return s != "\n";
        }
    };
    auto notes = makeView<TextView>(Rect(20, 200, 280, 100));
    // No placeholder is set on this view, so the label is what the driver finds it by.
    notes->setAccessibilityLabel("备忘");
    auto viewDelegate = std::make_shared<ViewDelegate>();
    notes->setDelegate(viewDelegate);
    EXPECT_EQ(notes->keyboardType(), KeyboardType::Default);
    notes->setKeyboardType(KeyboardType::ASCIICapable);
    EXPECT_EQ(notes->keyboardType(), KeyboardType::ASCIICapable);
    screen->view()->addSubview(notes);
    // In a text view a newline is an ordinary change, not a return key. It is asked about and
    // refused here, so the text is still "a" when the paste replaces range (0,1).
    ASSERT_TRUE(driver.type("备忘", "a\n")) << driver.lastError();
    ASSERT_TRUE(driver.paste("备忘", "x\ny\n")) << driver.lastError();
    EXPECT_EQ(viewDelegate->changes, (std::vector<std::string>{"0,0:a on ", "1,0:\n on a", "0,1:x\ny\n on a"}));
    EXPECT_EQ(notes->text(), "x\ny\n");
    // A name that matches no input gives false.
    EXPECT_FALSE(driver.paste("备注不存在", "1"));
}

TEST_F(TextFieldFixture, AButtonInsideAFieldIsTappedByItsLabelWhileItsModeShowsIt) {
    int taps = 0;
    auto read = Button::make(ButtonType::Custom, Rect(0, 0, 40, 30));
    // The button has no title, so the label is the only name the driver can tap it by.
    read->setAccessibilityLabel("读卡");
    auto target = fnd::make<Responder>();
    target->setActionHandler("read:", [&](auto&) { ++taps; });
    read->addTarget(target, "read:", ControlEventTouchUpInside);
    field->setRightView(read);
    field->setRightViewMode(ViewMode::WhileEditing);
    // The field is not being edited yet, so a WhileEditing view is not shown and cannot be tapped.
    EXPECT_FALSE(driver.tap("读卡"));
    ASSERT_TRUE(driver.type("金额", "1")) << driver.lastError();
    ASSERT_TRUE(driver.tap("读卡")) << driver.lastError();
    // With Always the button stays reachable after the keyboard is gone.
    field->setRightViewMode(ViewMode::Always);
    driver.dismissKeyboard();
    ASSERT_TRUE(driver.tap("读卡")) << driver.lastError();
    // A disabled button cannot be tapped. The count stays at two: one tap while editing, one with
    // Always.
    read->setEnabled(false);
    EXPECT_FALSE(driver.tap("读卡"));
    EXPECT_EQ(taps, 2);
}

}  // namespace
}  // namespace ui
