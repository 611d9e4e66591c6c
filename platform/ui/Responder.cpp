/*
 * Tracks which responder currently holds first-responder status and delivers named actions to a
 * fixed target or along the next-responder chain. The holder sits in one shared weak slot that
 * taking, dropping and querying all go through, so the slot never keeps a responder alive. An
 * action is looked up among the responder's own handlers first and in the registry second, and
 * sendAction decides which objects are asked.
 */
#include "platform/ui/Responder.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Value.h"
#include "platform/ui/MainThread.h"

namespace ui {

namespace {
struct FirstResponderSlot {
    std::weak_ptr<Responder> responder;
};
std::weak_ptr<Responder>& slot() { return fnd::Shared<FirstResponderSlot>::instance()->responder; }
}  // namespace

bool Responder::becomeFirstResponder() {
    if (!canBecomeFirstResponder()) return false;
    takeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder() {
    dropFirstResponder();
    return true;
}

void Responder::takeFirstResponder() {
    requireMainThread("becomeFirstResponder");
    auto current = slot().lock();
    // Returning here keeps a responder that is already first from being asked to resign to itself.
    if (current.get() == this) return;
    // resignFirstResponder is virtual, so an override can refuse; the slot then keeps its holder.
    if (current && !current->resignFirstResponder()) return;
    slot() = weakSelf<Responder>();
}

void Responder::dropFirstResponder() {
    // Only the holder may empty the slot, so a late resignation by a former holder cannot clear
    // its successor.
    if (slot().lock().get() == this) slot().reset();
}

bool Responder::isFirstResponder() const { return slot().lock().get() == this; }

std::shared_ptr<Responder> Responder::currentFirstResponder() { return slot().lock(); }

void Responder::setActionHandler(std::string action, ActionHandler handler) {
    actions_[std::move(action)] = std::move(handler);
}

bool Responder::respondsToAction(std::string_view action) const {
    if (actions_.find(action) != actions_.end()) return true;
    return fnd::Registry::responds(*this, action);
}

namespace {
// Calls a registered method with the sender as its first argument (as many arguments as colons).
void callRegistered(fnd::Object& target, std::string_view action, const std::shared_ptr<fnd::Object>& sender) {
    // "nextStep" has no colon and gets no arguments, "loadHelp:" gets the sender, and a name with
    // two colons gets the sender and an empty value.
    size_t colons = 0;
    for (char c : action) colons += c == ':';
    fnd::Arguments args;
    for (size_t i = 0; i < colons; ++i) args.push_back(i == 0 ? fnd::Value(sender) : fnd::Value());
    fnd::Registry::call(target, action, args);
}
}  // namespace

bool Responder::performAction(std::string_view action, const std::shared_ptr<fnd::Object>& sender) {
    if (auto it = actions_.find(action); it != actions_.end()) {
        auto handler = it->second;  // the handler may replace itself
        handler(sender);
        return true;
    }
    if (fnd::Registry::responds(*this, action)) {
        callRegistered(*this, action, sender);
        return true;
    }
    return false;
}

bool sendAction(const TargetAction& pair, const std::shared_ptr<fnd::Object>& sender, Responder* from) {
    requireMainThread("sendAction");
    // The flag is needed because a weak pointer that was never set and one whose object has gone
    // both lock to null.
    if (!pair.nilTarget) {
        auto target = pair.target.lock();
        if (!target) return false;
        // A responder goes through performAction so that its own handlers count; another object
        // can answer only through the registry.
        if (auto* responder = dynamic_cast<Responder*>(target.get())) {
            if (responder->performAction(pair.action, sender)) return true;
        } else if (fnd::Registry::responds(*target, pair.action)) {
            callRegistered(*target, pair.action, sender);
            return true;
        }
        fnd::Log::error("ui", "action not answered by its target: " + pair.action);
        return false;
    }
    auto first = Responder::currentFirstResponder();
    Responder* r = first ? first.get() : from;
    for (; r; r = r->nextResponder()) {
        if (r->respondsToAction(pair.action)) return r->performAction(pair.action, sender);
    }
    // The first responder's chain gave no answer, so the sender's chain is tried. Without a first
    // responder the loop above has already started at from.
    if (first && from) {
        for (r = from; r; r = r->nextResponder())
            if (r->respondsToAction(pair.action)) return r->performAction(pair.action, sender);
    }
    fnd::Log::warning("ui", "no responder answers the action " + pair.action);
    return false;
}

}  // namespace ui
