/*
 * Assembles the tab bar from a fixed table: for each row it creates the root screen by class name,
 * wraps it in a navigation controller and gives it a tinted item. The controller is also its own
 * delegate, so a tab selection comes back to it and refreshes the unread badge, whose count comes
 * from Model0ViewController.
 */
#include "app/Model0TabBarController.h"

#include <string>

#include "app/HomeMenu.h"
#include "app/Model0ViewController.h"
#include "app/YTabBarItem.h"
#include "common/ImageCategories.h"
#include "common/ZkNavigationController.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"

namespace {

struct Tab {
    const char* screen;
    const char* title;
    const char* image;
    const char* selectedImage;
};
// The order here is the order of the tabs, and kPersonalTab is an index into it: moving the
// personal row means changing that constant too, or the badge lands on another tab.
constexpr Tab kTabs[] = {{"Model0ViewController", "应用中心", "item0", "item0_1"},
                         {"PersonalViewController", "个人中心", "item1", "item1_1"},
                         {"MoreViewController", "更多", "item2", "item2_1"}};
constexpr int kPersonalTab = 1;

// The tab's root screen by class name and layout; a plain titled screen while its module is not built in.
std::shared_ptr<ui::ViewController> rootScreen(const Tab& tab) {
    std::shared_ptr<ui::ViewController> screen;
    // An unregistered class and a creation that yields nothing both leave the pointer null, so the
    // one fallback below serves both.
    if (fnd::Registry::hasClass(tab.screen)) screen = ui::LayoutRegistry::createScreen(tab.screen);
    if (!screen) {
        screen = fnd::make<VarnelViewController>();
        screen->setTitle(tab.title);
    }
    return screen;
}

}  // namespace

void Model0TabBarController::init() {
    ui::TabBarController::init();
    std::vector<std::shared_ptr<ui::ViewController>> controllers;
    for (const Tab& tab : kTabs) {
        auto navigation = fnd::make<ZkNavigationController>(rootScreen(tab));
        navigation->setTabBarItem(YTabBarItem::item(tab.title, HomeMenu::tinted(imageName(tab.image), ui::Color::gray()),
                                                    HomeMenu::tinted(imageName(tab.selectedImage), HomeMenu::accentColor())));
        controllers.push_back(navigation);
    }
    setViewControllers(std::move(controllers));
    auto bar = tabBar();
    const ui::Color barColor = ui::Color::rgb(247, 247, 247);
    bar->setBackgroundColor(barColor);
    // The tint, translucency and bar tint are set from system version 7 on; earlier systems get
    // just the background colour.
    if (ui::Device::systemVersionNumber() >= 7.0) {
        bar->tintColor = HomeMenu::accentColor();
        bar->translucent = false;
        bar->barTintColor = barColor;
    }
    setDelegate(weakSelf<Model0TabBarController>());
}

void Model0TabBarController::didSelectViewController(ui::TabBarController&, ui::ViewController&) {
    const auto& controllers = viewControllers();
    if (controllers.size() <= size_t(kPersonalTab)) return;
    const int64_t count = Model0ViewController::newMessageCount();
    // The item is a copy, so the new badge counts only once it is set back on the controller and
    // the bar is refreshed. A count of 0 gives an empty badge, 3 gives "3".
    ui::TabBarItem item = controllers[kPersonalTab]->tabBarItem();
    item.badgeValue = count == 0 ? std::string() : std::to_string(count);
    controllers[kPersonalTab]->setTabBarItem(item);
    refreshBar();
}
