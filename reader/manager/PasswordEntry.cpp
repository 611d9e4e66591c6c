/*
 * Passes a PIN request to the registered opener and lets the requester take it back. The opener
 * sits in one shared object under a mutex. A ticket keeps the result and the screen that came up,
 * found by comparing the top of the presented chain before and after opening, so withdrawing can
 * undo both.
 */
#include "reader/manager/PasswordEntry.h"

#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"

void PasswordEntry::setOpener(Opener opener) {
    auto entry = fnd::Shared<PasswordEntry>::instance();
    std::lock_guard lock(entry->m_);
    entry->opener_ = std::move(opener);
}

void PasswordEntry::initWithPasswordResult(Result result) {
    auto entry = fnd::Shared<PasswordEntry>::instance();
    Opener opener;
    {
        // The opener is copied out and runs with the mutex released; calling setOpener from inside
        // it would otherwise lock the same mutex twice.
        std::lock_guard lock(entry->m_);
        opener = entry->opener_;
    }
    if (opener) {
        opener(std::move(result));
        return;
    }
    fnd::Log::error("reader", "no PIN screen is registered");
    fnd::performOnMainThread([result = std::move(result)] {
        if (result) result(std::nullopt, true);
    });
}

namespace {

std::shared_ptr<ui::ViewController> windowRoot() {
    auto delegate = AppDelegateServices::defaultDelegate();
    return delegate && delegate->window() ? delegate->window()->rootViewController() : nullptr;
}

// The top of the chain of screens presented from the window's root (the PIN screen presents itself there).
std::shared_ptr<ui::ViewController> topPresented() {
    auto top = windowRoot();
    while (top) {
        auto next = top->presentedViewController();
        if (!next) break;
        top = next;
    }
    return top;
}

}  // namespace

std::shared_ptr<PasswordEntryTicket> PasswordEntryTicket::open(PasswordEntry::Result result) {
    auto ticket = std::make_shared<PasswordEntryTicket>();
    ticket->result_ = std::move(result);
    const auto before = topPresented();
    std::weak_ptr<PasswordEntryTicket> weak = ticket;
    // The callback holds the ticket weakly: whoever opened it must keep it until the result comes,
    // or the answer is dropped.
    PasswordEntry::initWithPasswordResult([weak](const std::optional<std::string>& password, bool cancelled) {
        auto self = weak.lock();
        if (!self) return;
        // Emptied before the call, so a second answer finds nothing, even while the first is being
        // handled.
        if (auto call = std::exchange(self->result_, nullptr)) call(password, cancelled);
    });
    // The screen presents itself at once on the main thread, over whatever is presented already: the top of
    // the chain now, when it was not before, is it.
    const auto after = topPresented();
    if (after && after != before) ticket->presented_ = after;
    return ticket;
}

void PasswordEntryTicket::withdraw() {
    result_ = nullptr;
    auto screen = std::exchange(presented_, {}).lock();
    if (!screen) return;
    // A screen already dismissed, or no longer the one its presenter shows, is left alone.
    if (auto presenter = screen->presentingViewController(); presenter && presenter->presentedViewController() == screen)
        presenter->dismissViewController(false);
}
