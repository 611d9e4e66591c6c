/*
 * Loads a fixed HTML fragment into a web view that fills the screen, with the folder of its
 * picture as the base address.
 */
#include "features/banking/fund/FictitiousFundViewController.h"

#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Registry.h"

void FictitiousFundViewController::registerClass() {
    fnd::Registry::define<FictitiousFundViewController>("FictitiousFundViewController");
}

void FictitiousFundViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("虚拟货币");
    initBackTitle("back");
    // The page's relative picture is found in the bundle folder that holds it.
    std::string folder = fnd::Bundle::root();
    if (auto picture = fnd::Bundle::pathForResource("fictiousFund", "png")) {
        folder = std::filesystem::path(*picture).parent_path().string();
    }
    webview = ui::makeView<ui::WebView>(view()->bounds());
    webview->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    webview->scalesPageToFit = true;
    // The closing slash is needed: a relative address replaces whatever follows the last slash, so
    // without it the picture would be sought one folder higher.
    webview->loadHTMLString(kPage, "file://" + folder + "/");
    view()->addSubview(webview);
}
