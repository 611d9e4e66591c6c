/*
 * Drives one peripheral through discovery, subscription and sending. Discovery is a chain: asking
 * for the service leads to a callback that asks for its characteristics, and the next callback
 * caches those under lock_ and subscribes to the receive one. Sends copy the cached handles under
 * lock_ and then write without holding it, so nothing goes out until discovery has filled them in.
 * One send runs at a time, and the client code chooses between a single write, plain chunks and
 * paced or confirmed chunks. In the confirmed mode the sending thread watches a counter that the
 * write callback raises.
 */
#include "reader/zenta/engine/GA_BTv4PeripheralService.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "reader/zenta/engine/GA_BTv4Discovery.h"

namespace zenta {
namespace {

constexpr char kLogTag[] = "GA_BTv4PeripheralService";
constexpr size_t kClient11ChunkSize = 18;
constexpr size_t kDefaultWithoutResponseMTU = 100;
constexpr size_t kOldSystemChunkSize = 18;  // systems before 7.0
// Seconds per unit of the delay interval: the default 45.0 gives 45 × 0.00125 = 0.05625 s, about
// 56 ms per pause.
constexpr double kPacingUnitSeconds = 0.00125;
constexpr fnd::Duration kConfirmationPoll = std::chrono::milliseconds(5);

// The class-wide write settings, fresh in every world.
struct WriteSettings {
    std::atomic<int> writeResponseMode{0};
    std::atomic<double> withoutResponseDelayInterval{45.0};
};
WriteSettings& writeSettings() { return *fnd::Shared<WriteSettings>::instance(); }

}  // namespace

std::string Convert128bitUUID2PunctuatedByHyphens(const std::string& u) {
    // Short texts such as "FFA0" take this exit; only a text of exactly 32 characters is cut at 8,
    // 12, 16 and 20. The digits themselves are not checked.
    if (u.size() != 32) return u;
    return u.substr(0, 8) + "-" + u.substr(8, 4) + "-" + u.substr(12, 4) + "-" + u.substr(16, 4) + "-" + u.substr(20);
}

dev::BleUuid GA_BTv4UUID(const char* text) { return dev::BleUuid(Convert128bitUUID2PunctuatedByHyphens(text)); }

std::shared_ptr<GA_BTv4PeripheralService> GA_BTv4PeripheralService::create(const dev::BlePeripheralPtr& peripheral,
                                                                            std::weak_ptr<PeripheralDelegate> controller) {
    return fnd::make<GA_BTv4PeripheralService>(peripheral, std::move(controller));
}

GA_BTv4PeripheralService::GA_BTv4PeripheralService(dev::BlePeripheralPtr peripheral,
                                                   std::weak_ptr<PeripheralDelegate> controller)
    : peripheralDelegate_(std::move(controller)), servicePeripheral_(std::move(peripheral)) {}

GA_BTv4PeripheralService::~GA_BTv4PeripheralService() = default;

void GA_BTv4PeripheralService::init() {
    if (servicePeripheral_) servicePeripheral_->setDelegate(weakSelf<GA_BTv4PeripheralService>());
}

// Collapses the mode to 0 or 1, because writeClient11 compares it with 1: a mode of 5 is stored as
// 1.
void GA_BTv4PeripheralService::setWriteResponseMode(int mode) { writeSettings().writeResponseMode.store(mode ? 1 : 0); }

// A send reads the interval once at its start, so a change takes effect from the next send, not
// the one in progress.
void GA_BTv4PeripheralService::setWriteWithoutResponseDelayInterval(double interval) {
    writeSettings().withoutResponseDelayInterval.store(interval);
}

// Hands out a copy taken under lock_, so callers can use the peripheral without holding the lock.
// It is null after reset(), which callers must check.
dev::BlePeripheralPtr GA_BTv4PeripheralService::peripheral() const {
    std::lock_guard guard(lock_);
    return servicePeripheral_;
}

// FFA1 at first; discovery can switch it to FFA2 for client code 11.
std::string GA_BTv4PeripheralService::characteristicUUID_ReceiveData() const {
    std::lock_guard guard(lock_);
    return objCBUUID_ReceiveData_.string();
}

void GA_BTv4PeripheralService::reset() {
    dev::BlePeripheralPtr old;
    {
        std::lock_guard guard(lock_);
        // The pointer is taken out under lock_ and the peripheral is called only after the lock is
        // released. From here on peripheral() is null, so late discovery and value callbacks fail
        // their comparison with it and are dropped.
        old = std::move(servicePeripheral_);
        servicePeripheral_.reset();
    }
    // Only when this object is still the peripheral's delegate: a newer service object may have taken over.
    if (old && old->delegate().get() == this) old->setDelegate({});
}

void GA_BTv4PeripheralService::startDiscoverServices() {
    if (auto p = peripheral()) p->discoverServices({GA_BTv4UUID(kGA_ServiceUUID_ZazuDad)});
}

void GA_BTv4PeripheralService::peripheralDidDiscoverServices(const dev::BlePeripheralPtr& p,
                                                             const std::optional<dev::BleError>& e) {
    // The comparison with peripheral() drops events for a peripheral this object no longer holds,
    // including those that arrive after reset().
    if (e || p != peripheral() || p->services().empty()) return;
    dev::BleServicePtr service = p->service(GA_BTv4UUID(kGA_ServiceUUID_ZazuDad));
    dev::BleUuid receive;
    {
        std::lock_guard guard(lock_);
        objCBService_ZazuDad_ = service;
        receive = objCBUUID_ReceiveData_;
    }
    if (!service) return;
    p->discoverCharacteristics(
        {GA_BTv4UUID(kGA_CharacteristicUUID_SendData), GA_BTv4UUID(kGA_CharacteristicUUID_SendDataWithoutResponse), receive}, service);
}

void GA_BTv4PeripheralService::peripheralDidDiscoverCharacteristics(const dev::BlePeripheralPtr& p,
                                                                    const dev::BleServicePtr& service,
                                                                    const std::optional<dev::BleError>& e) {
    if (e || p != peripheral() || !service || service->uuid() != GA_BTv4UUID(kGA_ServiceUUID_ZazuDad)) return;
    const auto sendUuid = GA_BTv4UUID(kGA_CharacteristicUUID_SendData);
    const auto withoutResponseUuid = GA_BTv4UUID(kGA_CharacteristicUUID_SendDataWithoutResponse);
    // Compared for equality below, so a characteristic with one more property, such as read, does
    // not match.
    constexpr uint8_t kWriteWriteWithoutResponseNotify =
        dev::kBlePropertyWriteWithoutResponse | dev::kBlePropertyWrite | dev::kBlePropertyNotify;
    // The order of the checks matters. For client code 11 the send check may make FFA2 the receive
    // UUID, and the receive check later in the same pass then matches that same characteristic and
    // subscribes to it.
    for (const auto& chr : service->characteristics()) {
        auto delegate = controller();
        if (chr->uuid() == sendUuid) {
            {
                std::lock_guard guard(lock_);
                objCBCharacteristic_SendData_ = chr;
                if (objClientCode_.load() == 11 && chr->properties() == kWriteWriteWithoutResponseNotify)
                    objCBUUID_ReceiveData_ = sendUuid;
            }
            // Called after lock_ is released, since a handler that starts a send from here needs
            // that lock itself.
            if (delegate) delegate->onCharacteristicFound_SendData();
        }
        if (chr->uuid() == withoutResponseUuid) {
            {
                std::lock_guard guard(lock_);
                objCBCharacteristic_SendDataWithoutResponse_ = chr;
            }
            if (delegate) delegate->onCharacteristicFound_SendDataWithoutResponse();
        }
        bool isReceive;
        {
            std::lock_guard guard(lock_);
            isReceive = chr->uuid() == objCBUUID_ReceiveData_;
            if (isReceive) objCBCharacteristic_ReceiveData_ = chr;
        }
        if (isReceive) {
            if (delegate) delegate->onCharacteristicFound_ReceiveData();
            p->setNotifyValue(true, chr);
        }
    }
}

void GA_BTv4PeripheralService::peripheralDidUpdateValue(const dev::BlePeripheralPtr& p,
                                                        const dev::BleCharacteristicPtr& c,
                                                        const std::optional<dev::BleError>& e) {
    // An error object with code 0 counts as success here, unlike in the discovery callbacks, where
    // any error ends the step.
    if ((e && e->code != 0) || p != peripheral() || !c) return;
    {
        std::lock_guard guard(lock_);
        if (c->uuid() != objCBUUID_ReceiveData_) return;
    }
    if (auto delegate = controller()) delegate->onReceivedBTv4Data(c->value(), sharedSelf<GA_BTv4PeripheralService>());
}

void GA_BTv4PeripheralService::peripheralDidWriteValue(const dev::BlePeripheralPtr&, const dev::BleCharacteristicPtr& c,
                                                       const std::optional<dev::BleError>&) {
    // Write errors are not examined: every confirmation counts as a completed write.
    if (!c || c->uuid() != GA_BTv4UUID(kGA_CharacteristicUUID_SendData)) return;
    // Raised on the central's queue while writeClient11 polls it from the sending thread, hence
    // atomic. Only the change counts: the start value of -1 merely makes the first confirmation
    // read 0.
    didWriteValueCompletedCount_.fetch_add(1);
    if (auto delegate = controller()) delegate->onDidWriteValue();
}

void GA_BTv4PeripheralService::peripheralDidReadRSSI(const dev::BlePeripheralPtr&, int rssi,
                                                     const std::optional<dev::BleError>&) {
    if (auto delegate = controller()) delegate->onReceivedRSSI(rssi);
}

void GA_BTv4PeripheralService::setCharacteristicNotifications(bool enabled) {
    auto p = peripheral();
    if (!p) return;
    dev::BleUuid receive;
    {
        std::lock_guard guard(lock_);
        receive = objCBUUID_ReceiveData_;
    }
    // Walks the peripheral's own service list instead of using the cached characteristic, and acts
    // only on the one with the current receive UUID.
    for (const auto& service : p->services()) {
        if (service->uuid() != GA_BTv4UUID(kGA_ServiceUUID_ZazuDad)) continue;
        for (const auto& chr : service->characteristics())
            if (chr->uuid() == receive) p->setNotifyValue(enabled, chr);
    }
}

// Subscribes again through the cached characteristic; does nothing before discovery has stored it
// or after reset().
void GA_BTv4PeripheralService::setupReadCharacteristicNotify() {
    dev::BlePeripheralPtr p;
    dev::BleCharacteristicPtr chr;
    {
        std::lock_guard guard(lock_);
        p = servicePeripheral_;
        chr = objCBCharacteristic_ReceiveData_;
    }
    if (p && chr) p->setNotifyValue(true, chr);
}

void GA_BTv4PeripheralService::sendBTv4Data(const fnd::Bytes& data) { sendBTv4DataWithDict({{"data", data}}); }

void GA_BTv4PeripheralService::sendBTv4DataWithDict(const fnd::Dictionary& dict) {
    // The waits of a client code 11 send run the caller's run loop; a send queued on that loop must not
    // start inside it and interleave its chunks.
    if (sendingThread_.load() == std::this_thread::get_id()) {
        fnd::Log::warning(kLogTag, "send refused: a send is already in progress on this thread");
        return;
    }
    std::lock_guard sending(sendLock_);
    sendingThread_.store(std::this_thread::get_id());
    // Declared after the lock guard, so it is destroyed first and clears the id while sendLock_ is
    // still held. The other way round, it could wipe the id just stored by the next sender. It
    // also covers every early return below.
    struct Done {
        std::atomic<std::thread::id>& id;
        ~Done() { id.store(std::thread::id{}); }
    } done{sendingThread_};

    const fnd::Bytes* data = dict["data"].bytes();
    dev::BlePeripheralPtr p;
    dev::BleCharacteristicPtr send, withoutResponse;
    {
        std::lock_guard guard(lock_);
        p = servicePeripheral_;
        send = objCBCharacteristic_SendData_;
        withoutResponse = objCBCharacteristic_SendDataWithoutResponse_;
    }
    // The FFA2 characteristic is required even for a send that will go out through FFA3.
    if (!p || !send || !data) return;
    const int code = objClientCode_.load();
    // For this code the dictionary's "isWithResponse" and "withoutResponseMTU" are not read; the
    // class-wide write mode decides.
    if (code == 11) return writeClient11(p, send, *data);

    const bool withResponse = dict["isWithResponse"].boolean().value_or(true);
    if (withResponse) return p->writeValue(*data, send, dev::BleWriteType::WithResponse);
    if (!withoutResponse) return;
    if (code == 2 || code == 7 || code == 13) {
        size_t mtu = kDefaultWithoutResponseMTU;
        // Values below 1 keep the default of 100, so the chunk size can never become 0, which
        // would make writeChunks loop forever. On systems before 7.0 the next line overrides even
        // a requested size.
        if (auto n = dict["withoutResponseMTU"].number(); n && *n >= 1) mtu = size_t(*n);
        if (!GA_BTv4Discovery::isIosVersionLargerOrEqual("7.0")) mtu = kOldSystemChunkSize;
        return writeChunks(p, withoutResponse, *data, mtu);
    }
    p->writeValue(*data, withoutResponse, dev::BleWriteType::WithoutResponse);
}

void GA_BTv4PeripheralService::writeChunks(const dev::BlePeripheralPtr& p, const dev::BleCharacteristicPtr& chr,
                                           const fnd::Bytes& data, size_t size) {
    // With 250 bytes and a size of 100 this writes 100, 100 and 50 bytes back to back, with no
    // pause. Empty data writes nothing.
    for (size_t at = 0; at < data.size(); at += size) {
        const size_t n = std::min(size, data.size() - at);
        p->writeValue(fnd::Bytes(data.begin() + long(at), data.begin() + long(at + n)), chr,
                      dev::BleWriteType::WithoutResponse);
    }
}

// Sends 18-byte chunks in order, either paced or each waiting for its confirmation. The waits run
// the calling thread's run loop, so other work queued there can run in the middle of a send.
void GA_BTv4PeripheralService::writeClient11(const dev::BlePeripheralPtr& p, const dev::BleCharacteristicPtr& chr,
                                             const fnd::Bytes& data) {
    const bool withoutResponse = writeSettings().writeResponseMode.load() == 1;
    const auto pause = fnd::fromSeconds(writeSettings().withoutResponseDelayInterval.load() * kPacingUnitSeconds);
    auto& loop = fnd::RunLoop::current();
    int written = 0;
    for (size_t at = 0; at < data.size(); at += kClient11ChunkSize) {
        const size_t n = std::min(kClient11ChunkSize, data.size() - at);
        fnd::Bytes chunk(data.begin() + long(at), data.begin() + long(at + n));
        if (withoutResponse) {
            p->writeValue(chunk, chr, dev::BleWriteType::WithoutResponse);
            // 100 bytes make six chunks, five of 18 and one of 10, with a single pause after the
            // fourth.
            if (++written % 4 == 0) loop.runUntil(fnd::Clock::now() + pause);
        } else {
            // Read before the write: the confirmation comes in on another queue, and one that
            // arrived before a later read would go unnoticed until the time-out.
            const int before = didWriteValueCompletedCount_.load();
            p->writeValue(chunk, chr, dev::BleWriteType::WithResponse);
            const auto deadline = fnd::Clock::now() + kWriteConfirmationTimeout;
            bool confirmed = false;
            // Ends on a confirmation, a lost connection or the deadline, whichever is seen first.
            while (!confirmed && p->state() == dev::BlePeripheralState::Connected && fnd::Clock::now() <= deadline) {
                loop.runUntil(fnd::Clock::now() + kConfirmationPoll);
                confirmed = didWriteValueCompletedCount_.load() > before;
            }
            // Only a time-out on a live connection is logged here; a lost connection falls through
            // to the check below. Chunks already written are not taken back, so the reader may
            // hold part of the data.
            if (!confirmed && p->state() == dev::BlePeripheralState::Connected) {
                fnd::Log::error(kLogTag, "write not confirmed in time; the rest of the data is not sent");
                return;
            }
        }
        // Checked after each chunk in both modes, so a disconnect ends the send quietly instead of
        // writing the rest.
        if (p->state() != dev::BlePeripheralState::Connected) return;
    }
}

}  // namespace zenta
