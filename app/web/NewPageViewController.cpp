/*
 * Registers the browser page under its class name and paints its view once the base screen has
 * loaded.
 */
#include "app/web/NewPageViewController.h"

#include "platform/foundation/Registry.h"

void NewPageViewController::registerClass() {
    ZkWebViewController::registerClass();
    fnd::Registry::define<NewPageViewController>("NewPageViewController");
}

void NewPageViewController::viewDidLoad() {
    ZkWebViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::rgb(230, 66, 57));
}
