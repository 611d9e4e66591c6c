/*
 * Taps a button through the Driver and checks which actions run, in what order, and when a tap is
 * refused. The button sits in a panel on a screen inside a navigation controller, which gives an
 * action without a target several responders to pass. Handlers append to a shared list of calls,
 * so a comparison shows both who answered and when. The tests cover named targets, methods from
 * the class registry, typed actions, covering views, and button values for each state.
 */
#include "platform/ui/Control.h"

#include <gtest/gtest.h>

#include "platform/foundation/Registry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Driver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

// The nesting from the inside out is button, panel, screen view, navigation controller, window;
// the tests rely on this order when an action looks for a responder.
struct ControlFixture : ::testing::Test {
    std::shared_ptr<Window> window = fnd::make<Window>();
    std::shared_ptr<ViewController> screen = fnd::make<ViewController>();
    std::shared_ptr<NavigationController> nav = fnd::make<NavigationController>(screen);
    std::shared_ptr<View> panel = makeView(Rect(0, 0, 320, 200));
    std::shared_ptr<Button> button = Button::make(ButtonType::Custom, Rect(10, 10, 100, 40));
    Driver driver;
    std::vector<std::string> calls;

    void SetUp() override {
        // The tests find the button by this title, so it has to stay unique on the screen.
        button->setTitle("确定");
        panel->addSubview(button);
        screen->view()->addSubview(panel);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
};

TEST_F(ControlFixture, NilTargetActionTravelsTheResponderChainToTheFirstAnswer) {
    // The screen answers; so does the navigation controller above it, which must not be reached.
    screen->setActionHandler("nextStep", [&](auto& sender) {
        calls.push_back("screen");
        EXPECT_EQ(sender, button);
    });
    nav->setActionHandler("nextStep", [&](auto&) { calls.push_back("nav"); });
    // The null target means that the receiver is looked for from the button outwards, and the
    // first responder with a handler for the name gets the action.
    button->addTarget(nullptr, "nextStep", ControlEventTouchUpInside);
    ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
    EXPECT_EQ(calls, (std::vector<std::string>{"screen"}));
    // A view between the button and the screen that answers takes precedence.
    panel->setActionHandler("nextStep", [&](auto&) { calls.push_back("panel"); });
    // The registration is unchanged, yet the panel now answers, so the receiver is looked up at
    // each tap and not when the target is added.
    ASSERT_TRUE(driver.tap("确定"));
    EXPECT_EQ(calls.back(), "panel");
}

TEST_F(ControlFixture, EventsGoToTheirOwnTargetsAndDisabledControlsRefuseTaps) {
    auto target = fnd::make<Responder>();
    target->setActionHandler("down:", [&](auto&) { calls.push_back("down"); });
    target->setActionHandler("up:", [&](auto&) { calls.push_back("up"); });
    button->addTarget(target, "down:", ControlEventTouchDown);
    button->addTarget(target, "up:", ControlEventTouchUpInside);
    ASSERT_TRUE(driver.tap(button));
    ASSERT_TRUE(driver.touchDown(button));
    // The tap sends down and then up; touchDown sends down alone, which accounts for the third
    // entry.
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "up", "down"}));
    EXPECT_FALSE(button->isHighlighted());
    button->setEnabled(false);
    EXPECT_FALSE(driver.tap("确定"));
    EXPECT_NE(driver.lastError().find("disabled"), std::string::npos);
    button->setEnabled(true);
    // Removal names the target, the action and the event, so the "down:" registration stays.
    button->removeTarget(target.get(), "up:", ControlEventTouchUpInside);
    ASSERT_TRUE(driver.tap(button));
    // A tap sends up after down, so "down" as the last entry shows that "up:" no longer runs.
    EXPECT_EQ(calls.back(), "down");
}

