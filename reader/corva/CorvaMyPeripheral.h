#pragma once
// One peripheral carrying a transparent-UART module: its characteristics, command frame writes to TRANS_RX,
// reply notifications of TRANS_TX, revision reads and the module's vendor commands on the air-patch
// characteristic (mode enable 0x03, memory read 0x08, memory write 0x09), whose events it decodes for its
// delegates. Fields are set on the link's queue and read from the sender's thread, so each is guarded.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/device/BlePeripheral.h"
#include "platform/foundation/Sync.h"
#include "reader/corva/ReliableBurstData.h"

namespace corva {

// A failed vendor command: a short failure title as domain, a negative code and a description.
struct CorvaISError {
    std::string domain;
    int code = 0;
    std::string errorDescription;

    const std::string& localizedDescription() const { return errorDescription; }
};

class CorvaMyPeripheral;

// Every operation is optional.
class MyPeripheralDelegate {
public:
    virtual ~MyPeripheralDelegate() = default;
    virtual void didReceiveTransparentData(CorvaMyPeripheral&, fnd::ByteView /*data*/) {}
    virtual void didSendTransparentDataStatus(CorvaMyPeripheral&, const std::optional<dev::BleError>&) {}
    virtual void didUpdateTransDataNotifyStatus(CorvaMyPeripheral&, bool /*notify*/) {}
    virtual void didUpdateHardwareRevision(CorvaMyPeripheral&, const std::string&, const std::optional<dev::BleError>&) {}
    virtual void didUpdateFirmwareRevision(CorvaMyPeripheral&, const std::string&, const std::optional<dev::BleError>&) {}
    virtual void didReceiveMemoryAddress(CorvaMyPeripheral&, fnd::ByteView /*address*/, int /*length*/,
                                         fnd::ByteView /*data*/) {}
    virtual void didWriteMemoryAddress(CorvaMyPeripheral&, const std::optional<CorvaISError>&) {}
};

class CorvaMyPeripheral {
public:
    enum ConnectStatus : uint8_t { kNotConnected = 0, kConnecting = 1, kConnected = 2 };
    enum WriteType { kWithResponse = 0, kWithoutResponse = 1 };
    static constexpr uint8_t kReadMemory = 0x08;
    static constexpr uint8_t kWriteMemory = 0x09;
    static constexpr size_t kMaxMemoryWrite = 16;

    CorvaMyPeripheral();

    // Writes one command frame: 0 written with response (or nothing written), 1 handed to the burst sender.
    int sendTransparentData(fnd::ByteView data, int type);
    void setTransDataNotification(bool on);
    void readHardwareRevision();
    void readFirmwareRevision();
    void sendVendorMPEnable();
    void readMemoryValue(uint16_t address, uint16_t length);
    void writeMemoryValue(uint16_t address, uint16_t length, fnd::ByteView data);
    // Decodes one vendor event of the air-patch characteristic and reports it to the proprietary delegate.
    void updateAirPatchEvent(fnd::ByteView event);

    ReliableBurstData& transmit() { return transmit_; }

    // Accessors.
    dev::BlePeripheralPtr peripheral() const { return get(&Fields::peripheral); }
    void setPeripheral(dev::BlePeripheralPtr p) { set(&Fields::peripheral, std::move(p)); }
    std::string advName() const { return get(&Fields::advName); }
    void setAdvName(std::string name) { set(&Fields::advName, std::move(name)); }
    uint8_t connectStaus() const { return get(&Fields::connectStaus); }
    void setConnectStaus(uint8_t s) { set(&Fields::connectStaus, s); }
    bool canSendData() const { return get(&Fields::canSendData); }
    void setCanSendData(bool on) { set(&Fields::canSendData, on); }
    bool vendorMPEnable() const { return get(&Fields::vendorMPEnable); }
    bool isNotifying() const { return get(&Fields::isNotifying); }
    void setIsNotifying(bool on) { set(&Fields::isNotifying, on); }

