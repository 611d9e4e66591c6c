/*
 * Builds a tab bar item by system version, with images either forced to their original rendering
 * or passed on as given.
 */
#include "app/YTabBarItem.h"

#include "platform/ui/Screen.h"

namespace {
// A null image stays null, so an item may lack either picture.
ui::ImagePtr original(const ui::ImagePtr& image) {
    return image ? image->withRenderingMode(ui::ImageRenderingMode::AlwaysOriginal) : nullptr;
}
}  // namespace

ui::TabBarItem YTabBarItem::item(const std::string& title, const ui::ImagePtr& image, const ui::ImagePtr& selectedImage) {
    ui::TabBarItem item;
    item.title = title;
    if (ui::Device::systemVersionNumber() >= 7.0) {
        item.image = original(image);
        item.selectedImage = original(selectedImage);
    } else {
        item.tag = 4;
        item.image = image;
        item.selectedImage = selectedImage;
    }
    return item;
}
