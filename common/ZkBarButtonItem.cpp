/*
 * Builds bar button items from a system item, one or two images, a title or a custom view. Each
 * constructor passes its arguments to the base class and finishes with initTintColor, so a new
 * constructor needs the same call. A tint set by the owner afterwards replaces this one until
 * initTintColor is called again.
 */
#include "common/ZkBarButtonItem.h"

#include "platform/ui/Screen.h"

ZkBarButtonItem::ZkBarButtonItem(ui::BarButtonSystemItem item, const std::shared_ptr<fnd::Object>& target,
                                 std::string action)
    : ui::BarButtonItem(item, target, std::move(action)) {
    initTintColor();
}

ZkBarButtonItem::ZkBarButtonItem(ui::ImagePtr image, ui::BarButtonItemStyle style,
                                 const std::shared_ptr<fnd::Object>& target, std::string action)
    : ui::BarButtonItem(std::move(image), style, target, std::move(action)) {
    initTintColor();
}

ZkBarButtonItem::ZkBarButtonItem(ui::ImagePtr image, ui::ImagePtr landscapeImagePhone, ui::BarButtonItemStyle style,
                                 const std::shared_ptr<fnd::Object>& target, std::string action)
    : ui::BarButtonItem(std::move(image), style, target, std::move(action)) {
    // The base constructor used here takes a single image, so the landscape one is set afterwards.
    setLandscapeImagePhone(std::move(landscapeImagePhone));
    initTintColor();
}

ZkBarButtonItem::ZkBarButtonItem(std::string title, ui::BarButtonItemStyle style,
                                 const std::shared_ptr<fnd::Object>& target, std::string action)
    : ui::BarButtonItem(std::move(title), style, target, std::move(action)) {
    initTintColor();
}

// There is no target or action here: the view reports its own taps, as the button in
// Utils::backButtonWithName does.
ZkBarButtonItem::ZkBarButtonItem(std::shared_ptr<ui::View> customView) : ui::BarButtonItem(std::move(customView)) {
    initTintColor();
}

void ZkBarButtonItem::initTintColor() {
    // 7.0 itself counts as new: 6.1 gives clear, 7.0 gives white.
    setTintColor(ui::Device::systemVersionNumber() >= 7.0 ? ui::Color::white() : ui::Color::clear());
}
