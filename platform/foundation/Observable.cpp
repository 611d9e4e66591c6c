/*
 * Holds the observers of key paths and calls them around a change. Both willChange and didChange
 * go through notify, which collects matching registrations under the mutex and calls them without
 * it, so callbacks may add or remove observers. A removed registration is flagged too, so a
 * notification already under way passes over it.
 */
#include "platform/foundation/Observable.h"

namespace fnd {

const void* KeyValueObservers::addObserver(const void* observer, std::string keyPath, Callback callback, bool prior) {
    auto r = std::make_shared<Registration>(Registration{observer, std::move(keyPath), std::move(callback), prior});
    std::lock_guard g(m_);
    registrations_.push_back(r);
    return r.get();
}

void KeyValueObservers::removeObserver(const void* observer) {
    std::vector<std::shared_ptr<Registration>> removed;  // released after the lock
    std::lock_guard g(m_);
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        // Accepts either the observer, for all its key paths, or the token of a single
        // registration.
        if (r->observer != observer && r.get() != observer) return false;
        r->removed = true;
        removed.push_back(r);
        return true;
    });
}

void KeyValueObservers::removeObserver(const void* observer, std::string_view keyPath) {
    std::vector<std::shared_ptr<Registration>> removed;
    std::lock_guard g(m_);
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        if (r->observer != observer || r->keyPath != keyPath) return false;
        r->removed = true;
        removed.push_back(r);
        return true;
    });
}

void KeyValueObservers::notify(std::string_view keyPath, bool prior) {
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard g(m_);
        for (auto& r : registrations_) {
            // A "did" call reaches every observer of the path; a "will" call only those registered
            // with prior.
            if (r->keyPath == keyPath && (!prior || r->prior)) matching.push_back(r);
        }
    }
    // Views the caller's string, so a callback that wants to keep the path must copy it.
    KeyValueChange change{keyPath, prior};
    for (auto& r : matching) {
        Callback callback;
        {
            std::lock_guard g(m_);
            // An earlier callback in this loop may have removed this one.
            if (r->removed) continue;
            callback = r->callback;
        }
        callback(change);
    }
}

void KeyValueObservers::willChange(std::string_view keyPath) { notify(keyPath, true); }

void KeyValueObservers::didChange(std::string_view keyPath) { notify(keyPath, false); }

}  // namespace fnd
