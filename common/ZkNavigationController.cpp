/*
 * Routes the four push and pop overrides through one check of the system version before the base
 * class performs them, so each transition follows the same animation rule. The bar's look is set
 * once, in init. Orientation is worked out on every query from the controller then on top, with no
 * state kept here.
 */
#include "common/ZkNavigationController.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/Screen.h"

namespace {
// The 7.x systems show their transitions without animation.
bool animatedOnThisSystem(bool animated) {
    // Version 7.1 gives false even when true was asked; 6.1 and 8.0 pass the caller's choice
    // through.
    const double version = ui::Device::systemVersionNumber();
    return version >= 7.0 && version < 8.0 ? false : animated;
}
}  // namespace

ZkNavigationController::ZkNavigationController(std::shared_ptr<ui::ViewController> root)
    : ui::NavigationController(std::move(root)) {}

void ZkNavigationController::init() {
    ui::NavigationController::init();
    auto bar = navigationBar();
    bar->translucent = false;
    // Starts from the attributes already set, so only the text colour changes and others, such as
    // a font, survive.
    ui::TitleTextAttributes attributes = bar->titleTextAttributes.value_or(ui::TitleTextAttributes{});
    attributes.textColor = ui::Color::white();
    bar->titleTextAttributes = attributes;
}

void ZkNavigationController::pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) {
    ui::NavigationController::pushViewController(std::move(controller), animatedOnThisSystem(animated));
}

std::shared_ptr<ui::ViewController> ZkNavigationController::popViewControllerAnimated(bool animated) {
    return ui::NavigationController::popViewControllerAnimated(animatedOnThisSystem(animated));
}

std::vector<std::shared_ptr<ui::ViewController>> ZkNavigationController::popToRootViewControllerAnimated(bool animated) {
    return ui::NavigationController::popToRootViewControllerAnimated(animatedOnThisSystem(animated));
}

std::vector<std::shared_ptr<ui::ViewController>> ZkNavigationController::popToViewController(
    const std::shared_ptr<ui::ViewController>& c, bool animated) {
    return ui::NavigationController::popToViewController(c, animatedOnThisSystem(animated));
}

unsigned ZkNavigationController::supportedInterfaceOrientations() {
    auto top = topViewController();
    // The screen is recognised by its registered name, so changing that registration would turn it
    // back to portrait. An empty stack also gets the portrait mask.
    if (top && fnd::Registry::nameOf(*top) == std::optional<std::string>("SignatureViewController")) {
        return ui::OrientationMaskLandscape;
    }
    return ui::OrientationMaskPortrait | ui::OrientationMaskPortraitUpsideDown;
}

bool ZkNavigationController::shouldAutorotateToInterfaceOrientation(int orientation) {
    return orientation == ui::OrientationPortrait || orientation == ui::OrientationPortraitUpsideDown;
}
