/*
 * Checks when a repeating block animation ends and what its completion is told. The fixture nests
 * a line in a host in a key window, starts an endless sweep of the line, and logs each finished
 * flag in call order. The tests then move time with the driver, take views or animations away, and
 * compare the whole log, so an extra or early completion fails too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/Animation.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

struct RepeatingFixture : ::testing::Test {
    std::shared_ptr<Window> window = fnd::make<Window>();
    std::shared_ptr<View> host = fnd::make<View>(Rect(0, 0, 200, 200));
    std::shared_ptr<View> line = fnd::make<View>(Rect(10, 10, 180, 1));
    std::vector<bool> completions;
    Driver driver;
    void SetUp() override {
        window->makeKeyAndVisible();
        window->addSubview(host);
        host->addSubview(line);
    }
    void sweep() {
        Animation::animate(1.0, 0, AnimationOptionRepeat, [this] { line->setFrame(Rect(10, 190, 180, 1)); },
                           [this](bool finished) { completions.push_back(finished); });
    }
};

TEST_F(RepeatingFixture, RunsUntilItsViewLeavesTheWindowThenCompletesNotFinished) {
    sweep();
    EXPECT_EQ(line->frame(), Rect(10, 190, 180, 1)) << "the end state is what code reads at once";
    EXPECT_TRUE(line->layer().animation(kRepeatingBlockKind));
    driver.advance(3600);
    EXPECT_TRUE(completions.empty());
    // The sweep has not completed, yet the count is 0: a repeating block is not counted as
    // running.
    EXPECT_EQ(Animation::runningCount(), 0);

    host->removeFromSuperview();  // the line leaves the window with its parent
    EXPECT_TRUE(completions.empty()) << "the completion waits for the next loop turn";
    driver.settle();
    EXPECT_EQ(completions, std::vector<bool>{false});
    EXPECT_FALSE(line->layer().animation(kRepeatingBlockKind));
}

TEST_F(RepeatingFixture, RemovingTheLayersAnimationsEndsItAndABlockThatChangesNothingEndsAfterItsDuration) {
    sweep();
    // The line stays in its window here, so losing the layer's animations is enough by itself to
    // end the block.
    line->layer().removeAllAnimations();
    driver.settle();
    EXPECT_EQ(completions, std::vector<bool>{false});

    // This block touches no view, so no view's leaving could end it. It completes as finished once
    // its 1.0 s has passed, and 1.01 steps just beyond that.
    Animation::animate(1.0, 0, AnimationOptionRepeat, [] {}, [this](bool finished) { completions.push_back(finished); });
    driver.advance(1.01);
    EXPECT_EQ(completions, (std::vector<bool>{false, true}));
}

TEST_F(RepeatingFixture, ABlockOverTwoViewsCompletesOnceWhenBothAreGone) {
    auto other = fnd::make<View>(Rect(0, 0, 10, 10));
    window->addSubview(other);
    Animation::animate(0.5, 0, AnimationOptionRepeat, [&] {
        line->setAlpha(0.2);
        line->setCenter({50, 50});  // one view counted once
        other->setAlpha(0.5);
    }, [this](bool finished) { completions.push_back(finished); });
    line->removeFromSuperview();
    driver.settle();
    // The other view is still in the window and still holds the block open.
    EXPECT_TRUE(completions.empty());
    other->removeFromSuperview();
    driver.settle();
    EXPECT_EQ(completions, std::vector<bool>{false});
    // Changes outside a repeating block add nothing.
    window->addSubview(other);
    other->setAlpha(1);
    EXPECT_TRUE(other->layer().animationKeys().empty());
}

}  // namespace
}  // namespace ui
