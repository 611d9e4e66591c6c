/*
 * Provides the shared controller instance and the accessors for its guarded state. The delegate
 * and the two dictionaries are copied or replaced under one mutex, so a reader on another thread
 * gets a whole value, while the retry count and the connecting flag are atomics written without
 * that lock.
 */
#include "reader/zenta/emvdevice/EmvDevice_BluetoothController.h"

#include <mutex>

#include "platform/foundation/Shared.h"

namespace zenta {

std::shared_ptr<EmvDevice_BluetoothController> EmvDevice_BluetoothController::sharedController() {
    return fnd::Shared<EmvDevice_BluetoothController>::instance();
}

void EmvDevice_BluetoothController::setDelegate(std::weak_ptr<EmvDevice_BluetoothControllerDelegate> delegate) {
    std::lock_guard guard(lock_);
    delegate_ = std::move(delegate);
}

// Turns the weak pointer into a strong one, or null once the delegate is gone. The lock is
// released on return, so a callback made through the result may call back into this controller.
std::shared_ptr<EmvDevice_BluetoothControllerDelegate> EmvDevice_BluetoothController::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

fnd::Dictionary EmvDevice_BluetoothController::connectBTv4TimerDict() const {
    std::lock_guard guard(lock_);
    return connectBTv4TimerDict_;
}
void EmvDevice_BluetoothController::setConnectBTv4TimerDict(fnd::Dictionary d) {
    std::lock_guard guard(lock_);
    connectBTv4TimerDict_ = std::move(d);
}
fnd::Dictionary EmvDevice_BluetoothController::tempConnectingPeripheral() const {
    std::lock_guard guard(lock_);
    return tempConnectingPeripheral_;
}
void EmvDevice_BluetoothController::setTempConnectingPeripheral(fnd::Dictionary d) {
    std::lock_guard guard(lock_);
    tempConnectingPeripheral_ = std::move(d);
}
void EmvDevice_BluetoothController::updateConnectRetryCountBTv4(int count, const std::string& /*callFrom*/) {
    connectRetryCountBTv4_.store(count);
}
void EmvDevice_BluetoothController::updateIsConnectingBTv4Device(bool isConnecting, const std::string& /*callFrom*/) {
    isConnectingBTv4Device_.store(isConnecting);
}

}  // namespace zenta
