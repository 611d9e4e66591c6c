/*
 * Forwards each operation of a plain facade to the process's shared one, where the overrides do
 * the work. Because the forwarding calls are virtual, an operation that the shared object did not
 * override would land here again and call itself without end. The delegate is the only state kept
 * here, guarded by its own lock.
 */
#include "reader/v50/QmEMV.h"

#include "reader/v50/QmEMVEx.h"

namespace v50 {

std::shared_ptr<QmEMV> QmEMV::sharedQmEMV() { return QmEMVEx::shared(); }

std::string QmEMV::getApiVersion() { return sharedQmEMV()->getApiVersion(); }
int QmEMV::getQmEMVState() { return sharedQmEMV()->getQmEMVState(); }
void QmEMV::getDeviceInfo() { sharedQmEMV()->getDeviceInfo(); }
void QmEMV::getCardNumber() { sharedQmEMV()->getCardNumber(); }
bool QmEMV::showBalance(uint32_t amount) { return sharedQmEMV()->showBalance(amount); }
void QmEMV::startPOS(const std::string& orderId, const std::string& transLogo, int32_t cash, int transactType) {
    sharedQmEMV()->startPOS(orderId, transLogo, cash, transactType);
}
void QmEMV::sendPayResultWithAuthData(const std::string& authData, const std::string& authCode,
                                      const std::string& rspCode, const std::string& issuerScript,
                                      const std::string& emvResult, const std::string& reverFlag) {
    sharedQmEMV()->sendPayResultWithAuthData(authData, authCode, rspCode, issuerScript, emvResult, reverFlag);
}
bool QmEMV::cancelWaitForCard() { return sharedQmEMV()->cancelWaitForCard(); }
bool QmEMV::cancelPinInput() { return sharedQmEMV()->cancelPinInput(); }
bool QmEMV::blueToothIsEnable() { return sharedQmEMV()->blueToothIsEnable(); }
bool QmEMV::isBTConnected() { return sharedQmEMV()->isBTConnected(); }
void QmEMV::scanBTDevice(int seconds) { sharedQmEMV()->scanBTDevice(seconds); }
void QmEMV::stopScanBT() { sharedQmEMV()->stopScanBT(); }
void QmEMV::connectBT(const dev::BlePeripheralPtr& peripheral, int connectTimeout) {
    sharedQmEMV()->connectBT(peripheral, connectTimeout);
}
void QmEMV::disconnectBT() { sharedQmEMV()->disconnectBT(); }

void QmEMV::setDelegate(std::weak_ptr<QmEMVDelegate> delegate) {
    {
        std::lock_guard lock(delegateLock_);
        delegate_ = delegate;
    }
    auto shared = sharedQmEMV();
    // The comparison ends the forwarding: on the shared object itself the call would recurse
    // forever.
    if (shared.get() != this) shared->setDelegate(std::move(delegate));
}

std::shared_ptr<QmEMVDelegate> QmEMV::delegate() const {
    std::lock_guard lock(delegateLock_);
    // Null once the delegate is gone. The returned pointer keeps it alive during a report, which
    // the caller makes after the lock is released.
    return delegate_.lock();
}

}  // namespace v50
