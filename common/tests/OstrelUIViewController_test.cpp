/*
 * Checks the screen conveniences that OstrelUIViewController mixes into a kit view controller: bar
 * buttons, back buttons, titles, alerts and labels. FormScreen overrides the hooks to count calls,
 * and the tests touch the bar through ui::Driver inside a real window and navigation controller,
 * or read the navigation item directly when no touch is needed. A button's title decides which
 * hook it calls, and going back runs through gotoBackEx, so a screen can step in before it is
 * popped.
 */
#include "common/OstrelUIViewController.h"

#include <gtest/gtest.h>

#include "common/tests/TestBundle.h"
#include "common/ZkNavigationController.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Window.h"

namespace {

// A screen straight from the kit with the conveniences mixed in; it counts its hooks.
class FormScreen : public ui::ViewController, public OstrelUIViewController {
public:
    int infos = 0, steps = 0, backs = 0;
    void showInfo() override { ++infos; }
    void nextStep() override { ++steps; }
    void gotoBackEx(const std::shared_ptr<fnd::Object>& sender) override {
        ++backs;
        // The base call does the actual pop; without it the screen would count the request and
        // stay.
        OstrelUIViewController::gotoBackEx(sender);
    }
};

// A screen that draws its own bar.
class OwnBarScreen : public FormScreen, public NavItemOwner {
public:
    // This item is separate from the controller's own navigationItem, so a test can tell which of
    // the two received a button.
    std::shared_ptr<ui::NavigationItem> own = std::make_shared<ui::NavigationItem>();
    std::shared_ptr<ui::NavigationItem> navItem() override { return own; }
};

struct Conveniences : ::testing::Test {
    std::shared_ptr<ui::Window> window = fnd::make<ui::Window>();
    std::shared_ptr<FormScreen> root = fnd::make<FormScreen>();
    std::shared_ptr<ZkNavigationController> navigation;
    ui::Driver d;

