/*
 * Shows a help text that is looked up by key. The key arrives through "setHelpKey:" or from a menu
 * entry, and viewWillAppear reads it, so it has to be set before the screen appears; a later
 * change shows at the next appearance.
 */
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
        })
        .method("setMenuItem:", [](InstructionViewController& self, const fnd::Arguments& a) { self.setMenuItem(a.at(0)); });
    ui::LayoutRegistry::add("InstructionViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto text = ui::makeView<ui::TextView>(root->bounds());
        text->setEditable(false);
        text->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(text);
        // With an owner of another class the view is built but txtView stays unset, the case
        // viewWillAppear checks for.
        if (auto* screen = dynamic_cast<InstructionViewController*>(&owner)) screen->txtView = text;
        return root;
    });
}

void InstructionViewController::setMenuItem(const fnd::Value& entry) {
    // An entry whose "helpKey" is missing or not a text leaves the earlier key in place.
    if (const std::string* key = entry["helpKey"].text()) setHelpKey(*key);
}

void InstructionViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    initBackTitle("back");
    setTitle("用户须知");
}

void InstructionViewController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    if (!txtView) return;
    txtView->setFont(ui::Font::system(kFontSize));
    // The tail is counted from the left edge: on a screen 320 points wide, lines end at 290.
    txtView->setParagraphStyle({kFirstLineIndent, kLineIndent, ui::Screen::bounds().size.width - kTailMargin});
    txtView->setText(GlobalInfo::getHelpInfo(helpKey()).stringValue());
}
