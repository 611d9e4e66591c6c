/*
 * A map from URL to reply with a byte total, evicting in order of storing; a lookup does not make
 * an entry newer. Each entry holds an iterator to its own place in the order list, so it can be
 * unlinked without a search. The map, the list and the total change together under one mutex.
 */
#include "platform/net/UrlCache.h"

#include "platform/foundation/Shared.h"

namespace net {

std::shared_ptr<UrlCache> UrlCache::shared() { return fnd::Shared<UrlCache>::instance(); }

void UrlCache::storeResponse(const std::string& url, CachedResponse response) {
    std::lock_guard lock(m_);
    // The old entry goes before the size check, so a replacement that is too large still clears
    // the stale reply for that URL.
    if (auto it = entries_.find(url); it != entries_.end()) {
        used_ -= it->second.response.body.size();
        order_.erase(it->second.place);
        entries_.erase(it);
    }
    if (response.body.size() > capacity_) return;
    used_ += response.body.size();
    order_.push_back(url);
    entries_[url] = Entry{std::move(response), std::prev(order_.end())};
    evictLocked();
}

std::optional<CachedResponse> UrlCache::cachedResponse(const std::string& url) const {
    std::lock_guard lock(m_);
    auto it = entries_.find(url);
    if (it == entries_.end()) return std::nullopt;
    return it->second.response;
}

void UrlCache::removeCachedResponse(const std::string& url) {
    std::lock_guard lock(m_);
    auto it = entries_.find(url);
    if (it == entries_.end()) return;
    used_ -= it->second.response.body.size();
    order_.erase(it->second.place);
    entries_.erase(it);
}

void UrlCache::removeAllCachedResponses() {
    std::lock_guard lock(m_);
    entries_.clear();
    order_.clear();
    used_ = 0;
}

size_t UrlCache::currentMemoryUsage() const {
    std::lock_guard lock(m_);
    return used_;
}

size_t UrlCache::count() const {
    std::lock_guard lock(m_);
    return entries_.size();
}

// Runs with m_ already held by storeResponse(); std::mutex is not recursive, so this must not lock
// again.
void UrlCache::evictLocked() {
    while (used_ > capacity_ && !order_.empty()) {
        auto it = entries_.find(order_.front());
        used_ -= it->second.response.body.size();
        entries_.erase(it);
        order_.pop_front();
    }
}

}  // namespace net