    void SetUp() override {
        // The bundle comes first because the bar buttons load their pictures from it by name.
        useToolkitTestBundle();
        navigation = fnd::make<ZkNavigationController>(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    std::shared_ptr<ui::Button> rightButton(ui::NavigationItem& item) {
        auto right = item.rightBarButtonItem();
        // Null stands for both no item and an item whose view is not a button, so callers check
        // before using it.
        return right ? std::dynamic_pointer_cast<ui::Button>(right->customView()) : nullptr;
    }
};

TEST_F(Conveniences, RightButtonsReachTheirHooksOnTouchDown) {
    struct Case {
        const char* title;
        const char* image;
        int steps, infos;
    };
    // "下一步" leads to nextStep and "提交" to showInfo, each with its own background picture, which
    // also sets the button's size.
    const Case kCases[] = {{"下一步", "v2_right_item.png", 1, 0}, {"提交", "button_right.png", 0, 1}};
    for (const Case& c : kCases) {
        auto screen = fnd::make<FormScreen>();
        navigation->pushViewController(screen, false);
        d.settle();
        screen->initRightBar(c.title);
        auto button = rightButton(*screen->navigationItem());
        ASSERT_TRUE(button) << c.title;
        EXPECT_EQ(button->backgroundImageForState(ui::ControlStateNormal)->name(), c.image);
        EXPECT_EQ(button->frame().size, button->backgroundImageForState(0)->size());
        // The finger is never lifted here, so the hook must run on touch down.
        ASSERT_TRUE(d.touchDown(c.title)) << d.lastError();
        EXPECT_EQ(screen->steps, c.steps) << c.title;
        EXPECT_EQ(screen->infos, c.infos) << c.title;
        navigation->popViewControllerAnimated(false);
    }
    auto before = root->navigationItem()->rightBarButtonItem();
    // Without a title the call leaves the existing item alone and does not clear it.
    root->initRightBar(std::nullopt);
    EXPECT_EQ(root->navigationItem()->rightBarButtonItem(), before);
}

TEST_F(Conveniences, ScreensWithTheirOwnBarGetTheButtonThere) {
    auto screen = fnd::make<OwnBarScreen>();
    screen->initRightBar("下一步");
    EXPECT_TRUE(rightButton(*screen->own));
    // The button must go to the screen's own item and must not appear on the controller's as well.
    EXPECT_FALSE(screen->navigationItem()->rightBarButtonItem());
}

TEST_F(Conveniences, BackButtonsPopThroughTheHook) {
    auto screen = fnd::make<FormScreen>();
    navigation->pushViewController(screen, false);
    screen->initBackTitle("back");
    d.settle();
    ASSERT_TRUE(d.goBack()) << d.lastError();
    // The count proves that the pop came by way of the overridden hook and not straight from the
    // navigation controller.
    EXPECT_EQ(screen->backs, 1);
    EXPECT_EQ(navigation->topViewController(), root);

    // A plain kit screen answers the action too, and pops.
    auto plain = fnd::make<ui::ViewController>();
    navigation->pushViewController(plain, false);
    OstrelUIViewController::registerClass();
    // A plain screen does not inherit the mix-in, so the action is reached by its name, and a null
    // sender is enough.
    EXPECT_TRUE(plain->performAction("gotoBackEx:", nullptr));
    EXPECT_TRUE(plain->respondsToAction("nextStep"));
    d.settle();
    EXPECT_EQ(navigation->topViewController(), root);
}

TEST_F(Conveniences, ImageBackButtonSitsAfterASpace) {
    root->initBackItemWithImageName("back5");
    const auto& items = root->navigationItem()->leftBarButtonItems();
    ASSERT_EQ(items.size(), 2u);
    // The first item is just an 8 point gap; the button is the second.
    EXPECT_EQ(items[0]->width, 8);
    EXPECT_EQ(items[0]->style(), ui::BarButtonItemStyle::Done);
    auto button = std::dynamic_pointer_cast<ui::Button>(items[1]->customView());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame().size, (ui::Size{20, 17}));
    EXPECT_EQ(button->backgroundImageForState(ui::ControlStateNormal)->name(), "back5.png");
    // The pressed picture is found by adding "_a" to the name, so "back5" needs both back5.png and
    // back5_a.png in the bundle.
    EXPECT_EQ(button->backgroundImageForState(ui::ControlStateHighlighted)->name(), "back5_a.png");
}

TEST_F(Conveniences, InitialiserWithBar) {
    struct Case {
        std::optional<std::string> back;
        std::string shown;
    };
    // Four characters fit, but five are cut to the first three plus "...". The count is in
    // characters, not bytes, as each of these takes three bytes in UTF-8. Without a back text the
    // kit's back button is hidden too, and the shown value is not looked at.
    const Case kCases[] = {{"返回首页", "返回首页"}, {"返回上一页", "返回上..."}, {std::nullopt, ""}};
    for (const Case& c : kCases) {
        auto screen = fnd::make<FormScreen>();
        screen->initOstrelViewControllerEX("转账", c.back, std::nullopt, std::string("添加"));
        EXPECT_EQ(screen->title(), "转账");
        auto item = screen->navigationItem();
        EXPECT_EQ(item->hidesBackButton(), !c.back);
        if (c.back) {
            auto left = item->leftBarButtonItem();
            ASSERT_TRUE(left);
            EXPECT_EQ(left->style(), ui::BarButtonItemStyle::Done);
            EXPECT_EQ(std::dynamic_pointer_cast<ui::Button>(left->customView())->currentTitle(), c.shown);
        }
        auto right = rightButton(*item);
        ASSERT_TRUE(right);
        EXPECT_EQ(right->currentTitle(), "添加");
        // This screen is never pushed, so the action is read from the button's list and not
        // triggered by a touch. A title such as "添加" leads to showInfo.
        EXPECT_EQ(right->actionsForEvent(screen.get(), ui::ControlEventTouchDown), std::vector<std::string>{"showInfo"});
    }
}

TEST_F(Conveniences, TitleEmptyCheckAlertAndLabels) {
    auto before = root->navigationItem()->titleView();
    root->createTitle();  // no title: nothing changes
    EXPECT_EQ(root->navigationItem()->titleView(), before);
    root->setTitle("收款");
    // The title view is built from the screen's current title, so setTitle has to come first.
    root->createTitle();
    auto title = std::dynamic_pointer_cast<ui::Label>(root->navigationItem()->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "收款");
    EXPECT_EQ(title->textColor(), ui::Color::white());
    EXPECT_EQ(title->font(), ui::Font::system(20));

    ui::TextField field;
    EXPECT_TRUE(OstrelUIViewController::checkEmpty(field));
    // A lone space counts as content: the text is not trimmed before the check.
    field.setText(" ");
    EXPECT_FALSE(OstrelUIViewController::checkEmpty(field));

    auto alert = root->showMessage("确定删除？", "提示", "取消", "确定");
    // The buttons keep the order of the arguments, cancel before confirm.
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"取消", "确定"}));
    EXPECT_EQ(ui::Application::shared()->visibleAlerts().size(), 1u);

    auto label = root->createLabel({0, 0, 100, 20}, "余额", std::nullopt, ui::Font::system(14), true);
    // No colour was passed, so the default applies. The final true asks for the white shadow, 2
    // points below the text.
    EXPECT_EQ(label->textColor(), ui::Color::rgb(0xdd, 0xcc, 0xff));
    EXPECT_EQ(label->shadowColor(), ui::Color::white());
    EXPECT_EQ(label->shadowOffset(), (ui::Size{0, 2}));
}

}  // namespace
