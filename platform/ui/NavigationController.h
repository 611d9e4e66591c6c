#pragma once
// A stack of screens under a navigation bar: push, pop, pop to a screen or to the root, the bar shown or
// hidden, the top and visible screens. The top screen's view fills the space under the bar; the others'
// views are out of the window.
#include <memory>
#include <vector>

#include "platform/ui/NavigationBar.h"
#include "platform/ui/ViewController.h"

namespace ui {

class NavigationController : public ViewController {
public:
    NavigationController() = default;
    explicit NavigationController(std::shared_ptr<ViewController> root) : pendingRoot_(std::move(root)) {}
    const char* className() const override { return "NavigationController"; }

    virtual void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Nothing when only the root is left.
    virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    virtual std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& c,
                                                                              bool animated);
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const;
    std::shared_ptr<ViewController> topViewController() const;
    // The top screen, or what it (or this controller) presents.
    std::shared_ptr<ViewController> visibleViewController() const;

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    void loadView() override;
    std::vector<std::shared_ptr<ViewController>> visibleChildren() const override;

protected:
    void init() override;
    Rect contentFrame() const override;

private:
    // The root given to the constructor joins the stack on first use (also when the controller was not
    // made through fnd::make).
    void adoptRoot() const;
    void show(const std::shared_ptr<ViewController>& old, const std::shared_ptr<ViewController>& incoming,
              bool animated);
    void install(const std::shared_ptr<ViewController>& c);
    void updateBar();

    std::shared_ptr<ViewController> pendingRoot_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
};

}  // namespace ui
