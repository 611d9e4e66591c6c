#include "app/web/DvHybridViewController.h"

#include "platform/foundation/Registry.h"

void DvHybridViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<DvHybridViewController>("DvHybridViewController");
}

void DvHybridViewController::viewDidLoad() {
    HybridContainerViewController::viewDidLoad();
    setFor7();
}
