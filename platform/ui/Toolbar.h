#pragma once
// A tool bar: a row of bar button items (a flexible space takes what the others leave), with a background
// image per bar position and metrics.
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/View.h"

namespace ui {

class Toolbar : public View {
public:
    static constexpr double kHeight = 44;

    Toolbar() = default;
    explicit Toolbar(Rect frame) : View(frame) {}
    const char* className() const override { return "Toolbar"; }

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    // The view shown for each item, in item order (an empty view for a space).
    const std::vector<ViewPtr>& itemViews() const { return itemViews_; }

    void setBackgroundImage(ImagePtr image, BarPosition position, BarMetrics metrics);
    // The image for exactly that position and metrics, else the one given for any position.
    ImagePtr backgroundImage(BarPosition position, BarMetrics metrics) const;

    BarStyle barStyle = BarStyle::Default;
    bool translucent = false;
    std::optional<Color> tintColor, barTintColor;

    void layoutSubviews() override;
    void describe(std::vector<std::string>& parts) const override;

protected:
    void boundsSizeChanged(Size oldSize) override;

private:
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    std::vector<ViewPtr> itemViews_;
    std::map<std::pair<int, int>, ImagePtr> backgrounds_;
};

}  // namespace ui
