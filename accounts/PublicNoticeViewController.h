/*
 * Declares the detail screen that shares a MessageList record with the list that opened it.
 */
#pragma once
// The full text of one stored notice or message.
#include <memory>

#include "app/VarnelViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "protocol/DataUtil.h"

class PublicNoticeViewController : public VarnelViewController {
public:
    PublicNoticeViewController() : VarnelViewController("PublicNoticeViewController") {}
    const char* className() const override { return "PublicNoticeViewController"; }
    static void registerClass();

    void viewDidLoad() override;
    // Stores the pointer and touches no view, so a record set after viewDidLoad is not displayed.
    void setNoticeMessage(std::shared_ptr<MessageList> record) { noticeMessage = std::move(record); }

    std::shared_ptr<MessageList> noticeMessage;  // set before the view loads
    // The three views are filled by the layout and stay null if another one is used.
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::TextView> contentTextView;
    std::shared_ptr<ui::Label> dateLabel;
};
