/*
 * Loads a controller's view on demand, keeps the tree of child controllers, and moves controllers
 * through presentation, dismissal and appearance. Presentation links are kept on the outermost
 * controller of a parent chain, so its descendants all share one presented screen. A transition
 * first calls beginAppearanceTransition on both sides, then changes the window, and ends both in a
 * closure given to runTransition. Each begin needs its matching end, because the "did" callbacks
 * run only there.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace ui {

// Without animation, done has finished by the time this returns; with it, done runs from the main
// loop later. Callers must therefore have their links and views in place before the call, and the
// closure must allow for changes made in between.
void runTransition(bool animated, std::function<void()> done) {
    if (!animated) {
        done();
        return;
    }
    fnd::RunLoop::main().perform(std::move(done));
}

ViewController::~ViewController() {
    // The view may be held elsewhere and outlive its controller.
    if (view_) view_->setViewController({});
}

void ViewController::init() { Application::shared()->controllerCreated(sharedSelf<ViewController>()); }

ViewPtr ViewController::view() {
    requireMainThread("ViewController::view");
    // loading_ stops a loadView that asks for view() from starting a second load; such a call gets
    // whatever view_ holds so far. By the time viewDidLoad runs view_ is set, so asking there is
    // harmless.
    if (!view_ && !loading_) {
        loading_ = true;
        loadView();
        if (!view_) {
            auto screen = fnd::DeviceInfo::screenBounds();
            setView(makeView(Rect(0, 0, screen.width, screen.height)));
        }
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(ViewPtr view) {
    if (view_ == view) return;
    if (view_) view_->setViewController({});
    view_ = std::move(view);
    if (view_) view_->setViewController(weakSelf<ViewController>());
}

void ViewController::loadView() {
    // Without a usable layout this sets nothing, and view() falls back to a plain view the size of
    // the screen.
    if (!layoutName_.empty() && LayoutRegistry::has(layoutName_)) {
        if (auto v = LayoutRegistry::load(layoutName_, *this)) setView(v);
    }
}

void ViewController::didReceiveMemoryWarning() {
    // Only a view outside any window is given up. The next call of view() loads a new one and runs
    // viewDidLoad again.
    if (!view_ || view_->window()) return;
    viewWillUnload();
    setView(nullptr);
    viewDidUnload();
}

void ViewController::setTitle(std::string title) {
    requireMainThread("ViewController::setTitle");
    title_ = title;
    tabBarItem_.title = title;
    navigationItem()->setTitle(std::move(title));
    if (auto tab = tabBarController()) tab->refreshBar();
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    // Made on first use with the current title; setTitle passes later titles on to it.
    if (!navigationItem_) navigationItem_ = fnd::make<NavigationItem>(title_);
    return navigationItem_;
}

void ViewController::setTabBarItem(TabBarItem item) {
    tabBarItem_ = std::move(item);
    if (auto tab = tabBarController()) tab->refreshBar();
}

void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
    if (!child || child.get() == this) return;
    // Leaving the old parent first keeps a child in one children_ list at a time. Adding a present
    // child again moves it to the end.
    child->removeFromParentViewController();
    child->parent_ = weakSelf<ViewController>();
    children_.push_back(std::move(child));
}

void ViewController::removeFromParentViewController() {
    // The parent is locked before the link is dropped, since its list still has to be edited.
    auto parent = parent_.lock();
    parent_.reset();
    if (!parent) return;
    auto& list = parent->children_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& c) { return c.get() == this; }), list.end());
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    // The search begins at the parent, so a navigation controller asked for its own gets an
    // enclosing one or null.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto tab = std::dynamic_pointer_cast<TabBarController>(p)) return tab;
    return nullptr;
}

// Follows parent links only, not presenting ones, so a presented controller is the top of its own
// chain. The result is a non-owning pointer.
ViewController* ViewController::outermost() {
    ViewController* c = this;
    while (auto p = c->parent_.lock()) c = p.get();
    return c;
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    return const_cast<ViewController*>(this)->outermost()->presented_;
}

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
    return const_cast<ViewController*>(this)->outermost()->presenting_.lock();
}

bool ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
    requireMainThread("ViewController::presentViewController");
    if (!controller) return false;
    auto host = outermost()->sharedSelf<ViewController>();
    if (host->presented_) {
        fnd::Log::warning("ui", "a screen is already presented; presentation refused");
        return false;
    }
    host->presented_ = controller;
    controller->presenting_ = host;
    // If the host's view is not loaded or not in a window, the links are still made and completion
    // still runs, but no view is placed and no appearance callback is sent.
    Window* window = host->isViewLoaded() ? host->view()->window() : nullptr;
        if (window) {
        auto v = controller->view();
        v->setFrame(window->bounds());
        v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
        // Both sides get their "will" callbacks before the new view enters the window.
        host->beginAppearanceTransition(false, animated);
        controller->beginAppearanceTransition(true, animated);
        window->addSubview(v);
    }
    bool shown = window != nullptr;
    runTransition(animated, [host, controller, shown, completion = std::move(completion)] {
        // A dismissal may come before a queued closure runs. host->presented_ then no longer
        // matches, and the host's view stays in the window.
        if (shown) {
            // A full-screen presentation takes the presenter's view out of the window.
            if (host->presented_ == controller && host->isViewLoaded() && host->view()->window())
                host->view()->removeFromSuperview();
            host->endAppearanceTransition();
            controller->endAppearanceTransition();
        }
        if (completion) completion();
    });
    return true;
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
    requireMainThread("ViewController::dismissViewController");
    auto self = outermost()->sharedSelf<ViewController>();
    // A controller that presents something dismisses that; otherwise it is itself the one
    // dismissed. If A presents B and B presents C, then A closes both, while B and C each close
    // only C.
    std::shared_ptr<ViewController> host = self->presented_ ? self : self->presenting_.lock();
    if (!host) {
        if (completion) runTransition(animated, std::move(completion));
        return;
    }
    // The dismissed screen and everything it presents in turn.
    std::vector<std::shared_ptr<ViewController>> chain;
    for (auto c = host->presented_; c; c = c->presented_) chain.push_back(c);
    // The last of the chain stands for the visible screen: its window is used, and it alone gets
    // the disappearance callbacks.
    auto top = chain.back();
    Window* window = top->isViewLoaded() ? top->view()->window() : nullptr;
    if (window) {
        top->beginAppearanceTransition(false, animated);
        host->beginAppearanceTransition(true, animated);
        auto hostView = host->view();
        // Presenting took the host's view out of the window, so it returns below the dismissed
        // screens, at the window's present size.
        if (hostView->superview() != window) {
            hostView->setFrame(window->bounds());
            window->insertSubviewBelow(hostView, chain.front()->isViewLoaded() ? chain.front()->view().get() : nullptr);
        }
    }
    // The links go now, before the closure, so a new presentation can start at once. The closure's
    // copy of chain keeps the dismissed controllers alive until their views are removed.
    host->presented_.reset();
    for (auto& c : chain) {
        c->presenting_.reset();
        c->presented_.reset();
    }
    bool shown = window != nullptr;
    runTransition(animated, [host, chain, top, shown, completion = std::move(completion)] {
        for (auto& c : chain)
            if (c->isViewLoaded() && c->view()->superview() && !c->presented_) c->view()->removeFromSuperview();
        if (shown) {
            top->endAppearanceTransition();
            host->endAppearanceTransition();
        }
        if (completion) completion();
    });
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        // A repeated begin in the same direction stops here, for the children too. A reversal is
        // let through: appearing while still Disappearing calls viewWillAppear with no
        // viewDidDisappear in between.
        if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
        appearance_ = Appearance::Appearing;
        animatedTransition_ = animated;
        // Loads the view if needed, so that viewDidLoad comes before viewWillAppear.
        view();
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
        appearance_ = Appearance::Disappearing;
        animatedTransition_ = animated;
        viewWillDisappear(animated);
    }
    for (auto& c : visibleChildren()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    if (appearance_ == Appearance::Appearing) {
        // The state changes before the callbacks, so one that calls back in sees the transition as
        // finished. Layout comes before viewDidAppear, which can then rely on the laid-out frames.
        appearance_ = Appearance::Appeared;
        if (view_) {
            viewWillLayoutSubviews();
            view_->layoutIfNeeded();
            viewDidLayoutSubviews();
        }
        viewDidAppear(animatedTransition_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(animatedTransition_);
    }
    // Goes through all children, not just the visible ones, because the visible set may have
    // changed since the begin. The state check picks those still in transition, and the copy
    // allows callbacks to edit children_.
    auto children = children_;
    for (auto& c : children)
        if (c->appearance_ == Appearance::Appearing || c->appearance_ == Appearance::Disappearing)
            c->endAppearanceTransition();
}

Rect ViewController::contentFrame() const { return view_ ? view_->bounds() : Rect(); }

Responder* ViewController::nextResponder() const {
    // Continues from the view's superview, or from the parent controller when the view is not in a
    // tree.
    if (view_ && view_->superview()) return view_->superview();
    if (auto p = parent_.lock()) return p.get();
    return nullptr;
}

}  // namespace ui
