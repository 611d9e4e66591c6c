#pragma once
// A row of the sent gift packs: the pack's picture, amount, the receiver's masked number and the send date.
#include <memory>

#include "features/mall/gifts/GiftBagRecord.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

class SentGiftCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    const char* className() const override { return "SentGiftCell"; }
    // The layout of the same name, whose root is the cell.
    static void registerClass();

    void setItem(const gifts::GiftBagRecord& record);

    std::shared_ptr<ui::ImageView> giftLogoView;
    std::shared_ptr<ui::Label> money, tele, date, name;
};