TEST_F(ControlFixture, ActionsRegisteredWithTheClassRegistryAreFound) {
    struct Screen : ViewController {
        int taps = 0;
    };
    // The method is registered for the class by name, and no handler is set on the object. The
    // sender arrives as argument 0.
    fnd::Registry::define<Screen>("ControlTestScreen").method("buttonTapped:", [](Screen& s, const fnd::Arguments& a) {
        ++s.taps;
        EXPECT_TRUE(a.at(0).handle() != nullptr);
    });
    auto s = fnd::make<Screen>();
    // A view has one parent, so adding the button here moves it from the panel to the new screen.
    s->view()->addSubview(button);
    // Pushed without animation, so the tap can follow at once with no settling.
    nav->pushViewController(s, false);
    button->addTarget(s, "buttonTapped:", ControlEventTouchUpInside);
    ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
    EXPECT_EQ(s->taps, 1);
}

TEST_F(ControlFixture, AnOverlayBlocksTapsUnlessItLetsTouchesThrough) {
    int taps = 0;
    screen->setActionHandler("tap", [&](auto&) { ++taps; });
    button->addTarget(screen, "tap", ControlEventTouchUpInside);
    // The HUD covers the whole screen view, so a tap on the button is refused and the error names
    // the covering class.
    auto hud = ProgressHUD::showHUDAddedTo(screen->view(), false);
    EXPECT_FALSE(driver.tap("确定"));
    EXPECT_NE(driver.lastError().find("covered by ProgressHUD"), std::string::npos) << driver.lastError();
    // The HUD is still on screen, but a view with interaction off no longer stops touches, so the
    // button below gets the tap.
    hud->setUserInteractionEnabled(false);
    ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
    EXPECT_EQ(taps, 1);
    button->setHidden(true);
    // Naming the button by pointer does not get round its being hidden.
    EXPECT_FALSE(driver.tap(button));
}

TEST_F(ControlFixture, TypedActionsRunBesideNamedOnesInTheOrderAdded) {
    screen->setActionHandler("named", [&](auto&) { calls.push_back("named"); });
    // With no event given, the action runs on touch up inside, the same event as the named target
    // added next.
    button->addAction([&] { calls.push_back("typed"); });
    button->addTarget(screen, "named", ControlEventTouchUpInside);
    button->addAction([&] { calls.push_back("down"); }, ControlEventTouchDown);
    button->addAction({});  // an empty action is not kept
    ASSERT_TRUE(driver.tap("确定")) << driver.lastError();
    // "down" was added last but runs first, because touch down comes before touch up. Within one
    // event the order of adding counts, so "typed" precedes "named".
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "typed", "named"}));
    // Only named actions are listed; the typed one for the same event is left out.
    EXPECT_EQ(button->actionsForEvent(screen.get(), ControlEventTouchUpInside), std::vector<std::string>{"named"});

    // Removing targets leaves the typed actions, and the other way round.
    calls.clear();
    // A null target with an empty name and all events matches every named registration, whatever
    // its target.
    button->removeTarget(nullptr, "", ControlEventAllEvents);
    ASSERT_TRUE(driver.tap("确定"));
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "typed"}));
    calls.clear();
    button->addTarget(screen, "named", ControlEventTouchUpInside);
    // Only typed actions for this event go: the typed "down" action stays, and so does the named
    // target just added.
    button->removeActions(ControlEventTouchUpInside);
    ASSERT_TRUE(driver.tap("确定"));
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "named"}));

    // A disabled control runs none.
    calls.clear();
    button->setEnabled(false);
    EXPECT_FALSE(driver.tap("确定"));
    EXPECT_TRUE(calls.empty());
}

TEST_F(ControlFixture, ButtonStateValuesFallBackToNormal) {
    // Only the title gets a value for the highlighted state; the colour is set for the normal
    // state alone, so it must be the same in both.
    button->setTitle("按下", ControlStateHighlighted);
    button->setTitleColor(Color::white());
    EXPECT_EQ(button->currentTitle(), "确定");
    button->setHighlighted(true);
    EXPECT_EQ(button->currentTitle(), "按下");
    EXPECT_EQ(button->currentTitleColor(), Color::white());
    // Cleared first, so that the next check sees the selected state alone. No title was set for
    // that state, so the normal one shows.
    button->setHighlighted(false);
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "确定");
}

}  // namespace
}  // namespace ui
