// The drawing canvas under the driver's strokes: what is recorded, what the image shows, and the strokes a
// person could not make.
#include "platform/ui/DrawingView.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/media/ImageCodec.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// The canvas is 100 by 80 points, and the strokes below are given in its own coordinates, so its
// origin at (20, 100) never enters the numbers. A line width of 6 puts the edge of the ink 3
// points from the path.
struct Canvas : ::testing::Test {
    std::shared_ptr<Window> window = fnd::make<Window>();
    std::shared_ptr<ViewController> screen = fnd::make<ViewController>();
    std::shared_ptr<DrawingView> canvas = makeView<DrawingView>(Rect(20, 100, 100, 80));
    Driver driver;
    void SetUp() override {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        canvas->setLineWidth(6);
        screen->view()->addSubview(canvas);
    }
    // Only a fully opaque pixel counts as inked, so one that is partly covered at a soft edge
    // would read as not inked.
    static bool inked(const ImagePtr& image, int x, int y) { return image->bitmap()->pixel(x, y).a == 255; }
};

TEST_F(Canvas, AStrokeIsInkedWithinHalfTheLineWidthWithRoundEnds) {
    ASSERT_TRUE(driver.stroke(canvas, {{10, 50}, {50, 50}, {90, 50}})) << driver.lastError();
    ASSERT_EQ(canvas->strokes().size(), 1u);
    EXPECT_EQ(canvas->strokes()[0].points.size(), 3u);
    EXPECT_TRUE(canvas->canUndo());

    auto image = canvas->image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{100, 80}));
    // The cases down the column at x 50 measure the line's thickness, those along row 50 its ends.
    // The stroke starts at x 10: pixel 7 has its centre at 7.5, 2.5 before the start, and is
    // inked, while pixel 6 at 6.5 is 3.5 away and is not. The end at 90 mirrors this with pixels
    // 92 and 93.
    struct Case {
        int x, y;
        bool inked;
    };
    // Pixel centres are half a point in: 2.5 from the line is inside a 6-point line, 3.5 is outside.
    const Case cases[] = {{50, 50, true}, {50, 47, true}, {50, 52, true}, {50, 46, false}, {50, 53, false},
                          {7, 50, true}, {6, 50, false}, {92, 50, true}, {93, 50, false}, {0, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(inked(image, c.x, c.y), c.inked) << c.x << "," << c.y;
    // No ink colour is set on the canvas, so this also fixes the default as opaque black.
    EXPECT_EQ(image->bitmap()->straightPixel(50, 50), (media::Rgba{0, 0, 0, 255}));
}

TEST_F(Canvas, ClearLeavesNothingAndTheSameStrokesGiveTheSamePicture) {
    ASSERT_TRUE(driver.stroke(canvas, {{30, 30}}));
    EXPECT_TRUE(inked(canvas->image(), 30, 30)) << "a touch without a move leaves a dot";
    canvas->clear();
    EXPECT_FALSE(canvas->canUndo());
    // Every byte must be zero, alpha included: a cleared canvas gives a transparent picture, not a
    // white one.
    const auto empty = canvas->image()->bitmap()->bytes();
    EXPECT_TRUE(std::all_of(empty.begin(), empty.end(), [](uint8_t b) { return b == 0; }));

    // The second view has another origin and no window, and gets its touches directly. Equal
    // pictures then show that only the strokes matter, and that the dot cleared from the first
    // canvas left no trace.
    auto other = makeView<DrawingView>(Rect(0, 0, 100, 80));
    other->setLineWidth(6);
    const std::vector<Point> path{{5, 5}, {60, 70}, {95, 10}};
    for (auto& view : {canvas, other}) {
        view->touchesBeganAt(path[0]);
        view->touchesMovedTo(path[1]);
        view->touchesEndedAt(path[2]);
    }
    EXPECT_EQ(media::encodePng(*canvas->image()->bitmap()), media::encodePng(*other->image()->bitmap()));
}

TEST_F(Canvas, StrokesAPersonCouldNotMakeAreRefused) {
    EXPECT_FALSE(driver.stroke(canvas, {}));
    // The cover is added after the canvas and spans the whole area it lies in, so a finger would
    // land on the cover.
    auto cover = makeView<View>(Rect(0, 0, 320, 480));
    screen->view()->addSubview(cover);
    EXPECT_FALSE(driver.stroke(canvas, {{10, 10}, {20, 20}}));
    // Each obstacle is taken away before the next is set up, so that every refusal has a single
    // cause.
    cover->removeFromSuperview();
    canvas->setUserInteractionEnabled(false);
    EXPECT_FALSE(driver.stroke(canvas, {{10, 10}}));
    canvas->setUserInteractionEnabled(true);
    fnd::make<AlertView>("提示", "请签名", std::weak_ptr<AlertViewDelegate>{}, std::string("确定"))->show();
    EXPECT_FALSE(driver.stroke(canvas, {{10, 10}}));
    // One check at the end serves all four refusals: had any of them recorded even a point, there
    // would be a stroke to undo.
    EXPECT_FALSE(canvas->canUndo());
}

}  // namespace
}  // namespace ui
