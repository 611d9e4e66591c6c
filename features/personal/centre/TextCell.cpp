/*
 * Registers a builder under the layout name "TextCell" that makes the row, sets its frames and
 * fonts in code and puts both views in the content view.
 */
#include "features/personal/centre/TextCell.h"

#include "platform/ui/LayoutRegistry.h"

void TextCell::registerClass() {
    ui::LayoutRegistry::add("TextCell", [](fnd::Object&) -> ui::ViewPtr {
        auto cell = fnd::make<TextCell>(ui::TableViewCellStyle::Default, kReuseId);
        cell->setFrame(ui::Rect(0, 0, 320, 44));
        // In the 320-wide row the title spans 15 to 95 and the field 100 to 305.
        cell->titleLabel = ui::makeView<ui::Label>(ui::Rect(15, 11, 80, 22));
        cell->titleLabel->setFont(ui::Font::system(15));
        cell->contentTextField = ui::makeView<ui::TextField>(ui::Rect(100, 7, 205, 30));
        cell->contentTextField->setFont(ui::Font::system(15));
        cell->contentView()->addSubview(cell->titleLabel);
        cell->contentView()->addSubview(cell->contentTextField);
        return cell;
    });
}
