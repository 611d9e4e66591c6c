/*
 * Builds a list row in code under a layout name, then gives its caption and background their look.
 */
#include "app/MoreCell.h"

#include "common/ImageCategories.h"
#include "common/Utils.h"
#include "platform/ui/LayoutRegistry.h"

void MoreCell::registerClass() {
    ui::LayoutRegistry::add("MoreCell", [](fnd::Object&) -> ui::ViewPtr {
        auto cell = fnd::make<MoreCell>(ui::TableViewCellStyle::Default, "MoreCell");
        cell->setFrame(ui::Rect(0, 0, 320, 44));
        cell->bgView = ui::makeView<ui::ImageView>(ui::Rect(10, 2, 300, 40));
        cell->titleLabel = ui::makeView<ui::Label>(ui::Rect(20, 7, 260, 30));
        cell->contentView()->addSubview(cell->bgView);
        cell->contentView()->addSubview(cell->titleLabel);
        // Called by hand, and only after both views are assigned: it skips a view that is still
        // null, which would then stay unstyled.
        cell->awakeFromNib();
        return cell;
    });
}

void MoreCell::awakeFromNib() {
    if (titleLabel) {
        if (auto colour = Utils::colorWithHexString("6f7278")) titleLabel->setTextColor(*colour);
    }
    if (bgView) {
        auto background = imageName("v2_label_bg");
        // The picture may be missing; the row then has no background image.
        bgView->setImage(background ? background->stretchable(5, 5) : nullptr);
    }
}
