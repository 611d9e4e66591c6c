/*
 * Runs one card read at a time on the shared reader manager and keeps its state in a block that
 * the reader's callbacks reach only through weak pointers. Each read takes a number from a
 * counter, and a report carrying an older number is ignored, which is how a given-up read goes
 * quiet. Reports are queued to the main thread, where they move the swipe prompt and the
 * navigation and finally either store card data for `send` or pass on a card number. Sending does
 * not finish the exchange: the reader's wait is tracked apart from the data, so `end` or `drop`
 * has to follow.
 */
#include "payment/CardRead.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/MsgHelp.h"
#include "payment/SwipeViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "reader/manager/QmPOSManager.h"

namespace {

using CardDataEnd = POSBaseManager::CardDataEnd;
constexpr const char* kTag = "payment";

// Overwrites card data or a PIN before the text is let go.
void wipe(std::string& secret) {
    // The fill has to come before the clear, since clearing only sets the length to zero and can
    // leave the characters in the buffer.
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

const char* nameOf(CardRead::Outcome outcome) {
    switch (outcome) {
        case CardRead::Outcome::Approved: return "approved";
        case CardRead::Outcome::Declined: return "declined";
        case CardRead::Outcome::RequestFailed: return "failed request";
        case CardRead::Outcome::NoReply: return "no reply";
        case CardRead::Outcome::Cancelled: return "cancelled";
    }
    return "?";
}

// Judged by the type of the top screen, so another read's prompt counts as well; without a
// navigation controller the answer is false.
bool promptOnTop(const std::shared_ptr<ui::NavigationController>& navigation) {
    return navigation && std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController());
}

}  // namespace

// Owned by the CardRead and held weakly by queued reports, so a report that runs after the
// CardRead is gone finds nothing to act on. The flags end at different moments. Written as
// reading/held/awaiting, a good card data read goes 1/0/0 while waiting, 0/1/1 when the data come,
// 0/0/1 after `send` and 0/0/0 after `end`.
struct CardRead::State {
    Style style;
    uint64_t read = 0;      // the read whose reports are taken
    bool reading = false;   // that read has not ended
    bool held = false;      // card data wait to be sent
    bool awaiting = false;  // the reader handed over card data and waits for the outcome
    std::string cardInfo;
    std::string pin;
    std::weak_ptr<ui::ViewController> opener;  // the screen that started the read
    std::shared_ptr<ui::ViewController> prompt;  // created for each read, shown while the reader waits
    CardReady ready;
    NumberRead onNumber;
    std::shared_ptr<void> kept;  // let go once the read is no longer out

    // Both flags are needed: once the card is handed over `reading` is already false, yet the
    // token must stay until the outcome is told.
    void letGoWhenDone() {
        if (!reading && !awaiting) kept.reset();
    }

    void wipeCard() {
        wipe(cardInfo);
        wipe(pin);
        held = false;
    }

    // The flag is lowered before the reader is called, so a second outcome for the same card only
    // wipes and returns. The wipe happens even when no reader is waiting.
    void tell(Outcome outcome, const std::string& msg) {
        wipeCard();
        if (!std::exchange(awaiting, false)) return;
        fnd::Log::info(kTag, std::string("the reader hears the outcome of its card read: ") + nameOf(outcome));
        QmPOSManager::sharedQmPOSManager()->posPaySucceed(outcome == Outcome::Approved, msg);
    }

    void stopOverlay() const {
        if (style.overlayUntilReport) MsgHelp::defaultMsgHelp()->stopHUDmessage();
    }

    // The screen of the read while it is still in its place; once it went without giving the read up, the
    // read is given up here and there is no screen.
    std::shared_ptr<ui::ViewController> openerInPlace() {
        // A screen without a parent counts as gone even if something still owns it. Raising the
        // count makes later reports stale. The swipe is cancelled only while `reading` is set, so
        // callers that know the reader has finished clear that flag before coming here.
        auto screen = opener.lock();
        if (screen && screen->parentViewController()) return screen;
        ++read;
        if (std::exchange(reading, false)) QmPOSManager::sharedQmPOSManager()->cancelSwipeAction();
        return nullptr;
    }

    // Does nothing when the screen is already on top, as when a read ends before its prompt was
    // pushed.
    static void returnTo(const std::shared_ptr<ui::ViewController>& screen, bool animated) {
        auto navigation = screen->navigationController();
        if (navigation && navigation->topViewController() != screen) navigation->popToViewController(screen, animated);
    }

