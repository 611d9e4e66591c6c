#pragma once
// What the request layer and the session need of the application delegate: the login panel and the
// network-failure message (what a session's end does is registered with SessionListeners). The application delegate implements it; the layer finds it as the shared
// application's delegate.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/ui/Window.h"

class AppDelegateServices {
public:
    virtual ~AppDelegateServices() = default;
    // Presents the login panel unless one is already up.
    virtual void showLoginPanel() = 0;
    virtual void openLoginViewController() = 0;
    // The login panel has gone, with a user logged in or without one.
    virtual void loginPanelClosed() {}
    // "网络连接失败" over the sender when it is a screen or a view; nothing otherwise (also for no sender).
    virtual void connectdFail(const std::shared_ptr<fnd::Object>& sender) = 0;
    // The application window, whose root screen presents the modal screens of the layers below the
    // application; nothing before start-up made it.
    virtual const std::shared_ptr<ui::Window>& window() const {
        static const std::shared_ptr<ui::Window> none;
        return none;
    }

    // The shared application's delegate when it offers these services, else nothing.
    static std::shared_ptr<AppDelegateServices> defaultDelegate();

    // The API endpoint for the stored index "ApiIndex": 0 the server by name, 1 its first fixed address,
    // anything else its second. Requests to a fixed address verify the server's host name.
    static std::string apiURLString();
    static int64_t getApiIndexValue();
    // Moves "ApiIndex" to the next endpoint, modulo 3.
    static void setApiIndexValue();
};
