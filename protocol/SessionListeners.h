#pragma once
// A session's start and its one end. The start is announced by the login screen once its user is logged in and it
// has closed; what the layers above have registered for it runs then (the payments of that user kept without a
// known outcome are asked about). The end, whoever ends it (the person logging out, the back end answering "0001"
// or "0002", a login screen that comes up over a session): the user information is emptied at once, then what the
// layers above have registered runs (the application closes what is left of the session on screen). The protocol
// layer knows only these lists, not what is on them. Main thread only.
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
    // Runs `listener` at every session start from now on, in the order added; the number returned removes it.
    static uint64_t addStart(Listener listener);
    static void remove(uint64_t id);
    // Ends the session.
    static void endSession();
    // The session of the user now logged in has started.
    static void startSession();

private:
    static std::shared_ptr<SessionListeners> shared();
    static void run(std::map<uint64_t, Listener> SessionListeners::*list);

    std::map<uint64_t, Listener> listeners_;
    std::map<uint64_t, Listener> starters_;
    uint64_t next_ = 1;
};
