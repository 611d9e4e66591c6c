/*
 * Holds one optional text behind a mutex; string() returns a copy, so callers keep nothing that
 * needs the lock.
 */
#include "platform/ui/Pasteboard.h"

#include <mutex>

#include "platform/foundation/Shared.h"

namespace ui {

std::shared_ptr<Pasteboard> Pasteboard::general() { return fnd::Shared<Pasteboard>::instance(); }

void Pasteboard::setString(std::string text) {
    std::lock_guard lock(m_);
    text_ = std::move(text);
}

std::optional<std::string> Pasteboard::string() const {
    std::lock_guard lock(m_);
    return text_;
}

}  // namespace ui
