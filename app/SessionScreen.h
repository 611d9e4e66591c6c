#pragma once
// A screen laid on the window itself (neither pushed nor presented) that has more to end than its view when
// the session it was opened in ends.
class SessionScreen {
public:
    virtual ~SessionScreen() = default;
    // The session is over: the screen closes as its own cancel closes it, leaving nothing for the next user.
    virtual void sessionDidEnd() = 0;
};