    void cardDataState(uint64_t of, const std::string& msg, POSStateType state) {
        if (of != read) return;
        // Must precede the check of the opener, which would otherwise cancel a read the reader has
        // already ended.
        if (state == POSStateEnded) reading = false;
        auto screen = openerInPlace();
        if (!screen) return;
        auto navigation = screen->navigationController();
        switch (state) {
            case POSStateWaitingForCard:
            case POSStateWaitingForConfirm:
                stopOverlay();
                // The prompt says what the reader waits for: the amount confirmed on it, then the card.
                if (auto swipe = std::dynamic_pointer_cast<SwipeViewController>(prompt))
                    swipe->showWaitingFor(state == POSStateWaitingForConfirm ? msg : std::string());
                // Both waiting states can arrive in one read. If the amount is confirmed first,
                // that report pushes the prompt; the card report then finds it on top and only
                // changes its text.
                if (navigation && !promptOnTop(navigation) && prompt) navigation->pushViewController(prompt, true);
                break;
            case POSStateEnded:
                stopOverlay();
                if (promptOnTop(navigation)) returnTo(screen, false);
                MsgHelp::alertTitle("提示", msg);
                break;
            case POSStateBusy: stopOverlay(); break;
        }
    }

    void cardDataResult(uint64_t of, const std::string& text, const std::optional<std::string>& password,
                        CardDataEnd end) {
        if (of != read) {
            fnd::Log::info(kTag, "a card read that ended after its screen gave it up is dropped");
            return;
        }
        reading = false;
        auto screen = openerInPlace();
        if (!screen) {
            // The reader handed its card to a screen that has gone.
            if (end == CardDataEnd::Read) {
                // `tell` stays silent unless this flag is set, so it is raised just to let the
                // cancellation through.
                awaiting = true;
                tell(Outcome::Cancelled, kCancelled);
            }
            return;
        }
        stopOverlay();
        returnTo(screen, style.animatedReturn);
        if (end != CardDataEnd::Read) {
            // The PIN entry cancelled after the card was read: the reader waits for the outcome of that card.
            if (end == CardDataEnd::Cancelled) {
                awaiting = true;
                tell(Outcome::Cancelled, text);
            }
            MsgHelp::alertTitle("提示", text);
            return;
        }
        cardInfo = text;
        pin = password.value_or("");
        held = true;
        awaiting = true;
        // Called last because the callback may call `send` at once, and that needs `held` and the
        // data in place. A read without a PIN arrives here with an empty one.
        if (ready) ready();
    }

    void cardNumberState(uint64_t of, POSStateType state) {
        if (of != read) return;
        if (state == POSStateEnded) reading = false;
        auto screen = openerInPlace();
        auto navigation = screen ? screen->navigationController() : nullptr;
        if (!navigation) return;
        stopOverlay();
        // Only the wait for a card brings up the prompt in a number read; an ended read returns to
        // the screen without an alert, as the reason comes with the result.
        if (state == POSStateWaitingForCard && !promptOnTop(navigation) && prompt) {
            navigation->pushViewController(prompt, true);
        } else if (state == POSStateEnded) {
            returnTo(screen, false);
        }
    }

    // `text` is the card number, or the reason when `failed` is set. Neither `held` nor `awaiting`
    // is raised, so a number read leaves no outcome to tell.
    void cardNumberResult(uint64_t of, const std::string& text, bool failed) {
        if (of != read) return;
        reading = false;
        auto screen = openerInPlace();
        if (!screen) return;
        stopOverlay();
        returnTo(screen, false);
        if (failed) {
            fnd::make<ui::AlertView>("提示", text, std::weak_ptr<ui::AlertViewDelegate>(), std::string("确定"))->show();
            return;
        }
        if (onNumber) onNumber(text);
    }
};

CardRead::CardRead() : CardRead(Style{}) {}

CardRead::CardRead(Style style) : state_(std::make_shared<State>()) { state_->style = style; }

// The two calls cover different stages: `stop` cancels a reader still waiting for a card, `cancel`
// answers one that has already handed its card over.
CardRead::~CardRead() {
    stop();
    cancel();
}

