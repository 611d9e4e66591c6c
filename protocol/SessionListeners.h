#pragma once
// The one end of a session, whoever ends it (the person logging out, the back end answering "0001" or "0002",
// a login screen that comes up over a session): the user information is emptied at once, then what the layers
// above have registered runs (the application closes what is left of the session on screen). The protocol layer
// knows only this list, not what is on it. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "platform/foundation/Object.h"

class SessionListeners : public fnd::Object {
public:
    using Listener = std::function<void()>;

    // Runs `listener` at every session end from now on, after the user information is emptied and in the order
    // added; the number returned removes it.
    static uint64_t add(Listener listener);
    static void remove(uint64_t id);
    // Ends the session.
    static void endSession();

private:
    static std::shared_ptr<SessionListeners> shared();

    std::map<uint64_t, Listener> listeners_;
    uint64_t next_ = 1;
};
