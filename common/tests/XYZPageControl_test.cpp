// The page control drawn with two pictures: every change of the pages, of the current page or of a picture
// dresses the dots again; with neither picture set the dots are left as they are.
#include <gtest/gtest.h>

#include "common/XYZPageControl.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/ImageView.h"

namespace {

// The picture name of each dot, "-" for none.
std::string dots(const XYZPageControl& control) {
    std::string names;
    for (const auto& view : control.subviews()) {
        auto dot = std::dynamic_pointer_cast<ui::ImageView>(view);
        names += dot && dot->image() ? dot->image()->name() : "-";
        names += ' ';
    }
    return names;
}

TEST(XYZPageControlTest, EachChangeDressesTheDotsWithTheTwoPictures) {
    XYZPageControl::registerClass();
    auto control = std::dynamic_pointer_cast<XYZPageControl>(fnd::Registry::create("XYZPageControl"));
    ASSERT_TRUE(control);
    control->setFrame(ui::Rect(0, 0, 120, 20));
    const auto on = ui::Image::make("on", {7, 7});
    const auto off = ui::Image::make("off", {7, 7});
    // Each step, then the dots it leaves.
    struct Case {
        const char* step;
        std::function<void()> run;
        const char* dots;
    };
    const Case kCases[] = {
        {"three pages, no pictures", [&] { control->setNumberOfPages(3); }, "- - - "},
        {"the current page without pictures", [&] { control->setCurrentPage(1); }, "- - - "},
        {"the normal picture alone", [&] { control->setImageNormal(off); }, "off - off "},
        {"the current picture", [&] { control->setImageCurrent(on); }, "off on off "},
        {"another page", [&] { control->setCurrentPage(2); }, "off off on "},
        {"a page past the last is the last", [&] { control->setCurrentPage(7); }, "off off on "},
        {"more pages", [&] { control->setNumberOfPages(5); }, "off off on off off "},
        {"a touch on the left half", [&] { control->touchesEndedAt({10, 10}); }, "off on off off off "},
        {"a touch on the right half", [&] { control->touchesEndedAt({110, 10}); }, "off off on off off "},
        {"fewer pages than the current page", [&] { control->setNumberOfPages(2); }, "off on "},
        {"the display brought up to date", [&] { control->updateCurrentPageDisplay(); }, "off on "},
        {"the current picture taken away", [&] { control->setImageCurrent(nullptr); }, "off - "},
    };
    for (const Case& c : kCases) {
        c.run();
        EXPECT_EQ(dots(*control), c.dots) << c.step;
    }
    EXPECT_EQ(control->currentPage(), 1);

    // With both pictures gone the dots keep what they had.
    control->setImageNormal(nullptr);
    EXPECT_EQ(dots(*control), "off - ");
}

TEST(XYZPageControlTest, ATouchThatMovesThePageSendsAValueChange) {
    auto control = fnd::make<XYZPageControl>();
    control->setFrame(ui::Rect(0, 0, 120, 20));
    control->setNumberOfPages(2);
    int changes = 0;
    control->addAction([&] { ++changes; }, ui::ControlEventValueChanged);
    control->touchesEndedAt({10, 10});  // already on the first page
    EXPECT_EQ(changes, 0);
    control->touchesEndedAt({110, 10});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(control->currentPage(), 1);
    EXPECT_EQ(control->texts(), std::vector<std::string>{"page 2 of 2"});
}

}  // namespace