    dev::BleCharacteristicPtr transparentDataWriteChar() const { return get(&Fields::transparentDataWriteChar); }
    void setTransparentDataWriteChar(dev::BleCharacteristicPtr c) { set(&Fields::transparentDataWriteChar, std::move(c)); }
    dev::BleCharacteristicPtr transparentDataReadChar() const { return get(&Fields::transparentDataReadChar); }
    void setTransparentDataReadChar(dev::BleCharacteristicPtr c) { set(&Fields::transparentDataReadChar, std::move(c)); }
    dev::BleCharacteristicPtr connectionParameterChar() const { return get(&Fields::connectionParameterChar); }
    void setConnectionParameterChar(dev::BleCharacteristicPtr c) { set(&Fields::connectionParameterChar, std::move(c)); }
    dev::BleCharacteristicPtr airPatchChar() const { return get(&Fields::airPatchChar); }
    void setAirPatchChar(dev::BleCharacteristicPtr c) { set(&Fields::airPatchChar, std::move(c)); }
    dev::BleCharacteristicPtr hardwareRevisionChar() const { return get(&Fields::hardwareRevisionChar); }
    void setHardwareRevisionChar(dev::BleCharacteristicPtr c) { set(&Fields::hardwareRevisionChar, std::move(c)); }
    dev::BleCharacteristicPtr firmwareRevisionChar() const { return get(&Fields::firmwareRevisionChar); }
    void setFirmwareRevisionChar(dev::BleCharacteristicPtr c) { set(&Fields::firmwareRevisionChar, std::move(c)); }
    // The other Device Information characteristics, stored only, by UUID ("2A29" …).
    void setDeviceInfoChar(const dev::BleUuid& uuid, dev::BleCharacteristicPtr c);
    dev::BleCharacteristicPtr deviceInfoChar(const dev::BleUuid& uuid) const;

    std::shared_ptr<MyPeripheralDelegate> transDataDelegate() const { return get(&Fields::transDataDelegate).lock(); }
    void setTransDataDelegate(std::weak_ptr<MyPeripheralDelegate> d) { set(&Fields::transDataDelegate, std::move(d)); }
    std::shared_ptr<MyPeripheralDelegate> proprietaryDelegate() const { return get(&Fields::proprietaryDelegate).lock(); }
    void setProprietaryDelegate(std::weak_ptr<MyPeripheralDelegate> d) { set(&Fields::proprietaryDelegate, std::move(d)); }
    std::shared_ptr<MyPeripheralDelegate> deviceInfoDelegate() const { return get(&Fields::deviceInfoDelegate).lock(); }
    void setDeviceInfoDelegate(std::weak_ptr<MyPeripheralDelegate> d) { set(&Fields::deviceInfoDelegate, std::move(d)); }

private:
    struct Fields {
        dev::BlePeripheralPtr peripheral;
        std::string advName;
        uint8_t connectStaus = kNotConnected;
        bool canSendData = false;
        bool vendorMPEnable = false;
        bool isNotifying = false;
        dev::BleCharacteristicPtr transparentDataWriteChar, transparentDataReadChar, connectionParameterChar,
            airPatchChar, hardwareRevisionChar, firmwareRevisionChar;
        std::vector<std::pair<dev::BleUuid, dev::BleCharacteristicPtr>> deviceInfo;
        std::weak_ptr<MyPeripheralDelegate> transDataDelegate, proprietaryDelegate, deviceInfoDelegate;
    };
    template <class T>
    T get(T Fields::*field) const {
        std::lock_guard lock(m_);
        return f_.*field;
    }
    template <class T>
    void set(T Fields::*field, T value) {
        std::lock_guard lock(m_);
        f_.*field = std::move(value);
    }
    // Writes to the air-patch characteristic with response, enabling the vendor mode first when needed.
    void vendorCommand(const fnd::Bytes& command);
    void read(dev::BleCharacteristicPtr Fields::*field);

    mutable fnd::Mutex m_;
    Fields f_;
    ReliableBurstData transmit_;
};

}  // namespace corva
