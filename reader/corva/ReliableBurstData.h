#pragma once
// The burst sender of one transparent-UART peripheral: switches the module's vendor command mode on and asks
// for credit on the air-patch characteristic, and writes the command frames routed to it. The credit answer
// is not used, so every frame goes with response. Writes are serialised by the sender's lock.
#include <memory>
#include <string>

#include "platform/device/BlePeripheral.h"
#include "platform/foundation/Sync.h"

namespace corva {

class ReliableBurstData;

class ReliableBurstDataDelegate {
public:
    virtual ~ReliableBurstDataDelegate() = default;
    virtual void reliableBurstData(ReliableBurstData& sender, const dev::BleCharacteristicPtr& characteristic) = 0;
};

class ReliableBurstData {
public:
    static constexpr uint8_t kVendorMPEnable = 0x03;
    static constexpr uint8_t kCreditRequest = 0x24;

    static std::string version() { return "1.0"; }

    // Stores the peripheral and its air-patch characteristic, enables the vendor command mode the first time
    // and sends the credit request each time. Nothing without a characteristic.
    void enableReliableBurstTransmit(const dev::BlePeripheralPtr& peripheral,
                                     const dev::BleCharacteristicPtr& airPatchCharacteristic);
    // Notifications of the air-patch characteristic on, then 0x03 on it.
    void sendVendorMPEnable();
    // Writes one frame to `characteristic` of the stored peripheral, with response.
    void reliableBurstTransmit(fnd::ByteView frame, const dev::BleCharacteristicPtr& characteristic);

    bool vendorMPEnable() const;
    void setDelegate(std::weak_ptr<ReliableBurstDataDelegate> delegate);
    std::shared_ptr<ReliableBurstDataDelegate> delegate() const;

private:
    void sendVendorMPEnableLocked();

    mutable fnd::Mutex m_;
    dev::BlePeripheralPtr peripheral_;
    dev::BleCharacteristicPtr airPatchCharacteristic_;
    dev::BleCharacteristicPtr transparentDataWriteChar_;
    bool vendorMPEnable_ = false;
    std::weak_ptr<ReliableBurstDataDelegate> delegate_;
};

}  // namespace corva
