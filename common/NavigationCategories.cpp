/*
 * Sets the shared navigation bar appearance and builds bar items around custom buttons. Both
 * barButtonItem overloads dress a button, by images or by title, and hand it to wrap, which
 * attaches the action, fits the size and makes the item. setLeftItem then places such an item, or
 * another one, on a navigation item.
 */
#include "common/NavigationCategories.h"

#include "platform/ui/Button.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"

void setNavigationBarBackgroundImage(ui::ImagePtr image) {
    auto& appearance = ui::NavigationBarAppearance::shared();
    appearance.backgroundImages[int(ui::BarMetrics::Default)] = std::move(image);
    // Below 7.0 the position is cleared rather than left at an earlier value.
    appearance.barPosition = ui::Device::systemVersionNumber() >= 7.0 ? std::optional(ui::BarPosition::TopAttached)
                                                                      : std::nullopt;
}

void setLeftItem(ui::NavigationItem& navigationItem, const std::shared_ptr<ui::BarButtonItem>& item) {
    // A null item skips the inset but is still passed on below, so it replaces whatever left item
    // was there.
    if (item) item->imageInsets = {0, -10, 0, 0};
    navigationItem.setLeftBarButtonItem(item);
}

namespace {
std::shared_ptr<ui::BarButtonItem> wrap(const std::shared_ptr<ui::Button>& button,
                                        const std::shared_ptr<fnd::Object>& target, std::string action) {
    button->addTarget(target, std::move(action), ui::ControlEventTouchUpInside);
    // Has to follow the setting of images, title and font, since the fitted size replaces the 50 ×
    // 30 starting frame.
    button->sizeToFit();
    return fnd::make<ui::BarButtonItem>(button);
}
}  // namespace

std::shared_ptr<ui::BarButtonItem> barButtonItem(const std::string& imageName, const std::string& highlightImageName,
                                                 const std::shared_ptr<fnd::Object>& target, std::string action) {
    auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 50, 30));
    button->setImage(ui::Image::named(imageName));
    button->setImage(ui::Image::named(highlightImageName), ui::ControlStateHighlighted);
    return wrap(button, target, std::move(action));
}

std::shared_ptr<ui::BarButtonItem> barButtonItem(const std::string& title, std::optional<ui::Color> color,
                                                 const std::shared_ptr<fnd::Object>& target, std::string action) {
    auto button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 50, 30));
    button->setBackgroundColor(ui::Color::clear());
    button->titleLabel().setFont(ui::Font::system(17));
    button->setTitle(title);
    button->setTitleColor(color.value_or(ui::Color::white()));
    button->setTitleColor(ui::Color::gray(), ui::ControlStateHighlighted);
    return wrap(button, target, std::move(action));
}
