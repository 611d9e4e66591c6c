#include "payment/InstructionViewController.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"
#include "protocol/GlobalInfo.h"

void InstructionViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<InstructionViewController>("InstructionViewController")
        .method("setHelpKey:", [](InstructionViewController& self, const fnd::Arguments& a) {
            self.setHelpKey(a.at(0).stringValue());
        });
    ui::LayoutRegistry::add("InstructionViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto text = ui::makeView<ui::TextView>(ui::Rect(10, 10, root->bounds().size.width - 20,
                                                        root->bounds().size.height - 20));
        text->setEditable(false);
        root->addSubview(text);
        if (auto* screen = dynamic_cast<InstructionViewController*>(&owner)) screen->textView = text;
        return root;
    });
}

void InstructionViewController::viewDidLoad() {
    setTitle("用户须知");
    VarnelViewController::viewDidLoad();
}

void InstructionViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    if (textView) textView->setText(GlobalInfo::getHelpInfo(helpKey()).stringValue());
}
