#include "reader/manager/PasswordEntry.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"

void PasswordEntry::setOpener(Opener opener) {
    auto entry = fnd::Shared<PasswordEntry>::instance();
    std::lock_guard lock(entry->m_);
    entry->opener_ = std::move(opener);
}

void PasswordEntry::initWithPasswordResult(Result result) {
    auto entry = fnd::Shared<PasswordEntry>::instance();
    Opener opener;
    {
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
