/*
 * Checks overlays and animations against a clock that moves only when the driver advances it, so
 * delays are tested to the millisecond without waiting. Each timed case stops just short of a
 * deadline, checks that nothing has ended, then steps 0.001 or more past it. The overlay tests
 * share a window, a screen and a delegate that counts reports; the animation tests use bare views
 * with no window.
 */
#include "platform/ui/ProgressHUD.h"

#include <gtest/gtest.h>

#include "platform/ui/Animation.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

struct HiddenCounter : ProgressHUDDelegate {
    int hidden = 0;
    void hudWasHidden(ProgressHUD&) override { ++hidden; }
};

struct OverlayFixture : ::testing::Test {
    std::shared_ptr<Window> window = fnd::make<Window>();
    std::shared_ptr<ViewController> screen = fnd::make<ViewController>();
    std::shared_ptr<HiddenCounter> counter = std::make_shared<HiddenCounter>();
    Driver driver;
    void SetUp() override {
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
};

TEST_F(OverlayFixture, TimedHideFadesAfterTheDelayThenReportsAndRemoves) {
    // An overlay made by this call takes itself off the view once hidden, unlike one that is
    // constructed and added by hand.
    auto hud = ProgressHUD::showHUDAddedTo(screen->view(), true);
    hud->mode = ProgressHUDMode::Text;
    hud->labelText = "已发送";
    hud->setDelegate(counter);
    hud->hide(true, 2.0);
    // At 1.9 of the 2 seconds the overlay is still fully there; the next step ends at 2.001, just
    // inside the fade.
    driver.advance(1.9);
    EXPECT_EQ(driver.overlays().size(), 1u);
    EXPECT_TRUE(driver.find("已发送"));
    driver.advance(0.1 + 0.001);
    // Fading: no longer seen, not yet reported.
    EXPECT_TRUE(driver.overlays().empty());
    EXPECT_EQ(counter->hidden, 0);
    EXPECT_EQ(hud->superview(), screen->view().get());
    // The clock now stands at 2.301, by which time the fade is over. The report to the delegate
    // and the removal from the view both wait for that.
    driver.advance(0.3);
    EXPECT_EQ(counter->hidden, 1);
    EXPECT_EQ(hud->superview(), nullptr);
}

TEST_F(OverlayFixture, ShowingAgainCancelsAPendingHideAndImmediateHideReportsAtOnce) {
    auto hud = fnd::make<ProgressHUD>(*screen->view());
    screen->view()->addSubview(hud);
    hud->setDelegate(counter);
    hud->show(false);
    hud->hide(false, 1.0);
    // Showing again must drop the hide set for 1 second. The 5 seconds that follow run well past
    // it, so a timer still alive would hide the overlay and raise the count.
    hud->show(false);
    driver.advance(5);
    EXPECT_TRUE(hud->isShowing());
    EXPECT_EQ(counter->hidden, 0);
    hud->hide(false);
    EXPECT_EQ(counter->hidden, 1);
    EXPECT_TRUE(hud->isHidden());
    EXPECT_EQ(hud->superview(), screen->view().get()) << "kept unless asked to remove itself";
    // No frame was given: the overlay took its size from the view passed to its constructor.
    EXPECT_EQ(hud->frame(), screen->view()->bounds());
}

TEST_F(OverlayFixture, HideForViewFindsTheTopmostOverlay) {
    // With no overlay on the view there is nothing to hide, and the call says so by returning
    // false.
    EXPECT_FALSE(ProgressHUD::hideHUDForView(screen->view(), false));
    auto a = ProgressHUD::showHUDAddedTo(screen->view(), false);
    auto b = ProgressHUD::showHUDAddedTo(screen->view(), false);
    // One call hides one overlay, the last added. The first stays up and would need a call of its
    // own.
    EXPECT_TRUE(ProgressHUD::hideHUDForView(screen->view(), false));
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_TRUE(a->isShowing());
}

TEST(Animation, CompletionRunsWhenDelayAndDurationHavePassed) {
    Driver driver;
    auto v = fnd::make<View>(Rect(0, 0, 10, 10));
    std::vector<double> finishedAt;
    // A duration of 0.5 after a delay of 0.25 ends at 0.75: nothing at 0.7, done at 0.751. The
    // value pushed is only a mark, since the test looks at how many there are.
    Animation::animate(0.5, 0.25, AnimationOptionNone, [&] { v->setAlpha(0); }, [&](bool finished) {
        EXPECT_TRUE(finished);
        finishedAt.push_back(1);
    });
    EXPECT_EQ(v->alpha(), 0) << "the end state is what code reads at once";
    // The animation counts as running from the call on, its delay included.
    EXPECT_EQ(Animation::runningCount(), 1);
    driver.advance(0.7);
    EXPECT_TRUE(finishedAt.empty());
    driver.advance(0.05 + 0.001);
    EXPECT_EQ(finishedAt.size(), 1u);
    EXPECT_EQ(Animation::runningCount(), 0);
    // A zero duration completes on the next loop turn, not inside the call.
    bool done = false;
    Animation::animate(0, [] {}, [&](bool) { done = true; });
    EXPECT_FALSE(done);
    driver.settle();
    EXPECT_TRUE(done);
}

TEST(Animation, LayerAnimationsEndAfterTheirRepeatsOrWhenRemoved) {
    // Writes each start and stop with the animation's kind into one list, so that the order across
    // both animations can be compared.
    struct Stops : AnimationDelegate {
        std::vector<std::string> calls;
        void animationDidStart(LayerAnimation& a) override { calls.push_back(std::string("start ") + a.kind()); }
        void animationDidStop(LayerAnimation& a, bool finished) override {
            calls.push_back(std::string("stop ") + a.kind() + (finished ? " finished" : " removed"));
        }
    };
    Driver driver;
    auto stops = std::make_shared<Stops>();
    auto v = fnd::make<View>(Rect(0, 0, 10, 10));
    auto spin = fnd::make<BasicAnimation>();
    spin->keyPath = "transform.rotation";
    spin->duration = 1;
    // Three turns of 1 second end at 3: the key is still there at 2.9 and gone at 3.1.
    spin->repeatCount = 3;
    spin->delegate = stops;
    v->layer().addAnimation(spin, "spin");
    auto fade = fnd::make<TransitionAnimation>();
    fade->delegate = stops;
    v->layer().addAnimation(fade, "fade");
    // Taking an animation off before its end still reports a stop, with finished false. It comes
    // before the spin's stop in the list, as the spin runs on.
    v->layer().removeAnimation("fade");
    driver.advance(2.9);
    EXPECT_EQ(v->layer().animationKeys(), (std::vector<std::string>{"spin"}));
    driver.advance(0.2);
    EXPECT_TRUE(v->layer().animationKeys().empty());
    EXPECT_EQ(stops->calls, (std::vector<std::string>{"start basic", "start transition", "stop transition removed",
                                                      "stop basic finished"}));
}

}  // namespace
}  // namespace ui
