/*
 * Moves an alert between idle, waiting and visible. show() registers it with the application,
 * whose answer decides whether it is up now or waits for cameUp(). A press goes to the delegate,
 * then to the button handler, then into the dismissal, which clears both flags between its two
 * reports.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/Application.h"
#include "platform/ui/MainThread.h"

namespace ui {

AlertView::AlertView(std::string title, std::string message, std::weak_ptr<AlertViewDelegate> delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
    if (cancelButtonTitle) {
        cancel_ = 0;
        buttons_.push_back(std::move(*cancelButtonTitle));
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
}

size_t AlertView::addButton(std::string title) {
    buttons_.push_back(std::move(title));
    return buttons_.size() - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    return index >= 0 && size_t(index) < buttons_.size() ? buttons_[size_t(index)] : std::string();
}

// With cancel at 0 the answer is 1 if another button follows. Without a cancel button cancel_ is
// -1 and matches nothing, so the answer is 0; -1 means there is no other button.
int AlertView::firstOtherButtonIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (int(i) != cancel_) return int(i);
    return -1;
}

void AlertView::show() {
    requireMainThread("AlertView::show");
    // A repeated show() is ignored, so an alert is not registered twice.
    if (visible_ || waiting_) return;
    if (Application::shared()->alertShown(sharedSelf<AlertView>())) {
        visible_ = true;
    } else {
        waiting_ = true;
    }
}

void AlertView::cameUp() {
    waiting_ = false;
    visible_ = true;
}

void AlertView::pressButton(int index) {
    requireMainThread("AlertView::pressButton");
    if (!visible_) return;
    // Keeps the alert, and the handler stored in it, alive if a callback drops the last other
    // owner.
    auto self = sharedSelf<AlertView>();
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
    if (handler_) handler_(index);
    // Returns at once if the delegate or the handler has already dismissed the alert.
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    requireMainThread("AlertView::dismissWithClickedButtonIndex");
    // A waiting alert dismissed by code never comes up.
    if (!visible_ && !waiting_) return;
    auto self = sharedSelf<AlertView>();
    // A waiting alert reports both dismissal calls too, although it was never on screen.
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
    visible_ = false;
    waiting_ = false;
    // Told only after the flags are cleared, so the application sees this alert as neither visible
    // nor waiting.
    Application::shared()->alertGone(this);
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

std::vector<std::string> AlertView::texts() const {
    std::vector<std::string> out;
    if (!title_.empty()) out.push_back(title_);
    if (!message_.empty()) out.push_back(message_);
    for (auto& b : buttons_) out.push_back(b);
    return out;
}

void AlertView::describe(std::vector<std::string>& parts) const { View::describe(parts); }

}  // namespace ui
