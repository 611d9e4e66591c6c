/*
 * Runs an overlay through show, an optional delayed hide, an optional fade and a final done(),
 * which reports the end. showing_ turns false as soon as a hide starts, while the view stays
 * unhidden until done(). generation_ goes up with each show and each effective hide, so the end of
 * an outdated fade can be recognised.
 */
#include "platform/ui/ProgressHUD.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/MainThread.h"

namespace ui {

ProgressHUD::ProgressHUD(const View& host) : View(host.bounds()) {
    setHidden(true);
    setBackgroundColor(Color::clear());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(const std::shared_ptr<View>& view, bool animated) {
    auto hud = fnd::make<ProgressHUD>(*view);
    hud->removeFromSuperViewOnHide = true;
    view->addSubview(hud);
    hud->show(animated);
    return hud;
}

std::shared_ptr<ProgressHUD> ProgressHUD::HUDForView(const std::shared_ptr<View>& view) {
    auto& subs = view->subviews();
    // Searches from the end, because later subviews lie on top.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto hud = std::dynamic_pointer_cast<ProgressHUD>(*it)) return hud;
    return nullptr;
}

bool ProgressHUD::hideHUDForView(const std::shared_ptr<View>& view, bool animated) {
    auto hud = HUDForView(view);
    if (!hud) return false;
    hud->removeFromSuperViewOnHide = true;
    hud->hide(animated);
    // True means that an overlay was found, even if it was already hiding.
    return true;
}

void ProgressHUD::show(bool animated) {
    requireMainThread("ProgressHUD::show");
    ++generation_;  // a pending delayed hide or fade no longer applies
    fnd::RunLoop::main().cancelPerform(this, "ProgressHUD.hide");
    showing_ = true;
    setHidden(false);
    if (animated) {
        setAlpha(0);
        Animation::animate(animationDuration, [this] { setAlpha(1); });
    } else {
        setAlpha(1);
    }
}

void ProgressHUD::hide(bool animated) {
    requireMainThread("ProgressHUD::hide");
    // A second hide during a fade stops here, so the end is reported once per showing.
    if (!showing_) return;
    showing_ = false;
    fnd::RunLoop::main().cancelPerform(this, "ProgressHUD.hide");
    // The fade remembers its number: if this hide gets 2 and a show during the fade makes it 3,
    // the completion finds a mismatch and leaves the overlay visible.
    int generation = ++generation_;
    if (!animated) {
        done();
        return;
    }
    auto self = sharedSelf<ProgressHUD>();
    Animation::animate(animationDuration, [self] { self->setAlpha(0); }, [self, generation](bool) {
        if (self->generation_ == generation) self->done();
    });
}

void ProgressHUD::hide(bool animated, double delay) {
    requireMainThread("ProgressHUD::hide");
    auto self = sharedSelf<ProgressHUD>();
    // A new delay replaces the pending one. The scheduled call also holds the overlay, so it lives
    // until the call has run or is cancelled.
    fnd::RunLoop::main().cancelPerform(this, "ProgressHUD.hide");
    fnd::RunLoop::main().performAfterDelay(self, "ProgressHUD.hide", {}, fnd::fromSeconds(delay),
                                           [self, animated] { self->hide(animated); });
}

void ProgressHUD::done() {
    // Removal from the superview may drop the last reference, yet the members below are still
    // needed.
    auto self = sharedSelf<ProgressHUD>();
    setHidden(true);
    // Restores the opacity a fade took away; the view is hidden first, so it does not flash up
    // again.
    setAlpha(1);
    if (removeFromSuperViewOnHide) removeFromSuperview();
    if (completionBlock) {
        // Moved out and cleared before the call, so the block runs once and may itself set a new
        // block for the next showing.
        auto block = std::move(completionBlock);
        completionBlock = nullptr;
        block();
    }
    if (auto d = delegate()) d->hudWasHidden(*this);
}

std::vector<std::string> ProgressHUD::texts() const {
    std::vector<std::string> out;
    if (!labelText.empty()) out.push_back(labelText);
    if (!detailsLabelText.empty()) out.push_back(detailsLabelText);
    return out;
}

void ProgressHUD::describe(std::vector<std::string>& parts) const {
    // Both determinate modes fall through to "progress".
    const char* m = mode == ProgressHUDMode::Indeterminate ? "spinner"
                    : mode == ProgressHUDMode::Text        ? "text"
                    : mode == ProgressHUDMode::CustomView  ? "custom"
                                                           : "progress";
    parts.push_back(m);
    if (!isUserInteractionEnabled()) parts.push_back("passthrough");
    else parts.push_back("blocking");
    // Only true during a fade-out: the hide has begun but done() has not yet hidden the view.
    if (!showing_ && !isHidden()) parts.push_back("hiding");
}

}  // namespace ui
