#include "protocol/SessionListeners.h"

#include <vector>

#include "platform/foundation/Shared.h"
#include "protocol/ModelUserInfo.h"

std::shared_ptr<SessionListeners> SessionListeners::shared() { return fnd::Shared<SessionListeners>::instance(); }

uint64_t SessionListeners::add(Listener listener) {
    const auto self = shared();
    const uint64_t id = self->next_++;
    self->listeners_.emplace(id, std::move(listener));
    return id;
}

void SessionListeners::remove(uint64_t id) { shared()->listeners_.erase(id); }

void SessionListeners::endSession() {
    ModelUserInfo::ClearUserInfoDic();
    // A listener may add or remove listeners, or end the session again: each one registered now runs once, unless
    // it has been removed before its turn.
    const auto self = shared();
    std::vector<uint64_t> ids;
    for (const auto& [id, listener] : self->listeners_) ids.push_back(id);
    for (const uint64_t id : ids) {
        const auto found = self->listeners_.find(id);
        if (found == self->listeners_.end()) continue;
        const Listener listener = found->second;
        listener();
    }
}
