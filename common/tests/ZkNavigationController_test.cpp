/*
 * Runs the navigation controller, its bar, the bar button items and the category helpers under
 * several simulated system versions. A version is set through fnd::DeviceInfo before the objects
 * whose look or animation depends on it are made. The fixture puts a controller into a key window,
 * so its pushes and pops reach the Screen callbacks, and the tests compare the flags those
 * callbacks stored with the flags they asked for. The bar tests read the shared appearance or the
 * bar's own picture view instead.
 */
#include "common/ZkNavigationController.h"

#include <gtest/gtest.h>

#include "common/NavigationCategories.h"
#include "common/SCNavigationBar.h"
#include "common/ZkBarButtonItem.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

namespace {

// Records the animated flag of each appearance.
class Screen : public ui::ViewController {
public:
    // The newest flag is last, so back() tells how the latest transition ran. A screen that has
    // never been shown has empty lists.
    std::vector<bool> appeared, disappeared;
    void viewWillAppear(bool animated) override { appeared.push_back(animated); }
    void viewWillDisappear(bool animated) override { disappeared.push_back(animated); }
};

struct NavigationFixture : ::testing::Test {
    std::shared_ptr<ui::Window> window = fnd::make<ui::Window>();
    std::shared_ptr<Screen> root = fnd::make<Screen>(), second = fnd::make<Screen>();

