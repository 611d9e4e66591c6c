/*
 * Keeps the sheet's buttons and runs its showing and dismissal, with visible_ guarding each step.
 * A press goes to the delegate first and then into the dismissal, which reports before and after
 * the application is told the sheet has gone. The delegate is locked afresh for each call, so it
 * may disappear between two of them.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/Application.h"
#include "platform/ui/MainThread.h"

namespace ui {

ActionSheet::ActionSheet(std::string title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle, std::optional<std::string> destructiveButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), delegate_(std::move(delegate)) {
    if (destructiveButtonTitle) {
        destructive_ = 0;
        buttons_.push_back(std::move(*destructiveButtonTitle));
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
    if (cancelButtonTitle) {
        // With a destructive button and two others, cancel gets index 3. A button added later by
        // addButton() lands at 4, behind it, and cancel_ stays put.
        cancel_ = int(buttons_.size());
        buttons_.push_back(std::move(*cancelButtonTitle));
    }
}

size_t ActionSheet::addButton(std::string title) {
    buttons_.push_back(std::move(title));
    return buttons_.size() - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
    return index >= 0 && size_t(index) < buttons_.size() ? buttons_[size_t(index)] : std::string();
}

int ActionSheet::firstOtherButtonIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (int(i) != cancel_ && int(i) != destructive_) return int(i);
    return -1;
}

void ActionSheet::showInView(const std::shared_ptr<View>& view) {
    requireMainThread("ActionSheet::showInView");
    if (visible_) return;
    host_ = view;
    visible_ = true;
    Application::shared()->sheetShown(sharedSelf<ActionSheet>());
}

void ActionSheet::pressButton(int index) {
    requireMainThread("ActionSheet::pressButton");
    if (!visible_) return;
    // Keeps the sheet alive to the end of the press, even if the delegate drops the last other
    // owner.
    auto self = sharedSelf<ActionSheet>();
    if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
    // If the delegate has already dismissed the sheet during the click, visible_ is false and this
    // returns without reporting twice.
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    auto self = sharedSelf<ActionSheet>();
    if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, index);
    // Cleared before the did-dismiss call, so the delegate can show the same sheet again from
    // there.
    visible_ = false;
    Application::shared()->sheetGone(this);
    if (auto d = delegate()) d->actionSheetDidDismissWithButtonIndex(*this, index);
}

std::vector<std::string> ActionSheet::texts() const {
    std::vector<std::string> out;
    if (!title_.empty()) out.push_back(title_);
    for (auto& b : buttons_) out.push_back(b);
    return out;
}

}  // namespace ui
