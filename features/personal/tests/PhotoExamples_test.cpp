// The identity photo examples, opened from the photo upload of the real-name check, in the launched
// application against the simulator.
#include <gtest/gtest.h>

#include "accounts/CheckRealNameController.h"
#include "accounts/UploadPhotoViewController.h"
#include "features/personal/centre/PersonalSecViewController.h"
#include "features/personal/centre/PhotoExampleViewController.h"
#include "features/tests/FeatureWorld.h"
#include "platform/ui/Application.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationItem.h"
#include "protocol/ModelUserInfo.h"

namespace {

// Drives the launched application through its personal tab and inspects the screen on top of that
// tab's navigation stack. The helpers build on each other: openUpload walks to the upload screen,
// openExamples waits there until the examples cover it, and page reaches into the pager for one
// picture.
class PhotoExamples : public FeatureWorld {
protected:
    void SetUp() override {
        FeatureWorld::SetUp();
        // The kept page is static and outlives each screen, so a value left by one test would
        // decide whether the next test's swipe resets a zoomed picture.
        PhotoExampleViewController::pre = 0;
        personalNavigation = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers().at(1));
        // A fatal failure in SetUp keeps the test body from running, so the helpers can use the
        // pointer without checking it.
        ASSERT_TRUE(personalNavigation);
    }

    template <class T>
    std::shared_ptr<T> top() const {
        // Gives null when another kind of screen is on top, which lets callers use the result both
        // as the screen and as the check that it was reached.
        return std::dynamic_pointer_cast<T>(personalNavigation->topViewController());
    }
    // Personal tab → security centre → real-name status (the user not yet checked) → photo upload; the
    // upload screen shows the examples by itself shortly after it opens.
    std::shared_ptr<UploadPhotoViewController> openUpload() {
        EXPECT_TRUE(driver.tap("个人中心")) << driver.lastError();
        advance(1);
        // The row is chosen only after the overlays have gone, so that none can stand between the
        // driver and the list.
        EXPECT_TRUE(waitFor([&] { return driver.overlays().empty(); }));
        advance(0.5);
        EXPECT_TRUE(driver.selectRow("安全中心")) << driver.lastError() << driver.screenText();
        advance(1);
        // Set after the security centre is open and before its row is chosen; the next step
        // expects this value to lead to the status screen.
        ModelUserInfo::setValueOfUserInfo(fnd::Value("1"), "authenFlag");
        EXPECT_TRUE(driver.selectRow("实名认证")) << driver.lastError();
        advance(1);
        EXPECT_TRUE(top<CheckRealNameController>()) << driver.screenText();
        EXPECT_TRUE(driver.tap("上传证件照片")) << driver.lastError();
        // Half a second is short enough that the upload screen is still on top. Callers wait one
        // more second for the examples to cover it.
        advance(0.5);
        return top<UploadPhotoViewController>();
    }
    std::shared_ptr<PhotoExampleViewController> openExamples() {
        // The expectations in openUpload record a failure without stopping, so a walk that went
        // astray arrives here as null and is passed on for the test's own assertion to stop at.
        if (!openUpload()) return nullptr;
        advance(1);
        return top<PhotoExampleViewController>();
    }
    // Pages are tagged with their index, 0 and 1; a view of another type under that tag gives
    // null.
    std::shared_ptr<PhoteScrollView> page(const PhotoExampleViewController& screen, int index) const {
        return std::dynamic_pointer_cast<PhoteScrollView>(screen.scrollView->viewWithTag(index));
    }
    // Not the opposite of barsHidden: with just one of the two bars hidden both helpers are false,
    // so expecting either one checks that the status bar and the navigation bar changed together.
    bool barsShown() const {
        return !ui::Application::shared()->statusBarHidden && !personalNavigation->isNavigationBarHidden();
    }
    bool barsHidden() const {
        return ui::Application::shared()->statusBarHidden && personalNavigation->isNavigationBarHidden();
    }

    std::shared_ptr<ui::NavigationController> personalNavigation;
};

