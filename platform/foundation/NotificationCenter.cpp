/*
 * Keeps a list of registrations and calls those that match a posted notification. Posting first
 * collects the matches under the mutex, then calls them one by one with the mutex released, so a
 * callback may post, add or remove. Removal marks a registration as well as erasing it, which is
 * how a delivery in progress learns to skip it.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/Shared.h"

namespace fnd {

NotificationCenter& NotificationCenter::defaultCenter() { return *Shared<NotificationCenter>::instance(); }

const void* NotificationCenter::addObserver(const void* observer, std::string name, const void* object,
                                            Callback callback) {
    auto r = std::make_shared<Registration>(Registration{observer, std::move(name), object, std::move(callback)});
    std::lock_guard g(m_);
    registrations_.push_back(r);
    // The token is the registration's own address, used only for comparison.
    return r.get();
}

void NotificationCenter::post(std::string name, std::shared_ptr<Object> object, Value userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(const Notification& n) {
    // Shared ownership keeps the entries alive if they are removed during delivery. A registration
    // added by a callback is not in this list and first hears the next post.
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard g(m_);
        for (auto& r : registrations_) {
            if (!r->name.empty() && r->name != n.name) continue;
            if (r->object && r->object != n.object.get()) continue;
            matching.push_back(r);
        }
    }
    for (auto& r : matching) {
        Callback callback;
        {
            std::lock_guard g(m_);
            if (r->removed) continue;
            // Copied under the lock, so the call itself needs neither the lock nor the
            // registration.
            callback = r->callback;
        }
        callback(n);
    }
}

void NotificationCenter::removeObserver(const void* observer) {
    std::vector<std::shared_ptr<Registration>> removed;  // released after the lock
    // Locals are destroyed in reverse order, so the mutex is released before the callbacks and
    // whatever they captured.
    std::lock_guard g(m_);
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        if (r->observer != observer && r.get() != observer) return false;
        r->removed = true;
        removed.push_back(r);
        return true;
    });
}

void NotificationCenter::removeObserver(const void* observer, std::string_view name, const void* object) {
    std::vector<std::shared_ptr<Registration>> removed;  // released after the lock
    std::lock_guard g(m_);
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        // Matches the observer only; a token is not accepted here.
        if (r->observer != observer) return false;
        if (!name.empty() && r->name != name) return false;
        if (object && r->object != object) return false;
        r->removed = true;
        removed.push_back(r);
        return true;
    });
}

}  // namespace fnd
