/*
 * Checks which delegate calls a search bar makes, in what order, and that its inner controls fall
 * silent once it is gone. The driver types and taps as a person would, the recorder turns each
 * call into a string, and the tests compare whole lists, so a missing, extra or reordered call
 * fails. The lists are cleared between steps so that each one shows only what the latest step
 * caused.
 */
#include "platform/ui/SearchBar.h"

#include <gtest/gtest.h>

#include "platform/ui/Driver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// Notes every call; refuses a lone space as the pickers do.
struct SearchBarRecorder : SearchBarDelegate {
    std::vector<std::string> calls;
    // The comma operator notes the call first and then yields true, which lets editing begin.
    bool searchBarShouldBeginEditing(SearchBar&) override { return note("shouldBegin"), true; }
    void searchBarTextDidBeginEditing(SearchBar&) override { note("didBegin"); }
    void searchBarTextDidEndEditing(SearchBar&) override { note("didEnd"); }
    // Notes the range to be replaced and the new text before answering. A refused change is
    // therefore still in the list, but no text call follows it.
    bool searchBarShouldChangeText(SearchBar&, fnd::text::Range r, const std::string& s) override {
        note("change(" + std::to_string(r.location) + "," + std::to_string(r.length) + ",\"" + s + "\")");
        return s != " ";
    }
    void searchBarTextDidChange(SearchBar&, const std::string& text) override { note("text \"" + text + "\""); }
    void searchBarSearchButtonClicked(SearchBar& bar) override { note("search \"" + bar.text() + "\""); }
    void searchBarCancelButtonClicked(SearchBar&) override { note("cancel"); }
    void note(std::string s) { calls.push_back(std::move(s)); }
};

struct SearchBarFixture : ::testing::Test {
    std::shared_ptr<Window> window = fnd::make<Window>();
    std::shared_ptr<ViewController> screen = fnd::make<ViewController>();
    std::shared_ptr<SearchBar> bar = makeView<SearchBar>(Rect(0, 64, 320, 44));
    std::shared_ptr<SearchBarRecorder> delegate = std::make_shared<SearchBarRecorder>();
    Driver driver;

    void SetUp() override {
        bar->setPlaceholder("请输入车站名");
        bar->setDelegate(delegate);
        screen->view()->addSubview(bar);
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
};

TEST_F(SearchBarFixture, TypingAsksEachChangeAndReportsTheNewText) {
    // The field is found by its placeholder, and the three characters are asked about one by one.
    // "b" goes in at 0; the space is refused at 1, so "j" is also asked about at 1, and the text
    // ends as "bj".
    ASSERT_TRUE(driver.type("请输入车站名", "b j")) << driver.lastError();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"shouldBegin", "didBegin", "change(0,0,\"b\")", "text \"b\"",
                                                         "change(1,0,\" \")", "change(1,0,\"j\")", "text \"bj\""}));
    EXPECT_EQ(bar->text(), "bj");
    EXPECT_TRUE(bar->isEditing());

    // The search key reports the text and keeps it and the keyboard; the clear button reports the empty text.
    delegate->calls.clear();
    ASSERT_TRUE(driver.pressReturn());
    // Clearing does not ask for permission: only the empty text is reported, with no change call
    // before it.
    ASSERT_TRUE(bar->searchField()->pressClearButton());
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"search \"bj\"", "text \"\""}));
    EXPECT_TRUE(bar->isEditing());

    // Text set by code calls nothing; resigning ends editing.
    delegate->calls.clear();
    bar->setText("sh");
    driver.dismissKeyboard();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"didEnd"}));
    EXPECT_EQ(bar->text(), "sh");
}

TEST_F(SearchBarFixture, TheCancelButtonShowsOnlyWhenAskedAndActsOnlyWhileTheBarLives) {
    EXPECT_FALSE(driver.tap(SearchBar::kCancelTitle)) << "hidden by default";
    // Measured while the button is hidden, as the width to compare with once it shows.
    const double fullWidth = bar->searchField()->frame().size.width;
    bar->setShowsCancelButton(true);
    EXPECT_LT(bar->searchField()->frame().size.width, fullWidth) << "the field makes room for the button";
    ASSERT_TRUE(driver.tap(SearchBar::kCancelTitle)) << driver.lastError();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"cancel"}));

    // A button or field held past the bar's end reaches nobody.
    auto cancel = bar->cancelButton();
    // These pointers keep the button and the field alive after the bar itself has ended.
    auto field = bar->searchField();
    bar->removeFromSuperview();
    // The view tree and the fixture each hold the bar, so it must leave its superview and be reset
    // here before it can end.
    bar.reset();
    cancel->sendActionsForControlEvents(ControlEventTouchUpInside);
    field->setText("x");
    field->sendActionsForControlEvents(ControlEventEditingChanged);
    // The one call is the earlier "cancel"; the two events sent by hand added nothing.
    EXPECT_EQ(delegate->calls.size(), 1u);
}

}  // namespace
}  // namespace ui
