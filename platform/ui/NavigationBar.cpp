/*
 * Keeps a stack of navigation items and builds the views for the top one. Changes to the stack, to
 * the top item or to the bar's width lead to refresh, which drops the old item views and places
 * new ones. watch ties the top item to the bar through a change handler, so it has to run again
 * whenever another item becomes the top. The look is copied from the shared appearance once, in
 * the constructor.
 */
#include "platform/ui/NavigationBar.h"

#include "platform/foundation/Shared.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/TextMetrics.h"

namespace ui {

namespace {
// The back button's title when the item below has neither a back item nor a title.
constexpr const char* kDefaultBackTitle = "返回";
constexpr double kBarHeight = 44;
constexpr double kSideMargin = 12;
}  // namespace

NavigationBarAppearance& NavigationBarAppearance::shared() { return *fnd::Shared<NavigationBarAppearance>::instance(); }

NavigationBar::NavigationBar() : View(Rect(0, 0, 320, kBarHeight)) { applyAppearance(); }
NavigationBar::NavigationBar(Rect frame) : View(frame) { applyAppearance(); }

// Copies the defaults as they stand now, so assigning new ones to the shared set later does not
// reach this bar. An unset barStyle leaves the member's own default.
void NavigationBar::applyAppearance() {
    auto& a = NavigationBarAppearance::shared();
    backgrounds_ = a.backgroundImages;
    tintColor = a.tintColor;
    barTintColor = a.barTintColor;
    titleTextAttributes = a.titleTextAttributes;
    shadowImage = a.shadowImage;
    if (a.barStyle) barStyle = *a.barStyle;
}

void NavigationBar::setBackgroundImage(ImagePtr image, BarMetrics metrics) { backgrounds_[int(metrics)] = std::move(image); }

// Null when nothing was set for these metrics; one metrics value does not fall back to the other.
ImagePtr NavigationBar::backgroundImage(BarMetrics metrics) const {
    auto it = backgrounds_.find(int(metrics));
    return it == backgrounds_.end() ? nullptr : it->second;
}

void NavigationBar::watch(const std::shared_ptr<NavigationItem>& item) {
    if (!item) return;
    // The bar owns the item and the item keeps this handler, so a strong pointer here would form a
    // cycle.
    std::weak_ptr<NavigationBar> weak = weakSelf<NavigationBar>();
    item->setChangeHandler([weak] {
        if (auto bar = weak.lock()) bar->refresh();
    });
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool) {
    requireMainThread("NavigationBar::setItems");
    items_ = std::move(items);
    watch(topItem());
    refresh();
}

void NavigationBar::pushNavigationItem(std::shared_ptr<NavigationItem> item, bool) {
    requireMainThread("NavigationBar::pushNavigationItem");
    if (!item) return;
    items_.push_back(std::move(item));
    watch(topItem());
    refresh();
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItem(bool) {
    if (items_.empty()) return nullptr;
    auto top = items_.back();
    items_.pop_back();
    // Without this the popped item would go on rebuilding the bar when it changes. The item below
    // is now the top and gets the handler next.
    top->setChangeHandler({});
    watch(topItem());
    refresh();
    return top;
}

// An empty result also tells refresh to make no back button. Left items replace the button unless
// they supplement it. The name comes from the item below: its back item's title, then its own
// title, then the default. With "Home" below and a back item whose title is empty, the result is
// "Home".
std::string NavigationBar::backButtonTitle() const {
    auto top = topItem();
    auto below = backItem();
    if (!top || !below || top->hidesBackButton()) return {};
    if (!top->leftBarButtonItems().empty() && !top->leftItemsSupplementBackButton()) return {};
    if (auto b = below->backBarButtonItem(); b && !b->title().empty()) return b->title();
    if (!below->title().empty()) return below->title();
    return kDefaultBackTitle;
}

std::string NavigationBar::titleText() const {
    auto top = topItem();
    return top ? top->title() : std::string();
}

std::shared_ptr<View> NavigationBar::viewForItem(const std::shared_ptr<BarButtonItem>& item) {
    return barButtonItemView(item, weakSelf<NavigationBar>());
}

void NavigationBar::refresh() {
    // A title view may have been moved under another parent since the last refresh, so only views
    // still in this bar are taken out.
    for (auto& v : itemViews_)
        if (v->superview() == this) v->removeFromSuperview();
    itemViews_.clear();
    backButton_.reset();
    titleLabel_.reset();
    auto top = topItem();
    if (!top) return;
    double width = bounds().size.width;
    // Centres the view on the fixed bar height, not on the current bounds: a button 29 high lands
    // at y 7.5. The view must have its size already, and its width is returned so that the left
    // side can advance.
    auto place = [&](const std::shared_ptr<View>& v, double x) {
        Rect f = v->frame();
        v->setFrame(Rect(x, (kBarHeight - f.size.height) / 2, f.size.width, f.size.height));
        addSubview(v);
        itemViews_.push_back(v);
        return f.size.width;
    };
    // Left side: the back button and/or the left items.
    double x = kSideMargin;
    std::string back = backButtonTitle();
    if (!back.empty()) {
        backButton_ = Button::make(ButtonType::Custom);
        backButton_->setTitle(back);
        backButton_->setAccessibilityLabel("back");
        backButton_->titleLabel().setFont(Font::boldSystem(12));
        backButton_->sizeToFit();
        Rect f = backButton_->frame();
        backButton_->setFrame(Rect(0, 0, f.size.width + 25, 29));
        std::weak_ptr<NavigationBar> weakBar = weakSelf<NavigationBar>();
        // The button belongs to the bar, so its handler holds the bar weakly. When a back handler
        // is set it does all the work, and the bar does not pop its own stack as well.
        backButton_->setActionHandler("backTapped:", [weakBar](const std::shared_ptr<fnd::Object>&) {
            auto bar = weakBar.lock();
            if (!bar) return;
            if (bar->back_) bar->back_();
            else bar->popNavigationItem(true);
        });
        backButton_->addTarget(backButton_, "backTapped:", ControlEventTouchUpInside);
        // With a button 60 wide, x goes from 12 to 78, where the supplementary left items begin.
        x += place(backButton_, x) + 6;
    }
    if (back.empty() || top->leftItemsSupplementBackButton())
        for (auto& item : top->leftBarButtonItems()) {
            auto v = viewForItem(item);
            x += place(v, x + item->imageInsets.left) + 6;
        }
    // Right side, from the right edge inwards.
    double right = width - kSideMargin;
    // The first item ends up rightmost. On a bar 320 wide the edge starts at 308; an item 40 wide
    // sits at 268, and the next one ends at 262.
    for (auto& item : top->rightBarButtonItems()) {
        auto v = viewForItem(item);
        double w = v->frame().size.width;
        place(v, right - w);
        right -= w + 6;
    }
    // The title in the middle.
    if (top->titleView()) {
        auto tv = top->titleView();
        Rect f = tv->frame();
        place(tv, (width - f.size.width) / 2);
    } else if (!top->title().empty()) {
        titleLabel_ = fnd::make<Label>();
        titleLabel_->setText(top->title());
        titleLabel_->setFont(titleTextAttributes && titleTextAttributes->font ? *titleTextAttributes->font
                                                                                : Font::boldSystem(20));
        if (titleTextAttributes && titleTextAttributes->textColor) titleLabel_->setTextColor(*titleTextAttributes->textColor);
        titleLabel_->setTextAlignment(TextAlignment::Center);
        Size s = TextMetrics::sizeOf(top->title(), titleLabel_->font());
        // Keeps 80 free on each side for the buttons: a bar 320 wide gives the title at most 160.
        titleLabel_->setFrame(Rect(0, 0, std::min(s.width, width - 2 * 80), s.height));
        place(titleLabel_, (width - titleLabel_->frame().size.width) / 2);
    }
}

// The item views get their frames in refresh, so a layout pass has nothing to move.
void NavigationBar::layoutSubviews() {}

void NavigationBar::boundsSizeChanged(Size oldSize) {
    View::boundsSizeChanged(oldSize);
    // A change of height alone moves nothing, since refresh centres on the fixed bar height; a new
    // width shifts the title and the right items.
    if (oldSize.width != bounds().size.width && topItem()) refresh();
}

std::vector<std::string> NavigationBar::texts() const { return {}; }

void NavigationBar::describe(std::vector<std::string>& parts) const {
    if (!translucent) parts.push_back("opaque");
    if (auto bg = backgroundImage(); bg) parts.push_back("background=" + bg->name());
    View::describe(parts);
}

}  // namespace ui
