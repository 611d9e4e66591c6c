#include "platform/ui/Pasteboard.h"

#include <mutex>

#include "platform/foundation/Shared.h"
#include "platform/foundation/Sync.h"

namespace ui {

namespace {
struct Contents {
    fnd::Mutex m;
    std::optional<std::string> text;
};
std::shared_ptr<Contents> contents() { return fnd::Shared<Contents>::instance(); }
}  // namespace

std::shared_ptr<Pasteboard> Pasteboard::general() { return fnd::Shared<Pasteboard>::instance(); }

void Pasteboard::setString(std::string text) {
    auto c = contents();
    std::lock_guard lock(c->m);
    c->text = std::move(text);
}

std::optional<std::string> Pasteboard::string() const {
    auto c = contents();
    std::lock_guard lock(c->m);
    return c->text;
}

}  // namespace ui
