/*
 * Fills the navigation bar when the view loads; its one button calls rightAction() by registered
 * name, which pops the screen.
 */
#include "app/web/ExampleViewController.h"

#include "common/ZkBarButtonItem.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/NavigationController.h"

void ExampleViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<ExampleViewController>("ExampleViewController")
        .method("rightAction", [](ExampleViewController& s, const fnd::Arguments&) { s.rightAction(); });
}

void ExampleViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("照片示例");
    navigationItem()->setHidesBackButton(true);
    // The action is found by this text, so it must match the name defined in registerClass().
    navigationItem()->setRightBarButtonItem(
        fnd::make<ZkBarButtonItem>("确定", ui::BarButtonItemStyle::Done, sharedSelf(), "rightAction"));
}

void ExampleViewController::rightAction() {
    // Outside a navigation controller there is nothing to pop, and the tap does nothing.
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
