#include "platform/foundation/Shared.h"

#include <map>
#include <stdexcept>

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/World.h"

namespace fnd::detail {

namespace {
// Objects keeping themselves alive (Object::retainUntilDone), per world.
struct Retained {
    std::mutex m;
    std::map<const Object*, std::shared_ptr<Object>> objects;
};
}  // namespace

std::shared_ptr<void> sharedInstance(SharedSlot& slot, std::shared_ptr<void> (*create)()) {
    uint64_t world = Scheduler::current().id();
    std::lock_guard g(slot.lock);
    if (slot.instance && slot.world == world) return slot.instance;
    if (slot.creating) throw std::logic_error("a shared instance asked for itself while being created");
    slot.creating = true;
    struct Done {
        SharedSlot& slot;
        ~Done() { slot.creating = false; }
    } done{slot};
    slot.instance = create();
    slot.world = world;
    if (World* w = World::current()) {
        w->atEnd([&slot, world] {
            std::shared_ptr<void> old;
            {
                std::lock_guard g(slot.lock);
                if (slot.world != world) return;
                old = std::move(slot.instance);
                slot.instance = nullptr;
                slot.world = 0;
            }
        });
    }
    return slot.instance;
}

void retainObject(std::shared_ptr<Object> object) {
    auto r = Shared<Retained>::instance();
    std::lock_guard g(r->m);
    r->objects.emplace(object.get(), std::move(object));
}

void releaseObject(const Object* object) {
    auto r = Shared<Retained>::instance();
    std::shared_ptr<Object> last;
    {
        std::lock_guard g(r->m);
        auto it = r->objects.find(object);
        if (it == r->objects.end()) return;
        last = std::move(it->second);
        r->objects.erase(it);
    }
}

}  // namespace fnd::detail
