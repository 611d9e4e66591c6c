/*
 * Runs the Bluetooth LE link to the reader: scan, connect, service discovery, a module check that
 * turns reply notifications on, and framed data in both directions. Callbacks drive the steps,
 * each starting the next, while openDevice and closeDevice block by turning the caller's run loop.
 * Two atomics join the sides: startopen_ says the open attempt has ended, comm_state_ says whether
 * the link is usable. Discovery works on the wrapper at devicesListIndex_, so an open sets that
 * index before it connects. m_ guards the list, the index and the current wrappers, and is
 * released before calls to the central or to listeners.
 */
#include "reader/corva/ITBluetoothController.h"

#include <mutex>
#include <utility>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"

namespace corva {
namespace {

constexpr const char* kTag = "corva.ble";
// Longest slice for which a waiting loop turns the run loop before it looks at its condition
// again.
constexpr auto kTurn = std::chrono::seconds(1);

// Revision prefixes of the two module generations that get the memory patch.
const std::string& prefix(const char* hex) {
    // Function-local statics are built once, on first use, so the references handed out stay valid
    // for the life of the program. Any name other than H1, H2 or F1 selects the last one.
    static const std::string h1 = *stringFromHexString("353035305f535050");
    static const std::string h2 = *stringFromHexString("353035305f424c455452");
    static const std::string f1 = *stringFromHexString("32303233303230");
    static const std::string f2 = *stringFromHexString("32303032303130");
    const std::string_view h(hex);
    return h == "H1" ? h1 : h == "H2" ? h2 : h == "F1" ? f1 : f2;
}
constexpr uint16_t kPatchAddress1 = 0xD97E;
constexpr uint16_t kPatchAddress2 = 0x4833;
const fnd::Bytes kPatchValue{0x00, 0x17};

// Text shorter than the prefix compares unequal, so an empty revision matches no non-empty prefix.
bool startsWith(const std::string& text, const std::string& p) { return text.compare(0, p.size(), p) == 0; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string text(const fnd::Bytes& value) { return std::string(value.begin(), value.end()); }

}  // namespace

std::optional<std::string> stringFromHexString(std::string_view hex) {
    // Refusing an odd number of digits keeps hex[i + 1] in range in the loop below. Empty input
    // passes and gives an empty string.
    if (hex.size() % 2) return std::nullopt;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = hexDigit(hex[i]), lo = hexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += std::to_string(hi * 16 + lo);
    }
    return out;
}

ITBluetoothController::ITBluetoothController(std::weak_ptr<CorvaBleReplySink> sink)
    : sink_(std::move(sink)), replyQueue_(fnd::DispatchQueue::serial("corva.ble.reply")) {}

ITBluetoothController::~ITBluetoothController() {
    // Drops a live link, which would otherwise outlast its controller. No lock is taken, since the
    // last owner is already gone.
    if (comm_state_.load() && manager_ && connectedPeripheral_ && connectedPeripheral_->peripheral())
        manager_->cancelPeripheralConnection(connectedPeripheral_->peripheral());
}

void ITBluetoothController::log(const std::string& line) const {
    if (corvaLog1_.load()) fnd::Log::debug(kTag, line);
}

void ITBluetoothController::open() {
    // weak_from_this needs an owning shared_ptr, which is why the central is created here and not
    // in the constructor.
    auto central = dev::BleCentral::create(weak_from_this());
    std::lock_guard lock(m_);
    manager_ = std::move(central);
    comm_state_ = false;
}

void ITBluetoothController::setCommunication(std::weak_ptr<CommunicationCallBack> callback) {
    std::lock_guard lock(m_);
    itcommunicatCallBack_ = std::move(callback);
}

std::shared_ptr<CommunicationCallBack> ITBluetoothController::communication() const {
    std::lock_guard lock(m_);
    return itcommunicatCallBack_.lock();
}

void ITBluetoothController::setItdeviceListener(std::shared_ptr<DeviceSearchListener> listener) {
    std::lock_guard lock(m_);
    // Unlike the communication callback, which is kept weakly, the search listener is owned until
    // another one replaces it.
    itdeviceListener_ = std::move(listener);
}

std::shared_ptr<DeviceSearchListener> ITBluetoothController::itdeviceListener() const {
    std::lock_guard lock(m_);
    return itdeviceListener_;
}

std::shared_ptr<CorvaMyPeripheral> ITBluetoothController::connectedPeripheral() const {
    std::lock_guard lock(m_);
    return connectedPeripheral_;
}

bool ITBluetoothController::repliesOn() const {
    auto w = connectedPeripheral();
    auto chr = w ? w->transparentDataReadChar() : nullptr;
    // Asks the characteristic itself, because comm_state_ already becomes true when the write
    // characteristic is found, before notifications are on.
    return chr && chr->isNotifying();
}

std::vector<std::shared_ptr<CorvaMyPeripheral>> ITBluetoothController::devicesList() const {
    std::lock_guard lock(m_);
    return devicesList_;
}

ITBluetoothController::Wrapper ITBluetoothController::indexed() const {
    std::lock_guard lock(m_);
    // The index can outlive the list it was taken from, since startScan empties the list without
    // touching it. Out of range gives null, and the discovery callbacks then do nothing.
    if (devicesListIndex_ < 0 || size_t(devicesListIndex_) >= devicesList_.size()) return nullptr;
    return devicesList_[size_t(devicesListIndex_)];
}

ITBluetoothController::Wrapper ITBluetoothController::listed(const dev::BlePeripheralPtr& p, int* index) const {
    std::lock_guard lock(m_);
    for (size_t i = 0; i < devicesList_.size(); ++i)
        if (devicesList_[i]->peripheral() == p) {
            // The index is written only on a match; otherwise the caller's value stays as it was.
            if (index) *index = int(i);
            return devicesList_[i];
        }
    return nullptr;
}

// --- Scan ---

void ITBluetoothController::startScan() {
    std::weak_ptr<ITBluetoothController> weak = weak_from_this();
    // The scan starts from a one-shot timer 500 ms later on the main run loop. The timer holds
    // only a weak reference, so a controller destroyed in the meantime is not kept alive or
    // touched.
    auto timer = fnd::Timer::schedule(fnd::RunLoop::main(), std::chrono::milliseconds(500), false, [weak](fnd::Timer&) {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<dev::BleCentral> central;
        {
            std::lock_guard lock(self->m_);
            central = self->manager_;
            if (!central) return;
            // A radio not yet heard (or resetting) takes no scan: it starts when the radio is heard on.
            const auto state = central->state();
            self->scanWhenOn_ = state == dev::BleManagerState::Unknown || state == dev::BleManagerState::Resetting;
            if (self->scanWhenOn_) return;
        }
        // Any scan still running is ended first, so the new one starts afresh to match the emptied
        // list.
        central->stopScan();
        central->scanForPeripherals({});
    });
    std::lock_guard lock(m_);
    devicesList_.clear();
    // A second startScan within the 500 ms replaces the first timer, so only one scan start stays
    // pending.
    if (scanTimer_) scanTimer_->invalidate();
    scanTimer_ = std::move(timer);
}

void ITBluetoothController::stopScan() {
    std::shared_ptr<dev::BleCentral> central;
    {
        std::lock_guard lock(m_);
        central = manager_;
        if (scanTimer_) scanTimer_->invalidate();
        scanTimer_.reset();
        // Without this, a scan asked for while the radio was unknown would still start at
        // power-on, after the caller had stopped it.
        scanWhenOn_ = false;
    }
    if (central) central->stopScan();
}

void ITBluetoothController::centralDidDiscover(dev::BleCentral&, const dev::BlePeripheralPtr& p,
                                               const dev::BleAdvertisement& adv, int) {
    // Advertisements without a local name are ignored, so such a device is neither listed nor
    // reported.
    if (!adv.localName) return;
    if (auto known = listed(p)) {
        // Devices advertise repeatedly: a listed one only has its name refreshed and is not
        // reported again.
        known->setAdvName(*adv.localName);
        return;
    }
    auto wrapper = std::make_shared<CorvaMyPeripheral>();
    wrapper->setPeripheral(p);
    wrapper->setAdvName(*adv.localName);
    {
        std::lock_guard lock(m_);
        devicesList_.push_back(wrapper);
    }
    report(p, *adv.localName);
}

void ITBluetoothController::report(const dev::BlePeripheralPtr& p, const std::string& name) {
    auto listener = itdeviceListener();
    if (!listener) return;
    const std::string id = p->identifier().empty() ? "00000000" : p->identifier();
    auto call = [listener, p, id, name] {
        listener->discoverOneDevice(p);
        // The map holds the name under the identifier, plus the identifier under "mainKey": id
        // "A1" with name "R" gives {"A1": "R", "mainKey": "A1"}.
        listener->discoverBLeDevice({{id, name}, {"mainKey", id}});
    };
    // On the main thread the listener is called directly, as a sync onto that thread's own queue
    // would wait for itself. From other threads the sync means the listener has finished before
    // this returns.
    if (fnd::isMainThread()) call();
    else fnd::DispatchQueue::main().sync(call);
}

// --- Open and close ---

int ITBluetoothController::openDevice(const dev::BlePeripheralPtr& peripheral, std::weak_ptr<CommunicationCallBack> cb,
                                      int timeoutMs) {
    // Set before the connected check, so opening again on a live link returns 0 at once and still
    // moves the callbacks to the new listener.
    setCommunication(std::move(cb));
    if (comm_state_.load()) return 0;
    fnd::RunLoop::current().runUntil(fnd::Clock::now() + kTurn);
    stopScan();
    int index = 0;
    if (auto wrapper = listed(peripheral, &index)) {
        std::shared_ptr<dev::BleCentral> central;
        {
            std::lock_guard lock(m_);
            devicesListIndex_ = index;
            central = manager_;
            // Only an unconnected wrapper gets a connect request. In the other states the central
            // is cleared, which skips the request and leaves just the wait for the attempt under
            // way.
            if (wrapper->connectStaus() == CorvaMyPeripheral::kNotConnected) {
                myCurrentPeripheral_ = wrapper;
                connectedPeripheral_ = wrapper;
                wrapper->setConnectStaus(CorvaMyPeripheral::kConnecting);
            } else {
                central = nullptr;
            }
        }
        if (central) central->connect(wrapper->peripheral());
    }
    return waitForOpen(timeoutMs);
}

int ITBluetoothController::openDevice(const std::string& identifier, std::weak_ptr<CommunicationCallBack> cb,
                                      int timeoutMs) {
    setCommunication(std::move(cb));
    if (comm_state_.load()) return 0;
    fnd::RunLoop::current().runUntil(fnd::Clock::now() + kTurn);
    stopScan();
    std::shared_ptr<dev::BleCentral> central;
    {
        std::lock_guard lock(m_);
        central = manager_;
    }
    // Finds the device by identifier without a scan. With no central the result is empty and the
    // open fails with -1 below.
    const auto found = central ? central->retrievePeripherals({identifier}) : std::vector<dev::BlePeripheralPtr>{};
    if (found.empty()) {
        startopen_ = true;
        comm_state_ = false;
    }
    for (auto& p : found) {
        int index = 0;
        auto wrapper = listed(p, &index);
        // A device the scan has not listed gets its wrapper here and is reported to the search
        // listener like a discovered one.
        if (!wrapper) {
            wrapper = std::make_shared<CorvaMyPeripheral>();
            wrapper->setPeripheral(p);
            wrapper->setAdvName(p->name());
            {
                std::lock_guard lock(m_);
                devicesList_.push_back(wrapper);
                // Read under the same lock as the push_back, so no other insertion can come
                // between and shift the index.
                index = int(devicesList_.size() - 1);
            }
            report(p, p->name());
        }
        {
            // Discovery fills in the wrapper at devicesListIndex: the retrieved one.
            std::lock_guard lock(m_);
            devicesListIndex_ = index;
            myCurrentPeripheral_ = wrapper;
        }
        // Connecting comes after the index is stored, because the discovery callbacks find their
        // wrapper through it. The central is non-null here: without one, found is empty.
        central->connect(p);
    }
    if (found.empty()) return -1;
    return waitForOpen(timeoutMs);
}

int ITBluetoothController::waitForOpen(int timeoutMs) {
    startopen_ = false;
    // Whole seconds only: 15000 gives 15 s, 1500 gives 1 s, and anything under 1000 gives a
    // deadline of now.
    const auto deadline = fnd::Clock::now() + std::chrono::seconds(timeoutMs / 1000);
    auto& loop = fnd::RunLoop::current();
    while (!startopen_.load()) {
        const auto now = fnd::Clock::now();
        if (now > deadline) {
            // On time-out both flags are set as for a failed attempt, so later readers see an
            // ended open and no link.
            startopen_ = true;
            comm_state_ = false;
            log("蓝牙连接超时");
            break;
        }
        loop.runUntil([this] { return startopen_.load(); }, std::min(deadline, now + kTurn));
    }
    // startopen_ only tells that the attempt is over, by success, disconnect or time-out;
    // comm_state_ decides the result.
    const bool ok = comm_state_.load();
    log(ok ? "蓝牙连接成功" : "蓝牙连接失败");
    return ok ? 0 : -1;
}

void ITBluetoothController::closeDevice() {
    Wrapper current;
    std::shared_ptr<dev::BleCentral> central;
    {
        std::lock_guard lock(m_);
        current = myCurrentPeripheral_;
        central = manager_;
    }
    current->setCanSendData(false);
    // Sending and notifications are switched off while the link is still up, before the cancel
    // below ends it.
    current->setTransDataNotification(false);
    if (!comm_state_.load()) return;
    if (central && current->peripheral()) central->cancelPeripheralConnection(current->peripheral());
    // Waits without a deadline for a callback to clear comm_state_: the disconnect, a radio that
    // is no longer on, or the report that notifications are off.
    auto& loop = fnd::RunLoop::current();
    while (comm_state_.load()) loop.runUntil([this] { return !comm_state_.load(); }, fnd::Clock::now() + kTurn);
    startopen_ = true;
    // closeOk is sent only when a link was up; with none, the method has already returned.
    if (auto cb = communication()) cb->closeOk();
}

// --- Central events ---

void ITBluetoothController::centralDidUpdateState(dev::BleCentral& central) {
    const auto state = central.state();
    bool scan = false;
    {
        // On: the scan asked meanwhile starts; off, unsupported or unauthorised: it never will.
        std::lock_guard lock(m_);
        // The exchange reads and clears the request in one step, so a later power-on does not
        // start the same scan again. Resetting leaves it in place because the radio may still come
        // back.
        if (state != dev::BleManagerState::Resetting) scan = std::exchange(scanWhenOn_, false);
    }
    if (state == dev::BleManagerState::PoweredOn) {
        if (scan) central.scanForPeripherals({});
        return;
    }
    comm_state_ = false;
    if (state == dev::BleManagerState::PoweredOff) {
        if (auto cb = communication()) cb->onError(14, "从控制中心关掉了蓝牙");
    } else {
        log(fnd::format("central state %d", int(state)));
    }
}

void ITBluetoothController::centralDidConnect(dev::BleCentral&, const dev::BlePeripheralPtr& p) {
    // A reply cut short on the link before is never finished: left pending, it would swallow the first
    // replies of this link.
    reassembly_.reset();
    // The delegate has to be in place before discovery is asked for, since the results arrive
    // through it.
    p->setDelegate(weak_from_this());
    auto wrapper = listed(p);
    if (!wrapper) {
        wrapper = std::make_shared<CorvaMyPeripheral>();
        wrapper->setPeripheral(p);
    }
    wrapper->setConnectStaus(CorvaMyPeripheral::kConnected);
    p->discoverServices({kDeviceInformation, kIsscService});
}

void ITBluetoothController::centralDidFailToConnect(dev::BleCentral&, const dev::BlePeripheralPtr& p,
                                                    const std::optional<dev::BleError>&) {
    if (auto wrapper = listed(p)) wrapper->setConnectStaus(CorvaMyPeripheral::kNotConnected);
}

void ITBluetoothController::centralDidDisconnect(dev::BleCentral&, const dev::BlePeripheralPtr& p,
                                                 const std::optional<dev::BleError>& e) {
    comm_state_ = false;
    // A disconnect without an error counts as code 0, the case of a link closed on request.
    const int code = e ? e->code : 0;
    // These three codes end a pending open at once; with another code the wait in waitForOpen runs
    // on to its deadline.
    if (code == 0 || code == dev::kBleErrorConnectionTimeout || code == dev::kBleErrorPeripheralDisconnected)
        startopen_ = true;
    if (auto cb = communication()) cb->onError(code, e ? e->description : std::string());
    if (auto wrapper = listed(p)) wrapper->setConnectStaus(CorvaMyPeripheral::kNotConnected);
}

// --- Discovery ---

void ITBluetoothController::peripheralDidDiscoverServices(const dev::BlePeripheralPtr& p,
                                                          const std::optional<dev::BleError>&) {
    // Each service is asked for its characteristics separately, so the next callback runs once per
    // service, in whatever order the answers come.
    for (auto& service : p->services()) p->discoverCharacteristics({}, service);
}

void ITBluetoothController::peripheralDidDiscoverCharacteristics(const dev::BlePeripheralPtr& p,
                                                                 const dev::BleServicePtr& service,
                                                                 const std::optional<dev::BleError>&) {
    // Uses the wrapper chosen by the open, not one looked up from the peripheral; without a valid
    // index the discovery result is dropped.
    auto w = indexed();
    if (!w || !service) return;
    if (service->uuid() == dev::BleUuid(kIsscService)) {
        {
            std::lock_guard lock(m_);
            isISSCPeripheral_ = true;
        }
        w->setCanSendData(true);
        for (auto& c : service->characteristics()) {
            if (c->uuid() == dev::BleUuid(kTransRx)) {
                w->setTransparentDataWriteChar(c);
                // The open succeeds as soon as commands can be written. Replies are switched on
                // later by the module check, so a caller that needs an answer must first wait for
                // repliesOn.
                comm_state_ = true;
                startopen_ = true;
            } else if (c->uuid() == dev::BleUuid(kTransTx)) {
                w->setTransparentDataReadChar(c);
            } else if (c->uuid() == dev::BleUuid(kConnectionParameter)) {
                w->setConnectionParameterChar(c);
            } else if (c->uuid() == dev::BleUuid(UUIDSTR_AIR_PATCH_CHAR)) {
                w->setAirPatchChar(c);
                w->transmit().enableReliableBurstTransmit(w->peripheral(), c);
            }
        }
    } else if (service->uuid() == dev::BleUuid(kDeviceInformation)) {
        for (auto& c : service->characteristics()) w->setDeviceInfoChar(c->uuid(), c);
    }
    {
        std::lock_guard lock(m_);
        // Device information alone does not make a usable reader: until the kIsscService service
        // has been seen, its characteristics are stored but the wrapper does not become the
        // connected one.
        if (!isISSCPeripheral_) return;
        connectedPeripheral_ = w;
    }
    w->setPeripheral(p);
    w->setTransDataDelegate(weak_from_this());
    w->setProprietaryDelegate(weak_from_this());
    w->setDeviceInfoDelegate(weak_from_this());
    // Starts the module check: the answer comes back through peripheralDidUpdateValue to
    // didUpdateHardwareRevision. The delegates above must be set first, or the answer would find
    // no receiver.
    w->readHardwareRevision();
}

void ITBluetoothController::peripheralDidUpdateValue(const dev::BlePeripheralPtr&, const dev::BleCharacteristicPtr& c,
                                                     const std::optional<dev::BleError>& e) {
    auto w = indexed();
    auto service = c ? c->service() : nullptr;
    if (!w || !service) return;
    // Values are routed by service first and then by characteristic: revision strings to the
    // module check, patch events to the wrapper, and reader data to the frame reassembly.
    if (service->uuid() == dev::BleUuid(kDeviceInformation)) {
        auto d = w->deviceInfoDelegate();
        if (!d) return;
        if (c->uuid() == dev::BleUuid("2A27")) d->didUpdateHardwareRevision(*w, text(c->value()), e);
        else if (c->uuid() == dev::BleUuid("2A26")) d->didUpdateFirmwareRevision(*w, text(c->value()), e);
    } else if (service->uuid() == dev::BleUuid(kIsscService)) {
        if (c->uuid() == dev::BleUuid(UUIDSTR_AIR_PATCH_CHAR)) {
            w->updateAirPatchEvent(c->value());
        } else if (c->uuid() == dev::BleUuid(kTransTx)) {
            if (auto d = w->transDataDelegate()) d->didReceiveTransparentData(*w, c->value());
        }
    }
}

void ITBluetoothController::peripheralDidUpdateNotificationState(const dev::BlePeripheralPtr&,
                                                                 const dev::BleCharacteristicPtr& c,
                                                                 const std::optional<dev::BleError>&) {
    auto w = connectedPeripheral();
    if (!w || !c) return;
    if (auto d = w->transDataDelegate()) d->didUpdateTransDataNotifyStatus(*w, c->isNotifying());
}

// --- Module check ---

void ITBluetoothController::didUpdateHardwareRevision(CorvaMyPeripheral& w, const std::string& revision,
                                                      const std::optional<dev::BleError>& e) {
    // After a failed read the check stops here, and this path does not switch notifications on.
    if (e) return;
    {
        std::lock_guard lock(m_);
        // Kept because didReceiveMemoryAddress later needs both revisions to decide which address
        // belongs to the module.
        hardwareRevision_ = revision;
    }
    if (startsWith(revision, prefix("H1")) || startsWith(revision, prefix("H2"))) w.readFirmwareRevision();
    else w.setTransDataNotification(true);
}

void ITBluetoothController::didUpdateFirmwareRevision(CorvaMyPeripheral& w, const std::string& revision,
                                                      const std::optional<dev::BleError>& e) {
    if (e) return;
    {
        std::lock_guard lock(m_);
        firmwareRevision_ = revision;
    }
    // The firmware prefix selects the address to read; any other firmware needs no memory check
    // and gets its notifications at once.
    if (startsWith(revision, prefix("F1"))) w.readMemoryValue(kPatchAddress1, 2);
    else if (startsWith(revision, prefix("F2"))) w.readMemoryValue(kPatchAddress2, 2);
    else w.setTransDataNotification(true);
}

void ITBluetoothController::didReceiveMemoryAddress(CorvaMyPeripheral& w, fnd::ByteView address, int,
                                                    fnd::ByteView data) {
    if (address.size() < 2 || data.size() < 2) return;
    // Address and value are big-endian: bytes D9 7E give 0xD97E, and 00 17 give 0x0017.
    const uint16_t at = uint16_t(address[0] << 8 | address[1]);
    const uint16_t value = uint16_t(data[0] << 8 | data[1]);
    std::string hardware, firmware;
    {
        std::lock_guard lock(m_);
        hardware = hardwareRevision_;
        firmware = firmwareRevision_;
    }
    uint16_t patched = 0;
    // Hardware, firmware and address must all belong together; an answer for any other combination
    // leaves patched at 0 and is ignored.
    if (startsWith(hardware, prefix("H1")) && startsWith(firmware, prefix("F1")) && at == kPatchAddress1)
        patched = kPatchAddress1;
    else if (startsWith(hardware, prefix("H2")) && startsWith(firmware, prefix("F2")) && at == kPatchAddress2)
        patched = kPatchAddress2;
    if (!patched) return;
    // A value already in place needs no write. Otherwise it is written first, and
    // didWriteMemoryAddress turns notifications on once that succeeds.
    if (value == 0x0017) w.setTransDataNotification(true);
    else w.writeMemoryValue(patched, 2, kPatchValue);
}

void ITBluetoothController::didWriteMemoryAddress(CorvaMyPeripheral& w, const std::optional<CorvaISError>& e) {
    if (!e) w.setTransDataNotification(true);
}

void ITBluetoothController::didUpdateTransDataNotifyStatus(CorvaMyPeripheral& w, bool notify) {
    w.setIsNotifying(notify);
    // The link state follows the notification state, so switching notifications off also marks the
    // link as closed and can end the wait in closeDevice.
    comm_state_ = notify;
    startopen_ = true;
}

// --- Frames ---

int ITBluetoothController::sendTransparentData(fnd::ByteView command, int) {
    if (!command.empty() && command[0] == 0x01) log("8583协议命令,不需要启动超时");
    const auto frame = corvaCommandFrame(command);
    // A command too long for the frame buffer yields no frame. Like a missing link or write
    // characteristic, it returns 0 with nothing sent.
    if (!frame) {
        fnd::Log::warning(kTag, fnd::format("command of %d bytes refused: over the frame buffer", int(command.size())));
        return 0;
    }
    auto w = connectedPeripheral();
    if (!w) return 0;
    // Each send also reads the hardware revision again, and the answer repeats the module check,
    // which can switch notifications on.
    w->readHardwareRevision();
    auto chr = w->transparentDataWriteChar();
    if (!chr) return 0;
    // A write with response is used whenever the characteristic offers it; otherwise the frame
    // goes out unacknowledged.
    const int type = (chr->properties() & dev::kBlePropertyWrite) ? CorvaMyPeripheral::kWithResponse
                                                                   : CorvaMyPeripheral::kWithoutResponse;
    // Class, code and length only: the command may carry keys or card data.
    if (command.size() >= 3) log(fnd::format("send %02x/%02x, %d bytes", command[1], command[2], int(frame->size())));
    return w->sendTransparentData(*frame, type);
}

void ITBluetoothController::didReceiveTransparentData(CorvaMyPeripheral&, fnd::ByteView data) {
    // A reply may arrive in several pieces. accept gathers them across calls, and
    // centralDidConnect resets it so that pieces from two links never mix.
    switch (reassembly_.accept(data)) {
    case CorvaBleFrame::Outcome::Complete: {
        std::weak_ptr<CorvaBleReplySink> sink = sink_;
        // The block captures the weak sink and not this, so a queued reply neither needs nor
        // prolongs the controller's life. A sink already gone means the frame is dropped.
        replyQueue_->async([sink, frame = reassembly_.frame()] {
            if (auto s = sink.lock()) s->replyFrameArrived(frame);
        });
        break;
    }
    case CorvaBleFrame::Outcome::LengthError:
        log("数据长度错误");
        fnd::Log::warning(kTag, "回调数据错误");
        break;
    case CorvaBleFrame::Outcome::CheckError:
        log("数据校验失败");
        fnd::Log::warning(kTag, "回调数据错误");
        break;
    default:
        break;
    }
}

}  // namespace corva
