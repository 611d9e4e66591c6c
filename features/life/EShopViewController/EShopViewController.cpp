/*
 * Registers the shop screen under its class name and selects the start page before the base screen
 * loads.
 */
#include "features/life/EShopViewController/EShopViewController.h"

#include "platform/foundation/Registry.h"

void EShopViewController::registerClass() { fnd::Registry::define<EShopViewController>("EShopViewController"); }

void EShopViewController::viewDidLoad() {
    useStartPage();
    PartnerShopViewController::viewDidLoad();
}
