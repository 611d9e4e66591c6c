/*
 * Connects location managers and the geocoder to a simulated device through one shared,
 * mutex-guarded State. Starting a manager registers it there; the simulator's deliveries collect
 * the registered managers under the lock and call their delegates on the main thread. Geocoding
 * requests go to the installed provider, whose answer also returns through the main thread.
 */
#include "platform/device/Location.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/Shared.h"
#include "platform/foundation/Thread.h"

namespace dev {

namespace {

struct State {
    std::mutex m;
    // Weak, so that being registered does not keep a manager alive.
    std::vector<std::weak_ptr<LocationManager>> managers;
    bool servicesEnabled = true;
    int status = kAuthorizationNotDetermined;
    int requests = 0;
    LocationSimulator::Provider provider;
};

std::shared_ptr<State> state() { return fnd::Shared<State>::instance(); }

constexpr int kGeocodeNoService = 2;

}  // namespace

void LocationManager::setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) { delegate_ = std::move(delegate); }

// Just counts the request; the status changes through LocationSimulator::setAuthorizationStatus().
void LocationManager::requestWhenInUseAuthorization() {
    auto s = state();
    std::lock_guard lock(s->m);
    ++s->requests;
}

void LocationManager::startUpdatingLocation() {
    if (updating_) return;
    updating_ = true;
    auto s = state();
    std::lock_guard lock(s->m);
    std::erase_if(s->managers, [](const auto& w) { return w.expired(); });
    // shared_from_this() needs a manager already owned by a shared_ptr.
    s->managers.push_back(std::static_pointer_cast<LocationManager>(shared_from_this()));
}

// The registration stays in the list; deliveries check isUpdating() and pass over a stopped
// manager.
void LocationManager::stopUpdatingLocation() { updating_ = false; }

bool LocationManager::locationServicesEnabled() {
    auto s = state();
    std::lock_guard lock(s->m);
    return s->servicesEnabled;
}

int LocationManager::authorizationStatus() {
    auto s = state();
    std::lock_guard lock(s->m);
    return s->status;
}

void Geocoder::reverseGeocodeLocation(Coordinate coordinate, Completion completion) {
    LocationSimulator::Provider provider;
    {
        auto s = state();
        std::lock_guard lock(s->m);
        // Copied so that the provider runs without the lock; one that called back into the
        // simulator would otherwise deadlock.
        provider = s->provider;
    }
    auto answer = [completion = std::move(completion)](std::vector<Placemark> placemarks, int error) {
        fnd::performOnMainThread([completion, placemarks = std::move(placemarks), error] {
            if (completion) completion(placemarks, error);
        });
    };
    if (provider) {
        provider(coordinate, std::move(answer));
    } else {
        // Takes the same route as a provider's answer, so the completion gets an empty list and
        // error 2 on the main thread.
        answer({}, kGeocodeNoService);
    }
}

namespace {

template <class F>
void forEachUpdatingManager(F f) {
    // Strong references keep the managers alive until the main-thread block has run, and the lock
    // is released before any delegate is called.
    std::vector<std::shared_ptr<LocationManager>> live;
    {
        auto s = state();
        std::lock_guard lock(s->m);
        for (const auto& w : s->managers) {
            if (auto m = w.lock()) live.push_back(std::move(m));
        }
    }
    fnd::performOnMainThread([live = std::move(live), f] {
        for (const auto& m : live) f(*m);
    });
}

}  // namespace

void LocationSimulator::deliverLocations(std::vector<Coordinate> locations) {
    forEachUpdatingManager([locations](LocationManager& m) {
        // Checked when the block runs, since the manager may have stopped after the delivery was
        // queued.
        if (!m.isUpdating()) return;
        if (auto d = m.delegate_.lock()) d->locationManagerDidUpdateLocations(m, locations);
    });
}

void LocationSimulator::failWithError(int code) {
    forEachUpdatingManager([code](LocationManager& m) {
        if (!m.isUpdating()) return;
        // The delegate is held weakly and may be gone by now, in which case the error is dropped.
        if (auto d = m.delegate_.lock()) d->locationManagerDidFailWithError(m, code);
    });
}

void LocationSimulator::setServicesEnabled(bool enabled) {
    auto s = state();
    std::lock_guard lock(s->m);
    s->servicesEnabled = enabled;
}

void LocationSimulator::setAuthorizationStatus(int status) {
    auto s = state();
    std::lock_guard lock(s->m);
    s->status = status;
}

int LocationSimulator::authorizationRequests() {
    auto s = state();
    std::lock_guard lock(s->m);
    return s->requests;
}

void LocationSimulator::setGeocodeProvider(Provider provider) {
    auto s = state();
    std::lock_guard lock(s->m);
    s->provider = std::move(provider);
}

}  // namespace dev
