#pragma once
// A row of the received gift packs, two packs side by side; each half is a control whose tag is the pack's
// index in the list and whose press goes to the list screen (itemPressed:).
#include <array>
#include <memory>

#include "features/mall/gifts/GiftBagRecord.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class ReceivedGiftCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    const char* className() const override { return "ReceivedGiftCell"; }
    static void registerClass();

    void hideItems();
    // The pack at list index `index` in half `half` (0 left, 1 right); nothing for a missing record.
    void setItemElement(int index, int half, const gifts::GiftBagRecord& record, bool selected = false);
    static std::string subString(std::string_view number) { return gifts::subString(number); }

    std::weak_ptr<fnd::Object> obj;
    std::shared_ptr<ui::View> backView;
    std::shared_ptr<ui::Button> item0, item1;
    std::shared_ptr<ui::ImageView> imageView0, imageView1;
    std::shared_ptr<ui::Label> money0, money1, name0, name1, tele0, tele1, date0, date1;
};
