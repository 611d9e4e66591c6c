#pragma once
// The shared URL cache: successful GET replies by URL, kept in memory up to a byte budget (the oldest go
// first). Screens that must keep nothing between visits empty it with removeAllCachedResponses().
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.h"

namespace net {

struct CachedResponse {
    int status = 0;
    fnd::Bytes body;
};

class UrlCache {
public:
    static constexpr size_t kDefaultCapacity = 4 * 1024 * 1024;

    // One per world (fresh in every test).
    static std::shared_ptr<UrlCache> shared();

    explicit UrlCache(size_t capacityBytes = kDefaultCapacity) : capacity_(capacityBytes) {}

    // A reply larger than the whole budget is not kept.
    void storeResponse(const std::string& url, CachedResponse response);
    std::optional<CachedResponse> cachedResponse(const std::string& url) const;
    void removeCachedResponse(const std::string& url);
    void removeAllCachedResponses();

    size_t currentMemoryUsage() const;
    size_t count() const;

private:
    void evictLocked();

    mutable std::mutex m_;
    size_t capacity_;
    size_t used_ = 0;
    std::list<std::string> order_;  // oldest first
    struct Entry {
        CachedResponse response;
        std::list<std::string>::iterator place;
    };
    std::map<std::string, Entry> entries_;
};

}  // namespace net
