/*
 * Routes command frames to the burst sender or to a plain write with response, and builds and
 * decodes the module's vendor commands. Vendor commands go through one path that enables the
 * vendor mode before the first of them; their answers come back through updateAirPatchEvent.
 * Pointers are copied out under the lock, so calls on the peripheral run without the lock held.
 */
#include "reader/corva/CorvaMyPeripheral.h"

#include <algorithm>
#include <mutex>

namespace corva {

CorvaMyPeripheral::CorvaMyPeripheral() = default;

int CorvaMyPeripheral::sendTransparentData(fnd::ByteView data, int type) {
    auto peripheral = this->peripheral();
    auto chr = transparentDataWriteChar();
    if (!canSendData() || !chr) return 0;
    const uint8_t needed = type == kWithoutResponse ? dev::kBlePropertyWriteWithoutResponse : dev::kBlePropertyWrite;
    // The requested type counts only if the characteristic offers it. Without response falls back
    // to a plain write when that property is missing, and with response falls back to the burst
    // sender when the write property is missing.
    const bool plain = type == kWithoutResponse ? !(chr->properties() & needed) : (chr->properties() & needed);
    if (!plain) {
        transmit_.reliableBurstTransmit(data, chr);
        return 1;
    }
    if (peripheral) peripheral->writeValue(fnd::Bytes(data.begin(), data.end()), chr, dev::BleWriteType::WithResponse);
    return 0;
}

void CorvaMyPeripheral::setTransDataNotification(bool on) {
    auto peripheral = this->peripheral();
    auto chr = transparentDataReadChar();
    if (peripheral && chr) peripheral->setNotifyValue(on, chr);
}

void CorvaMyPeripheral::read(dev::BleCharacteristicPtr Fields::*field) {
    auto peripheral = this->peripheral();
    auto chr = get(field);
    if (peripheral && chr) peripheral->readValue(chr);
}

void CorvaMyPeripheral::readHardwareRevision() { read(&Fields::hardwareRevisionChar); }
void CorvaMyPeripheral::readFirmwareRevision() { read(&Fields::firmwareRevisionChar); }

void CorvaMyPeripheral::sendVendorMPEnable() {
    auto peripheral = this->peripheral();
    auto chr = airPatchChar();
    if (!chr) return;
    if (peripheral) {
        // Notification is requested before the enable byte is written, so that events can already
        // arrive when the module answers.
        peripheral->setNotifyValue(true, chr);
        peripheral->writeValue(fnd::Bytes{ReliableBurstData::kVendorMPEnable}, chr, dev::BleWriteType::WithResponse);
    }
    set(&Fields::vendorMPEnable, true);
}

void CorvaMyPeripheral::vendorCommand(const fnd::Bytes& command) {
    auto chr = airPatchChar();
    if (!chr) return;
    if (!vendorMPEnable()) sendVendorMPEnable();
    if (auto peripheral = this->peripheral()) peripheral->writeValue(command, chr, dev::BleWriteType::WithResponse);
}

void CorvaMyPeripheral::readMemoryValue(uint16_t address, uint16_t length) {
    vendorCommand({kReadMemory, uint8_t(address >> 8), uint8_t(address & 0xFF), uint8_t(length & 0xFF)});
}

void CorvaMyPeripheral::writeMemoryValue(uint16_t address, uint16_t length, fnd::ByteView data) {
    // The smallest of the three limits wins: length 20 with 18 data bytes sends 16. The count byte
    // carries n, so it always matches the bytes that follow.
    const size_t n = std::min({size_t(length), kMaxMemoryWrite, data.size()});
    fnd::Bytes command(4 + n);
    command[0] = kWriteMemory;
    command[1] = uint8_t(address >> 8);
    command[2] = uint8_t(address & 0xFF);
    command[3] = uint8_t(n);
    std::copy(data.begin(), data.begin() + n, command.begin() + 4);
    vendorCommand(command);
}

void CorvaMyPeripheral::updateAirPatchEvent(fnd::ByteView event) {
    if (event.size() < 2) return;
    const uint8_t status = event[0];
    auto delegate = proprietaryDelegate();
    switch (event[1]) {
    case kReadMemory: {
        // An event is status, command, two address bytes, a count and the data: 00 08 12 34 02 AA
        // BB gives address 12 34 and two bytes. A failed or truncated read is dropped without a
        // callback, unlike a failed write. The delegate gets views into the event, so it must copy
        // what it keeps.
        if (status != 0 || !delegate || event.size() < 5) return;
        const size_t n = event[4];
        if (event.size() < 5 + n) return;
        delegate->didReceiveMemoryAddress(*this, event.subspan(2, 2), int(n), event.subspan(5, n));
        return;
    }
    case kWriteMemory:
        if (!delegate) return;
        if (status == 0) return delegate->didWriteMemoryAddress(*this, std::nullopt);
        return delegate->didWriteMemoryAddress(*this, CorvaISError{"Write Memory Address fail!", -3, "Write to Xmemory fail!"});
    default:
        return;  // mode enable and credit answers need nothing
    }
}

void CorvaMyPeripheral::setDeviceInfoChar(const dev::BleUuid& uuid, dev::BleCharacteristicPtr c) {
    // The two revision UUIDs leave before m_ is taken, since their setters lock it themselves.
    if (uuid == dev::BleUuid("2A27")) return setHardwareRevisionChar(std::move(c));
    if (uuid == dev::BleUuid("2A26")) return setFirmwareRevisionChar(std::move(c));
    std::lock_guard lock(m_);
    // A UUID seen again replaces its entry, so the list holds one characteristic per UUID.
    for (auto& [u, chr] : f_.deviceInfo)
        if (u == uuid) {
            chr = std::move(c);
            return;
        }
    f_.deviceInfo.emplace_back(uuid, std::move(c));
}

dev::BleCharacteristicPtr CorvaMyPeripheral::deviceInfoChar(const dev::BleUuid& uuid) const {
    if (uuid == dev::BleUuid("2A27")) return hardwareRevisionChar();
    if (uuid == dev::BleUuid("2A26")) return firmwareRevisionChar();
    std::lock_guard lock(m_);
    for (auto& [u, chr] : f_.deviceInfo)
        if (u == uuid) return chr;
    return nullptr;
}

}  // namespace corva
