/*
 * Keeps a control's named target–action pairs and typed actions in one list, and runs those whose
 * event mask meets the events sent. The shared list is what keeps both kinds in the order they
 * were added. The touch handlers set the highlight and then go through
 * sendActionsForControlEvents, which runs the actions on the main thread.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/MainThread.h"

namespace ui {

void Control::addTarget(const std::shared_ptr<fnd::Object>& target, std::string action, unsigned events) {
    for (auto& e : entries_) {
        if (e.action) continue;
        bool same = e.pair.nilTarget ? target == nullptr : e.pair.target.lock() == target;
        if (same && e.pair.action == action) {
            // Adding a known pair again widens its mask and makes no second entry: touch-down (1)
            // and then touch-up-inside (64) give 65, still one call per event.
            e.events |= events;
            return;
        }
    }
    // The flag records that null was given, since a weak pointer reads the same for null and for a
    // target since destroyed.
    entries_.push_back({{target, target == nullptr, std::move(action)}, events, {}});
}

void Control::addAction(Action action, unsigned events) {
    // An empty function is dropped, because an entry without an action is taken for a named pair.
    if (action) entries_.push_back({{}, events, std::move(action)});
}

void Control::removeActions(unsigned events) {
    for (auto& e : entries_) {
        // Clears just these bits: a mask of 65 less 64 leaves 1, and the entry stays for
        // touch-down. Entries left with 0 are erased below.
        if (e.action) e.events &= ~events;
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](auto& e) { return e.events == 0; }),
                   entries_.end());
}

void Control::removeTarget(const fnd::Object* target, const std::string& action, unsigned events) {
    for (auto& e : entries_) {
        if (e.action) continue;
        // A null target matches every pair here, those added with a null target included.
        bool sameTarget = !target || (!e.pair.nilTarget && e.pair.target.lock().get() == target);
        if (sameTarget && (action.empty() || e.pair.action == action)) e.events &= ~events;
    }
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](auto& e) { return e.events == 0; }),
                   entries_.end());
}

std::vector<std::string> Control::actionsForEvent(const fnd::Object* target, unsigned event) const {
    std::vector<std::string> out;
    for (auto& e : entries_) {
        if (e.action) continue;
        // Here null has a narrower meaning than in removeTarget: just the pairs added with a null
        // target.
        bool sameTarget = target ? (!e.pair.nilTarget && e.pair.target.lock().get() == target) : e.pair.nilTarget;
        if (sameTarget && (e.events & event)) out.push_back(e.pair.action);
    }
    return out;
}

void Control::sendActionsForControlEvents(unsigned events) {
    requireMainThread("Control::sendActionsForControlEvents");
    // Holds the control while its actions run, as one of them may remove it from the screen.
    auto self = sharedSelf();
    auto entries = entries_;  // an action may change the targets
    for (auto& e : entries) {
        // An entry runs once per call, even if several of its events are in the mask.
        if (!(e.events & events)) continue;
        if (e.action) {
            e.action();
        } else {
            sendAction(e.pair, self, this);
        }
    }
}

unsigned Control::state() const {
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

void Control::touchesBegan() {
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown);
}

void Control::touchesEnded() {
    // The highlight goes off first, so the actions see the control no longer highlighted.
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchUpInside);
    View::touchesEnded();
}

void Control::touchesCancelled() {
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

void Control::describe(std::vector<std::string>& parts) const {
    View::describe(parts);
    if (!isUserInteractionEnabled()) parts.push_back("noninteractive");
    if (!enabled_) parts.push_back("disabled");
    if (selected_) parts.push_back("selected");
    if (highlighted_) parts.push_back("highlighted");
}

}  // namespace ui
