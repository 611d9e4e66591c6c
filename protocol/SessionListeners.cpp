/*
 * Keeps two lists of callbacks in one shared object, one for session starts and one for session
 * ends. Both draw their numbers from one counter, so remove() can try both lists and erase at most
 * one entry. Ascending numbers also make the map's order the order of adding.
 */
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

uint64_t SessionListeners::addStart(Listener listener) {
    const auto self = shared();
    const uint64_t id = self->next_++;
    self->starters_.emplace(id, std::move(listener));
    return id;
}

void SessionListeners::remove(uint64_t id) {
    shared()->listeners_.erase(id);
    shared()->starters_.erase(id);
}

void SessionListeners::endSession() {
    // Emptied first, so no end listener still reads the old user's information.
    ModelUserInfo::ClearUserInfoDic();
    run(&SessionListeners::listeners_);
}

void SessionListeners::startSession() { run(&SessionListeners::starters_); }

void SessionListeners::run(std::map<uint64_t, Listener> SessionListeners::*list) {
    // A listener may add or remove listeners, or end the session again: each one registered now runs once, unless
    // it has been removed before its turn.
    const auto self = shared();
    std::vector<uint64_t> ids;
    for (const auto& [id, listener] : (*self).*list) ids.push_back(id);
    for (const uint64_t id : ids) {
        const auto found = ((*self).*list).find(id);
        if (found == ((*self).*list).end()) continue;
        // Called through a copy, because a listener that removes itself would otherwise destroy
        // the function while it runs.
        const Listener listener = found->second;
        listener();
    }
}