TEST_F(PhotoExamples, TheUploadOpensTheExamplesFullScreenOnTheFirstPicture) {
    NEEDS_VIRTUAL_TIME();
    auto examples = openExamples();
    ASSERT_TRUE(examples) << driver.screenText();
    EXPECT_TRUE(barsHidden());
    EXPECT_TRUE(examples->fullScreen);
    EXPECT_EQ(examples->scrollView->contentOffset(), (ui::Point{0, 0}));
    // Two pages wide and exactly one high, so the pager has room to move sideways only.
    EXPECT_EQ(examples->scrollView->contentSize(), (ui::Size{2 * examples->scrollView->bounds().size.width,
                                                             examples->scrollView->bounds().size.height}));
    for (int index : {0, 1}) {
        auto picture = page(*examples, index);
        ASSERT_TRUE(picture) << index;
        ASSERT_TRUE(picture->imageView->image()) << "the bundle holds the picture of page " << index;
        EXPECT_EQ(picture->imageView->image()->name(), index == 0 ? "Photo1.jpg" : "Photo2.jpg");
        EXPECT_TRUE(picture->imageView->image()->bitmap());
        // Page 0 starts at 0 and page 1 one pager width further, which is also the offset a swipe
        // must rest at.
        EXPECT_EQ(picture->frame().origin.x, index * examples->scrollView->bounds().size.width);
    }
    EXPECT_TRUE(driver.isVisible(driver.findByLabel("Photo1.jpg")));
    // With no right button and no back button, the bar offers no way out while the second picture
    // has not been seen.
    EXPECT_FALSE(examples->navigationItem()->rightBarButtonItem());
    EXPECT_TRUE(examples->navigationItem()->hidesBackButton());
}

TEST_F(PhotoExamples, TapsShowTheBarsAndTheDoneButtonComesWithTheSecondPictureAndCloses) {
    NEEDS_VIRTUAL_TIME();
    // The upload screen is held from here so that closing the examples can be shown to return to
    // this very object.
    auto upload = openUpload();
    ASSERT_TRUE(upload);
    // The examples the upload opened by itself.
    advance(1);
    auto examples = top<PhotoExampleViewController>();
    ASSERT_TRUE(examples);

    // One tap shows the bars: the title, no buttons.
    ASSERT_TRUE(driver.tap("Photo1.jpg")) << driver.lastError();
    EXPECT_TRUE(barsShown());
    EXPECT_EQ(driver.title(), "照片示例");
    EXPECT_FALSE(driver.isVisible("确定"));
    ASSERT_TRUE(driver.tap("Photo1.jpg")) << driver.lastError();
    EXPECT_TRUE(barsHidden());

    // The second picture puts "确定" on the bar; it shows once the bars do, and stays when going back.
    ASSERT_TRUE(driver.swipe(examples->scrollView, ui::SwipeLeft)) << driver.lastError();
    EXPECT_EQ(examples->scrollView->contentOffset().x, examples->scrollView->bounds().size.width);
    EXPECT_EQ(PhotoExampleViewController::pre, 1);
    EXPECT_TRUE(examples->navigationItem()->rightBarButtonItem());
    EXPECT_FALSE(driver.isVisible("确定")) << "the bars are still hidden";
    ASSERT_TRUE(driver.tap("Photo2.jpg")) << driver.lastError();
    // The swipe had already put the button on the navigation item; this tap merely brings back the
    // bar that carries it.
    EXPECT_TRUE(driver.isVisible("确定"));
    ASSERT_TRUE(driver.swipe(examples->scrollView, ui::SwipeRight)) << driver.lastError();
    EXPECT_EQ(PhotoExampleViewController::pre, 0);
    EXPECT_TRUE(driver.isVisible("确定"));

    ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
    advance(1);
    EXPECT_EQ(top<UploadPhotoViewController>(), upload);
    EXPECT_TRUE(barsShown()) << "the screen below keeps its bars";

    // The upload's own "示例" opens them again.
    ASSERT_TRUE(driver.tap("示例")) << driver.lastError();
    advance(1);
    auto again = top<PhotoExampleViewController>();
    ASSERT_TRUE(again);
    // The first examples screen is still held here, so its address cannot be reused and differing
    // pointers do prove a new object.
    EXPECT_NE(again, examples);
    EXPECT_TRUE(barsHidden());
    EXPECT_FALSE(again->navigationItem()->rightBarButtonItem()) << "a new screen starts without the button";
}

