#pragma once
// Notifications by name, delivered synchronously on the posting thread, to every matching registration in
// the order of registration.
//
//   auto& nc = fnd::NotificationCenter::defaultCenter();
//   nc.addObserver(this, "kNotif_SignalStart_AE", nullptr, [w = weakSelf()](const fnd::Notification& n) {...});
//   nc.post("kNotif_SignalStart_AE", decoder);             // object: matched by identity
//   nc.removeObserver(this);                               // every registration of this observer
//
// A registration with an empty name receives every name; one with a null object receives every object. A
// registration removed while a post is being delivered is not called after its removal. The default
// centre belongs to the world (fresh in each test).
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace fnd {

struct Notification {
    std::string name;
    std::shared_ptr<Object> object;
    Value userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // Returns a token that removeObserver(token) also accepts (for registrations without an observer).
    const void* addObserver(const void* observer, std::string name, const void* object, Callback callback);
    void post(std::string name, std::shared_ptr<Object> object = nullptr, Value userInfo = {});
    void post(const Notification& notification);
    // Removes every registration of the observer (or the one registration the token names).
    void removeObserver(const void* observer);
    // Removes the observer's registrations for that name (empty: any) and object (null: any).
    void removeObserver(const void* observer, std::string_view name, const void* object = nullptr);

private:
    struct Registration {
        const void* observer;
        std::string name;
        const void* object;
        Callback callback;
        bool removed = false;
    };
    std::mutex m_;
    std::vector<std::shared_ptr<Registration>> registrations_;
};

}  // namespace fnd
