#include "reader/manager/SelectPOSViewController.h"

#include "app/tools/NavigationCategories.h"
#include "platform/foundation/Registry.h"

void SelectPOSViewController::registerClass() {
    fnd::Registry::define<SelectPOSViewController>("SelectPOSViewController")
        .method("leftAction", [](SelectPOSViewController& self, const fnd::Arguments&) { self.leftAction(); });
}

void SelectPOSViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("请选择设备类型");
    setLeftItem(*navigationItem(), barButtonItem("back", "", sharedSelf(), "leftAction"));
}

void SelectPOSViewController::leftAction() { dismissViewController(true); }
