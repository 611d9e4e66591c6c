/*
 * Builds a table row of two gift packs and fills either half from a record. hideItems hides both
 * halves and setItemElement shows the one it fills, so a reused row needs hideItems first, or a
 * half with no pack would still show its former one. obj has to be set before a half is filled,
 * because the press target is attached during filling.
 */
#include "features/mall/gifts/ReceivedGiftCell.h"

#include "platform/ui/LayoutRegistry.h"

void ReceivedGiftCell::registerClass() {
    ui::LayoutRegistry::add("ReceivedGiftCell", [](fnd::Object&) -> ui::ViewPtr {
        auto cell = fnd::make<ReceivedGiftCell>(ui::TableViewCellStyle::Default, "ReceiveTVCell");
        cell->setFrame(ui::Rect(0, 0, 320, 120));
        cell->backView = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 120));
        cell->contentView()->addSubview(cell->backView);
        // Makes one 160-point half and stores its views through the reference parameters. The
        // inner frames are relative to the button, so the same numbers serve both halves, at x 0
        // and at x 160 of the 320-point row.
        auto half = [&](double x, std::shared_ptr<ui::Button>& item, std::shared_ptr<ui::ImageView>& image,
                        std::shared_ptr<ui::Label>& money, std::shared_ptr<ui::Label>& name,
                        std::shared_ptr<ui::Label>& tele, std::shared_ptr<ui::Label>& date) {
            item = ui::Button::make(ui::ButtonType::Custom, ui::Rect(x, 0, 160, 120));
            image = ui::makeView<ui::ImageView>(ui::Rect(10, 10, 50, 50));
            money = ui::makeView<ui::Label>(ui::Rect(65, 10, 90, 20));
            name = ui::makeView<ui::Label>(ui::Rect(65, 35, 90, 20));
            tele = ui::makeView<ui::Label>(ui::Rect(10, 65, 145, 20));
            date = ui::makeView<ui::Label>(ui::Rect(10, 90, 145, 20));
            for (const ui::ViewPtr& v : std::vector<ui::ViewPtr>{image, money, name, tele, date}) item->addSubview(v);
            cell->contentView()->addSubview(item);
        };
        half(0, cell->item0, cell->imageView0, cell->money0, cell->name0, cell->tele0, cell->date0);
        half(160, cell->item1, cell->imageView1, cell->money1, cell->name1, cell->tele1, cell->date1);
        return cell;
    });
}

void ReceivedGiftCell::hideItems() {
    item0->setHidden(true);
    item1->setHidden(true);
}

void ReceivedGiftCell::setItemElement(int index, int half, const gifts::GiftBagRecord& record, bool) {
    // A nil record returns before the half is unhidden, so after hideItems that half stays hidden.
    if (record.isNil()) return;
    const std::string status = gifts::statusText(record);
    if (half != 0 && half != 1) return;
    const bool left = half == 0;
    const auto& item = left ? item0 : item1;
    (left ? imageView0 : imageView1)->setImage(gifts::picture(gifts::logoName(record) + ".png"));
    item->setHidden(false);
    item->setTag(index);
    // The list is held weakly, so a cell does not keep it alive. If it is gone, the half is still
    // filled but gets no target.
    if (auto target = obj.lock()) item->addTarget(target, "itemPressed:", ui::ControlEventTouchUpInside);
    // The order matters, as the texts below are set by position; the second label, despite being
    // called name, shows the pack's status.
    const std::array<std::shared_ptr<ui::Label>, 4> labels{left ? money0 : money1, left ? name0 : name1,
                                                           left ? tele0 : tele1, left ? date0 : date1};
    labels[0]->setText("￥" + gifts::textOf(record, "bagamount"));
    labels[1]->setText(status);
    labels[2]->setText(subString(gifts::textOf(record, "sender")));
    labels[3]->setText(gifts::dateText(gifts::textOf(record, "sendbagdate")));
    for (const auto& label : labels) label->setBackgroundColor(ui::Color::clear());
}
