/*
 * Registers the screen class by name together with its layout: a root view the size of the screen
 * with a 320 by 216 pad along its bottom edge, which an owner of this class keeps as inputPad.
 */
#include "accounts/ShuffleKeyboardViewController.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"

void ShuffleKeyboardViewController::registerClass() {
    fnd::Registry::define<ShuffleKeyboardViewController>("ShuffleKeyboardViewController");
    ui::LayoutRegistry::add("ShuffleKeyboardViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        auto pad = ui::makeView<ui::View>(ui::Rect(0, root->bounds().size.height - 216, 320, 216));
        root->addSubview(pad);
        if (auto* screen = dynamic_cast<ShuffleKeyboardViewController*>(&owner)) screen->inputPad = pad;
        return root;
    });
}
