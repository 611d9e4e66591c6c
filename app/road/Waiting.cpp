/*
 * Holds one order back until the alerts counted in unread_ are read and the payer's unknown
 * outcomes are settled, then runs its callback once. wait stores the order with the session and
 * payer of that moment, and goOn tests the conditions afresh on each call, as when an alert is
 * read. refuse, drop and a changed session end the wait without running the order.
 */
#include "app/road/Waiting.h"

#include <algorithm>
#include <utility>

#include "app/road/Asker.h"
#include "platform/foundation/Object.h"
#include "platform/ui/AlertView.h"
#include "protocol/ModelUserInfo.h"

namespace road {

void Waiting::wait(GoOn goOn, Refused refused, bool forCharge) {
    forCharge_ = forCharge;
    goOn_ = std::move(goOn);
    refused_ = std::move(refused);
    session_ = ModelUserInfo::session();
    payer_ = sessionPayer();
}

void Waiting::drop() {
    goOn_ = nullptr;
    refused_ = nullptr;
}

// Not a plain question: a changed session or a logout also drops the waiting order, without
// calling refused_.
bool Waiting::gone() {
    if (session_ == ModelUserInfo::session() && ModelUserInfo::userDidLogin()) return false;
    drop();
    return true;
}

void Waiting::goOn() {
    if (gone() || unread_ > 0 || !waits()) return;
    if (forCharge_ && questions_.chargeOut && questions_.chargeOut()) return;  // its end lets it go on
    // Each of the payer's unknown outcomes is settled and told before the waiting order goes on.
    if (questions_.askUnknown()) return;
    if (questions_.hasUnknown()) return refuse();
    refused_ = nullptr;
    // Emptied before the call, so the callback can start a new wait without it being wiped
    // afterwards.
    if (const GoOn goOn = std::exchange(goOn_, nullptr)) goOn();
}

void Waiting::goOnFor(const std::string& payer) {
    if (waits() && payer == payer_) goOn();
}

void Waiting::refuse(bool tell) {
    if (gone()) return;
    goOn_ = nullptr;
    const Refused refused = std::exchange(refused_, nullptr);
    if (tell && refused) refused();
}

void Waiting::tell(const std::string& message, Told told) {
    std::erase_if(sessionAlerts_, [](const SessionAlert& a) { return a.alert.expired(); });
    // A repeat within the session returns before unread_ rises; an alert with an empty about is
    // not treated as a repeat.
    if (told.ofSession && !told.about.empty() &&
        std::any_of(sessionAlerts_.begin(), sessionAlerts_.end(), [&](const SessionAlert& a) {
            return a.about == told.about && a.session == ModelUserInfo::session();
        })) {
        return;
    }
    auto alert = fnd::make<ui::AlertView>("提示", message, std::weak_ptr<ui::AlertViewDelegate>{}, std::string("知道了"));
    ++unread_;
    if (told.ofSession) sessionAlerts_.push_back(SessionAlert{alert, ModelUserInfo::session(), told.about});
    // Kept as a bare address for comparison only; a shared pointer in the alert's own handler
    // would keep the alert alive.
    const ui::AlertView* key = alert.get();
    alert->setButtonHandler([self = weak_from_this(), read = std::move(told.read), key](int) {
        const auto waiting = self.lock();
        if (!waiting) return;
        if (waiting->unread_ > 0) --waiting->unread_;
        std::erase_if(waiting->sessionAlerts_, [key](const SessionAlert& a) { return a.alert.lock().get() == key; });
        // Runs before goOn, so an alert it raises through tell is counted and holds the order
        // back.
        if (read) read();
        waiting->goOn();
    });
    alert->show();
}

void Waiting::tell(const std::string& message) { tell(message, Told{}); }

void Waiting::sessionEnded() {
    const uint64_t now = ModelUserInfo::session();
    // Collected first and dismissed afterwards, so no dismissal happens while sessionAlerts_ is
    // being walked.
    std::vector<SessionAlert> ended;
    std::erase_if(sessionAlerts_, [&](SessionAlert& a) {
        if (a.session == now && ModelUserInfo::userDidLogin()) return false;
        ended.push_back(std::move(a));
        return true;
    });
    for (SessionAlert& told : ended) {
        const auto alert = told.alert.lock();
        if (!alert) continue;
        // Gone unread: its button's handler does not run.
        alert->dismissWithClickedButtonIndex(0, false);
        if (unread_ > 0) --unread_;
    }
    gone();
}

}  // namespace road
