/*
 * Implements the bar's text output and the controller that shows one child screen at a time above
 * the bar. A tap runs from the bar's handler to userSelect, which asks the delegate and then calls
 * setSelectedIndex; that swaps the views through install and ends in refreshBar. The controller's
 * children_ and selected_ are the source, and refreshBar copies them into the bar, so a change to
 * either must be followed by it.
 */
#include "platform/ui/TabBarController.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/NavigationController.h"

namespace ui {

namespace {
constexpr double kTabBarHeight = 49;
}

std::vector<std::string> TabBar::texts() const {
    std::vector<std::string> out;
    for (auto& i : items_)
        if (!i.title.empty()) out.push_back(i.title);
    return out;
}

void TabBar::describe(std::vector<std::string>& parts) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        // A selected item "Home" with badge "3" reads "[Home* (3)]".
        std::string p = "[" + items_[i].title;
        if (int(i) == selected_) p += "*";
        if (!items_[i].badgeValue.empty()) p += " (" + items_[i].badgeValue + ")";
        parts.push_back(p + "]");
    }
    View::describe(parts);
}

std::shared_ptr<TabBar> TabBarController::tabBar() {
    if (!bar_) {
        auto screen = fnd::DeviceInfo::screenBounds();
        bar_ = makeView<TabBar>(Rect(0, screen.height - kTabBarHeight, screen.width, kTabBarHeight));
        bar_->setAutoresizingMask(FlexibleWidth | FlexibleTopMargin);
        // The controller owns the bar and the bar owns this handler, so a strong pointer here
        // would keep both alive for good.
        std::weak_ptr<TabBarController> weak = weakSelf<TabBarController>();
        bar_->setTapHandler([weak](size_t i) {
            if (auto t = weak.lock()) t->userSelect(i);
        });
        // Comes after bar_ is set, because refreshBar does nothing without a bar.
        refreshBar();
    }
    return bar_;
}

void TabBarController::loadView() {
    auto screen = fnd::DeviceInfo::screenBounds();
    setView(makeView(Rect(0, 0, screen.width, screen.height)));
    auto bar = tabBar();
    // The bar may have been made by an earlier tabBar() call, so its frame is set again for this
    // view.
    bar->setFrame(Rect(0, screen.height - kTabBarHeight, screen.width, kTabBarHeight));
    // The bar goes in first: install places a child's view below it.
    view()->addSubview(bar);
    // A selection made before the view was loaded only stored its index; its screen is put in
    // place now.
    if (auto s = selectedViewController()) install(s);
}

Rect TabBarController::contentFrame() const {
    Rect b = ViewController::contentFrame();
    if (bar_ && bar_->isHidden()) return b;
    // With the bar showing, a height of 480 leaves 431 for the screen.
    return Rect(0, 0, b.size.width, b.size.height - kTabBarHeight);
}

void TabBarController::install(const std::shared_ptr<ViewController>& c) {
    auto v = c->view();
    v->setFrame(contentFrame());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (v->superview() != view().get()) view()->insertSubviewBelow(v, bar_.get());
}

std::vector<std::shared_ptr<ViewController>> TabBarController::visibleChildren() const {
    if (auto s = selectedViewController()) return {s};
    return {};
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    return selected_ >= 0 && size_t(selected_) < children_.size() ? children_[size_t(selected_)] : nullptr;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
    requireMainThread("TabBarController::setViewControllers");
    auto old = selectedViewController();
    bool visible = isVisible();
    // The old screen gets its disappearance calls around the removal of its view, while it is
    // still a child.
    if (old && visible) old->beginAppearanceTransition(false, false);
    if (old && old->isViewLoaded() && old->view()->superview()) old->view()->removeFromSuperview();
    if (old && visible) old->endAppearanceTransition();
    // children_ is not cleared here; the children are taken out one by one, so the loop walks a
    // copy that stays whole.
    auto current = children_;
    for (auto& c : current) c->removeFromParentViewController();
    for (auto& c : controllers) addChildViewController(c);
    // Without this reset, setSelectedIndex(0) would return at once when the old selection was also
    // 0.
    selected_ = -1;
    if (!children_.empty()) setSelectedIndex(0);
    // Needed for an empty list, where setSelectedIndex is not called and the bar would keep its
    // old items.
    refreshBar();
}

void TabBarController::setSelectedIndex(int index) {
    requireMainThread("TabBarController::setSelectedIndex");
    if (index < 0 || size_t(index) >= children_.size() || index == selected_) return;
    auto old = selectedViewController();
    auto incoming = children_[size_t(index)];
    selected_ = index;
    if (isViewLoaded()) {
        bool visible = isVisible();
        // Appearance calls are sent only while this controller is visible: both begin before the
        // views change and both end after.
        if (visible) {
            if (old) old->beginAppearanceTransition(false, false);
            incoming->beginAppearanceTransition(true, false);
        }
        install(incoming);
        // The old view goes only after the new one is in, and only if it still sits in this view.
        if (old && old->isViewLoaded() && old->view()->superview() == view().get()) old->view()->removeFromSuperview();
        if (visible) {
            if (old) old->endAppearanceTransition();
            incoming->endAppearanceTransition();
        }
    }
    refreshBar();
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& c) {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i] == c) setSelectedIndex(int(i));
}

// Unlike setSelectedIndex, this asks and tells the delegate, so a selection made by code reaches
// no delegate here.
void TabBarController::userSelect(size_t index) {
    if (index >= children_.size()) return;
    auto c = children_[index];
    // `self` and `c` keep the controller and the child alive even if a delegate call lets go of
    // them.
    auto self = sharedSelf<TabBarController>();
    if (auto d = delegate(); d && !d->shouldSelectViewController(*this, *c)) return;
    // A tap on the tab already selected takes its navigation stack back to the root; the delegate
    // is still told below.
    if (int(index) == selected_) {
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(c)) nav->popToRootViewControllerAnimated(true);
    } else {
        setSelectedIndex(int(index));
    }
    if (auto d = delegate()) d->didSelectViewController(*this, *c);
}

void TabBarController::refreshBar() {
    if (!bar_) return;
    std::vector<TabBarItem> items;
    for (auto& c : children_) {
        TabBarItem item = c->tabBarItem();
        // A navigation tab without its own title shows its root screen's.
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(c); nav && item.title.empty() &&
                                                                          !nav->viewControllers().empty())
            item.title = nav->viewControllers().front()->tabBarItem().title;
        items.push_back(std::move(item));
    }
    bar_->setItems(std::move(items));
    bar_->setSelectedIndex(selected_);
    // A pushed screen that asks for it hides the bar while it is on top.
    bool hide = false;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController())) {
        // Any screen above the root counts: with root, A, B, where only A asks, the bar stays
        // hidden under B too.
        for (auto& c : nav->viewControllers())
            if (c->hidesBottomBarWhenPushed && c != nav->viewControllers().front()) hide = true;
    }
    if (hide != bar_->isHidden()) {
        // Hidden state first, frame second: contentFrame reads it to decide whether the bar's
        // height is taken off.
        bar_->setHidden(hide);
        if (auto s = selectedViewController(); s && s->isViewLoaded() && isViewLoaded()) s->view()->setFrame(contentFrame());
    }
}

}  // namespace ui
