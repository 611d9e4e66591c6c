/*
 * Builds the row of the message list in code and fills it from a record. The layout creates the
 * cell with its four subviews, and setElements later writes the record's values into them, once
 * for each row the cell is used for.
 */
#include "accounts/NoticeCell.h"

#include "platform/foundation/DateFormat.h"
#include "platform/ui/LayoutRegistry.h"

void NoticeCell::registerClass() {
    ui::LayoutRegistry::add("NoticeCell", [](fnd::Object&) -> ui::ViewPtr {
        auto cell = fnd::make<NoticeCell>(ui::TableViewCellStyle::Default, "NoticeCell");
        cell->setFrame(ui::Rect(0, 0, 320, 70));
        cell->iconImageView = ui::makeView<ui::ImageView>(ui::Rect(10, 23, 24, 24));
        cell->titleLabel = ui::makeView<ui::Label>(ui::Rect(44, 6, 150, 20));
        cell->dateLabel = ui::makeView<ui::Label>(ui::Rect(194, 6, 116, 20));
        cell->subTitleLabel = ui::makeView<ui::Label>(ui::Rect(44, 30, 266, 34));
        cell->titleLabel->setFont(ui::Font::boldSystem(15));
        cell->dateLabel->setFont(ui::Font::system(11));
        cell->dateLabel->setTextAlignment(ui::TextAlignment::Right);
        cell->subTitleLabel->setFont(ui::Font::system(13));
        cell->subTitleLabel->setNumberOfLines(2);
        // The list type is spelled out because the image view and the labels have different
        // pointer types, which must first convert to ViewPtr.
        for (const auto& view : std::initializer_list<ui::ViewPtr>{cell->iconImageView, cell->titleLabel,
                                                                    cell->dateLabel, cell->subTitleLabel}) {
            cell->contentView()->addSubview(view);
        }
        return cell;
    });
}

void NoticeCell::setElements(const MessageList& record) {
    // Each present view is written on every call, with an empty string for a missing time, so a
    // reused cell does not keep the previous row's date.
    if (dateLabel) {
        dateLabel->setText(record.effectTime ? fnd::DateFormatter::posix("yyyy-MM-dd HH:mm:ss").format(*record.effectTime)
                                             : std::string());
    }
    if (titleLabel) titleLabel->setText(record.noticeTitle);
    if (subTitleLabel) subTitleLabel->setText(record.noticeContent);
    // A read flag that was never set counts as unread.
    if (iconImageView) iconImageView->setImage(ui::Image::named(record.read.value_or(false) ? "msgRead.png" : "msgToRead.png"));
}
