#pragma once
// A navigation bar: a stack of navigation items, of which it shows the top one (its title or title view,
// its left items or a back button named after the item below, its right items). Its look is kept as
// properties; bars take the application-wide appearance defaults when they are created.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace ui {

class Button;
class Label;

enum class BarStyle { Default, Black };
enum class BarMetrics { Default = 0, LandscapePhone = 1 };
enum class BarPosition { Any = 0, Bottom = 1, Top = 2, TopAttached = 3 };

// The look of a bar's title.
struct TitleTextAttributes {
    std::optional<Color> textColor;
    std::optional<Font> font;
    bool operator==(const TitleTextAttributes&) const = default;
};

// Defaults for bars created from now on ("appearance"); one set per world.
struct NavigationBarAppearance {
    std::map<int, ImagePtr> backgroundImages;  // by bar metrics
    std::optional<BarPosition> barPosition;    // the position the background images were given for
    std::optional<BarStyle> barStyle;
    std::optional<Color> tintColor, barTintColor;
    std::optional<TitleTextAttributes> titleTextAttributes;
    ImagePtr shadowImage;

    static NavigationBarAppearance& shared();
};

class NavigationBar : public View {
public:
    NavigationBar();
    explicit NavigationBar(Rect frame);
    const char* className() const override { return "NavigationBar"; }

    // --- items ---
    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
    void pushNavigationItem(std::shared_ptr<NavigationItem> item, bool animated = false);
    std::shared_ptr<NavigationItem> popNavigationItem(bool animated = false);
    std::shared_ptr<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    std::shared_ptr<NavigationItem> backItem() const {
        return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
    }
    // What the back button does (the navigation controller pops); without it the bar pops its own item.
    void setBackHandler(std::function<void()> handler) { back_ = std::move(handler); }

    // --- look ---
    BarStyle barStyle = BarStyle::Default;
    bool translucent = true;
    std::optional<Color> tintColor, barTintColor;
    std::optional<TitleTextAttributes> titleTextAttributes;
    ImagePtr shadowImage;
    void setBackgroundImage(ImagePtr image, BarMetrics metrics = BarMetrics::Default);
    ImagePtr backgroundImage(BarMetrics metrics = BarMetrics::Default) const;

    // The texts on the bar (title, back and bar buttons) for the driver and the renderer.
    std::string titleText() const;
    std::string backButtonTitle() const;  // empty when no back button shows
    const std::shared_ptr<Button>& backButton() const { return backButton_; }

    // Rebuilds the item views for the top item.
    void refresh();
    void layoutSubviews() override;
    std::vector<std::string> texts() const override;
    void describe(std::vector<std::string>& parts) const override;

protected:
    void boundsSizeChanged(Size oldSize) override;

private:
    void applyAppearance();
    std::shared_ptr<View> viewForItem(const std::shared_ptr<BarButtonItem>& item);
    void watch(const std::shared_ptr<NavigationItem>& item);

    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::map<int, ImagePtr> backgrounds_;
    std::function<void()> back_;
    std::vector<std::shared_ptr<View>> itemViews_;
    std::shared_ptr<Button> backButton_;
    std::shared_ptr<Label> titleLabel_;
};

}  // namespace ui
