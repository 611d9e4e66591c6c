/*
 * Matches each entered call against a list of scripted failures and logs it with the status it
 * got. One mutex covers both lists, so matching and logging are a single step.
 */
#include "platform/device/CallScript.h"

namespace dev {

void CallScript::fail(std::string call, int32_t status, int times, int skip) {
    std::lock_guard lock(m_);
    failures_.push_back({std::move(call), status, times, skip});
}

void CallScript::clearFailures() {
    std::lock_guard lock(m_);
    failures_.clear();
}

// After fail("unit.start", -1, 2, 1) the first call answers 0, the next two answer -1, and the
// entry is then removed. Entries are tried in the order they were added, and the first one that is
// past its skips decides.
int32_t CallScript::enter(std::string_view call, std::string detail) {
    std::lock_guard lock(m_);
    int32_t status = 0;
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (it->call != call) continue;
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        status = it->status;
        // A negative count is never decremented, so that entry stays until clearFailures().
        // Erasing invalidates the iterator, which is why the loop ends here.
        if (it->times > 0 && --it->times == 0) failures_.erase(it);
        break;
    }
    records_.push_back({std::string(call), std::move(detail), status});
    return status;
}

std::vector<CallScript::Record> CallScript::records() const {
    std::lock_guard lock(m_);
    return records_;
}

std::vector<std::string> CallScript::calls(std::string_view prefix) const {
    std::lock_guard lock(m_);
    std::vector<std::string> names;
    for (auto& r : records_)
        if (r.call.compare(0, prefix.size(), prefix) == 0) names.push_back(r.call);
    return names;
}

size_t CallScript::count(std::string_view call) const {
    std::lock_guard lock(m_);
    size_t n = 0;
    for (auto& r : records_) n += r.call == call;
    return n;
}

void CallScript::clearRecords() {
    std::lock_guard lock(m_);
    records_.clear();
}

}  // namespace dev
