#pragma once
// The root of the object model shared by every target, delegate, registry-made object and Value handle.
// Objects are created through make<T>(...): constructed, then init(), so that an object can schedule work
// on itself or hand itself out (weakSelf/sharedSelf) while it initialises.
//
// Delegates, observers and action targets are held weak (std::weak_ptr); delayed calls and timers hold
// their target until they fire or are cancelled (RunLoop.h). A helper that nobody owns while its work
// runs keeps itself alive with retainUntilDone() and lets go with workDone(); the world drops such
// objects when it ends.
#include <memory>
#include <utility>

namespace fnd {

class Object;

namespace detail {
void retainObject(std::shared_ptr<Object> object);
void releaseObject(const Object* object);
}  // namespace detail

class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;

protected:
    // Second phase of construction; the object is already owned by a shared_ptr here.
    virtual void init() {}

    template <class T = Object>
    std::shared_ptr<T> sharedSelf() { return std::static_pointer_cast<T>(shared_from_this()); }
    template <class T = Object>
    std::weak_ptr<T> weakSelf() { return std::static_pointer_cast<T>(shared_from_this()); }

    // Keeps this object alive until workDone(), however many times it was called.
    void retainUntilDone() { detail::retainObject(shared_from_this()); }
    void workDone() { detail::releaseObject(this); }

    template <class T, class... Args>
    friend std::shared_ptr<T> make(Args&&... args);
};

template <class T, class... Args>
std::shared_ptr<T> make(Args&&... args) {
    auto object = std::make_shared<T>(std::forward<Args>(args)...);
    static_cast<Object&>(*object).init();
    return object;
}

}  // namespace fnd