    // The controller is built around whatever root holds at the time of the call, so a test that
    // replaces root has to do so first. The window is shared by the whole test and gets a new root
    // controller with each call.
    std::shared_ptr<ZkNavigationController> show() {
        auto navigation = fnd::make<ZkNavigationController>(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        return navigation;
    }
};

TEST_F(NavigationFixture, TransitionsAreUnanimatedOnlyOnTheSevenSystems) {
    struct Case {
        const char* version;
        bool animatedWhenAsked;
    };
    // 6.1 and 8.0 enclose the range from both sides, and 7.1.2 shows that a longer version string
    // still counts as seven. Asking for animation on 7.0 gives true && false, so false is
    // expected. Asking for none gives false on all four.
    const Case kCases[] = {{"6.1", true}, {"7.0", false}, {"7.1.2", false}, {"8.0", true}};
    for (const Case& c : kCases) {
        fnd::DeviceInfo::setSystemVersion(c.version);
        // The earlier root already sits in the previous round's controller, so each version starts
        // with a fresh one.
        root = fnd::make<Screen>();
        auto navigation = show();
        for (bool asked : {true, false}) {
            second = fnd::make<Screen>();
            navigation->pushViewController(second, asked);
            // back() on an empty vector is undefined, so the test has to end here if the push
            // never reached the screen.
            ASSERT_FALSE(second->appeared.empty()) << c.version;
            EXPECT_EQ(second->appeared.back(), asked && c.animatedWhenAsked) << c.version << " push " << asked;
            navigation->popViewControllerAnimated(asked);
            EXPECT_EQ(second->disappeared.back(), asked && c.animatedWhenAsked) << c.version << " pop " << asked;
        }
        // The new screen is pushed without animation and starts with an empty list, so the flag
        // read below comes from the pop under test. The assignment inside the call also keeps the
        // screen in second for that check.
        navigation->pushViewController(second = fnd::make<Screen>(), false);
        navigation->popToRootViewControllerAnimated(true);
        EXPECT_EQ(second->disappeared.back(), c.animatedWhenAsked) << c.version;
        navigation->pushViewController(second = fnd::make<Screen>(), false);
        // root is the bottom of the stack, so this removes the same single screen as the pop to
        // root, but through the other method.
        navigation->popToViewController(root, true);
        EXPECT_EQ(second->disappeared.back(), c.animatedWhenAsked) << c.version;
    }
}

TEST_F(NavigationFixture, TheBarIsOpaqueWithWhiteTitles) {
    auto navigation = show();
    auto bar = navigation->navigationBar();
    EXPECT_FALSE(bar->translucent);
    // The next line reads through titleTextAttributes, so a missing value must end the test here.
    ASSERT_TRUE(bar->titleTextAttributes);
    EXPECT_EQ(bar->titleTextAttributes->textColor, ui::Color::white());
}

TEST(ZkBarButtonItem, EveryInitialiserTintsForTheSystem) {
    const auto view = std::make_shared<ui::View>();
    const auto image = ui::Image::make("i", {10, 10});
    using Make = std::function<std::shared_ptr<ZkBarButtonItem>()>;
    // These are functions and not finished items, because each item has to be made after the loop
    // has set the version. Items built here would all come before the first setSystemVersion call.
    const Make kInitialisers[] = {
        [] { return fnd::make<ZkBarButtonItem>(ui::BarButtonSystemItem::Done, nullptr, "done"); },
        [&] { return fnd::make<ZkBarButtonItem>(image, ui::BarButtonItemStyle::Plain, nullptr, "a"); },
        [&] { return fnd::make<ZkBarButtonItem>(image, image, ui::BarButtonItemStyle::Plain, nullptr, "a"); },
        [] { return fnd::make<ZkBarButtonItem>(std::string("完成"), ui::BarButtonItemStyle::Done, nullptr, "a"); },
        [&] { return fnd::make<ZkBarButtonItem>(view); },
    };
    struct Case {
        const char* version;
        ui::Color tint;
    };
    const Case kCases[] = {{"6.1", ui::Color::clear()}, {"7.0", ui::Color::white()}, {"8.0", ui::Color::white()}};
    for (const Case& c : kCases) {
        fnd::DeviceInfo::setSystemVersion(c.version);
        for (size_t i = 0; i < std::size(kInitialisers); ++i)
            EXPECT_EQ(kInitialisers[i]()->tintColor(), c.tint) << c.version << " initialiser " << i;
    }
}

TEST(NavigationCategories, LeftItemsMoveLeftAndTitleItemsFitTheirText) {
    ui::NavigationItem navigationItem;
    auto plain = fnd::make<ui::BarButtonItem>();  // no image: the insets are set all the same
    setLeftItem(navigationItem, plain);
    EXPECT_EQ(navigationItem.leftBarButtonItem(), plain);
    EXPECT_EQ(plain->imageInsets, (ui::EdgeInsets{0, -10, 0, 0}));

    auto item = barButtonItem("编辑", std::nullopt, nullptr, "edit");
    // The item carries a ui::Button as its custom view, so colours, font and action are looked up
    // on that button. The cast gives null for another kind of view.
    auto button = std::dynamic_pointer_cast<ui::Button>(item->customView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->titleColorForState(ui::ControlStateNormal), ui::Color::white());
    EXPECT_EQ(button->titleColorForState(ui::ControlStateHighlighted), ui::Color::gray());
    EXPECT_EQ(button->titleLabel().font(), ui::Font::system(17));
    // The fitted size depends on the text and font, so the test only rules out 50 by 30.
    EXPECT_NE(button->frame().size, (ui::Size{50, 30}));
    EXPECT_EQ(button->actionsForEvent(nullptr, ui::ControlEventTouchUpInside), std::vector<std::string>{"edit"});
}

TEST(NavigationCategories, TheBarBackgroundIsForTheTopAttachedPositionFromSeven) {
    for (const char* version : {"6.1", "7.1"}) {
        fnd::DeviceInfo::setSystemVersion(version);
        setNavigationBarBackgroundImage(ui::Image::make("red", {1, 1}));
        // The appearance object is shared and outlives each round. 6.1 runs first, so the position
        // it must lack cannot be left over from the 7.1 round.
        auto& look = ui::NavigationBarAppearance::shared();
        EXPECT_EQ(look.backgroundImages[int(ui::BarMetrics::Default)]->name(), "red");
        EXPECT_EQ(look.barPosition.has_value(), std::string(version) == "7.1") << version;
        // A bar made afterwards shows the picture although nobody set it on that bar.
        EXPECT_EQ(ui::NavigationBar().backgroundImage()->name(), "red");
    }
}

// A bar on a system whose bars cannot keep per-metrics backgrounds.
class OldSystemBar : public SCNavigationBar {
public:
    using SCNavigationBar::SCNavigationBar;

protected:
    // This answer sends SCNavigationBar down the path where it stores the pictures itself.
    bool barsKeepMetricsBackgrounds() const override { return false; }
};

TEST(SCNavigationBar, KeepsBackgroundsPerMetricsWhereBarsCannot) {
    auto bar = ui::makeView<OldSystemBar>(ui::Rect(0, 0, 480, 32));
    bar->setBackgroundImage(ui::Image::make("default", {1, 1}), ui::BarMetrics::Default);
    EXPECT_EQ(bar->backgroundImageView()->image()->name(), "default");  // landscape falls back to default
    // The first subview lies behind the others, so the picture does not cover titles or buttons.
    EXPECT_EQ(bar->subviews().front(), bar->backgroundImageView());
    bar->setBackgroundImage(ui::Image::make("landscape", {1, 1}), ui::BarMetrics::LandscapePhone);
    EXPECT_EQ(bar->backgroundImageView()->image()->name(), "landscape");
    // 480 by 32 was treated as landscape and 320 by 44 counts as default. The default picture must
    // have survived the landscape one, and the layout pass chooses it again.
    bar->setFrame(ui::Rect(0, 0, 320, 44));
    bar->layoutSubviews();
    EXPECT_EQ(bar->backgroundImageView()->image()->name(), "default");

    // Where bars can, the kit's bar keeps the image.
    auto modern = ui::makeView<SCNavigationBar>(ui::Rect(0, 0, 320, 44));
    modern->setBackgroundImage(ui::Image::make("default", {1, 1}), ui::BarMetrics::Default);
    EXPECT_EQ(modern->backgroundImage()->name(), "default");
    // The bar's own store stays empty here, so the picture is held in one place only.
    EXPECT_TRUE(modern->backgroundImages().empty());
}

}  // namespace
