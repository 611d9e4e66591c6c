#pragma once
// The application's navigation controller: an opaque bar with white titles, and no push or pop animation
// on the 7.x systems, whatever the caller asks. It turns to the two portrait orientations, or to the two
// landscape ones while the signature screen is on top.
#include "platform/ui/NavigationController.h"

class ZkNavigationController : public ui::NavigationController {
public:
    explicit ZkNavigationController(std::shared_ptr<ui::ViewController> root);
    const char* className() const override { return "ZkNavigationController"; }

    void pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) override;
    std::shared_ptr<ui::ViewController> popViewControllerAnimated(bool animated) override;
    std::vector<std::shared_ptr<ui::ViewController>> popToRootViewControllerAnimated(bool animated) override;
    std::vector<std::shared_ptr<ui::ViewController>> popToViewController(const std::shared_ptr<ui::ViewController>& c,
                                                                         bool animated) override;

    unsigned supportedInterfaceOrientations() override;
    bool shouldAutorotateToInterfaceOrientation(int orientation) override;

protected:
    void init() override;
};
