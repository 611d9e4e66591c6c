#pragma once
// What the personal centre and the security centre share: a menu whose rows name one of the screen's row
// methods, and screens opened by their registered class name.
#include <cstddef>
#include <functional>
#include <string>

#include "platform/foundation/Registry.h"
#include "platform/foundation/Value.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace personal {

// Runs the row method that the row of the menu's first group names, when it is one of the screen's own row
// methods; any other name does nothing.
template <class Screen, size_t N>
void runRowMethod(Screen& screen, const fnd::Array& groups, int row, const char* const (&methods)[N]) {
    if (groups.empty() || row < 0) return;
    const std::string sel = groups[0][size_t(row)]["sel"].stringValue();
    for (const char* name : methods)
        if (sel == name) fnd::Registry::call(screen, sel);
}

// Pushes the screen registered under the class name over `from`, prepared first, without the tab bar;
// nothing while no class has that name.
inline void openRegistered(ui::ViewController& from, const char* className,
                           const std::function<void(ui::ViewController&)>& prepare) {
    if (!fnd::Registry::hasClass(className)) return;
    auto screen = ui::LayoutRegistry::createScreen(className);
    auto navigation = from.navigationController();
    if (!screen || !navigation) return;
    if (prepare) prepare(*screen);
    screen->hidesBottomBarWhenPushed = true;
    navigation->pushViewController(screen, true);
}

}  // namespace personal
