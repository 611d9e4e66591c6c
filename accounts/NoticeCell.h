#pragma once
// The message centre's row: date, title, text and the read or unread icon of one stored notice or message.
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "protocol/DataUtil.h"

class NoticeCell : public ui::TableViewCell {
public:
    using ui::TableViewCell::TableViewCell;
    const char* className() const override { return "NoticeCell"; }
    // The layout of the same name, whose root is the cell.
    static void registerClass();

    void setElements(const MessageList& record);

    std::shared_ptr<ui::Label> dateLabel;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Label> subTitleLabel;
    std::shared_ptr<ui::ImageView> iconImageView;
};
