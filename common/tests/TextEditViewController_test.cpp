// The text editor's contract with the screens that open it, pushed on a navigation controller in a window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/TextEditViewController.h"
#include "common/tests/TestBundle.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace {

class TextEditScreen : public ::testing::Test {
protected:
    // The pictures and the editor's class are in place before any editor is made. A plain
    // controller lies at the bottom of the stack, so a pushed editor has a screen to go back to,
    // and finding it still on top means something.
    void SetUp() override {
        useToolkitTestBundle();
        TextEditViewController::registerClass();
        navigation = fnd::make<ui::NavigationController>(fnd::make<ui::ViewController>());
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver.settle();
    }
    // The added latency carries the clock past work that falls due exactly at the end of the span.
    static void advance(double seconds) {
        fnd::World::current()->advance(fnd::fromSeconds(seconds) + fnd::kDeadlineLatency);
    }
    // Null when the top screen is of another class.
    template <class T>
    std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(navigation->topViewController());
    }

    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
    ui::Driver driver;
};

// Records what the editor hands back; answers only to done unless told.
struct TextEditOpener : TextEditViewControllerDelegate {
    std::vector<std::string> texts;
    void textEditViewController(TextEditViewController&, const std::string& text) override { texts.push_back(text); }
};
// Adds the cancel answer that the plain opener leaves out, so the back button can be tested with
// and without it.
struct TextEditCancellingOpener : TextEditOpener {
    int cancels = 0;
    void textEditViewControllerDidCancel(TextEditViewController&) override { ++cancels; }
};

TEST_F(TextEditScreen, HandsBackTheTextAsItStandsAndTakesItsKeyboardOnlyBeforeLoading) {
    NEEDS_VIRTUAL_TIME();
    auto opener = std::make_shared<TextEditCancellingOpener>();
    // Asking for view() loads the editor, so the keyboard type is set either before that call or,
    // when late, after it. The tag checks that the editor leaves its view's tag alone.
    auto open = [&](int keyboard, bool late) {
        auto editor = fnd::make<TextEditViewController>();
        editor->delegate = opener;
        if (!late) editor->keyboardType = keyboard;
        editor->view()->setTag(3);
        if (late) editor->keyboardType = keyboard;
        navigation->pushViewController(editor, false);
        advance(1);
        return editor;
    };
    auto editor = open(1, false);
    EXPECT_EQ(editor->textView->keyboardType(), ui::KeyboardType::ASCIICapable);
    // Nothing has been typed yet, and the empty text is handed back all the same.
    ASSERT_TRUE(driver.tap("完成"));
    ASSERT_TRUE(driver.type("文本", " a b "));
    // Return hands the text back where one might expect a new line: it accounts for the second
    // entry below, spaces at both ends included. A line break inside pasted text is kept.
    ASSERT_TRUE(driver.type("文本", "\n"));
    ASSERT_TRUE(driver.paste("文本", "one\ntwo"));
    ASSERT_TRUE(driver.tap("完成"));
    EXPECT_EQ(opener->texts, (std::vector<std::string>{"", " a b ", "one\ntwo"}));
    EXPECT_EQ(editor->view()->tag(), 3);
    ASSERT_TRUE(driver.goBack());
    EXPECT_EQ(opener->cancels, 1);
    EXPECT_EQ(top<TextEditViewController>(), editor) << "the editor never closes itself";

    // A keyboard set after loading has no effect, and a number that is no keyboard type, such as
    // 999, falls back to the default.
    EXPECT_EQ(open(1, true)->textView->keyboardType(), ui::KeyboardType::Default);
    EXPECT_EQ(open(999, false)->textView->keyboardType(), ui::KeyboardType::Default);

    // A delegate without the cancel answer: the back button does nothing.
    auto plain = std::make_shared<TextEditOpener>();
    auto quiet = fnd::make<TextEditViewController>();
    quiet->delegate = plain;
    navigation->pushViewController(quiet, false);
    advance(1);
    // True says only that the press was made; the editor is still on top and hands nothing back.
    ASSERT_TRUE(driver.goBack());
    EXPECT_EQ(top<TextEditViewController>(), quiet);
    EXPECT_TRUE(plain->texts.empty());
}

}  // namespace
