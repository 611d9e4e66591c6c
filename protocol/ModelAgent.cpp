/*
 * Keeps one agent dictionary in the user defaults and refreshes it from the agent service.
 * newAgentInfo sends the stored version, agentInfoOfReply sorts the reply, and setAgentInfo writes
 * it when it is a dictionary. Reads and writes of the stored entry share one lock.
 */
#include "protocol/ModelAgent.h"

#include <mutex>

#include "common/OEM.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/UserDefaults.h"
#include "protocol/NewsService.h"
#include "protocol/RecordText.h"

namespace {

constexpr const char* kAgentInfo = "AgentInfo";

fnd::RecursiveMutex& classLock() {
    static fnd::RecursiveMutex m;
    return m;
}

}  // namespace

void ModelAgent::newAgentInfo() {
    NewsService::get(kServiceUrlSetting, "QmShowAgentInfo2App",
                     {{"appuser", OEM::valueFor("englishName").stringValue()}, {"verState", getAgentInfoVersion()}},
                     [](const fnd::Value& reply) {
                         // A success without agent information arrives here as a nil value, which
                         // setAgentInfo drops, so the cache stays.
                         if (auto info = agentInfoOfReply(reply)) setAgentInfo(*info);
                     });
}

void ModelAgent::setAgentInfo(const fnd::Value& info) {
    if (!info.isDictionary()) return;
    std::lock_guard lock(classLock());
    auto& defaults = fnd::UserDefaults::standard();
    defaults.setObject(info, kAgentInfo);
    defaults.synchronize();
}

// Returns a copy, so callers work on it without the lock.
fnd::Dictionary ModelAgent::getAgentInfo() {
    std::lock_guard lock(classLock());
    const fnd::Value stored = fnd::UserDefaults::standard().dictionaryForKey(kAgentInfo);
    const fnd::Dictionary* info = stored.dictionary();
    return info ? *info : fnd::Dictionary();
}

std::string ModelAgent::getAgentInfoVersion() {
    // The fallback is also the version sent by a first fetch, before anything is stored.
    return recordText(getAgentInfo()["verState"]).value_or("0.0.0");
}

std::optional<fnd::Value> ModelAgent::agentInfoOfReply(const fnd::Value& reply) {
    if (!NewsService::succeeded(reply)) return std::nullopt;
    const fnd::Value& info = reply["newsAgentInfo"];
    return info.isDictionary() ? info : fnd::Value();
}
