/*
 * Holds the run state in a shared atomic and walks it to a target one step at a time, posting a
 * notification at each step.
 */
#include "platform/foundation/ApplicationState.h"

#include <atomic>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Shared.h"

namespace fnd {

namespace {
struct StateHolder {
    std::atomic<ApplicationState> state{ApplicationState::Active};
};

std::atomic<ApplicationState>& state() { return Shared<StateHolder>::instance()->state; }

void post(const char* name) { NotificationCenter::defaultCenter().post(name); }
}  // namespace

ApplicationState applicationState() { return state().load(); }

void setApplicationState(ApplicationState target) {
    using S = ApplicationState;
    auto& s = state();
    // The state is read again on each pass, so a change made by an observer during a post is taken
    // into account. From Background to Active takes two passes: Background to Inactive, then
    // Inactive to Active.
    while (s.load() != target) {
        switch (s.load()) {
            case S::Active:
                post(kApplicationWillResignActiveNotification);
                s = S::Inactive;
                break;
            case S::Inactive:
                if (target == S::Active) {
                    s = S::Active;
                    post(kApplicationDidBecomeActiveNotification);
                } else {
                    s = S::Background;
                    post(kApplicationDidEnterBackgroundNotification);
                }
                break;
            case S::Background:
                post(kApplicationWillEnterForegroundNotification);
                s = S::Inactive;
                break;
        }
    }
}

}  // namespace fnd
