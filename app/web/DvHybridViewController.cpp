/*
 * Lets an opener that knows the screen only by its registered name hand over a menu entry through
 * "setMenuItem:", and applies setFor7() after the container has loaded its view.
 */
#include "app/web/DvHybridViewController.h"

#include "platform/foundation/Registry.h"

void DvHybridViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<DvHybridViewController>("DvHybridViewController")
        .method("setMenuItem:", [](DvHybridViewController& self, const fnd::Arguments& a) { self.setMenuItem(a.at(0)); });
}

void DvHybridViewController::setMenuItem(const fnd::Value& entry) { setTitle(entry["title"].stringValue()); }

void DvHybridViewController::viewDidLoad() {
    HybridContainerViewController::viewDidLoad();
    setFor7();
}
