/*
 * Holds one peripheral with its air-patch characteristic and passes command frames on as writes
 * with response. enableReliableBurstTransmit must run first with a characteristic, because it
 * alone stores the peripheral; until then a frame is dropped silently. The methods share this
 * state under m_.
 */
#include "reader/corva/ReliableBurstData.h"

#include <mutex>

namespace corva {

void ReliableBurstData::enableReliableBurstTransmit(const dev::BlePeripheralPtr& peripheral,
                                                    const dev::BleCharacteristicPtr& airPatchCharacteristic) {
    if (!airPatchCharacteristic) return;
    std::lock_guard lock(m_);
    airPatchCharacteristic_ = airPatchCharacteristic;
    peripheral_ = peripheral;
    // The flag is never reset, so later calls on this object send only the credit request. The
    // lock is already held here, hence the Locked variant.
    if (!vendorMPEnable_) sendVendorMPEnableLocked();
    if (peripheral_) peripheral_->writeValue(fnd::Bytes{kCreditRequest}, airPatchCharacteristic_, dev::BleWriteType::WithResponse);
}

void ReliableBurstData::sendVendorMPEnable() {
    std::lock_guard lock(m_);
    sendVendorMPEnableLocked();
}

void ReliableBurstData::sendVendorMPEnableLocked() {
    if (!airPatchCharacteristic_ || !peripheral_) return;
    // Notifications are asked for before the write, so that an answer to it can arrive as one.
    peripheral_->setNotifyValue(true, airPatchCharacteristic_);
    peripheral_->writeValue(fnd::Bytes{kVendorMPEnable}, airPatchCharacteristic_, dev::BleWriteType::WithResponse);
    vendorMPEnable_ = true;
}

void ReliableBurstData::reliableBurstTransmit(fnd::ByteView frame, const dev::BleCharacteristicPtr& characteristic) {
    std::lock_guard lock(m_);
    // A null characteristic keeps the one used last.
    if (characteristic && characteristic != transparentDataWriteChar_) transparentDataWriteChar_ = characteristic;
    if (!peripheral_ || !transparentDataWriteChar_) return;
    peripheral_->writeValue(fnd::Bytes(frame.begin(), frame.end()), transparentDataWriteChar_,
                            dev::BleWriteType::WithResponse);
}

bool ReliableBurstData::vendorMPEnable() const {
    std::lock_guard lock(m_);
    return vendorMPEnable_;
}

void ReliableBurstData::setDelegate(std::weak_ptr<ReliableBurstDataDelegate> delegate) {
    std::lock_guard lock(m_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<ReliableBurstDataDelegate> ReliableBurstData::delegate() const {
    std::lock_guard lock(m_);
    // Null once the delegate has been destroyed, since only a weak reference is kept.
    return delegate_.lock();
}

}  // namespace corva
