/*
 * Lays out a row of bar items, one subview per item, and looks up background images by position
 * and metrics. setItems rebuilds the views from the items and then places them; a later change of
 * width places them again through boundsSizeChanged. items_ and itemViews_ run in parallel, so the
 * layout can use one index for both only while they change together.
 */
#include "platform/ui/Toolbar.h"

#include <algorithm>

#include "platform/ui/MainThread.h"

namespace ui {

namespace {

constexpr double kMargin = 12;
constexpr double kGap = 8;

bool isFlexible(const BarButtonItem& item) { return item.systemItem() == BarButtonSystemItem::FlexibleSpace; }

bool isSpace(const BarButtonItem& item) {
    return isFlexible(item) || item.systemItem() == BarButtonSystemItem::FixedSpace;
}

}  // namespace

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
    requireMainThread("Toolbar::setItems");
    // A view that has since moved under another parent is left there.
    for (auto& v : itemViews_)
        if (v->superview() == this) v->removeFromSuperview();
    itemViews_.clear();
    items_ = std::move(items);
    for (auto& item : items_) {
        ViewPtr v = isSpace(*item) ? makeView<View>(Rect(0, 0, item->width, kHeight))
                                   : barButtonItemView(item, weakSelf<Toolbar>());
        addSubview(v);
        itemViews_.push_back(v);
    }
    layoutSubviews();
}

void Toolbar::layoutSubviews() {
    // Items from the left; the flexible spaces share what is left of the width.
    double fixed = 0;
    int flexible = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        if (isFlexible(*items_[i])) ++flexible;
        else fixed += itemViews_[i]->frame().size.width;
    }
    const double width = bounds().size.width;
    const double gaps = items_.empty() ? 0 : kGap * static_cast<double>(items_.size() - 1);
    // With width 320 and a flexible space between two 50-wide items, fixed is 100, gaps 16 and
    // share 320 - 24 - 100 - 16 = 180. The items start at 12, 70 and 258, and the last ends at
    // 308, the right margin. An overfull bar gives a share of 0.
    const double share = flexible ? std::max(0.0, width - 2 * kMargin - fixed - gaps) / flexible : 0;
    double x = kMargin;
    for (size_t i = 0; i < items_.size(); ++i) {
        Rect f = itemViews_[i]->frame();
        if (isFlexible(*items_[i])) f.size.width = share;
        itemViews_[i]->setFrame(Rect(x, (kHeight - f.size.height) / 2, f.size.width, f.size.height));
        x += f.size.width + kGap;
    }
}

void Toolbar::boundsSizeChanged(Size oldSize) {
    View::boundsSizeChanged(oldSize);
    // Height alone moves nothing, since items are centred in kHeight.
    if (oldSize.width != bounds().size.width) layoutSubviews();
}

void Toolbar::setBackgroundImage(ImagePtr image, BarPosition position, BarMetrics metrics) {
    backgrounds_[{static_cast<int>(position), static_cast<int>(metrics)}] = std::move(image);
}

ImagePtr Toolbar::backgroundImage(BarPosition position, BarMetrics metrics) const {
    const int m = static_cast<int>(metrics);
    if (auto it = backgrounds_.find({static_cast<int>(position), m}); it != backgrounds_.end()) return it->second;
    // The fallback relaxes the position only; the metrics must still match.
    if (auto it = backgrounds_.find({static_cast<int>(BarPosition::Any), m}); it != backgrounds_.end()) {
        return it->second;
    }
    return nullptr;
}

void Toolbar::describe(std::vector<std::string>& parts) const {
    if (auto bg = backgroundImage(BarPosition::Bottom, BarMetrics::Default)) parts.push_back("background=" + bg->name());
    View::describe(parts);
}

}  // namespace ui
