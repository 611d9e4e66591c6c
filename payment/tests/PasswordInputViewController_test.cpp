// The phone PIN screen: its edit filter, Done and Cancel, and opening it from the main thread and from a
// reader thread.
#include "payment/PasswordInputViewController.h"

#include <gtest/gtest.h>

#include "app/VarnelAppDelegate.h"
#include "payment/PaymentClasses.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"

namespace {

using fnd::testing::world;

// Runs the PIN screen inside a small application: a root screen in a visible window, owned by an
// app delegate that SetUp registers. open() goes through PasswordEntry, lets pending work run, and
// finds the screen inside the navigation controller the root presents. The callback appends to
// results, so a test sees both what was handed over and how often. Typing, taps and alert buttons
// go through the driver, while some tests call the field or the screen's actions directly.
class PinScreen : public ::testing::Test {
protected:
    void SetUp() override {
        registerPaymentClasses();
        root = fnd::make<ui::ViewController>();
        window = std::make_shared<ui::Window>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        app->setWindow(window);
        ui::Application::shared()->setDelegate(app);
    }
    // Opens the screen through the reader side's entry, recording what the callback gets.
    std::shared_ptr<PasswordInputViewController> open() {
        PasswordEntry::initWithPasswordResult([this](const std::optional<std::string>& pin, bool cancelled) {
            results.emplace_back(pin, cancelled);
        });
        // Pending work has to run before the lookup, so that a presentation still waiting in the
        // queue is seen.
        world().runUntilIdle();
        return screen();
    }
    // Looks just one level above the root and gives null when nothing is presented there or when
    // it is not a navigation controller holding a PIN screen.
    std::shared_ptr<PasswordInputViewController> screen() const {
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<PasswordInputViewController>(navigation->topViewController())
                          : nullptr;
    }
    // Returns title and message pairs for all visible alerts, so one comparison checks the wording
    // and the number of alerts together.
    static std::vector<std::pair<std::string, std::string>> alerts() {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& a : ui::Application::shared()->visibleAlerts()) out.emplace_back(a->title(), a->message());
        return out;
    }

    std::shared_ptr<VarnelAppDelegate> app = fnd::make<VarnelAppDelegate>();
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Window> window;
    // Each entry is the PIN, or nullopt when none was given, and the cancelled flag.
    std::vector<std::pair<std::optional<std::string>, bool>> results;
    ui::Driver driver;
};

TEST_F(PinScreen, OpensWithItsTitleButtonsAndAMaskedFieldReadyForInput) {
    auto pin = open();
    ASSERT_TRUE(pin);
    EXPECT_EQ(driver.title(), "请输入密码");
    EXPECT_TRUE(driver.isVisible("取消"));
    EXPECT_TRUE(driver.isVisible("完成"));
    ASSERT_TRUE(pin->psdTextField);
    EXPECT_TRUE(pin->psdTextField->isFirstResponder());
    EXPECT_TRUE(pin->psdTextField->isSecureTextEntry());
}

// A paste is one insertion of its whole text.
TEST_F(PinScreen, TheFieldTakesAtMostSixAsciiDigits) {
    struct Case {
        const char* before;
        fnd::text::Range selection;
        const char* inserted;
        bool accepted;
        bool alert;
        const char* after;
    };
    // There are two kinds of refusal: a character other than an ASCII digit brings the alert,
    // while too many digits are refused silently. An insertion is taken whole or not at all, so
    // 12a4 leaves nothing behind. Replacing two digits of 123456 with 7 would end at five digits,
    // yet it is refused because the count is 6 + 1 = 7.
    const Case cases[] = {
        {"", {0, 0}, "12a4", false, true, ""},
        {"", {0, 0}, "1234567", false, false, ""},
        {"", {0, 0}, "123456", true, false, "123456"},
        {"123456", {0, 2}, "7", false, false, "123456"},  // the replaced range does not count
        {"12345", {5, 0}, "6", true, false, "123456"},
        {"1", {1, 0}, "２", false, true, "1"},    // full-width digit
        {"1", {1, 0}, "д", false, true, "1"},
        {"1", {1, 0}, "中", false, true, "1"},
        {"", {0, 0}, " ", false, true, ""},
    };
    auto pin = open();
    ASSERT_TRUE(pin);
    auto field = pin->psdTextField;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.inserted);
        // Each row sets its own text first and then the selection, which refers to that text, so
        // nothing carries over from the row before.
        field->setText(c.before);
        field->setSelectedRange(c.selection);
        EXPECT_EQ(field->insertText(c.inserted), c.accepted);
        EXPECT_EQ(field->text(), c.after);
        world().runUntilIdle();
        if (c.alert) {
            EXPECT_EQ(alerts(), (std::vector<std::pair<std::string, std::string>>{{"提示", "禁止输入非法字符"}}));
            // The alert must be dismissed before the next row: rows without one expect an empty
            // list, and a refusal under a visible alert adds no second one.
            ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        } else {
            EXPECT_TRUE(alerts().empty());
        }
    }
    field->setText("12");
    EXPECT_TRUE(field->deleteBackward()) << "a deletion always passes";
    EXPECT_EQ(field->text(), "1");
}

