// The carousel as a table row, where it differs from the carousel view: the strip on the cell itself, no tap
// delegate, the bar in the marker's own colours, the marker centred at x 160 whatever the screen, and a count
// of automatic advances of its own.
#include <gtest/gtest.h>

#include "common/ImageScrollCell.h"
#include "common/ImagesBackgroundView.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"

namespace {

struct TouchCounter : ImageTouchViewDelegate {
    int touches = 0;
    void imageTouchView(ImageTouchView&, int) override { ++touches; }
};

fnd::Array threePictures() { return {fnd::Value("a"), fnd::Value("b"), fnd::Value("c")}; }

class ImageScrollCellTest : public ::testing::Test {
protected:
    ui::Driver driver;
};

TEST_F(ImageScrollCellTest, TheStripSitsOnTheCellAndTellsNoTap) {
    auto cell = fnd::make<ImageScrollCell>(ui::TableViewCellStyle::Default, "ad");
    EXPECT_EQ(cell->reuseIdentifier(), "ad");
    auto strip = cell->imageScrollView();
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->superview(), cell.get());
    EXPECT_EQ(strip->frame(), cell->contentView()->bounds());
    EXPECT_TRUE(strip->pagingEnabled);

    // A delegate set on the strip before is not replaced, and none is handed in: a touch tells nobody new.
    cell->setImageArray(threePictures());
    ASSERT_EQ(strip->subviews().size(), 3u);
    for (const auto& page : strip->subviews()) {
        auto picture = std::dynamic_pointer_cast<ImageTouchView>(page);
        ASSERT_TRUE(picture);
        EXPECT_TRUE(picture->delegate.expired());
    }
    auto counter = std::make_shared<TouchCounter>();
    strip->delegate_ = counter;
    cell->setImageArray(threePictures());
    std::dynamic_pointer_cast<ImageTouchView>(strip->subviews()[1])->touchesBegan();
    EXPECT_EQ(counter->touches, 1);
}

TEST_F(ImageScrollCellTest, TheMarkerKeepsItsOwnColoursAndSitsAtOneHundredSixty) {
    // On a wide screen the carousel view centres its marker on the screen, the cell at 160.
    fnd::DeviceInfo::setScreenBounds({414, 736});
    struct Case {
        int type;
        ui::Size size;
        ui::Color current, other;
    };
    const Case kCases[] = {{0, {50, 20}, ui::Color::white(), ui::Color::gray()},
                           {1, {320, 10}, ui::Color::white(), ui::Color::gray()}};
    for (const Case& c : kCases) {
        auto cell = fnd::make<ImageScrollCell>();
        cell->pageControlViewType = c.type;
        cell->setImageArray(threePictures());
        auto marker = cell->pageControlView();
        ASSERT_TRUE(marker);
        EXPECT_EQ(marker->superview(), cell.get());
        EXPECT_EQ(marker->frame().size, c.size) << c.type;
        EXPECT_DOUBLE_EQ(marker->center().x, 160) << c.type;
        const double strip = cell->imageScrollView()->frame().size.height;
        EXPECT_DOUBLE_EQ(marker->center().y, strip - c.size.height / 2) << c.type;
        auto first = std::dynamic_pointer_cast<ui::Button>(marker->subviews()[0]);
        auto second = std::dynamic_pointer_cast<ui::Button>(marker->subviews()[1]);
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(first->backgroundColor() == c.current) << c.type;
        EXPECT_TRUE(second->backgroundColor() == c.other) << c.type;

        auto view = ui::makeView<ImagesBackgroundView>(ui::Rect(0, 0, 320, 160));
        view->pageControlViewType = c.type;
        view->setImageArray(threePictures());
        EXPECT_DOUBLE_EQ(view->pageControlView()->center().x, 207) << c.type;
    }
    // One picture: no marker shown.
    auto single = fnd::make<ImageScrollCell>();
    single->setImageArray({fnd::Value("a")});
    EXPECT_TRUE(single->pageControlView()->isHidden());
}

TEST_F(ImageScrollCellTest, CellsCountTheirAdvancesApartFromTheCarouselViews) {
    auto cell = fnd::make<ImageScrollCell>();
    cell->autoScroll = true;
    cell->cycleTime = 0.5;
    cell->setImageArray(threePictures());
    EXPECT_DOUBLE_EQ(cell->cycleTime, ImageScrollCell::kShortCycleReplacementSeconds);
    EXPECT_EQ(ImageScrollCell::sharedPageCounter(), 1);
    EXPECT_EQ(ImagesBackgroundView::sharedPageCounter(), 0);
    driver.advance(ImageScrollCell::kPageJumpDelaySeconds + 0.01);
    EXPECT_DOUBLE_EQ(cell->imageScrollView()->contentOffset().x, 320);

    // A carousel view's advances leave the cells' count alone, and a second cell goes on from the first's.
    auto view = ui::makeView<ImagesBackgroundView>(ui::Rect(0, 0, 320, 160));
    view->autoScroll = true;
    view->setImageArray(threePictures());
    EXPECT_EQ(ImagesBackgroundView::sharedPageCounter(), 1);
    EXPECT_EQ(ImageScrollCell::sharedPageCounter(), 1);
    auto other = fnd::make<ImageScrollCell>();
    other->autoScroll = true;
    other->cycleTime = 3;
    other->setImageArray(threePictures());
    EXPECT_DOUBLE_EQ(other->cycleTime, 3);
    EXPECT_EQ(ImageScrollCell::sharedPageCounter(), 2);
    driver.advance(ImageScrollCell::kPageJumpDelaySeconds + 0.01);
    EXPECT_DOUBLE_EQ(other->imageScrollView()->contentOffset().x, 640);

    // An empty list stops the advance at its next tick.
    cell->setImageArray({});
    other->setImageArray({});
    const int counted = ImageScrollCell::sharedPageCounter();
    driver.advance(6);
    EXPECT_EQ(ImageScrollCell::sharedPageCounter(), counted);
}

TEST_F(ImageScrollCellTest, AMarkTouchedByNameJumpsAfterAMoment) {
    ImageScrollCell::registerClass();
    auto cell = std::dynamic_pointer_cast<ImageScrollCell>(fnd::Registry::create("ImageScrollCell"));
    ASSERT_TRUE(cell);
    cell->setImageArray(threePictures());
    auto mark = std::dynamic_pointer_cast<ui::Button>(cell->pageControlView()->subviews()[2]);
    ASSERT_TRUE(mark);
    mark->touchesBegan();
    EXPECT_DOUBLE_EQ(cell->imageScrollView()->contentOffset().x, 0);
    driver.advance(ImageScrollCell::kPageJumpDelaySeconds + 0.01);
    EXPECT_DOUBLE_EQ(cell->imageScrollView()->contentOffset().x, 640);
    EXPECT_TRUE(mark->isSelected());
    mark->touchesEnded();
    // Selection is the table cell's own.
    cell->setSelected(true, false);
    EXPECT_TRUE(cell->isSelected());
}

}  // namespace
