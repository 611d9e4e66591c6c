/*
 * Builds the row for one sent gift pack and fills it from a record. setItem rewrites the number,
 * picture, amount and date on each call, so a reused row keeps nothing of its former pack, while
 * the caption in name is set once by the layout.
 */
#include "features/mall/gifts/SentGiftCell.h"

#include "platform/foundation/DateFormat.h"
#include "platform/ui/LayoutRegistry.h"

void SentGiftCell::registerClass() {
    ui::LayoutRegistry::add("SentGiftCell", [](fnd::Object&) -> ui::ViewPtr {
        // The reuse identifier differs from the layout's name, so a table has to dequeue by
        // "SentGiftTVCell" but load the layout as "SentGiftCell".
        auto cell = fnd::make<SentGiftCell>(ui::TableViewCellStyle::Default, "SentGiftTVCell");
        cell->setFrame(ui::Rect(0, 0, 320, 60));
        cell->giftLogoView = ui::makeView<ui::ImageView>(ui::Rect(10, 8, 44, 44));
        cell->name = ui::makeView<ui::Label>(ui::Rect(64, 6, 60, 22));
        cell->name->setText("送给:");
        cell->tele = ui::makeView<ui::Label>(ui::Rect(124, 6, 130, 22));
        cell->money = ui::makeView<ui::Label>(ui::Rect(64, 32, 100, 22));
        cell->date = ui::makeView<ui::Label>(ui::Rect(170, 32, 110, 22));
        for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{cell->giftLogoView, cell->name, cell->tele, cell->money,
                                                             cell->date}) {
            cell->contentView()->addSubview(v);
        }
        return cell;
    });
}

void SentGiftCell::setItem(const gifts::GiftBagRecord& record) {
    // The record's key is spelled "recever", as in the sent pack's detail screen; it has to match
    // the data, not the dictionary.
    tele->setText(gifts::subString(gifts::textOf(record, "recever")));
    accessoryType = ui::TableViewCellAccessoryType::DisclosureIndicator;
    giftLogoView->setImage(gifts::picture(gifts::logoName(record) + ".png", {44, 44}));
    money->setText(gifts::textOf(record, "bagamount") + "元");
    date->setText(gifts::dateText(gifts::textOf(record, "sendbagdate")));
}
