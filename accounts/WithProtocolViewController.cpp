#include "accounts/WithProtocolViewController.h"

#include "common/Utils.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

void WithProtocolViewController::registerClass() {
    OstrelUIViewController::registerClass();
    fnd::Registry::define<WithProtocolViewController>("WithProtocolViewController");
    ui::LayoutRegistry::add("WithProtocolViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto textview = ui::makeView<ui::TextView>(root->bounds().inset(10, 10, 10, 10));
        textview->setEditable(false);
        textview->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(textview);
        if (auto* screen = dynamic_cast<WithProtocolViewController*>(&owner)) screen->textview = textview;
        return root;
    });
}

void WithProtocolViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle("用户协议");
    navigationItem()->setHidesBackButton(true);
    navigationItem()->setRightBarButtonItem(Utils::rightAddButtonItemWithTitle("同意", sharedSelf(), "showInfo"));
    if (textview) {
        textview->setBackgroundColor(ui::Color::clear());
        textview->setText(text);
    }
}

void WithProtocolViewController::showInfo() {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}
