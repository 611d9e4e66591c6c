// Zooming a scroll view's content, and the driver's double tap.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/ui/Driver.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// Names the picture as the view for zooming (or nothing) and counts the zoom and scroll events.
class ZoomDelegate : public fnd::Object, public ScrollViewDelegate {
public:
    std::shared_ptr<View> zooming;
    int zooms = 0, scrolls = 0;
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return zooming; }
    void scrollViewDidZoom(ScrollView&) override { ++zooms; }
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
};

struct Zooming : ::testing::Test {
    std::shared_ptr<ScrollView> scroll = makeView<ScrollView>(Rect(0, 0, 320, 480));
    std::shared_ptr<ImageView> picture = makeView<ImageView>(Rect(0, 0, 320, 480));
    std::shared_ptr<ZoomDelegate> delegate = fnd::make<ZoomDelegate>();
    void SetUp() override {
        scroll->addSubview(picture);
        scroll->minimumZoomScale = 1;
        scroll->maximumZoomScale = 2.5;
        delegate->zooming = picture;
        scroll->setScrollDelegate(delegate);
    }
};

TEST_F(Zooming, ARectangleFillsTheViewWithinTheLimitsCentredAndClampedToTheContent) {
    struct Case {
        Rect rect;
        double scale;
        Point offset;
    } cases[] = {
        // 80 points would need 4 times: held at 2.5, centred on (160, 240).
        {Rect(120, 200, 80, 80), 2.5, {240, 360}},
        // Near the top-left corner the offset stops at the content's edge.
        {Rect(-30, -30, 80, 80), 2.5, {0, 0}},
        // Near the bottom-right corner likewise: content 800 × 1200 less the 320 × 480 view.
        {Rect(290, 450, 80, 80), 2.5, {480, 720}},
        // A rectangle of half the width: twice (the height would allow more).
        {Rect(80, 100, 160, 160), 2, {160, 120}},
        // A rectangle larger than the view would zoom out: held at the minimum.
        {Rect(0, 0, 640, 960), 1, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.rect));
        scroll->setZoomScale(1);
        scroll->zoomToRect(c.rect, true);
        EXPECT_DOUBLE_EQ(scroll->zoomScale(), c.scale);
        EXPECT_EQ(scroll->contentOffset(), c.offset);
        EXPECT_EQ(scroll->contentSize(), (Size{320 * c.scale, 480 * c.scale}));
        EXPECT_EQ(picture->frame(), Rect(0, 0, 320 * c.scale, 480 * c.scale));
        EXPECT_EQ(picture->bounds().size, (Size{320, 480})) << "the picture's own size does not change";
    }
}

TEST_F(Zooming, AScaleIsHeldWithinTheLimitsAndKeepsTheMiddleInPlace) {
    scroll->setZoomScale(2);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    // The middle of the picture stays in the middle of the view.
    EXPECT_EQ(scroll->contentOffset(), (Point{160, 240}));
    scroll->setZoomScale(9, true);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2.5);
    EXPECT_EQ(scroll->contentOffset(), (Point{240, 360}));
    scroll->setZoomScale(0.2);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(picture->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(delegate->zooms, 3);
    EXPECT_EQ(delegate->scrolls, 3) << "each zoom above moved the offset";
}

TEST_F(Zooming, WithoutAViewForZoomingNothingChanges) {
    delegate->zooming = nullptr;
    scroll->setZoomScale(2);
    scroll->zoomToRect(Rect(120, 200, 80, 80), false);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(delegate->zooms, 0);
    // No delegate at all: likewise.
    scroll->setScrollDelegate({});
    scroll->setZoomScale(2);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1);
}

// A page with a two-tap recogniser inside a view with a one-tap recogniser, as a pager of zooming pictures.
struct DoubleTaps : ::testing::Test {
    std::shared_ptr<Window> window = fnd::make<Window>();
    std::shared_ptr<ViewController> screen = fnd::make<ViewController>();
    std::shared_ptr<View> outer = makeView<View>(Rect(0, 0, 320, 400));
    std::shared_ptr<View> page = makeView<View>(Rect(20, 40, 200, 200));
    std::shared_ptr<ImageView> picture = makeView<ImageView>(Rect(0, 0, 200, 200));
    std::shared_ptr<GestureRecognizer> single = GestureRecognizer::tap(screen, "single:");
    std::shared_ptr<GestureRecognizer> twice = GestureRecognizer::tap(screen, "twice:");
    Driver driver;
    std::vector<std::string> calls;
    std::optional<Point> where;
    void SetUp() override {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        screen->setActionHandler("single:", [this](auto&) { calls.push_back("single"); });
        screen->setActionHandler("twice:", [this](auto&) {
            calls.push_back("twice");
            where = twice->locationInView(*page);
        });
        twice->setNumberOfTapsRequired(2);
        picture->setAccessibilityLabel("picture");
        page->addSubview(picture);
        page->addGestureRecognizer(twice);
        outer->addGestureRecognizer(single);
        outer->addSubview(page);
        screen->view()->addSubview(outer);
    }
};

TEST_F(DoubleTaps, EachRecogniserAnswersItsOwnNumberOfTaps) {
    // A tap on the picture passes the page's two-tap recogniser by and reaches the one-tap one around it.
    ASSERT_TRUE(driver.tap("picture")) << driver.lastError();
    EXPECT_EQ(calls, std::vector<std::string>{"single"});
    // A double tap at a point of the page: the two-tap recogniser alone, told where the finger was.
    calls.clear();
    ASSERT_TRUE(driver.doubleTap(page, Point{30, 150})) << driver.lastError();
    EXPECT_EQ(calls, std::vector<std::string>{"twice"});
    EXPECT_EQ(where, (Point{30, 150}));
    // By the picture's label: at the middle of the picture.
    ASSERT_TRUE(driver.doubleTap("picture")) << driver.lastError();
    EXPECT_EQ(where, (Point{100, 100}));
    EXPECT_EQ(calls, (std::vector<std::string>{"twice", "twice"}));
}

TEST_F(DoubleTaps, ADoubleTapNothingTakesFails) {
    struct Case {
        const char* name;
        std::function<bool()> act;
    } cases[] = {
        {"outside the page's two-tap recogniser", [&] { return driver.doubleTap(outer, Point{300, 380}); }},
        {"a point outside the view", [&] { return driver.doubleTap(page, Point{250, 10}); }},
        {"a disabled recogniser", [&] {
             twice->setEnabled(false);
             const bool taken = driver.doubleTap(page);
             twice->setEnabled(true);
             return taken;
         }},
        {"a hidden view", [&] {
             page->setHidden(true);
             const bool taken = driver.doubleTap(picture);
             page->setHidden(false);
             return taken;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.act());
        EXPECT_FALSE(driver.lastError().empty());
    }
    EXPECT_TRUE(calls.empty()) << "no recogniser fired, the one-tap one included";
}

}  // namespace
}  // namespace ui
