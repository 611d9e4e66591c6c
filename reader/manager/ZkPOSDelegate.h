#pragma once
// What a reader adapter reports to the manager that drives it. The first argument is the reporting
// adapter's reader type, or 0 for a failure (the text is then the failure message). Adapters report on
// their library's thread; the managers move every report to the main thread.
#include <optional>
#include <string>
#include <vector>

#include "platform/device/BlePeripheral.h"
#include "reader/manager/POSTypes.h"

// The Bluetooth readers a scan found, in the order found.
using POSDeviceList = std::vector<dev::BlePeripheralPtr>;

class ZkPOSDelegate {
public:
    virtual ~ZkPOSDelegate() = default;
    // "zkPOS:ksn:": the reader number (KSN or PSAM number).
    virtual void zkPOSKsn(POSType type, const std::string& ksn) = 0;
    // "zkPOS:cardNo:": a card number.
    virtual void zkPOSCardNo(POSType type, const std::string& cardNo) = 0;
    // "zkPOS:cardData:password:": the card data string and the PIN field; no PIN means the PIN is still to
    // be asked on the phone.
    virtual void zkPOSCardData(POSType type, const std::string& cardData, const std::optional<std::string>& password) = 0;
    // "zkPOS:posState:msg:".
    virtual void zkPOSPosState(POSType type, POSStateType state, const std::string& msg) = 0;
    // The same reports naming the read they belong to. A manager that serves reads takes only its current
    // read's; the others hear them without the number.
    virtual void zkPOSCardNo(ReadNumber, POSType type, const std::string& cardNo) { zkPOSCardNo(type, cardNo); }
    virtual void zkPOSCardData(ReadNumber, POSType type, const std::string& cardData,
                               const std::optional<std::string>& password) {
        zkPOSCardData(type, cardData, password);
    }
    virtual void zkPOSPosState(ReadNumber, POSType type, POSStateType state, const std::string& msg) {
        zkPOSPosState(type, state, msg);
    }
    // "zkPOS:newDevices:": the Bluetooth readers found so far.
    virtual void zkPOSNewDevices(POSType, const POSDeviceList&) {}
    // "zkPOS:posBTState:msg:".
    virtual void zkPOSPosBTState(POSType, POSBTStateType, const std::string&) {}
};
