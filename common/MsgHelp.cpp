/*
 * Shows overlays one at a time, with progressHUD_ holding the current one. Each show call picks a
 * host view, stops the old overlay, then builds a new one with this object as its delegate. When
 * an overlay finishes hiding, hudWasHidden drops the reference. The plain message is ended by a
 * delayed run-loop request, the message with an image by the overlay's own delayed hide.
 */
#include "common/MsgHelp.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

namespace {
// The same key schedules and cancels the delayed stop, so both uses must keep sharing it.
constexpr const char* kAutoStop = "stopHUDmessage";
constexpr double kMessageSeconds = 1.4;
}  // namespace

std::shared_ptr<MsgHelp> MsgHelp::defaultMsgHelp() { return fnd::Shared<MsgHelp>::instance(); }

std::shared_ptr<ui::View> MsgHelp::hostOr(const std::shared_ptr<ui::View>& view) const {
    if (view) return view;
    // May be null when there is no key window; the callers test for that after stopping the old
    // overlay.
    return ui::Application::shared()->keyWindow();
}

std::shared_ptr<ui::ProgressHUD> MsgHelp::makeOverlay(const std::shared_ptr<ui::View>& host) {
    auto hud = std::make_shared<ui::ProgressHUD>(*host);
    // An overlay whose animated hide ends after it was replaced still leaves its view.
    hud->removeFromSuperViewOnHide = true;
    host->addSubview(hud);
    hud->setDelegate(sharedSelf<MsgHelp>());
    progressHUD_ = hud;
    return hud;
}

void MsgHelp::startHUDmessage(const std::string& text, const std::shared_ptr<ui::View>& view) {
    auto host = hostOr(view);
    // Comes before the host check, so the old overlay goes even when there is nowhere to put a new
    // one.
    stopHUDmessage();
    if (!host) return;
    auto hud = makeOverlay(host);
    hud->labelText = text.empty() ? "加载中..." : text;
    hud->show(true);
}

void MsgHelp::showHUDmessage(const std::string& text, const std::shared_ptr<ui::View>& view) {
    auto host = hostOr(view);
    stopHUDmessage();
    if (!host) return;
    auto hud = makeOverlay(host);
    hud->customView = std::make_shared<ui::ImageView>();
    hud->mode = ui::ProgressHUDMode::CustomView;
    hud->labelText = text;
    hud->show(true);
    // Because stopHUDmessage cancels this request, a message replaced after 1.0 s does not take
    // its successor down at 1.4 s.
    fnd::performAfterDelay(sharedSelf<MsgHelp>(), kAutoStop, {}, fnd::fromSeconds(kMessageSeconds),
                           [weak = weakSelf<MsgHelp>()] {
                               if (auto self = weak.lock()) self->stopHUDmessage();
                           });
}

void MsgHelp::showHUDmessage(const std::string& text, const std::optional<std::string>& imageName,
                             const std::shared_ptr<ui::View>& view, double afterDelay) {
    auto host = hostOr(view);
    stopHUDmessage();
    if (!host) return;
    auto hud = makeOverlay(host);
    auto imageView = std::make_shared<ui::ImageView>();
    if (imageName) {
        imageView->setImage(ui::Image::named(*imageName));
        imageView->sizeToFit();
    }
    hud->customView = imageView;
    hud->mode = ui::ProgressHUDMode::CustomView;
    hud->labelText = text;
    hud->show(true);
    // The overlay's own delayed hide: showing or hiding that overlay again cancels it.
    hud->hide(true, afterDelay == 0 ? kMessageSeconds : afterDelay);
}

void MsgHelp::showHUDmessage(const std::string& text, const std::optional<std::string>& imageName,
                             double afterDelay) {
    showHUDmessage(text, imageName, nullptr, afterDelay);
}

void MsgHelp::showHUDmessage(const std::string& text, double afterDelay) {
    showHUDmessage(text, std::nullopt, nullptr, afterDelay);
}

void MsgHelp::stopHUDmessage() {
    fnd::cancelPreviousPerformRequests(this, kAutoStop);
    // The local copy keeps the overlay alive while hide(false) reports back into hudWasHidden,
    // which resets progressHUD_.
    auto hud = progressHUD_;
    if (!hud) return;
    if (hud->isShowing()) {
        hud->hide(false);  // reports at once, and cancels the overlay's delayed hide
    } else {
        forget();  // already fading out: it leaves its view now
    }
}

void MsgHelp::stopHUDmessageByAfterDelay(double delay) {
    if (progressHUD_) progressHUD_->hide(true, delay);
}

void MsgHelp::hudWasHidden(ui::ProgressHUD& hud) {
    // A late report from an overlay that has already been replaced must not remove the current
    // one.
    if (progressHUD_.get() != &hud) return;
    forget();
}

void MsgHelp::forget() {
    // Needs a non-null progressHUD_; both callers have checked it.
    progressHUD_->removeFromSuperview();
    progressHUD_.reset();
}

void MsgHelp::alertTitle(const std::string& title, const std::string& message,
                         std::weak_ptr<ui::AlertViewDelegate> delegate) {
    auto alert = std::make_shared<ui::AlertView>(title, message, std::move(delegate), std::string("知道了"));
    alert->show();
}