// Letters typed one by one are refused under one alert, not one alert each; the digits among them go in.
TEST_F(PinScreen, LettersTypedOneByOneBringOneAlert) {
    auto pin = open();
    // The driver reports success although three of the five characters are refused, so the field
    // text has to be checked separately.
    ASSERT_TRUE(driver.type(pin->psdTextField, "ab1c2")) << driver.lastError();
    world().runUntilIdle();
    EXPECT_EQ(alerts(), (std::vector<std::pair<std::string, std::string>>{{"提示", "禁止输入非法字符"}}));
    EXPECT_EQ(pin->psdTextField->text(), "12");
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
    EXPECT_TRUE(alerts().empty());
    // Once it is dismissed, the next refused letter brings it again.
    EXPECT_FALSE(pin->psdTextField->insertText("x"));
    world().runUntilIdle();
    EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(PinScreen, DoneWithSixDigitsHandsThemOverOnceAndCloses) {
    auto pin = open();
    ASSERT_TRUE(driver.type(pin->psdTextField, "123456")) << driver.lastError();
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    EXPECT_EQ(results, (std::vector<std::pair<std::optional<std::string>, bool>>{{"123456", false}}));
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(pin->psdTextField->text(), "") << "the PIN does not stay in the field";
    EXPECT_FALSE(pin->cardPasswordResult);
    // Runs the Done action again after closing. The field is empty and the callback is gone by
    // now, so the count must stay at one.
    pin->rightAction();
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(PinScreen, DoneWithFewerDigitsShowsThePlaceholderAndStays) {
    auto pin = open();
    ASSERT_TRUE(driver.type(pin->psdTextField, "12345")) << driver.lastError();
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    // The alert takes its message from the field's placeholder, so the next check makes sure that
    // this text is not empty and the comparison means something.
    EXPECT_EQ(alerts(), (std::vector<std::pair<std::string, std::string>>{{"提示", pin->psdTextField->placeholder()}}));
    EXPECT_FALSE(pin->psdTextField->placeholder().empty());
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(screen(), pin);
}

TEST_F(PinScreen, CancelPassesNoDigitsAndCloses) {
    auto pin = open();
    ASSERT_TRUE(driver.type(pin->psdTextField, "123")) << driver.lastError();
    // Going back counts as Cancel here: the three typed digits are dropped, and the callback gets
    // nullopt with the flag set.
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    EXPECT_EQ(results, (std::vector<std::pair<std::optional<std::string>, bool>>{{std::nullopt, true}}));
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(pin->psdTextField->text(), "");
}

TEST_F(PinScreen, OpenedOnTheMainThreadItIsPresentedAtOnce) {
    // Nothing runs the queue between this call and the check, so the screen must already be
    // presented when the call returns.
    auto pin = PasswordInputViewController::initWithPasswordResult(nullptr);
    EXPECT_EQ(screen(), pin);
    pin->leftAction();
    EXPECT_FALSE(root->presentedViewController()) << "no callback: Cancel still closes";
}

TEST_F(PinScreen, AReaderThreadWaitsUntilTheScreenIsPresented) {
    std::shared_ptr<PasswordInputViewController> opened;
    bool presentedWhenReturned = false;
    fnd::Thread::start("reader.io", [&] {
        opened = PasswordInputViewController::initWithPasswordResult(nullptr);
        // Read on the reader thread straight after the call, so it records the state at the return
        // and not what the main side does later.
        presentedWhenReturned = opened->presentingViewController() != nullptr;
    });
    // Keeps the world running until the reader thread has its screen, with a limit of one second,
    // so a call that never returns fails the test here.
    ASSERT_TRUE(world().runUntil([&] { return opened != nullptr; }, std::chrono::seconds(1)));
    EXPECT_TRUE(presentedWhenReturned);
    EXPECT_EQ(screen(), opened);
}

}  // namespace

namespace {

// The root already presents a screen (a chooser, a page): the PIN screen comes up over the top-most one, the
// digits reach the caller and Done closes only the PIN screen.
TEST_F(PinScreen, OverAScreenTheRootPresentsItComesUpFromTheTopMost) {
    auto first = fnd::make<ui::ViewController>();
    auto second = fnd::make<ui::ViewController>();
    ASSERT_TRUE(root->presentViewController(first, false));
    ASSERT_TRUE(first->presentViewController(second, false));
    // open() would not do here: it looks at what the root presents, which is now the first screen,
    // and would return null.
    PasswordEntry::initWithPasswordResult([this](const std::optional<std::string>& pin, bool cancelled) {
        results.emplace_back(pin, cancelled);
    });
    world().runUntilIdle();
    // The navigation controller is expected on the second screen, the end of the chain from the
    // root through the first.
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(second->presentedViewController());
    ASSERT_TRUE(navigation) << driver.screenText();
    auto pin = std::dynamic_pointer_cast<PasswordInputViewController>(navigation->topViewController());
    ASSERT_TRUE(pin);
    ASSERT_TRUE(driver.type(pin->psdTextField, "123456")) << driver.lastError();
    ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    EXPECT_EQ(results, (std::vector<std::pair<std::optional<std::string>, bool>>{{"123456", false}}));
    // Closing must take away one level only: the second screen presents nothing any more, but is
    // itself still presented by the first.
    EXPECT_FALSE(second->presentedViewController());
    EXPECT_EQ(first->presentedViewController(), second) << "the screens below stay";
}

}  // namespace
