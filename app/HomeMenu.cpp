/*
 * Derives the menu's tile grid from the screen width and the device model.
 */
#include "app/HomeMenu.h"

#include <algorithm>
#include <cmath>

#include "common/ImageCategories.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/Screen.h"

namespace HomeMenu {

int userInterfaceIdiom() { return fnd::DeviceInfo::model().starts_with("iPad") ? 1 : 0; }

int columns() {
    const double width = ui::Screen::bounds().size.width;
    // A 320-point phone gives 4 columns, a 768-point tablet 4 (4.8 rounded down). The minimum of 1
    // keeps tileWidth from dividing by zero.
    return std::max(1, int(std::floor(width / (userInterfaceIdiom() == 1 ? 160 : 80))));
}

double tileWidth() { return ui::Screen::bounds().size.width / columns(); }

ui::ImagePtr tinted(const ui::ImagePtr& image, const ui::Color& color) {
    return image ? imageWithTintColor(*image, color) : nullptr;
}

}  // namespace HomeMenu
