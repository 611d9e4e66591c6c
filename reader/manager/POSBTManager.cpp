#include "reader/manager/POSBTManager.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Shared.h"
#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/QmPOSManager.h"
#include "reader/zf200/ZkBTManager.h"

namespace {

constexpr POSType kPOSTypeFirstBluetooth = 21;
constexpr POSType kPOSTypeLastBluetooth = 26;
// The Bluetooth reader with a printer.
constexpr POSType kPOSTypeBluetoothPrint = 26;

bool isBluetoothReaderType(POSType type) { return type >= kPOSTypeFirstBluetooth && type <= kPOSTypeLastBluetooth; }

}  // namespace

std::shared_ptr<POSBTManager> POSBTManager::sharedPOSBLManager() { return fnd::Shared<POSBTManager>::instance(); }

std::shared_ptr<AudioBaseManager> POSBTManager::bluetoothAdapterOf(POSType type) {
    return isBluetoothReaderType(type) ? POSAdapterTable::adapterFor(type) : nullptr;
}

bool POSBTManager::isConnected() const {
    auto adapter = bluetoothAdapterOf(sharedPOSBLManager()->currentPOSType());
    return adapter && adapter->isConnected();
}

void POSBTManager::letGoOfReader() {
    // A reader linked a moment ago, whose number is still coming, stays: a read may be held for it.
    if (numberOnItsWay_) return;
    if (auto adapter = bluetoothAdapterOf(currentPOSType_)) adapter->setListener(nullptr);
}

bool POSBTManager::linkAvailable() {
    if (zf200::ZkBTManager::BTIsEnable()) return true;
    showAlertMSG("请开启蓝牙开关");
    return false;
}

void POSBTManager::startConnectPOS() {
    if (!linkAvailable()) return;
    if (oldPOSType_ != currentPOSType_) {
        if (auto previous = bluetoothAdapterOf(oldPOSType_)) previous->setListener(nullptr);
        oldPOSType_ = currentPOSType_;
    }
    if (auto adapter = bluetoothAdapterOf(currentPOSType_)) {
        adapter->setListener(listener());
        adapter->getKsn();
    }
}

void POSBTManager::scanBtDevice(POSType type, FindDevices devices) {
    if (!linkAvailable()) return;
    btFindDevices_ = std::move(devices);
    if (type != currentPOSType_) {
        if (auto previous = bluetoothAdapterOf(currentPOSType_)) previous->setListener(nullptr);
        currentPOSType_ = type;
        // The reader of the type let go no longer brings its number.
        numberOnItsWay_ = false;
    }
    if (auto adapter = bluetoothAdapterOf(currentPOSType_)) {
        adapter->setListener(listener());
        adapter->scanNewDevices();
    }
}

void POSBTManager::resetElements() {
    POSAudioManager::resetElements();
    btFindDevices_ = nullptr;
}

void POSBTManager::posPaySucceed(bool approved, const std::string& msg) {
    if (auto adapter = bluetoothAdapterOf(currentPOSType_)) adapter->posPaySucceed(approved, msg);
}

void POSBTManager::posPrint(const std::string& text, const ui::ImagePtr& signImage) {
    if (currentPOSType_ != kPOSTypeBluetoothPrint || text.empty()) return;
    if (auto adapter = bluetoothAdapterOf(currentPOSType_)) adapter->print(text, 2, signImage);
}

void POSBTManager::zkPOSNewDevices(POSType, const POSDeviceList& devices) {
    std::weak_ptr<POSBTManager> self = weakSelf<POSBTManager>();
    fnd::DispatchQueue::main().async([self, devices] {
        auto manager = self.lock();
        // A copy: the completion may start the next scan, which replaces the stored one.
        if (auto found = manager ? manager->btFindDevices_ : nullptr) found(devices);
    });
}

void POSBTManager::zkPOSKsn(POSType type, const std::string& ksn) {
    POSAudioManager::zkPOSKsn(type, ksn);
    if (type != kPOSTypeNone) return;
    // After the adapter has finished with the lost link (it may take the jack for itself as it ends), a reader
    // plugged into the jack meanwhile is taken up.
    onMain([](POSAudioManager& m) {
        if (!m.isConnected()) QmPOSManager::sharedQmPOSManager()->bluetoothReaderGone();
    });
}

void POSBTManager::zkPOSPosBTState(POSType, POSBTStateType state, const std::string& msg) {
    onMain([state, msg](POSAudioManager& m) {
        auto& manager = static_cast<POSBTManager&>(m);
        if (state == POSBTStateConnected) {
            manager.numberOnItsWay_ = true;
        } else if (state == POSBTStateNotConnected || state == POSBTStatePoweredOff) {
            manager.numberWillNotCome(msg);
        }
    });
}
