/*
 * Runs a Bluetooth LE link on top of the shared discovery object, which scans and connects and
 * reports back through the on... methods here. Requests go down to it, its events change the state
 * kept here, and the delegate is then told. The link counts as up only when both the send and the
 * receive characteristic have been found. lock_ guards the delegate, the name list, the services
 * and the replacing of timers; flags and settings are atomics. scanOrder_ keeps the start of a
 * scan and a change of radio power from mixing.
 */
#include "reader/zenta/engine/GA_GenericBTv4Controller.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/Log.h"
#include "reader/zenta/engine/GA_ReleasableShared.h"
#include "reader/zenta/engine/GA_TimerSlot.h"

namespace zenta {
namespace {
constexpr char kLogTag[] = "GA_GenericBTv4Controller";
}

std::shared_ptr<GA_GenericBTv4Controller> GA_GenericBTv4Controller::sharedInstance() {
    return GA_ReleasableShared<GA_GenericBTv4Controller>::instance();
}

void GA_GenericBTv4Controller::releaseSharedController() { GA_ReleasableShared<GA_GenericBTv4Controller>::release(); }

GA_GenericBTv4Controller::GA_GenericBTv4Controller() : central_(GA_BTv4Discovery::sharedInstance()) {}

// The discovery object is shared and may live on, so the scan has to be stopped here. A timer
// callback already under way holds only a weak pointer and finds nothing to call.
GA_GenericBTv4Controller::~GA_GenericBTv4Controller() {
    central_->stopScanning();
    if (timer_CharacteristicNotFoundTimeout_) timer_CharacteristicNotFoundTimeout_->invalidate();
    if (timer_ScanBTv4Timeout_) timer_ScanBTv4Timeout_->invalidate();
}

// Registers for the discovery object's events. This cannot be done in the constructor, where no
// shared pointer owns the object yet and so no weak one can be made. Until it has run, no event
// arrives here.
void GA_GenericBTv4Controller::init() {
    central_->setDiscoveryDelegate(weakSelf<GA_GenericBTv4Controller>());
    central_->setPeripheralDelegate(weakSelf<GA_GenericBTv4Controller>());
}

void GA_GenericBTv4Controller::setDelegate(std::weak_ptr<GA_GenericBTv4ControllerDelegate> delegate) {
    std::lock_guard guard(lock_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<GA_GenericBTv4ControllerDelegate> GA_GenericBTv4Controller::delegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

// The discovery object keeps its own copy of the code, so both must be set together.
void GA_GenericBTv4Controller::setBTv4ObjClientCode(int code) {
    objClientCode_.store(code);
    central_->setObjClientCode(code);
}

// Codes 2, 7 and 13 get the dictionary form of the device list, the characteristic time-out, and a
// disconnect notice when the radio changes state.
bool GA_GenericBTv4Controller::codeIs2713() const {
    const int code = objClientCode_.load();
    return code == 2 || code == 7 || code == 13;
}

void GA_GenericBTv4Controller::sendError(int error) {
    if (auto d = delegate()) d->onBTv4Error(error);
}

// --- Time-outs (main run loop) ---

void GA_GenericBTv4Controller::arm(std::shared_ptr<fnd::Timer>& slot, int seconds,
                                   void (GA_GenericBTv4Controller::*expired)()) {
    // Zero or less asks for no time-out. The slot is left as it is, including a timer armed
    // earlier.
    if (seconds <= 0) return;
    // Weak, so that a pending timer does not keep a released controller alive.
    std::weak_ptr<GA_GenericBTv4Controller> weak = weakSelf<GA_GenericBTv4Controller>();
    auto timer = fnd::Timer::schedule(fnd::RunLoop::main(), std::chrono::seconds(seconds), false,
                                      [weak, expired](fnd::Timer&) {
                                          if (auto self = weak.lock()) ((*self).*expired)();
                                      });
    GA_replaceTimer(lock_, slot, std::move(timer));
}

void GA_GenericBTv4Controller::disarm(std::shared_ptr<fnd::Timer>& slot) {
    GA_replaceTimer(lock_, slot, nullptr);
}

void GA_GenericBTv4Controller::startTimer_ScanBTv4Timeout() {
    arm(timer_ScanBTv4Timeout_, scanDeviceTimeout_.load(), &GA_GenericBTv4Controller::scanTimedOut);
}

void GA_GenericBTv4Controller::stopTimer_ScanBTv4Timeout() { disarm(timer_ScanBTv4Timeout_); }

void GA_GenericBTv4Controller::startTimer_CharacteristicNotFoundTimeout() {
    arm(timer_CharacteristicNotFoundTimeout_, objCharacteristicNotFoundTimeout_.load(),
        &GA_GenericBTv4Controller::characteristicTimedOut);
}

void GA_GenericBTv4Controller::stopTimer_CharacteristicNotFoundTimeout() {
    disarm(timer_CharacteristicNotFoundTimeout_);
}

// Stops the scan before reading the results, then gives the delegate the devices found and their
// signal strengths. stopScanBTv4 ends a scan without this report.
void GA_GenericBTv4Controller::scanTimedOut() {
    stopTimer_ScanBTv4Timeout();
    central_->stopScanning();
    auto [found, rssi] = central_->foundDevices();
    if (auto d = delegate()) d->onBTv4ScanTimeout(found, rssi);
}

// Only reports error 6. The connection itself is not closed here.
void GA_GenericBTv4Controller::characteristicTimedOut() {
    stopTimer_CharacteristicNotFoundTimeout();
    sendError(6);
}

// --- Operations ---

void GA_GenericBTv4Controller::scanBTv4(const std::vector<std::string>& deviceNames, int scanTimeout, int minRSSI,
                                        float refreshInterval) {
    // Whole, against the clean-up of a power change heard meanwhile on the central's queue.
    std::lock_guard order(scanOrder_);
    // Results of an earlier scan go first, so the delegate is not shown devices from it.
    central_->clearFoundPeripherals();
    {
        std::lock_guard guard(lock_);
        targetDeviceNameArray_ = deviceNames;
    }
    central_->setTargetDeviceNameArray(deviceNames);
    // Must be stored before the timer starts, which reads its duration from here: 10 arms a
    // ten-second time-out, 0 arms none.
    scanDeviceTimeout_.store(scanTimeout);
    minRSSI_.store(minRSSI);
    startTimer_ScanBTv4Timeout();
    // Client code, signal limit and refresh interval are all handed over before scanning starts,
    // so the first device found already meets the new settings.
    central_->setObjClientCode(objClientCode_.load());
    central_->setMinRSSI(minRSSI);
    central_->setRssiRefreshInterval(refreshInterval);
    central_->startScanningForUUIDString(kGA_ServiceUUID_ZazuDad);
}

void GA_GenericBTv4Controller::stopScanBTv4() {
    stopTimer_ScanBTv4Timeout();
    central_->stopScanning();
}

void GA_GenericBTv4Controller::connectBTv4(const std::shared_ptr<fnd::Object>& peripheral) {
    // Allows 10 seconds to connect and 5 to find the characteristics. The second limit takes
    // effect only for client codes 2, 7 and 13, in onPeripheralConnected.
    connectBTv4(peripheral, 10, 5);
}

void GA_GenericBTv4Controller::connectBTv4(const std::shared_ptr<fnd::Object>& object, int connectTimeout,
                                           int characteristicNotFoundTimeout) {
    objCharacteristicNotFoundTimeout_.store(characteristicNotFoundTimeout);
    // A null pointer or an object of another type both come out of the cast as null and give error
    // 5.
    auto peripheral = std::dynamic_pointer_cast<dev::BlePeripheral>(object);
    if (!peripheral) return sendError(5);
    // A new connection is refused with error 4 while any service is connected, or while this
    // peripheral is already connected or connecting.
    if (!central_->connectedServices().empty() || GA_BTv4Discovery::isPeripheralConnectedOrConnecting(peripheral))
        return sendError(4);
    // All three flags start over: a notify characteristic found by an earlier, failed connection must not
    // bring this link up before its own is found.
    isFoundCharacteristic_SendData_.store(false);
    isFoundCharacteristic_SendDataWithoutResponse_.store(false);
    isFoundCharacteristic_ReceiveData_.store(false);
    central_->connectPeripheral(peripheral, connectTimeout);
}

// Ends both an attempt still under way and an established connection. The first two calls on the
// discovery object are made even with no connected service, so a connection still being tried is
// cancelled as well.
void GA_GenericBTv4Controller::disconnectBTv4() {
    stopTimer_CharacteristicNotFoundTimeout();
    central_->clearFoundPeripherals();
    central_->disconnectTryingPeripheral();
    auto services = central_->connectedServices();
    if (services.empty()) return;
    auto peripheral = services.front()->peripheral();
    if (GA_BTv4Discovery::isPeripheralConnectedOrConnecting(peripheral)) {
        central_->disconnectPeripheral(peripheral);
        // Cleared at once instead of waiting for the disconnect event, so a radio change in
        // between does not report the same loss again.
        isConnectedBTv4Device_.store(false);
    }
}

void GA_GenericBTv4Controller::sendBTv4Data(const fnd::Bytes& data) {
    // Without a current service, before a connection or after its loss, the data is dropped and no
    // error is sent.
    if (auto service = objPeripheralService()) service->sendBTv4Data(data);
}

void GA_GenericBTv4Controller::sendBTv4DataWithDict(const fnd::Dictionary& dict) {
    if (auto service = objPeripheralService()) service->sendBTv4DataWithDict(dict);
}

void GA_GenericBTv4Controller::readRssiOfConnectedDevice() {
    auto services = central_->connectedServices();
    // No service gives error 10, while a service whose peripheral is no longer connected ends the
    // call without a notice.
    if (services.empty()) return sendError(10);
    auto peripheral = services.front()->peripheral();
    if (GA_BTv4Discovery::isPeripheralConnected(peripheral)) peripheral->readRSSI();
}

std::optional<std::vector<dev::BlePeripheralPtr>> GA_GenericBTv4Controller::retrievePeripheralsWithUUID(
    const std::string& identifier) {
    return central_->retrievePeripheralsWithUUID(identifier);
}

std::optional<std::vector<dev::BlePeripheralPtr>> GA_GenericBTv4Controller::retrieveConnectedPeripheralsWithServices(
    const dev::BleUuid& service) {
    return central_->retrieveConnectedPeripheralsWithServices(service);
}

void GA_GenericBTv4Controller::clearFoundPeripherals() { central_->clearFoundPeripherals(); }

// Searches this controller's own list, kept by onPeripheralConnectivityChanged, and compares the
// peripherals by pointer.
std::shared_ptr<GA_BTv4PeripheralService> GA_GenericBTv4Controller::serviceForPeripheral(
    const dev::BlePeripheralPtr& peripheral) const {
    std::lock_guard guard(lock_);
    for (const auto& s : connectedServices_)
        if (s->peripheral() == peripheral) return s;
    return nullptr;
}

void GA_GenericBTv4Controller::didEnterBackgroundNotification() {
    // Loops over a copy of the list, so lock_ is not held while the services run their own code.
    for (const auto& s : connectedServices()) s->enteredBackground();
}

void GA_GenericBTv4Controller::didEnterForegroundNotification() {
    for (const auto& s : connectedServices()) s->enteredForeground();
}

// --- Queries ---

bool GA_GenericBTv4Controller::isConnectingPeripheral() const { return central_->isConnectingPeripheral(); }
bool GA_GenericBTv4Controller::isBluetoothEnabled() const { return central_->isBluetoothEnabled(); }
bool GA_GenericBTv4Controller::isBluetoothUnsupported() const { return central_->isBluetoothUnsupported(); }
bool GA_GenericBTv4Controller::isCBCentralManagerStatePoweredOff() const {
    return central_->isCBCentralManagerStatePoweredOff();
}
dev::BlePeripheralPtr GA_GenericBTv4Controller::getConnectedPeripheral() const { return central_->getConnectedPeripheral(); }

std::string GA_GenericBTv4Controller::convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>& peripheral) const {
    return GA_BTv4Discovery::convertPeripheralUUIDToNSString(peripheral);
}

std::vector<std::string> GA_GenericBTv4Controller::targetDeviceNameArray() const {
    std::lock_guard guard(lock_);
    return targetDeviceNameArray_;
}

std::shared_ptr<GA_BTv4PeripheralService> GA_GenericBTv4Controller::objPeripheralService() const {
    std::lock_guard guard(lock_);
    return objPeripheralService_;
}

std::vector<std::shared_ptr<GA_BTv4PeripheralService>> GA_GenericBTv4Controller::connectedServices() const {
    std::lock_guard guard(lock_);
    return connectedServices_;
}

// --- Events from the central (its queue) ---

void GA_GenericBTv4Controller::onPeripheralDiscoveryDidRefresh() {
    auto d = delegate();
    if (!d) return;
    // These codes get found and connected peripherals as two arrays in one dictionary. Other codes
    // get the list with signal strengths from the method below.
    if (codeIs2713()) {
        fnd::Array found;
        for (const auto& p : central_->foundPeripherals()) found.emplace_back(p);
        fnd::Array connected;
        for (const auto& p : central_->connectedPeripherals()) connected.emplace_back(p);
        d->onBTv4DeviceListRefreshWithDict({{"foundPeripherals", found}, {"connectedPeripherals", connected}});
        return;
    }
    onPeripheralDiscoveryDidRefreshWithRssiUpdated();
}

void GA_GenericBTv4Controller::onPeripheralDiscoveryDidRefreshWithRssiUpdated() {
    auto d = delegate();
    if (!d) return;
    auto [found, rssi] = central_->foundDevices();
    d->onBTv4DeviceListRefresh(central_->getConnectedPeripheral(), found, rssi);
}

// Keeps connectedServices_ in step with the real connection. A repeated event changes nothing: a
// connected service is added only if absent, and a disconnected one is erased only if present.
void GA_GenericBTv4Controller::onPeripheralConnectivityChanged(const std::shared_ptr<GA_BTv4PeripheralService>& service) {
    if (!service) return;
    const bool connected = GA_BTv4Discovery::isPeripheralConnected(service->peripheral());
    std::lock_guard guard(lock_);
    auto it = std::find(connectedServices_.begin(), connectedServices_.end(), service);
    if (connected && it == connectedServices_.end()) connectedServices_.push_back(service);
    if (!connected && it != connectedServices_.end()) connectedServices_.erase(it);
}

void GA_GenericBTv4Controller::onPeripheralConnected() {
    // The time allowed for finding the characteristics runs from the moment of connection, so it
    // starts before the checks below can return.
    if (codeIs2713()) startTimer_CharacteristicNotFoundTimeout();
    auto services = central_->connectedServices();
    if (services.empty()) return;
    auto peripheral = services.front()->peripheral();
    if (!GA_BTv4Discovery::isPeripheralConnected(peripheral)) return;
    // The lookup takes lock_ itself, so it comes before the guard. onPeripheralConnectivityChanged
    // must already have added the service; otherwise current is null and the send methods have
    // nothing to send through.
    auto current = serviceForPeripheral(peripheral);
    std::lock_guard guard(lock_);
    objPeripheralService_ = std::move(current);
}

void GA_GenericBTv4Controller::onCharacteristicFound_SendData() {
    isFoundCharacteristic_SendData_.store(true);
    connectedTrigger();
}

void GA_GenericBTv4Controller::onCharacteristicFound_ReceiveData() {
    isFoundCharacteristic_ReceiveData_.store(true);
    connectedTrigger();
}

void GA_GenericBTv4Controller::onCharacteristicFound_SendDataWithoutResponse() {
    // Only noted: this characteristic does not count towards the link being up, so no trigger
    // follows.
    isFoundCharacteristic_SendDataWithoutResponse_.store(true);
}

// Runs after each of the two finds, in either order. With only the send characteristic found it
// returns; once the receive one is found too, both flags are cleared, the time-out ends and the
// delegate is told.
void GA_GenericBTv4Controller::connectedTrigger() {
    if (!isFoundCharacteristic_SendData_.load() || !isFoundCharacteristic_ReceiveData_.load()) return;
    isFoundCharacteristic_SendData_.store(false);
    isFoundCharacteristic_ReceiveData_.store(false);
    // The exchange lets one caller through, so a link already up is not announced twice.
    if (isConnectedBTv4Device_.exchange(true)) return;
    stopTimer_CharacteristicNotFoundTimeout();
    if (auto d = delegate()) d->onBTv4DeviceConnected();
}

// Runs before the delegate is told of a disconnect, so a send made from that callback finds no
// service. The guard ends with this method, and the callback runs without lock_.
void GA_GenericBTv4Controller::disconnectedCleanUp() {
    isConnectedBTv4Device_.store(false);
    stopTimer_CharacteristicNotFoundTimeout();
    std::lock_guard guard(lock_);
    objPeripheralService_.reset();
}

void GA_GenericBTv4Controller::onPeripheralDisconnectedWithDict(const fnd::Dictionary& dict) {
    disconnectedCleanUp();
    if (auto d = delegate()) d->onBTv4DeviceDisconnectedWithDict(dict);
}

void GA_GenericBTv4Controller::onPeripheralDisconnected(const std::string&, const std::string& peripheralUUID) {
    disconnectedCleanUp();
    if (auto d = delegate()) d->onBTv4DeviceDisconnected(peripheralUUID);
}

void GA_GenericBTv4Controller::onReceivedBTv4Data(const fnd::Bytes& data,
                                                  const std::shared_ptr<GA_BTv4PeripheralService>& service) {
    // Data counts only from the current service. The null test must come first, because with no
    // current service a null argument would compare equal and pass.
    if (!service || service != objPeripheralService()) return sendError(7);
    switch (objClientCode_.load()) {
        // Client codes not listed here get no data; a log line is written instead.
        case 2: case 7: case 10: case 11: case 12: case 13:
            if (auto d = delegate()) d->onBTv4DataReceived(data);
            return;
        default: fnd::Log::info(kLogTag, "*** Not Yet Implemented ***");
    }
}

void GA_GenericBTv4Controller::onDidWriteValue() {
    const int code = objClientCode_.load();
    // Only codes 11 and 12 are told when a write has finished.
    if (code != 11 && code != 12) return;
    if (auto d = delegate()) d->onBTv4DidWriteValue();
}

void GA_GenericBTv4Controller::onReceivedRSSI(int rssi) {
    if (auto d = delegate()) d->onBTv4ReceivedRSSI(rssi);
}

void GA_GenericBTv4Controller::onBTv4DidUpdateState(int state) {
    auto d = delegate();
    if (state == 4 || state == 5) {
        // The exchange comes first in the condition, so the flag is cleared for every client code,
        // though only 2, 7 and 13 with a live delegate hear of the loss. The empty dictionary
        // argument means there are no details.
        if (isConnectedBTv4Device_.exchange(false) && codeIs2713() && d) d->onBTv4DeviceDisconnectedWithDict(std::nullopt);
        // A scan asked for while the radio powered up goes on, with its time-out, once the radio is on.
        std::unique_lock order(scanOrder_);
        // State 4 ends the scan in any case. State 5 ends it only if no scan is waiting for power,
        // as one that is waiting should now begin.
        if (state == 4 || !central_->scanPendingPowerOn()) {
            central_->stopScanning();
            central_->clearFoundPeripherals();
            stopTimer_ScanBTv4Timeout();
        }
        // Where both locks are held, here and in scanBTv4, scanOrder_ is taken before lock_.
        // Taking them the other way round could deadlock.
        order.unlock();
        stopTimer_CharacteristicNotFoundTimeout();
        std::lock_guard guard(lock_);
        objPeripheralService_.reset();
    }
    // Told last and outside both locks, so the delegate sees the cleaned-up state and may start a
    // new scan from the callback.
    if (d) d->onBTv4DidUpdateState(state);
}

void GA_GenericBTv4Controller::onCentralManagerDidReset() {
    std::lock_guard guard(lock_);
    // Empties only the service list. The current service and the connected flag are left to the
    // disconnect and state handlers.
    connectedServices_.clear();
}

void GA_GenericBTv4Controller::onPeripheralRetrievedByUUID(const std::vector<dev::BlePeripheralPtr>& peripherals) {
    if (auto d = delegate()) d->onBTv4PeripheralRetrievedByUUID(peripherals);
}

void GA_GenericBTv4Controller::onBTv4Error_Discovery(int error) { sendError(error); }
void GA_GenericBTv4Controller::onBTv4Error_PeripheralService(int error) { sendError(error); }

}  // namespace zenta
