/*
 * Drives a window's visibility and its root controller's appearance callbacks, and reports each
 * change to the shared Application, which holds the window order and the key role. A window counts
 * as visible only when visible_ is set and the view is not hidden, so methods read isVisible()
 * before changing either. The root view may be installed before the window is shown; the first
 * show then runs just the appearance transition.
 */
#include "platform/ui/Window.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/ViewController.h"

namespace ui {

Window::Window() {
    auto screen = fnd::DeviceInfo::screenBounds();
    setFrame(Rect(0, 0, screen.width, screen.height));
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    requireMainThread("Window::setRootViewController");
    if (controller == root_) return;
    auto old = root_;
    if (old) {
        // The transition brackets the removal, and a root in a window that is not visible gets no
        // disappearance calls.
        if (isVisible()) old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        if (isVisible()) old->endAppearanceTransition();
    }
    root_ = std::move(controller);
    if (root_) installRoot(isVisible());
}

void Window::installRoot(bool appear) {
    // The local pointer keeps this controller alive to the end, even if root_ is replaced during
    // the transition.
    auto root = root_;
    auto v = root->view();
    v->setFrame(bounds());
    v->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    if (appear) root->beginAppearanceTransition(true, false);
    addSubview(v);
    if (appear) root->endAppearanceTransition();
}

void Window::makeKeyAndVisible() {
    requireMainThread("Window::makeKeyAndVisible");
    bool wasVisible = isVisible();
    visible_ = true;
    // The base call skips this class's override, which would announce the window a second time,
    // without the key role.
    View::setHidden(false);
    Application::shared()->windowBecameVisible(sharedSelf<Window>(), true);
    if (!wasVisible && root_) {
        // True when setRootViewController ran while the window was not visible: the view is
        // already attached, so installing it again is not needed.
        if (root_->isViewLoaded() && root_->view()->superview() == this) {
            root_->beginAppearanceTransition(true, false);
            root_->endAppearanceTransition();
        } else {
            installRoot(true);
        }
    }
}

Window::~Window() {
    if (visible_) Application::shared()->windowReleased();
}

void Window::resignKeyWindow() { Application::shared()->windowHidden(this); }

void Window::makeKeyWindow() { Application::shared()->makeKey(sharedSelf<Window>()); }

bool Window::isKeyWindow() const { return Application::shared()->keyWindow().get() == this; }

void Window::setHidden(bool hidden) {
    requireMainThread("Window::setHidden");
    bool wasVisible = isVisible();
    View::setHidden(hidden);
    if (hidden) {
        if (wasVisible && root_) {
            root_->beginAppearanceTransition(false, false);
            root_->endAppearanceTransition();
        }
        visible_ = false;
        Application::shared()->windowHidden(this);
    } else if (!wasVisible) {
        visible_ = true;
        Application::shared()->windowBecameVisible(sharedSelf<Window>(), false);
        if (root_) {
            root_->beginAppearanceTransition(true, false);
            root_->endAppearanceTransition();
        }
    }
}

Responder* Window::nextResponder() const { return Application::shared().get(); }

}  // namespace ui
