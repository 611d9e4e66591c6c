/*
 * Holds one process-wide set of device values and hands out copies of them. The getters and
 * setters go through read() and write(), which take a member pointer and lock a single mutex
 * around the access, so calls from several threads do not tear a value. The vendor identifier is
 * the exception, being made when first asked for.
 */
#include "platform/foundation/DeviceInfo.h"

#include <mutex>

#include "platform/foundation/Crypto.h"

namespace fnd {

namespace {

// The initializers here are the defaults that reset() restores.
struct DeviceState {
    std::string systemVersion = "7.1";
    std::string model = "iPhone";
    std::string machine = "iPhone6,2";
    std::string name = "iPhone";
    ScreenBounds screenBounds{320, 568};
    double screenScale = 2;
    std::string identifierForVendor;  // made on first use
};

std::mutex g_mutex;

// Call with g_mutex held, since the reference leads to shared data.
DeviceState& state() {
    static DeviceState s;
    return s;
}

template <class T>
T read(T DeviceState::*field) {
    // The result is copied out before the lock is released.
    std::lock_guard lock(g_mutex);
    return state().*field;
}

template <class T>
void write(T DeviceState::*field, T value) {
    std::lock_guard lock(g_mutex);
    state().*field = std::move(value);
}

}  // namespace

std::string DeviceInfo::systemVersion() { return read(&DeviceState::systemVersion); }
std::string DeviceInfo::model() { return read(&DeviceState::model); }
std::string DeviceInfo::machine() { return read(&DeviceState::machine); }
std::string DeviceInfo::name() { return read(&DeviceState::name); }
ScreenBounds DeviceInfo::screenBounds() { return read(&DeviceState::screenBounds); }
double DeviceInfo::screenScale() { return read(&DeviceState::screenScale); }

std::string DeviceInfo::identifierForVendor() {
    std::lock_guard lock(g_mutex);
    // Check and creation share one lock, so two first callers get the same identifier; calling
    // read() here would lock the mutex twice. Setting an empty text makes a new identifier on the
    // next call.
    if (state().identifierForVendor.empty()) state().identifierForVendor = crypto::uuidV4();
    return state().identifierForVendor;
}

void DeviceInfo::setSystemVersion(std::string value) { write(&DeviceState::systemVersion, std::move(value)); }
void DeviceInfo::setModel(std::string value) { write(&DeviceState::model, std::move(value)); }
void DeviceInfo::setMachine(std::string value) { write(&DeviceState::machine, std::move(value)); }
void DeviceInfo::setName(std::string value) { write(&DeviceState::name, std::move(value)); }
void DeviceInfo::setScreenBounds(ScreenBounds value) { write(&DeviceState::screenBounds, value); }
void DeviceInfo::setScreenScale(double value) { write(&DeviceState::screenScale, value); }
void DeviceInfo::setIdentifierForVendor(std::string value) {
    write(&DeviceState::identifierForVendor, std::move(value));
}

void DeviceInfo::reset() {
    std::lock_guard lock(g_mutex);
    state() = DeviceState{};
}

}  // namespace fnd
