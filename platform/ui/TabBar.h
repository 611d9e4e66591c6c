#pragma once
// The bar of a tab bar controller: one item per screen (title, image, badge), the selected one marked.
#include <functional>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui {

class TabBar : public View {
public:
    using View::View;
    const char* className() const override { return "TabBar"; }

    void setItems(std::vector<TabBarItem> items) { items_ = std::move(items); }
    const std::vector<TabBarItem>& items() const { return items_; }
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int i) { selected_ = i; }
    std::optional<Color> tintColor, selectedImageTintColor;
    ImagePtr backgroundImage, selectionIndicatorImage;
    bool translucent = true;
    std::optional<Color> barTintColor;

    // A user's tap on an item (the controller decides what happens).
    void setTapHandler(std::function<void(size_t)> handler) { tap_ = std::move(handler); }
    void tapItem(size_t index) {
        if (tap_ && index < items_.size() && items_[index].enabled) tap_(index);
    }

    std::vector<std::string> texts() const override;
    void describe(std::vector<std::string>& parts) const override;

private:
    std::vector<TabBarItem> items_;
    int selected_ = -1;
    std::function<void(size_t)> tap_;
};

}  // namespace ui
