/*
 * Declares connection events as small interfaces with one pure virtual method apiece, so a
 * receiver takes on an event by deriving from its struct and must then define the method. Both
 * namespaces have an OnDeviceConnected and an OnError, but the methods carry BTv4 or BTv2 in their
 * names: one class can derive from both and still tell the calls apart, where equal signatures
 * would be met by a single override.
 */
#pragma once
// The scan-and-connection delegates of the engine facade: a receiver derives from fnd::Object and from the
// interfaces of the events it implements; the facade passes on only what the receiver implements.
#include <optional>
#include <string>
#include <vector>

#include "platform/device/BlePeripheral.h"
#include "platform/foundation/Value.h"

namespace zenta::GA_BTv4Delegate {

struct OnDeviceConnected {
    // Deleting a receiver through a pointer to this interface runs the receiver's own destructor
    // too; the other interfaces do the same.
    virtual ~OnDeviceConnected() = default;
    virtual void onBTv4DeviceConnected() = 0;
};
struct OnScanTimeout {
    virtual ~OnScanTimeout() = default;
    virtual void onBTv4ScanTimeout(const std::vector<dev::BlePeripheralPtr>& peripherals,
                                   const std::vector<int>& rssi) = 0;
};
struct OnError {
    virtual ~OnError() = default;
    virtual void onBTv4Error(int error) = 0;
};
struct OnDeviceDisconnectedWithDict {
    virtual ~OnDeviceDisconnectedWithDict() = default;
    // The dictionary is optional, so a receiver must test that it is there before reading an
    // entry.
    virtual void onBTv4DeviceDisconnectedWithDict(const std::optional<fnd::Dictionary>& dict) = 0;
};
struct OnDeviceDisconnectedIdentifier {
    virtual ~OnDeviceDisconnectedIdentifier() = default;
    virtual void onBTv4DeviceDisconnected(const std::string& identifier) = 0;
};
// The three disconnection events differ in what they carry: a dictionary, an identifier or
// nothing. Deriving from one does not bring in the others.
struct OnDeviceDisconnected {
    virtual ~OnDeviceDisconnected() = default;
    virtual void onBTv4DeviceDisconnected() = 0;
};
struct OnDidWriteData {
    virtual ~OnDidWriteData() = default;
    virtual void onBTv4DidWriteData() = 0;
};
struct OnPeripheralRetrievedByUUID {
    virtual ~OnPeripheralRetrievedByUUID() = default;
    virtual void onBTv4PeripheralRetrievedByUUID(const std::vector<dev::BlePeripheralPtr>& peripherals) = 0;
};
struct OnReceivedRSSI {
    virtual ~OnReceivedRSSI() = default;
    virtual void onBTv4ReceivedRSSI(int rssi) = 0;
};
struct OnDeviceListRefreshWithDict {
    virtual ~OnDeviceListRefreshWithDict() = default;
    virtual void onBTv4DeviceListRefreshWithDict(const fnd::Dictionary& dict) = 0;
};
struct OnDeviceListRefresh {
    virtual ~OnDeviceListRefresh() = default;
    virtual void onBTv4DeviceListRefresh(const dev::BlePeripheralPtr& connected,
                                         const std::vector<dev::BlePeripheralPtr>& foundDevices,
                                         const std::vector<int>& rssi) = 0;
};
struct OnDidUpdateState {
    virtual ~OnDidUpdateState() = default;
    virtual void onBTv4DidUpdateState(int state) = 0;
};

}  // namespace zenta::GA_BTv4Delegate

namespace zenta::GA_BTv2Delegate {

struct OnDeviceConnected {
    virtual ~OnDeviceConnected() = default;
    virtual void onBTv2DeviceConnected() = 0;
};
struct OnError {
    virtual ~OnError() = default;
    virtual void onBTv2Error(int error) = 0;
};

}  // namespace zenta::GA_BTv2Delegate
