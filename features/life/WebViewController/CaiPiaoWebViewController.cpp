/*
 * Opens the lottery shop's web screen, setting the toolbar flag and start address before the base
 * class loads the view.
 */
#include "features/life/WebViewController/CaiPiaoWebViewController.h"

#include "platform/foundation/Registry.h"

void CaiPiaoWebViewController::registerClass() {
    fnd::Registry::define<CaiPiaoWebViewController>("CaiPiaoWebViewController");
}

void CaiPiaoWebViewController::viewDidLoad() {
    isToolBarShow = false;
    useStartPage();
    PartnerShopViewController::viewDidLoad();
}
