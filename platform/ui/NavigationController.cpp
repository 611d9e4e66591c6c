/*
 * Runs a stack of screens held in children_, the last being the top. Push, pop and
 * setViewControllers first change the stack and then call show, which updates the bar's items,
 * puts the incoming view under the bar and removes the old one when the transition ends. The bar
 * is made on first request, and a root passed to the constructor waits in pendingRoot_ until
 * adoptRoot moves it into the stack.
 */
#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Log.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/TabBarController.h"

namespace ui {

namespace {
constexpr double kBarHeight = 44;
}

void NavigationController::init() {
    ViewController::init();
    adoptRoot();
}

void NavigationController::adoptRoot() const {
    if (!pendingRoot_) return;
    auto self = const_cast<NavigationController*>(this);
    // The member is emptied before the child is added, so a nested call through one of the stack
    // accessors returns at once and does not add the root twice. The cast lets const readers
    // trigger this one-time step.
    auto root = std::move(self->pendingRoot_);
    self->pendingRoot_.reset();
    self->addChildViewController(root);
    self->updateBar();
}

const std::vector<std::shared_ptr<ViewController>>& NavigationController::viewControllers() const {
    adoptRoot();
    return children_;
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
    if (!bar_) {
        auto screen = fnd::DeviceInfo::screenBounds();
        bar_ = makeView<NavigationBar>(Rect(0, 0, screen.width, kBarHeight));
        bar_->setAutoresizingMask(FlexibleWidth);
        // The controller owns the bar, so the back handler holds the controller weakly. The
        // handler pops the screen, and show then gives the bar its shortened list of items.
        std::weak_ptr<NavigationController> weak = weakSelf<NavigationController>();
        bar_->setBackHandler([weak] {
            if (auto nav = weak.lock()) nav->popViewControllerAnimated(true);
        });
        bar_->setHidden(barHidden_);
        // bar_ has to be set by now, since updateBar does nothing without it. This call brings in
        // the screens that were pushed before the bar existed.
        updateBar();
    }
    return bar_;
}

void NavigationController::loadView() {
    adoptRoot();
    auto screen = fnd::DeviceInfo::screenBounds();
    // The order matters: install puts the screen's view below the bar inside this view, so both
    // must be in place before it runs.
    setView(makeView(Rect(0, 0, screen.width, screen.height)));
    auto bar = navigationBar();
    bar->setFrame(Rect(0, 0, screen.width, kBarHeight));
    view()->addSubview(bar);
    if (auto top = topViewController()) install(top);
}

Rect NavigationController::contentFrame() const {
    Rect b = ViewController::contentFrame();
    if (barHidden_) return b;
    // With a base height of 480 the screen gets 436, starting at y 44.
    return Rect(0, kBarHeight, b.size.width, b.size.height - kBarHeight);
}

void NavigationController::install(const std::shared_ptr<ViewController>& c) {
    auto v = c->view();
    v->setFrame(contentFrame());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    auto self = view();
    // A view that is already in place only has its frame and mask renewed.
    if (v->superview() != self.get()) self->insertSubviewBelow(v, bar_.get());
}

void NavigationController::updateBar() {
    if (!bar_) return;
    std::vector<std::shared_ptr<NavigationItem>> items;
    for (auto& c : children_) items.push_back(c->navigationItem());
    bar_->setItems(std::move(items));
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    adoptRoot();
    return children_.empty() ? nullptr : children_.back();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
    if (auto p = presentedViewController()) return p;
    return topViewController();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::visibleChildren() const {
    if (auto top = topViewController()) return {top};
    return {};
}

void NavigationController::show(const std::shared_ptr<ViewController>& old,
                                 const std::shared_ptr<ViewController>& incoming, bool animated) {
    updateBar();
    if (auto tab = tabBarController()) tab->refreshBar();
    // Without a loaded view there is nothing to swap; loadView installs whichever screen is on top
    // by then. The same screen on both sides, as when only lower ones were replaced, needs no
    // transition.
    if (!isViewLoaded() || old == incoming) return;
    // Read once, so that the begin and end calls stay paired even if the visibility changes while
    // the transition runs.
    bool visible = isVisible();
    if (visible) {
        if (old) old->beginAppearanceTransition(false, animated);
        if (incoming) incoming->beginAppearanceTransition(true, animated);
    }
    if (incoming) install(incoming);
    auto self = sharedSelf<NavigationController>();
    runTransition(animated, [self, old, incoming, visible] {
        // The old screen may be on top again by now, for instance if it was pushed back during the
        // animation, and then its view has to stay. The captured self keeps the controller alive
        // until this has run.
        if (old && old != self->topViewController() && old->isViewLoaded() &&
            old->view()->superview() == self->view().get())
            old->view()->removeFromSuperview();
        if (visible) {
            if (old) old->endAppearanceTransition();
            if (incoming) incoming->endAppearanceTransition();
        }
    });
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
    requireMainThread("NavigationController::pushViewController");
    adoptRoot();
    // Null is refused with the same message. A screen has a single view and parent, so it cannot
    // take two places in the stack.
    if (!controller || std::find(children_.begin(), children_.end(), controller) != children_.end()) {
        fnd::Log::error("ui", "pushing a screen that is already on the stack");
        return;
    }
    auto old = topViewController();
    addChildViewController(controller);
    show(old, controller, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    requireMainThread("NavigationController::popViewControllerAnimated");
    adoptRoot();
    if (children_.size() < 2) return nullptr;
    // Holds the screen after it leaves the stack, for the transition and for the caller.
    auto old = children_.back();
    old->removeFromParentViewController();
    show(old, topViewController(), animated);
    return old;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(
    const std::shared_ptr<ViewController>& c, bool animated) {
    requireMainThread("NavigationController::popToViewController");
    adoptRoot();
    auto it = std::find(children_.begin(), children_.end(), c);
    if (it == children_.end()) return {};
    // With A, B, C, D and a pop to B the list is C, D, and a single transition runs from D to B.
    // It is copied before the removals below touch the stack. Popping to the top screen gives an
    // empty list and no transition.
    std::vector<std::shared_ptr<ViewController>> popped(it + 1, children_.end());
    if (popped.empty()) return {};
    auto old = children_.back();
    for (auto& p : popped) p->removeFromParentViewController();
    show(old, topViewController(), animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    if (children_.empty()) return {};
    return popToViewController(children_.front(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
    requireMainThread("NavigationController::setViewControllers");
    adoptRoot();
    auto old = topViewController();
    // A copy, so that removing children does not disturb the loop.
    auto current = children_;
    for (auto& c : current)
        if (std::find(controllers.begin(), controllers.end(), c) == controllers.end()) c->removeFromParentViewController();
    // Rebuilt in the given order; screens that stay are not removed and added again. Entries must
    // not be null, since parent_ is written through each.
    children_.clear();
    for (auto& c : controllers) {
        c->parent_ = weakSelf<ViewController>();
        children_.push_back(c);
    }
    show(old, topViewController(), animated);
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    // Set first, because contentFrame reads it below. A bar made later takes the value in
    // navigationBar, and a view not yet loaded gets its frame in install.
    barHidden_ = hidden;
    if (bar_) bar_->setHidden(hidden);
    if (auto top = topViewController(); top && top->isViewLoaded() && isViewLoaded()) top->view()->setFrame(contentFrame());
}

}  // namespace ui
