/*
 * Builds the selector in code when the layout is asked for, connecting both outlets before the
 * root is returned.
 */
#include "common/JXSelectView.h"

#include "platform/ui/LayoutRegistry.h"

void JXSelectView::registerClass() {
    ui::LayoutRegistry::add("JXSelectView", [](fnd::Object&) -> ui::ViewPtr {
        auto root = ui::makeView<JXSelectView>(ui::Rect(0, 0, 150, 30));
        root->textFiled = ui::makeView<JXTextField>(ui::Rect(0, 0, 120, 30));
        root->textFiled->setBorderStyle(ui::BorderStyle::RoundedRect);
        // The field only displays the choice; it takes no typing.
        root->textFiled->setEnabled(false);
        root->button = ui::Button::make(ui::ButtonType::Custom, ui::Rect(0, 0, 150, 30));
        root->addSubview(root->textFiled);
        // Added last, so the button lies above the field and covers its full width.
        root->addSubview(root->button);
        return root;
    });
}
