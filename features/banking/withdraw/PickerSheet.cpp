/*
 * Wraps a picker and a toolbar in one view that slides up from the host's bottom edge and back.
 * The constructor adds it to the host hidden and transparent; show and hide then move frame and
 * opacity together. The toolbar buttons only call the owner's actions, so the owner has to call
 * hide itself.
 */
#include "features/banking/withdraw/PickerSheet.h"

#include "platform/ui/Animation.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"

namespace banking {

// The host must already be held by a shared pointer, or shared_from_this fails.
PickerSheet::PickerSheet(ui::View& host, std::shared_ptr<ui::PickerView> list, const std::shared_ptr<fnd::Object>& owner,
                         const std::string& title, const char* cancelAction, const char* confirmAction)
    : picker(std::move(list)), host_(std::static_pointer_cast<ui::View>(host.shared_from_this())) {
    const double width = host.bounds().size.width;
    // Without a picker the sheet still reserves 216 points below the toolbar.
    const double pickerHeight = picker ? picker->frame().size.height : 216;
    view = ui::makeView<ui::View>(ui::Rect(0, host.bounds().size.height, width, ui::Toolbar::kHeight + pickerHeight));
    view->setBackgroundColor(ui::Color::clear());
    toolbar = ui::makeView<ui::Toolbar>(ui::Rect(0, 0, width, ui::Toolbar::kHeight));
    toolbar->barStyle = ui::BarStyle::Black;
    // The middle item has no target and no action: it only displays the title.
    toolbar->setItems({fnd::make<ui::BarButtonItem>("取消", ui::BarButtonItemStyle::Bordered, owner, cancelAction),
                       fnd::make<ui::BarButtonItem>(title, ui::BarButtonItemStyle::Plain, nullptr, ""),
                       fnd::make<ui::BarButtonItem>("确定", ui::BarButtonItemStyle::Done, owner, confirmAction)});
    view->addSubview(toolbar);
    if (picker) {
        picker->setFrame(ui::Rect(0, ui::Toolbar::kHeight, width, pickerHeight));
        picker->setBackgroundColor(ui::Color::white());
        picker->setHidden(false);
        view->addSubview(picker);
    }
    view->setAlpha(0);
    view->setHidden(true);
    host.addSubview(view);
}

// With a host 568 high and a sheet of 260, the top lands at 308.
ui::Rect PickerSheet::shownFrame() const {
    auto host = host_.lock();
    const double hostHeight = host ? host->bounds().size.height : 0;
    ui::Rect frame = view->frame();
    frame.origin.y = hostHeight - frame.size.height;
    return frame;
}

ui::Rect PickerSheet::hiddenFrame() const {
    auto host = host_.lock();
    ui::Rect frame = view->frame();
    frame.origin.y = host ? host->bounds().size.height : 0;
    return frame;
}

void PickerSheet::show() {
    if (auto host = host_.lock()) host->bringSubviewToFront(view.get());
    // Must be undone before the animation, or the slide would run unseen.
    view->setHidden(false);
    const ui::Rect frame = shownFrame();
    // Captures the view, not the sheet object, so the animation does not depend on the sheet's
    // lifetime.
    ui::Animation::animate(kSlideSeconds, [v = view, frame] {
        v->setFrame(frame);
        v->setAlpha(1);
    });
}

// Opacity doubles as the signal for the completion step: show sets it back to 1, so only a sheet
// still at 0 gets hidden.
void PickerSheet::hide() {
    const ui::Rect frame = hiddenFrame();
    ui::Animation::animate(
        kSlideSeconds,
        [v = view, frame] {
            v->setFrame(frame);
            v->setAlpha(0);
        },
        [weak = std::weak_ptr<ui::View>(view)](bool) {
            // A sheet shown again while it slid out stays.
            if (auto v = weak.lock(); v && v->alpha() == 0) v->setHidden(true);
        });
}

}  // namespace banking
