/*
 * Hands out copies of the shared command values and runs changes to them while holding the mutex.
 */
#include "reader/corva/CorvaCommandContext.h"

#include <mutex>

namespace corva {

CorvaCommandValues CorvaCommandContext::snapshot() const {
    std::lock_guard lock(m_);
    return values_;
}

void CorvaCommandContext::update(const std::function<void(CorvaCommandValues&)>& change) {
    std::lock_guard lock(m_);
    change(values_);
}

}  // namespace corva
