/*
 * Tracks sent requests by kind through weak references, so a kind frees itself when its request is
 * destroyed. send() records what end() later finds by address, while closed kinds sit in a
 * separate set that only reset() empties.
 */
#include "protocol/RequestGate.h"

std::shared_ptr<net::HttpRequest> RequestGate::send(const std::string& kind, const Post& post) {
    if (out(kind) || closed(kind) || !post) return nullptr;
    auto request = post();
    if (request) out_[kind] = request;
    return request;
}

bool RequestGate::out(std::string_view kind) const {
    const auto it = out_.find(kind);
    return it != out_.end() && !it->second.expired();
}

bool RequestGate::anyOut() const {
    for (const auto& [kind, request] : out_) {
        if (!request.expired()) return true;
    }
    return false;
}

std::optional<std::string> RequestGate::end(const net::HttpRequest& request) {
    for (auto it = out_.begin(); it != out_.end(); ++it) {
        // An expired entry locks to null, which never equals the address of a live request.
        if (it->second.lock().get() != &request) continue;
        // Copied before the erase, which destroys the key.
        std::string kind = it->first;
        out_.erase(it);
        return kind;
    }
    return std::nullopt;
}

void RequestGate::drop(std::string_view kind) {
    if (const auto it = out_.find(kind); it != out_.end()) out_.erase(it);
}

void RequestGate::close(const std::string& kind) { closed_.insert(kind); }

bool RequestGate::closed(std::string_view kind) const { return closed_.find(kind) != closed_.end(); }

void RequestGate::reset() {
    out_.clear();
    closed_.clear();
}
