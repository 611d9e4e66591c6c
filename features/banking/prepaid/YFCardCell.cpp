/*
 * Builds the card row in code: registration stores a factory making a 300 by 68 cell whose
 * background image view fills it, and awakeFromNib later puts a stretched picture into that view.
 */
#include "features/banking/prepaid/YFCardCell.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRegistry.h"

void YFCardCell::registerClass() {
    fnd::Registry::define<YFCardCell>("YFCardCell");
    ui::LayoutRegistry::add("YFCardCell", [](fnd::Object&) -> ui::ViewPtr {
        auto cell = fnd::make<YFCardCell>(ui::TableViewCellStyle::Default, "YFCardCell");
        cell->setFrame(ui::Rect(0, 0, 300, 68));
        cell->bgView = ui::makeView<ui::ImageView>(ui::Rect(0, 0, 300, 68));
        cell->bgView->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        cell->contentView()->addSubview(cell->bgView);
        return cell;
    });
}

void YFCardCell::awakeFromNib() {
    ui::TableViewCell::awakeFromNib();
    // The factory sets bgView, not the constructor, so it can be null here.
    if (!bgView) return;
    if (auto image = ui::Image::named("v2_label_bg.png")) bgView->setImage(image->stretchable(5, 5));
}
