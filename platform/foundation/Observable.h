#pragma once
// Key-value observing between an object's own parts: observers of a key path hear, synchronously on the
// setter's thread, a "will change" (when they asked for it) and a "did change" for every set, exactly
// once per set even when the new value equals the old one.
//
//   struct Validator {
//       fnd::KeyValueObservers observers;
//       fnd::Observable<int> state{observers, "KvoKeyPath_ValidateSignalResult_GA", 0};
//   };
//   v.observers.addObserver(this, "KvoKeyPath_ValidateSignalResult_GA",
//                           [](const fnd::KeyValueChange& c) { if (!c.prior) ...; });
//   v.state.set(1);   // observers run inside this call
//   v.state.setWithoutNotifying(0);
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fnd {

struct KeyValueChange {
    std::string_view keyPath;
    bool prior;  // true: before the change ("will"); false: after it ("did")
};

class KeyValueObservers {
public:
    using Callback = std::function<void(const KeyValueChange&)>;

    // `prior`: also call before each change. Returns a token that removeObserver accepts.
    const void* addObserver(const void* observer, std::string keyPath, Callback callback, bool prior = false);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, std::string_view keyPath);

    void willChange(std::string_view keyPath);
    void didChange(std::string_view keyPath);

private:
    struct Registration {
        const void* observer;
        std::string keyPath;
        Callback callback;
        bool prior;
        bool removed = false;
    };
    void notify(std::string_view keyPath, bool prior);

    std::mutex m_;
    std::vector<std::shared_ptr<Registration>> registrations_;
};

template <class T>
class Observable {
public:
    Observable(KeyValueObservers& observers, std::string keyPath, T initial = T{})
        : observers_(observers), keyPath_(std::move(keyPath)), value_(std::move(initial)) {}

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    const std::string& keyPath() const { return keyPath_; }

    void set(T value) {
        observers_.willChange(keyPath_);
        value_ = std::move(value);
        observers_.didChange(keyPath_);
    }
    Observable& operator=(T value) {
        set(std::move(value));
        return *this;
    }
    void setWithoutNotifying(T value) { value_ = std::move(value); }

private:
    KeyValueObservers& observers_;
    std::string keyPath_;
    T value_;
};

}  // namespace fnd
