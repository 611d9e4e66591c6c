/*
 * Shows one record's title, time and text on a screen of its own. The opener creates it through
 * the registered layout, hands over the record with setNoticeMessage and pushes it; viewDidLoad
 * then copies the values into the views.
 */
#include "accounts/PublicNoticeViewController.h"

#include "platform/foundation/DateFormat.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Screen.h"

void PublicNoticeViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<PublicNoticeViewController>("PublicNoticeViewController");
    ui::LayoutRegistry::add("PublicNoticeViewController", [](fnd::Object& owner) {
        auto root = ui::makeView<ui::View>(ui::Screen::bounds());
        // Leaves 10 points on each side: a screen 320 wide gives 300.
        const double width = root->bounds().size.width - 20;
        auto title = ui::makeView<ui::Label>(ui::Rect(10, 10, width, 24));
        title->setFont(ui::Font::boldSystem(16));
        auto date = ui::makeView<ui::Label>(ui::Rect(10, 36, width, 18));
        date->setFont(ui::Font::system(12));
        // The text starts at 60 and ends 10 above the bottom, hence 70 less than the height: 480
        // gives 410.
        auto content = ui::makeView<ui::TextView>(ui::Rect(10, 60, width, root->bounds().size.height - 70));
        content->setEditable(false);
        // Each view is wrapped as ViewPtr so that the braced list has a single element type.
        for (const ui::ViewPtr& view : {ui::ViewPtr(title), ui::ViewPtr(date), ui::ViewPtr(content)}) root->addSubview(view);
        if (auto* screen = dynamic_cast<PublicNoticeViewController*>(&owner)) {
            screen->titleLabel = title;
            screen->dateLabel = date;
            screen->contentTextView = content;
        }
        return root;
    });
}

void PublicNoticeViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("消息详细");
    initBackTitle("back");
    // Without a record the title is still set, but the views keep the state the layout gave them.
    if (!noticeMessage) return;
    if (titleLabel) titleLabel->setText(noticeMessage->noticeTitle);
    if (contentTextView) contentTextView->setText(noticeMessage->noticeContent);
    if (dateLabel) {
        dateLabel->setText(noticeMessage->effectTime
                               ? fnd::DateFormatter::posix("yyyy-MM-dd HH:mm:ss").format(*noticeMessage->effectTime)
                               : std::string());
    }
}
