/*
 * Turns the events of a Bluetooth LE central into a blocking command and reply transport.
 * Connecting leads through service and characteristic discovery, which fills in the link; until
 * that is done writeData and readDataWait refuse work. A write empties buffer_, a read opens it to
 * notifications, and these append their bytes and wake the reading thread, which at the end cuts
 * one packet off the front. The state shared by the main queue and the reading thread is guarded
 * by m_, which is released before the delegate is called, so that a callback can call back in.
 */
#include "reader/v50/BlueToothSDK.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"

namespace v50 {

namespace {

constexpr const char* kTag = "v50";
// The longest a reply's rest may pause between pieces before the packet is taken as it stands.
constexpr auto kReplyRestGap = std::chrono::seconds(5);

// Works on values passed in and takes no lock, so that methods already holding m_ can share the
// one test of a usable link.
bool linkReady(dev::BleManagerState state, const dev::BlePeripheralPtr& p, const dev::BleCharacteristicPtr& r,
               const dev::BleCharacteristicPtr& w) {
    return state == dev::BleManagerState::PoweredOn && p && r && w;
}

}  // namespace

std::shared_ptr<BlueToothSDK> BlueToothSDK::sharedInstance() { return fnd::Shared<BlueToothSDK>::instance(); }

// The central gets a weak reference, so the two objects do not keep each other alive. manager_ is
// used without m_ elsewhere, so it has to be set before any scan or connect.
void BlueToothSDK::init() { manager_ = dev::BleCentral::create(weakSelf<BlueToothSDK>()); }

// The strong pointer keeps the delegate alive through the call that the caller makes after m_ is
// released. It is null once the delegate is gone, hence the test at each use.
std::shared_ptr<BlueToothDelegate> BlueToothSDK::listener() const {
    std::lock_guard lock(m_);
    return delegate_.lock();
}

void BlueToothSDK::setDelegate(std::weak_ptr<BlueToothDelegate> delegate) {
    std::lock_guard lock(m_);
    delegate_ = std::move(delegate);
}

dev::BlePeripheralPtr BlueToothSDK::peripheral() const {
    std::lock_guard lock(m_);
    return peripheral_;
}

std::vector<PeripheralInfo> BlueToothSDK::peripheralInfosArr() const {
    std::lock_guard lock(m_);
    return peripheralInfos_;
}

bool BlueToothSDK::isBlueToothEnable() const {
    std::lock_guard lock(m_);
    return centralState_ == dev::BleManagerState::PoweredOn;
}

bool BlueToothSDK::isReadWriteCharacteristicReady() const {
    std::lock_guard lock(m_);
    return linkReady(centralState_, peripheral_, readCharacteristic_, writeCharacteristic_);
}

bool BlueToothSDK::isBlueToothConnected() const {
    std::lock_guard lock(m_);
    return isConnected_ && linkReady(centralState_, peripheral_, readCharacteristic_, writeCharacteristic_);
}

// Scanning and connecting.

bool BlueToothSDK::scanForPeripheralsWithTimeOut(int seconds) {
    std::shared_ptr<fnd::Timer> old;
    bool waitForOn;
    {
        std::lock_guard lock(m_);
        peripheralInfos_.clear();
        // The previous scan's timer is taken out under the lock and invalidated after it, so that
        // its time-out does not fall into the new scan.
        old = std::move(scanTimer_);
        // A radio not yet heard (or resetting) takes no scan: it starts when the radio is heard on.
        waitForOn = centralState_ == dev::BleManagerState::Unknown || centralState_ == dev::BleManagerState::Resetting;
        scanWhenOn_ = waitForOn;
    }
    if (old) old->invalidate();
    if (!waitForOn) manager_->scanForPeripherals({}, false);
    // The time runs from this call even while the scan still waits for the radio: with 10 seconds
    // asked and the radio on after 3, 7 are left for scanning.
    auto timer = fnd::Timer::schedule(fnd::RunLoop::main(), std::chrono::seconds(seconds), false,
                                      [weak = weakSelf<BlueToothSDK>()](fnd::Timer&) {
                                          if (auto self = weak.lock()) self->onScanTimeOut();
                                      });
    std::lock_guard lock(m_);
    scanTimer_ = std::move(timer);
    return true;
}

// Withdraws a scan still waiting for the radio as well; otherwise centralDidUpdateState would
// start it after the caller had asked to stop.
void BlueToothSDK::stopScanPeripherals() {
    {
        std::lock_guard lock(m_);
        scanWhenOn_ = false;
    }
    manager_->stopScan();
}

// True means that the attempt was started, not that the link is up: the outcome comes through the
// delegate, and isConnected_ stays false until the characteristics are found.
bool BlueToothSDK::connect(const dev::BlePeripheralPtr& peripheral, int timeoutSeconds) {
    if (!peripheral) return false;
    std::shared_ptr<fnd::Timer> old;
    {
        std::lock_guard lock(m_);
        isConnected_ = false;
        peripheral_ = peripheral;
        old = std::move(connectTimer_);
    }
    if (old) old->invalidate();
    manager_->connect(peripheral);
    // The peripheral is captured by value, so the time-out names the one this attempt was for even
    // if peripheral_ has changed since.
    auto timer = fnd::Timer::schedule(fnd::RunLoop::main(), std::chrono::seconds(timeoutSeconds), false,
                                      [weak = weakSelf<BlueToothSDK>(), peripheral](fnd::Timer&) {
                                          if (auto self = weak.lock()) self->onConnectTimeOut(peripheral);
                                      });
    std::lock_guard lock(m_);
    connectTimer_ = std::move(timer);
    return true;
}

// Only asks for the disconnection. The link's state is cleared when centralDidDisconnect reports
// it, so isBlueToothConnected can still be true right after this returns.
void BlueToothSDK::disConnect(const dev::BlePeripheralPtr& peripheral) {
    dev::BlePeripheralPtr target = peripheral ? peripheral : this->peripheral();
    if (target) manager_->cancelPeripheralConnection(target);
}

// Reports and nothing more: ending the radio's scan, or one still waiting in scanWhenOn_, takes
// stopScanPeripherals.
void BlueToothSDK::onScanTimeOut() {
    if (auto d = listener()) d->onScanTimeOut();
}

void BlueToothSDK::onConnectTimeOut(const dev::BlePeripheralPtr& peripheral) {
    if (auto d = listener()) d->onConnectTimeOut(peripheral);
}

// Leaves buffer_, readFinish_ and reader_ alone: a read under way sees that the link is gone and
// puts its own state back.
void BlueToothSDK::clearLink() {
    std::lock_guard lock(m_);
    readCharacteristic_.reset();
    writeCharacteristic_.reset();
    peripheral_.reset();
    isConnected_ = false;
}

void BlueToothSDK::wakeReader() {
    fnd::Thread reader;
    {
        std::lock_guard lock(m_);
        reader = reader_;
    }
    // An empty task is enough, since running it turns the reader's run loop and lets runUntil test
    // its condition again. Outside a read reader_ is empty and nothing is posted.
    if (reader) fnd::performOnThread(reader, [] {}, false);
}

// Central and peripheral events (main queue).

void BlueToothSDK::centralDidUpdateState(dev::BleCentral& central) {
    const dev::BleManagerState state = central.state();
    bool scan = false;
    {
        std::lock_guard lock(m_);
        centralState_ = state;
        // On: the scan asked meanwhile starts; off, unsupported or unauthorised: it never will.
        if (state != dev::BleManagerState::Resetting) scan = std::exchange(scanWhenOn_, false);
        scan = scan && state == dev::BleManagerState::PoweredOn;
    }
    if (scan) manager_->scanForPeripherals({}, false);
    // Any state but PoweredOn already fails linkReady. Power-off also forgets the peripheral and
    // its characteristics, so a new connect and discovery are needed once the radio is back.
    if (state == dev::BleManagerState::PoweredOff) clearLink();
    static const char* const kTexts[] = {"The platform/hardware doesn't support Bluetooth Low Energy.",
                                         "The app is not authorized to use Bluetooth Low Energy.",
                                         "Bluetooth is currently powered off.", "work"};
    // Unsupported maps to index 0, so the texts must stay in the order of the enum's values from
    // there on. A state outside the four logs an empty text.
    const int index = int(state) - int(dev::BleManagerState::Unsupported);
    fnd::Log::debug(kTag, std::string("Central manager state: ") + (index >= 0 && index < 4 ? kTexts[index] : ""));
    wakeReader();
    if (auto d = listener()) d->centralManagerDidUpdateState(state);
}

void BlueToothSDK::centralDidDiscover(dev::BleCentral&, const dev::BlePeripheralPtr& peripheral,
                                      const dev::BleAdvertisement& advertisement, int rssi) {
    std::shared_ptr<fnd::Timer> timer;
    {
        std::lock_guard lock(m_);
        // The first find takes the timer out and leaves scanTimer_ null, so the time-out is for a
        // scan that has found nothing, and later finds have nothing to invalidate.
        timer = std::move(scanTimer_);
        const bool known = std::any_of(peripheralInfos_.begin(), peripheralInfos_.end(),
                                       [&](const PeripheralInfo& i) { return i.peripheral == peripheral; });
        // A peripheral seen again keeps its first entry, with the advertisement and signal
        // strength of that time; the delegate still hears of each sighting with the fresh values.
        if (!known) peripheralInfos_.push_back({peripheral, advertisement, rssi});
    }
    if (timer) timer->invalidate();
    if (auto d = listener()) d->centralManagerDidDiscoverPeripheral(peripheral, advertisement, rssi);
}

void BlueToothSDK::centralDidConnect(dev::BleCentral&, const dev::BlePeripheralPtr& peripheral) {
    std::shared_ptr<fnd::Timer> timer;
    {
        std::lock_guard lock(m_);
        timer = std::move(connectTimer_);
        peripheral_ = peripheral;
    }
    if (timer) timer->invalidate();
    // Set before discovery is asked for, because the discovered services and characteristics are
    // reported to this delegate.
    peripheral->setDelegate(weakSelf<BlueToothSDK>());
    peripheral->discoverServices();
    if (auto d = listener()) d->centralManagerDidConnectPeripheral(peripheral);
}

void BlueToothSDK::centralDidFailToConnect(dev::BleCentral&, const dev::BlePeripheralPtr& peripheral,
                                           const std::optional<dev::BleError>& error) {
    clearLink();
    if (auto d = listener()) d->centralManagerDidFailToConnectPeripheral(peripheral, error);
}

void BlueToothSDK::centralDidDisconnect(dev::BleCentral&, const dev::BlePeripheralPtr& peripheral,
                                        const std::optional<dev::BleError>& error) {
    // The state is cleared before the reader is woken: a read woken first could find the link
    // still standing and go back to waiting.
    clearLink();
    wakeReader();
    if (auto d = listener()) d->centralManagerDidDisconnectPeripheral(peripheral, error);
}

void BlueToothSDK::peripheralDidDiscoverServices(const dev::BlePeripheralPtr& peripheral,
                                                 const std::optional<dev::BleError>& error) {
    if (error) fnd::Log::warning(kTag, "service discovery failed: " + error->description);
    // Characteristics are asked for on each service found; the choice by kServiceUuid is made when
    // they arrive.
    for (auto& service : peripheral->services()) peripheral->discoverCharacteristics({}, service);
    if (auto d = listener()) d->peripheralDidDiscoverServices(peripheral);
}

void BlueToothSDK::peripheralDidDiscoverCharacteristics(const dev::BlePeripheralPtr& peripheral,
                                                        const dev::BleServicePtr& service,
                                                        const std::optional<dev::BleError>& error) {
    if (error) {
        fnd::Log::warning(kTag, "characteristic discovery failed: " + error->description);
        return;
    }
    if (service->uuid() == dev::BleUuid(kServiceUuid)) {
        for (auto& c : service->characteristics()) {
            dev::BleCharacteristicPtr notifyOn;
            {
                std::lock_guard lock(m_);
                // Stops as soon as both are known, so later characteristics cannot replace the
                // pair in use.
                if (readCharacteristic_ && writeCharacteristic_) break;
                // Read is tested first, so a characteristic offering both read and write becomes
                // the read one and the write one must be another. With A (read, notify) and B
                // (write), A is stored and subscribed to, then B is stored.
                if (c->properties() & dev::kBlePropertyRead)
                    readCharacteristic_ = c;
                else if (c->properties() & dev::kBlePropertyWrite)
                    writeCharacteristic_ = c;
                if ((c->properties() & dev::kBlePropertyNotify) && readCharacteristic_) notifyOn = readCharacteristic_;
            }
            if (notifyOn) peripheral->setNotifyValue(true, notifyOn);
        }
    }
    if (auto d = listener()) d->peripheralDidDiscoverCharacteristicsForService(peripheral, service);
    std::lock_guard lock(m_);
    // Worked out from the stored link and not from this service, so a report for another service
    // leaves a complete link connected. It follows the delegate call, so inside that first
    // callback isBlueToothConnected is still false.
    isConnected_ = linkReady(centralState_, peripheral_, readCharacteristic_, writeCharacteristic_);
}

void BlueToothSDK::peripheralDidUpdateValue(const dev::BlePeripheralPtr& peripheral,
                                            const dev::BleCharacteristicPtr& characteristic,
                                            const std::optional<dev::BleError>& error) {
    if (!error) {
        const fnd::Bytes value = characteristic->value();
        bool accepted = false;
        {
            std::lock_guard lock(m_);
            // A lone zero byte is the reader's empty answer to the read request that opens every read.
            accepted = !value.empty() && value != fnd::Bytes{0x00} && readCharacteristic_ &&
                       characteristic->uuid() == readCharacteristic_->uuid() && isWaitingForData_;
            // Pieces are joined in arrival order: 00 04 A1 followed by B2 C3 D4 makes one packet
            // of 6 bytes. Bytes that come while no read waits are not stored, though the delegate
            // hears of them.
            if (accepted) buffer_.insert(buffer_.end(), value.begin(), value.end());
        }
        // Done with m_ released, since the conditions the woken reader tests take the lock
        // themselves.
        if (accepted) wakeReader();
    }
    if (auto d = listener()) d->peripheralDidUpdateValueForCharacteristic(peripheral, characteristic, error);
}

void BlueToothSDK::peripheralDidWriteValue(const dev::BlePeripheralPtr& peripheral,
                                           const dev::BleCharacteristicPtr& characteristic,
                                           const std::optional<dev::BleError>& error) {
    if (auto d = listener()) d->peripheralDidWriteValueForCharacteristic(peripheral, characteristic, error);
}

void BlueToothSDK::peripheralDidUpdateNotificationState(const dev::BlePeripheralPtr& peripheral,
                                                        const dev::BleCharacteristicPtr& characteristic,
                                                        const std::optional<dev::BleError>& error) {
    if (auto d = listener()) d->peripheralDidUpdateNotificationStateForCharacteristic(peripheral, characteristic, error);
}

void BlueToothSDK::peripheralDidReadRSSI(const dev::BlePeripheralPtr& peripheral, int rssi,
                                         const std::optional<dev::BleError>& error) {
    if (auto d = listener()) d->peripheralDidReadRSSI(peripheral, rssi, error);
}

// The transport.

int BlueToothSDK::writeData(const Command& command, bool force) {
    // The link is checked first, then the command, then a read under way; force skips only this
    // last check. Success means the bytes were handed to the peripheral, whose confirmation
    // reaches the delegate through peripheralDidWriteValue.
    dev::BlePeripheralPtr p;
    dev::BleCharacteristicPtr w;
    {
        std::lock_guard lock(m_);
        if (!isConnected_ || !linkReady(centralState_, peripheral_, readCharacteristic_, writeCharacteristic_))
            return kLinkNotConnected;
        if (!command || command->empty()) return kLinkNothingToWrite;
        if (!force && !readFinish_) return kLinkWriteBusy;
        // Drops what is left of an earlier reply, which would otherwise stand before the answer to
        // this command and be cut as its packet.
        buffer_.clear();
        p = peripheral_;
        w = writeCharacteristic_;
    }
    fnd::Log::debug(kTag, "write " + std::to_string(command->size()) + " bytes");
    p->writeValue(*command, w, dev::BleWriteType::WithResponse);
    return kLinkWritten;
}

BtRsp BlueToothSDK::readDataWait(int windowMs, int timeoutSeconds) {
    dev::BlePeripheralPtr p;
    dev::BleCharacteristicPtr r;
    {
        std::lock_guard lock(m_);
        if (!isConnected_ || !linkReady(centralState_, peripheral_, readCharacteristic_, writeCharacteristic_))
            return {kLinkNotConnected, std::nullopt};
        if (!readFinish_) return {kLinkReadBusy, std::nullopt};
        // Stays false until the packet is cut, so a second read gets kLinkReadBusy and an unforced
        // write, which would empty buffer_, gets kLinkWriteBusy.
        readFinish_ = false;
        isWaitingForData_ = true;
        reader_ = fnd::Thread::current();
        p = peripheral_;
        r = readCharacteristic_;
    }
    // Comes after isWaitingForData_ and reader_ are set: an answer arriving before that would be
    // dropped, or stored without waking this thread.
    p->readValue(r);
    // The overall timer also tells the delegate, even when the read has long finished.
    fnd::DispatchQueue::global().after(std::chrono::seconds(timeoutSeconds), [weak = weakSelf<BlueToothSDK>()] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->listener()) d->onReadTimeOut(self->peripheral());
    });
    fnd::Log::debug(kTag, "waiting data.....");
    auto& loop = fnd::RunLoop::current();
    const fnd::TimePoint deadline = fnd::Clock::now() + std::chrono::seconds(timeoutSeconds);
    // A first piece too short to carry the packet length waits for more.
    loop.runUntil([this] { return bufferedBytes() >= 2 || !isBlueToothConnected(); }, deadline);
    // Judged by the bytes and not by the clock. A lost link also ends the wait with fewer than
    // two, which is why the result below tests the link first.
    const bool timedOut = bufferedBytes() < 2;
    if (!timedOut && isBlueToothConnected()) {
        // Runs for the whole window even if the packet is already complete; only losing the link
        // ends it early. It is not cut at the deadline, and if it passes it, the loop below does
        // not run.
        loop.runUntil([this] { return !isBlueToothConnected(); },
                      fnd::Clock::now() + std::chrono::milliseconds(windowMs));
        // A slow link or a busy host can take longer than the window for the rest of the reply: the packet
        // its first two bytes announce is waited for while its pieces keep coming, so that it is not cut
        // short; a rest that stops coming (a piece lost) ends the wait a few seconds after the last piece.
        size_t had = bufferedBytes();
        // With a time-out of 10 seconds, a piece at second 2 allows waiting until 7, and one at
        // second 7 until 10 instead of 12.
        fnd::TimePoint until = std::min(deadline, fnd::Clock::now() + kReplyRestGap);
        while (!packetComplete() && isBlueToothConnected() && fnd::Clock::now() < until) {
            // Growth of the buffer ends the wait too, so that a piece which does not complete the
            // packet still renews the gap.
            loop.runUntil([&] { return packetComplete() || !isBlueToothConnected() || bufferedBytes() != had; },
                          until);
            if (bufferedBytes() != had) {
                had = bufferedBytes();
                until = std::min(deadline, fnd::Clock::now() + kReplyRestGap);
            }
        }
        fnd::Log::debug(kTag, "read finish.....");
    }
    {
        std::lock_guard lock(m_);
        // Closed before the packet is cut, so that a late notification no longer adds to buffer_.
        isWaitingForData_ = false;
        reader_ = fnd::Thread();
    }
    BtRsp result;
    if (!isBlueToothConnected()) {
        result.status = kLinkNotConnected;
    } else if (timedOut) {
        fnd::Log::debug(kTag, "readData#timeout.");
        result.status = kLinkTimedOut;
    } else {
        result.status = kLinkPacketRead;
        // Takes one packet; bytes beyond it stay for hasData and readBuffer until the next write
        // clears them.
        result.rawData = readBuffer();
    }
    std::lock_guard lock(m_);
    readFinish_ = true;
    return result;
}

