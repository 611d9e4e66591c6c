#include "sim/readers/fake/FakeBTAdapter.h"

#include <algorithm>

namespace sim {

FakeBTAdapter::FakeBTAdapter(POSType type, std::string namePrefix)
    : FakeAdapter(type), namePrefix_(std::move(namePrefix)) {}

void FakeBTAdapter::init() {
    FakeAdapter::init();
    central_ = dev::BleCentral::create(std::weak_ptr<dev::BleCentralDelegate>(sharedSelf<FakeBTAdapter>()));
}

dev::BlePeripheralPtr FakeBTAdapter::connectedPeripheral() const { return connected_; }

void FakeBTAdapter::getKsn() {
    record("getKsn");
    if (connected_) {
        answerKsn();
    } else {
        isBTNotConnect();
    }
}

void FakeBTAdapter::getKsn_() {
    record("getKsn_");
    answerKsn();
}

void FakeBTAdapter::scanNewDevices() {
    record("scanNewDevices");
    found_.clear();
    central_->scanForPeripherals({}, true);
}

void FakeBTAdapter::connectBT_Peripheral(const dev::BlePeripheralPtr& peripheral) {
    record("connectBT_Peripheral", peripheral ? peripheral->name() : std::string());
    if (peripheral) central_->connect(peripheral);
}

void FakeBTAdapter::print(const std::string& text, int pCnt, const ui::ImagePtr& signImage) {
    record("print", std::to_string(pCnt) + " " + text + (signImage ? " image" : ""));
}

void FakeBTAdapter::posDidConnect() {
    central_->stopScan();
    getKsn_();
    closeSearchWin();
}

void FakeBTAdapter::posConnectCancel() {
    record("posConnectCancel");
    central_->stopScan();
    closeSearchWin();
}

void FakeBTAdapter::centralDidUpdateState(dev::BleCentral& central) {
    if (central.state() != dev::BleManagerState::PoweredOn) linkLost();
}

void FakeBTAdapter::centralDidDiscover(dev::BleCentral&, const dev::BlePeripheralPtr& peripheral,
                                       const dev::BleAdvertisement&, int) {
    if (!peripheral || peripheral->name().rfind(namePrefix_, 0) != 0) return;
    if (std::find(found_.begin(), found_.end(), peripheral) != found_.end()) return;
    found_.push_back(peripheral);
    didFineNewDevices(found_);
}

void FakeBTAdapter::centralDidConnect(dev::BleCentral& central, const dev::BlePeripheralPtr& peripheral) {
    central.stopScan();
    connected_ = peripheral;
    isBTConnected();
}

void FakeBTAdapter::centralDidDisconnect(dev::BleCentral&, const dev::BlePeripheralPtr& peripheral,
                                         const std::optional<dev::BleError>&) {
    if (peripheral == connected_) linkLost();
}

void FakeBTAdapter::linkLost() {
    connected_ = nullptr;
    setIsConnected(false);
}

}  // namespace sim
