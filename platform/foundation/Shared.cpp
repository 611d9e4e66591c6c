/*
 * Fills a slot on first request and registers a release that empties it again, with the current
 * world if there is one, else with the application's end. Objects that keep themselves alive sit
 * in a map that is itself such a shared instance, so the map is kept per world too.
 */
#include "platform/foundation/Shared.h"

#include <functional>
#include <map>
#include <vector>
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

// The releases of the application's shared instances (outside a test world), run at its end.
struct ApplicationEnd {
    std::mutex m;
    std::vector<std::function<void()>> releases;
};
ApplicationEnd& applicationEnd() {
    static auto* end = new ApplicationEnd;  // never destroyed: the process's exit may still reach it
    return *end;
}
}  // namespace

std::shared_ptr<void> sharedInstance(SharedSlot& slot, std::shared_ptr<void> (*create)()) {
    uint64_t world = Scheduler::current().id();
    std::lock_guard g(slot.lock);
    if (slot.instance && slot.world == world) return slot.instance;
    // The slot's lock is recursive, so a create() asking for its own type gets this far on the
    // same thread and would recurse without end. Done clears the flag even when create() throws,
    // so a later call can try again.
    if (slot.creating) throw std::logic_error("a shared instance asked for itself while being created");
    slot.creating = true;
    struct Done {
        SharedSlot& slot;
        ~Done() { slot.creating = false; }
    } done{slot};
    slot.instance = create();
    slot.world = world;
    auto release = [&slot, world] {
        // Outlives the lock below, so the instance's destructor runs with the slot unlocked.
        std::shared_ptr<void> old;
        {
            std::lock_guard g(slot.lock);
            // The slot was refilled for another world: release 7 finding world 8 leaves it alone.
            if (slot.world != world) return;
            old = std::move(slot.instance);
            slot.instance = nullptr;
            slot.world = 0;
        }
    };
    if (World* w = World::current()) {
        w->atEnd(std::move(release));
    } else {
        ApplicationEnd& end = applicationEnd();
        std::lock_guard g(end.m);
        end.releases.push_back(std::move(release));
    }
    return slot.instance;
}

void releaseApplicationSharedInstances() {
    ApplicationEnd& end = applicationEnd();
    // A release may create another instance (a destructor asking for one): it is released in turn.
    for (;;) {
        std::function<void()> release;
        {
            std::lock_guard g(end.m);
            if (end.releases.empty()) return;
            // Taken off the list and run unlocked, since a release may push a new entry here.
            release = std::move(end.releases.back());
            end.releases.pop_back();
        }
        release();
    }
}

void retainObject(std::shared_ptr<Object> object) {
    auto r = Shared<Retained>::instance();
    std::lock_guard g(r->m);
    // Retaining an object twice keeps one entry, so one releaseObject() lets it go.
    r->objects.emplace(object.get(), std::move(object));
}

void releaseObject(const Object* object) {
    auto r = Shared<Retained>::instance();
    // Dropped after the lock is given up: the object's destructor may come back to this map, whose
    // mutex is not recursive.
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
