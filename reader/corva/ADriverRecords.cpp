/*
 * Forwards the driver's log lines to one sink shared by the whole process. Each log call gets the
 * sink from sinkIf, which tests the matching flag and copies the pointer under the mutex that the
 * setters also take. The sink is called after that lock is released, so it may log or change a
 * flag itself without deadlock.
 */
#include "reader/corva/ADriverRecords.h"

#include <mutex>

namespace corva {
namespace {

struct LogState {
    std::mutex m;
    std::shared_ptr<ADriverLogSink> sink;
    bool isDebug = false;
    bool isInfo = false;
};

LogState& state() {
    // Built on first use, which C++ makes thread-safe, so logging already works during static
    // initialisation elsewhere.
    static LogState s;
    return s;
}

// The sink when the line passes (no flag: always), else nothing.
std::shared_ptr<ADriverLogSink> sinkIf(bool LogState::*flag) {
    auto& s = state();
    std::lock_guard lock(s.m);
    if (flag && !(s.*flag)) return nullptr;
    // The copy keeps the sink alive for the caller even if another thread replaces it meanwhile.
    return s.sink;
}

}  // namespace

void ADriverLogUtil::setAdriverLog(std::shared_ptr<ADriverLogSink> sink) {
    std::lock_guard lock(state().m);
    state().sink = std::move(sink);
}

void ADriverLogUtil::setDebugFlag(bool on) {
    std::lock_guard lock(state().m);
    state().isDebug = on;
}

void ADriverLogUtil::setInfoFlag(bool on) {
    std::lock_guard lock(state().m);
    state().isInfo = on;
}

void ADriverLogUtil::logDebug(const std::string& tag, const std::string& message, const std::string& exception) {
    if (auto sink = sinkIf(&LogState::isDebug)) sink->logDebug(tag, message, exception);
}

void ADriverLogUtil::logInfo(const std::string& tag, const std::string& message, const std::string& exception) {
    if (auto sink = sinkIf(&LogState::isInfo)) sink->logInfo(tag, message, exception);
}

void ADriverLogUtil::logError(const std::string& tag, const std::string& message, const std::string& exception) {
    if (auto sink = sinkIf(nullptr)) sink->logError(tag, message, exception);
}

}  // namespace corva