size_t BlueToothSDK::bufferedBytes() const {
    std::lock_guard lock(m_);
    return buffer_.size();
}

bool BlueToothSDK::packetComplete() const {
    std::lock_guard lock(m_);
    // The size test comes first because the two length bytes are read next. 01 02 announces 258
    // bytes, so the packet is complete at 260.
    return buffer_.size() >= 2 && buffer_.size() >= (size_t(buffer_[0]) << 8 | buffer_[1]) + 2;
}

bool BlueToothSDK::hasData() {
    std::lock_guard lock(m_);
    return !buffer_.empty();
}

std::optional<fnd::Bytes> BlueToothSDK::readBuffer() {
    std::lock_guard lock(m_);
    return cutPacket(buffer_);
}

// From 00 03 AA BB CC 00 01 it takes the first five bytes, length bytes included, and leaves 00
// 01. From 00 05 AA, where 7 are announced, it takes all three.
std::optional<fnd::Bytes> cutPacket(fnd::Bytes& received) {
    if (received.size() < 2) return std::nullopt;
    const size_t length = std::min(received.size(), (size_t(received[0]) << 8 | received[1]) + 2);
    fnd::Bytes packet(received.begin(), received.begin() + std::ptrdiff_t(length));
    received.erase(received.begin(), received.begin() + std::ptrdiff_t(length));
    return packet;
}

}  // namespace v50
