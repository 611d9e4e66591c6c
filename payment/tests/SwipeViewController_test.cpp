// The swipe prompt: title and animation by reader type, and Cancel that only asks the facade.
#include "payment/SwipeViewController.h"

#include <gtest/gtest.h>

#include "payment/PaymentClasses.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "reader/manager/QmPOSManager.h"

namespace {

// Checks the swipe prompt at two levels. The table calls the static lookup from reader type to
// title and animation name, without a screen. The SwipeScreen tests store a type, push the
// controller over a first screen and read what is shown. The type has to be stored before the
// prompt is made, because the facade takes its type from the stored one.
TEST(SwipePrompt, TitleAndAnimationByReaderType) {
    struct Case {
        POSType type;
        const char* title;
        const char* animation;
    };
    // Types 1, 4 and 5 ask for a swipe alone; 21, 23, 25 and 26 share one swipe-or-insert
    // animation. Types 0, 7 and 27 get the same answer as 6 and 22, cardIc.
    const Case cases[] = {
        {1, "请刷卡", "cardSwipe@2x"},       {4, "请刷卡", "cardSwipe@2x"},       {5, "请刷卡", "cardSwipe@2x"},
        {6, "请刷卡或插卡", "cardIc"},       {22, "请刷卡或插卡", "cardIc"},      {21, "请刷卡或插卡", "cardM360"},
        {23, "请刷卡或插卡", "cardM360"},    {25, "请刷卡或插卡", "cardM360"},    {26, "请刷卡或插卡", "cardM360"},
        {0, "请刷卡或插卡", "cardIc"},       {7, "请刷卡或插卡", "cardIc"},       {27, "请刷卡或插卡", "cardIc"},
    };
    for (const Case& c : cases) {
        const auto prompt = SwipeViewController::promptFor(c.type);
        // STREQ compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ(prompt.title, c.title) << c.type;
        EXPECT_STREQ(prompt.animation, c.animation) << c.type;
    }
}

class SwipeScreen : public ::testing::Test {
protected:
    // The prompt pushed over a first screen, with the facade's type read from the stored one.
    std::shared_ptr<SwipeViewController> push(POSType storedType) {
        registerPaymentClasses();
        QmPOSManager::setUserPOSType(storedType);
        // The first screen gives the prompt something beneath it, so that going back would be
        // possible and staying in place means something.
        navigation = fnd::make<ui::NavigationController>(fnd::make<ui::ViewController>());
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        auto prompt = fnd::make<SwipeViewController>();
        navigation->pushViewController(prompt, false);
        // The push is not animated; running until idle lets the queued work finish before a test
        // looks at the title or the picture.
        fnd::testing::world().runUntilIdle();
        return prompt;
    }
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
    ui::Driver driver;
};

TEST_F(SwipeScreen, ShowsTheSwipeReaderPromptWithItsAnimationCentred) {
    auto prompt = push(4);
    EXPECT_EQ(driver.title(), "请刷卡");
    ASSERT_TRUE(prompt->gifView);
    EXPECT_FALSE(prompt->gifView->frames().empty()) << "the bundle's cardSwipe@2x.gif";
    // The picture is a direct child of the prompt's view, so its centre and half the view's width
    // are in the same coordinates.
    EXPECT_EQ(prompt->gifView->center().x, prompt->view()->bounds().size.width / 2);
    EXPECT_EQ(prompt->gifView->superview(), prompt->view().get());
}

TEST_F(SwipeScreen, AMissingAnimationLeavesTheTitleAndCancel) {
    // With the bundle's root moved to the test directory the GIF is not found: the image view
    // still exists, with no frames.
    fnd::Bundle::setRoot(fnd::testing::testDirectory());
    auto prompt = push(kPOSTypeNone);
    EXPECT_EQ(driver.title(), "请刷卡或插卡");
    ASSERT_TRUE(prompt->gifView);
    EXPECT_TRUE(prompt->gifView->frames().empty());
    EXPECT_TRUE(driver.isVisible("取消"));
}

TEST_F(SwipeScreen, CancelAsksTheFacadeAndLeavesTheScreenInPlace) {
    auto prompt = push(kPOSTypeDefault);
    // Going back reports success, yet the prompt is still on top: leaving is not the button's own
    // doing.
    ASSERT_TRUE(driver.goBack()) << driver.lastError();
    EXPECT_EQ(navigation->topViewController(), prompt);
}

}  // namespace
