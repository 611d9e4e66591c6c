/*
 * Holds what a bar item shows and whom it tells, and turns an item into a view for a bar. A tap on
 * the built button goes through its action handler to the item's sendAction, which passes the
 * target and action pair on with the bar as the starting responder.
 */
#include "platform/ui/BarButtonItem.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace ui {

BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, const std::shared_ptr<fnd::Object>& target,
                             std::string action)
    : title_(std::move(title)), style_(style), pair_{target, target == nullptr, std::move(action)} {}

BarButtonItem::BarButtonItem(ImagePtr image, BarButtonItemStyle style, const std::shared_ptr<fnd::Object>& target,
                             std::string action)
    : image_(std::move(image)), style_(style), pair_{target, target == nullptr, std::move(action)} {}

BarButtonItem::BarButtonItem(BarButtonSystemItem item, const std::shared_ptr<fnd::Object>& target, std::string action)
    : style_(item == BarButtonSystemItem::Done ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered),
      system_(item),
      pair_{target, target == nullptr, std::move(action)} {}

BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

void BarButtonItem::sendAction(Responder* from) {
    // A disabled item or one without an action sends nothing, even when called directly.
    if (!enabled_ || pair_.action.empty()) return;
    ui::sendAction(pair_, sharedSelf(), from);
}

std::string BarButtonItem::displayTitle() const {
    // A title set by hand wins over the system one. System items not listed below, such as Add,
    // give empty text.
    if (!title_.empty() || !system_) return title_;
    // The device runs in Chinese: the system items carry the system's Chinese titles.
    switch (*system_) {
        case BarButtonSystemItem::Done: return "完成";
        case BarButtonSystemItem::Cancel: return "取消";
        case BarButtonSystemItem::Edit: return "编辑";
        case BarButtonSystemItem::Save: return "存储";
        case BarButtonSystemItem::Undo: return "撤销";
        case BarButtonSystemItem::Redo: return "重做";
        default: return {};
    }
}

std::shared_ptr<View> barButtonItemView(const std::shared_ptr<BarButtonItem>& item, std::weak_ptr<View> bar) {
    // A custom view is returned untouched, so the item's action, width and enabled flag are not
    // applied to it.
    if (item->customView()) return item->customView();
    auto button = Button::make(ButtonType::Custom);
    button->setTitle(item->displayTitle());
    if (item->image()) {
        button->setImage(item->image());
        if (item->displayTitle().empty()) button->setAccessibilityLabel(item->image()->name());
    }
    button->titleLabel().setFont(Font::boldSystem(12));
    // Title, image and enabled state are copied once; changing the item later does not alter a
    // button already built.
    button->setEnabled(item->isEnabled());
    button->sizeToFit();
    Rect f = button->frame();
    // Applied after sizeToFit, which would undo it: a fitted 40 × 20 becomes 52 × 30, or 80 × 30
    // when the item's width is 80.
    f.size.width = std::max(f.size.width + 12, item->width);
    f.size.height = std::max(f.size.height, 30.0);
    button->setFrame(f);
    std::weak_ptr<BarButtonItem> weakItem = item;
    // The button is its own target, and the handler holds item and bar weakly so that it keeps
    // neither alive. A tap after the item is gone does nothing; with only the bar gone, the action
    // is sent from null.
    button->setActionHandler("barButtonItemTapped:", [weakItem, bar](const std::shared_ptr<fnd::Object>&) {
        auto i = weakItem.lock();
        auto b = bar.lock();
        if (i) i->sendAction(b.get());
    });
    button->addTarget(button, "barButtonItemTapped:", ControlEventTouchUpInside);
    return button;
}

}  // namespace ui