uint64_t CardRead::begin(const std::shared_ptr<ui::ViewController>& screen) {
    State& s = *state_;
    // A reader still waiting for the outcome of an earlier card hears that it was cancelled.
    s.tell(Outcome::Cancelled, kCancelled);
    s.opener = screen;
    s.prompt = ui::LayoutRegistry::createScreen("SwipeViewController");
    s.reading = true;
    if (s.style.overlayUntilReport) MsgHelp::defaultMsgHelp()->startHUDmessage();
    // Reports of the read before become stale here: if that was read 4, this returns 5, and a
    // report numbered 4 fails the comparison in the handlers.
    return ++s.read;
}

void CardRead::readCardData(const std::shared_ptr<ui::ViewController>& screen, CardReady ready) {
    state_->ready = std::move(ready);
    const uint64_t read = begin(screen);
    // Weak, so that callbacks kept by the reader do not keep the card data and PIN alive after the
    // screen's CardRead is gone.
    std::weak_ptr<State> weak = state_;
    // The reader reports on its own thread; everything moves to the main queue.
    QmPOSManager::sharedQmPOSManager()->getCardData(
        [weak, read](const std::string& msg, POSStateType state) {
            fnd::DispatchQueue::main().async([weak, read, msg, state] {
                if (auto s = weak.lock()) {
                    s->cardDataState(read, msg, state);
                    s->letGoWhenDone();
                }
            });
        },
        [weak, read](const std::string& text, const std::optional<std::string>& password, CardDataEnd end) {
            // The copies are made explicitly because capturing a const reference by name would
            // give const members that `wipe` could not overwrite. They are wiped even when the
            // read is stale or its state is gone.
            fnd::DispatchQueue::main().async(
                [weak, read, text = std::string(text), password = std::optional<std::string>(password), end]() mutable {
                    if (auto s = weak.lock()) {
                        s->cardDataResult(read, text, password, end);
                        s->letGoWhenDone();
                    }
                    wipe(text);
                    if (password) wipe(*password);
                });
        });
}

void CardRead::readCardNumber(const std::shared_ptr<ui::ViewController>& screen, NumberRead onNumber) {
    screen->view()->endEditing(true);
    state_->onNumber = std::move(onNumber);
    const uint64_t read = begin(screen);
    std::weak_ptr<State> weak = state_;
    QmPOSManager::sharedQmPOSManager()->getCardNumber(
        [weak, read](const std::string&, POSStateType state) {
            fnd::DispatchQueue::main().async([weak, read, state] {
                if (auto s = weak.lock()) s->cardNumberState(read, state);
            });
        },
        [weak, read](const std::string& text, bool failed) {
            fnd::DispatchQueue::main().async([weak, read, text, failed] {
                if (auto s = weak.lock()) s->cardNumberResult(read, text, failed);
            });
        });
}

// The sender gets references to the stored strings and must copy what it needs, since they are
// overwritten as soon as it returns. That happens whatever it answers, so a failed send cannot be
// repeated without a new read.
bool CardRead::send(const Sender& sender) {
    State& s = *state_;
    if (!s.held) return false;
    const bool sent = sender(s.cardInfo, s.pin);
    s.wipeCard();
    return sent;
}

// `tell` goes first because it lowers `awaiting`; in the other order the token would still be held
// afterwards.
void CardRead::end(Outcome outcome, const std::string& msg) {
    state_->tell(outcome, msg);
    state_->letGoWhenDone();
}

void CardRead::stop() {
    State& s = *state_;
    // Raised before anything else, so reports already queued on the main queue are stale by the
    // time they run.
    ++s.read;
    s.prompt.reset();
    if (std::exchange(s.reading, false)) QmPOSManager::sharedQmPOSManager()->cancelSwipeAction();
    s.letGoWhenDone();
}

void CardRead::drop() {
    state_->wipeCard();
    // Lowered directly instead of through `tell`, which would call the reader. A read still in
    // progress is left running and keeps its token until it ends.
    state_->awaiting = false;
    state_->letGoWhenDone();
}

void CardRead::keepWhileOut(std::shared_ptr<void> token) {
    state_->kept = std::move(token);
    // A token given while no read is out is released at once, so call this after the read has been
    // started.
    state_->letGoWhenDone();
}

bool CardRead::reading() const { return state_->reading; }

bool CardRead::holdsCard() const { return state_->held; }

bool CardRead::awaitsOutcome() const { return state_->awaiting; }