TEST_F(PhotoExamples, ADoubleTapZoomsAroundThePointAndAPictureLeftBehindReturnsToItsSize) {
    NEEDS_VIRTUAL_TIME();
    auto examples = openExamples();
    ASSERT_TRUE(examples);
    auto first = page(*examples, 0), second = page(*examples, 1);
    // Taken before zooming, as the expected offsets and sizes are all worked out from the unzoomed
    // page.
    const ui::Size size = first->bounds().size;
    // An 80-point square around (100, 200) would be 4 times or more: held at 2.5, centred on the point.
    ASSERT_TRUE(driver.doubleTap(first, ui::Point{100, 200})) << driver.lastError();
    EXPECT_DOUBLE_EQ(first->zoomScale(), 2.5);
    // The tapped point is scaled and then moved to the middle of the page. On a 320 by 480 page,
    // (100, 200) becomes (250, 500), less (160, 240), giving an offset of (90, 260).
    EXPECT_EQ(first->contentOffset(), (ui::Point{100 * 2.5 - size.width / 2, 200 * 2.5 - size.height / 2}));
    EXPECT_EQ(first->imageView->frame().size, (ui::Size{size.width * 2.5, size.height * 2.5}));
    EXPECT_TRUE(barsHidden()) << "a double tap is not a single tap";
    // At 2.5 a double tap brings the whole picture back.
    ASSERT_TRUE(driver.doubleTap(first)) << driver.lastError();
    EXPECT_DOUBLE_EQ(first->zoomScale(), 1);
    EXPECT_EQ(first->contentOffset(), (ui::Point{0, 0}));

    // Zoomed pictures left behind return to their size once the pager rests on the other page.
    ASSERT_TRUE(driver.doubleTap(first, ui::Point{10, 10})) << driver.lastError();
    // On a page 320 wide the centred offset would be 10 * 2.5 - 160 = -135, so it is held at 0,
    // and likewise for the height.
    EXPECT_EQ(first->contentOffset(), (ui::Point{0, 0})) << "held inside the content";
    ASSERT_TRUE(driver.swipe(examples->scrollView, ui::SwipeLeft)) << driver.lastError();
    // The resting page went from 0 to 1, and that change is what resets the picture left behind.
    EXPECT_DOUBLE_EQ(first->zoomScale(), 1);
    ASSERT_TRUE(driver.doubleTap(second)) << driver.lastError();
    EXPECT_DOUBLE_EQ(second->zoomScale(), 2.5);
    ASSERT_TRUE(driver.swipe(examples->scrollView, ui::SwipeRight)) << driver.lastError();
    EXPECT_DOUBLE_EQ(second->zoomScale(), 1);
}

TEST_F(PhotoExamples, TheRestingPageIsKeptForTheWholeProcess) {
    NEEDS_VIRTUAL_TIME();
    // Left last time on the second picture: a new screen compares against that page.
    PhotoExampleViewController::pre = 1;
    auto examples = openExamples();
    ASSERT_TRUE(examples);
    auto first = page(*examples, 0);
    ASSERT_TRUE(driver.doubleTap(first)) << driver.lastError();
    ASSERT_TRUE(driver.swipe(examples->scrollView, ui::SwipeLeft)) << driver.lastError();
    EXPECT_DOUBLE_EQ(first->zoomScale(), 2.5) << "coming to rest on the page already kept resets nothing";
    // The button depends on reaching the second picture, not on a change of the kept page, so it
    // appears even though nothing was reset.
    EXPECT_TRUE(examples->navigationItem()->rightBarButtonItem());
    ASSERT_TRUE(driver.swipe(examples->scrollView, ui::SwipeRight)) << driver.lastError();
    // Going back is a real change, from 1 to 0, so the kept page follows again.
    EXPECT_EQ(PhotoExampleViewController::pre, 0);
}

}  // namespace
