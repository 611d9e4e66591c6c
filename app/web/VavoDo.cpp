#include "app/web/VavoDo.h"

#include "platform/foundation/Registry.h"

void VavoDo::registerClass() {
    QmBaseWebViewController::registerClass();
    fnd::Registry::define<VavoDo>("VavoDo");
}

void VavoDo::viewDidLoad() {
    // The page takes the whole screen under the status bar.
    hideNavBar = true;
    QmBaseWebViewController::viewDidLoad();
    colourStatusBar();
}
