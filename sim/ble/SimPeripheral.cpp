/*
 * Acts out a Bluetooth LE peripheral on the simulated radio. Setters script its behaviour;
 * notifications pass through queueChunks, which cuts them up and schedules each piece on the
 * radio, and then deliverChunk, which hands a piece to the connected client. The script and link
 * state sits behind m_, which is not recursive, so methods copy what they need under the lock and
 * call the radio, the client or a tap after releasing it. Scheduled chunks and loss reports carry
 * the epoch of their link and do nothing once epoch_ differs.
 */
#include "sim/ble/SimPeripheral.h"

#include <algorithm>

#include "sim/ble/SimBleRadio.h"

namespace sim {

// Shared ownership is required: setAdvertisement, loseLink and queueChunks call
// shared_from_this(), which throws on an object no shared_ptr owns.
std::shared_ptr<SimPeripheral> SimPeripheral::create(std::string identifier, std::string name) {
    return std::make_shared<SimPeripheral>(std::move(identifier), std::move(name));
}

SimPeripheral::SimPeripheral(std::string identifier, std::string name)
    : identifier_(std::move(identifier)), name_(std::move(name)) {}

void SimPeripheral::addService(SimService service) {
    std::lock_guard lock(m_);
    services_.push_back(std::move(service));
}

void SimPeripheral::setAdvertisement(dev::BleAdvertisement advertisement, fnd::Duration interval) {
    std::shared_ptr<SimBleRadio> radio;
    {
        std::lock_guard lock(m_);
        advertisement_ = std::move(advertisement);
        advertiseInterval_ = interval;
        radio = radio_.lock();
    }
    // With no radio attached the advertisement is only stored. The call comes after m_ is
    // released, and the new interval is already in place by then.
    if (radio) radio->startAdvertising(shared_from_this());
}

void SimPeripheral::setRssi(int rssi) {
    std::lock_guard lock(m_);
    rssi_ = rssi;
}

void SimPeripheral::setMtu(size_t attMtu) {
    std::lock_guard lock(m_);
    // The floor of 4 keeps mtu_ - 3 at 1 or more. A payload of 0 would stop the loop in
    // queueChunks from advancing, and a smaller MTU would wrap around, as size_t is unsigned.
    mtu_ = std::max<size_t>(attMtu, 4);
}

size_t SimPeripheral::payloadSize() const {
    std::lock_guard lock(m_);
    return mtu_ - 3;
}

void SimPeripheral::setValue(const dev::BleUuid& characteristic, fnd::Bytes value) {
    std::lock_guard lock(m_);
    // Each characteristic with this UUID gets the value, in whichever service it sits; an unknown
    // UUID changes nothing.
    for (auto& s : services_)
        for (auto& c : s.characteristics)
            if (c.uuid == characteristic) c.value = value;
}

void SimPeripheral::onWrite(const dev::BleUuid& characteristic, WriteHandler handler) {
    std::lock_guard lock(m_);
    handlers_[characteristic] = std::move(handler);
}

void SimPeripheral::notify(const dev::BleUuid& characteristic, const fnd::Bytes& data) {
    LinkTap tap;
    {
        std::lock_guard lock(m_);
        // Unlike queueChunks, this does not ask for a subscription: the tap sees a notification on
        // a live link even when it is then discarded as unsubscribed.
        if (linkAlive_) tap = tap_;
    }
    if (tap) tap(true, data);
    queueChunks(characteristic, data, false);
}

void SimPeripheral::setLinkTap(LinkTap tap) {
    std::lock_guard lock(m_);
    tap_ = std::move(tap);
}

// Goes straight to the queue, so the link tap does not see stray notifications.
void SimPeripheral::sendStray(const dev::BleUuid& characteristic, const fnd::Bytes& data) {
    queueChunks(characteristic, data, true);
}

void SimPeripheral::setConnectBehaviour(ConnectBehaviour behaviour) {
    std::lock_guard lock(m_);
    connectBehaviour_ = behaviour;
}

void SimPeripheral::failDiscovery(std::optional<dev::BleError> error) {
    std::lock_guard lock(m_);
    discoveryError_ = std::move(error);
}

void SimPeripheral::failWrites(dev::BleError error, int count) {
    std::lock_guard lock(m_);
    writeError_ = std::move(error);
    writeErrors_ = count;
}

void SimPeripheral::dropLinkAfterChunks(int chunks) {
    // Zero or less means now. It cannot be stored as a count, because deliverChunk counts down
    // only from a positive value and -1 stands for no drop planned.
    if (chunks <= 0) {
        dropLink();
        return;
    }
    std::lock_guard lock(m_);
    dropAfterChunks_ = chunks;
}

void SimPeripheral::duplicateNotifications(bool on) {
    std::lock_guard lock(m_);
    duplicate_ = on;
}

void SimPeripheral::setReplyFault(ReplyFault fault) {
    std::lock_guard lock(m_);
    replyFault_ = fault;
}

SimPeripheral::ReplyFault SimPeripheral::replyFault() const {
    std::lock_guard lock(m_);
    return replyFault_;
}

void SimPeripheral::dropLink() {
    uint64_t epoch;
    {
        std::lock_guard lock(m_);
        if (!linkAlive_) return;
        epoch = epoch_;
    }
    // loseLink takes m_ itself, so the lock is released first. The epoch makes sure that only the
    // link seen above is ended, not one set up in between.
    loseLink(epoch, false);
}

void SimPeripheral::disconnect() {
    std::shared_ptr<SimBleRadio> radio;
    const void* host;
    fnd::Duration after;
    {
        std::lock_guard lock(m_);
        if (!linkAlive_) return;
        radio = radio_.lock();
        host = host_;
        // The host is forgotten at once, unlike in loseLink, so the report below works from its
        // own copy of the pointer and the identifier.
        host_ = nullptr;
        linkAlive_ = false;
        subscriptions_.clear();
        after = timing_.disconnect;
    }
    if (!radio) return;
    radio->later(after, [radio, host, id = identifier_] {
        if (auto c = radio->client(host)) c->radioDisconnected(id, dev::bleCentralError(dev::kBleErrorPeripheralDisconnected));
    });
}

// The link stops carrying anything; the host notices after the supervision time-out.
void SimPeripheral::loseLink(uint64_t epoch, bool) {
    std::shared_ptr<SimBleRadio> radio;
    fnd::Duration after;
    {
        std::lock_guard lock(m_);
        if (epoch != epoch_ || !linkAlive_) return;
        // host_ stays set until the time-out: the peripheral is already cut off while the client
        // still believes in the link. connected() and subscribed() turn false here.
        linkAlive_ = false;
        subscriptions_.clear();
        radio = radio_.lock();
        after = timing_.supervisionTimeout;
    }
    if (!radio) return;
    auto self = shared_from_this();
    radio->later(after, [radio, self, epoch] {
        const void* host;
        {
            std::lock_guard lock(self->m_);
            // A newer link, or a host already cleared during the wait, means there is nothing left
            // to report.
            if (self->epoch_ != epoch || !self->host_) return;
            host = self->host_;
            self->host_ = nullptr;
        }
        if (auto c = radio->client(host))
            c->radioDisconnected(self->identifier_, dev::bleCentralError(dev::kBleErrorConnectionTimeout));
    });
}

bool SimPeripheral::connected() const {
    std::lock_guard lock(m_);
    return linkAlive_;
}

bool SimPeripheral::subscribed(const dev::BleUuid& characteristic) const {
    std::lock_guard lock(m_);
    return std::find(subscriptions_.begin(), subscriptions_.end(), characteristic) != subscriptions_.end();
}

std::vector<SimPeripheral::Write> SimPeripheral::writes() const {
    std::lock_guard lock(m_);
    return writes_;
}

void SimPeripheral::clearWrites() {
    std::lock_guard lock(m_);
    writes_.clear();
}

size_t SimPeripheral::chunksDelivered() const {
    std::lock_guard lock(m_);
    return delivered_;
}

// The caller holds m_. The result points into services_, so it must not be used after the lock is
// released. The first match wins when two services share a UUID.
const SimCharacteristic* SimPeripheral::find(const dev::BleUuid& characteristic, dev::BleUuid* service) const {
    for (auto& s : services_)
        for (auto& c : s.characteristics)
            if (c.uuid == characteristic) {
                if (service) *service = s.uuid;
                return &c;
            }
    return nullptr;
}

void SimPeripheral::queueChunks(const dev::BleUuid& characteristic, const fnd::Bytes& sent, bool stray) {
    std::shared_ptr<SimBleRadio> radio;
    std::vector<std::pair<fnd::Duration, Chunk>> chunks;
    uint64_t epoch;
    {
        std::lock_guard lock(m_);
        radio = radio_.lock();
        if (!radio || !linkAlive_ || !find(characteristic)) return;
        if (!stray && std::find(subscriptions_.begin(), subscriptions_.end(), characteristic) == subscriptions_.end())
            return;
        fnd::Bytes data = sent;
        switch (replyFault_) {
        case ReplyFault::Normal:
            break;
        case ReplyFault::Silent:
            return;
        case ReplyFault::Garble:
            // The middle byte is the one at size / 2: 01 02 03 04 becomes 01 02 FC 04, and a
            // single 09 becomes F6.
            if (!data.empty()) data[data.size() / 2] ^= 0xFF;
            break;
        case ReplyFault::Drop:
            // Halving rounds down, so three bytes leave one and a single byte leaves none, in
            // which case nothing is sent.
            data.resize(data.size() / 2);
            if (data.empty()) return;
            break;
        }
        epoch = epoch_;
        const size_t payload = mtu_ - 3;
        const fnd::TimePoint now = fnd::Clock::now();
        size_t offset = 0;
        // Runs at least once, so empty data still makes one empty notification. Stray data stops
        // after the first chunk, and what exceeds the payload is not sent.
        do {
            size_t n = std::min(payload, data.size() - offset);
            // nextChunk_ outlives the call, so a second message queues behind the first. From an
            // idle queue with the defaults, 50 bytes go out as 20, 20 and 10 after 15, 30 and 45
            // ms.
            nextChunk_ = std::max(now, nextChunk_) + timing_.chunkInterval;
            chunks.push_back({nextChunk_ - now,
                              {characteristic, fnd::Bytes(data.begin() + std::ptrdiff_t(offset),
                                                          data.begin() + std::ptrdiff_t(offset + n)),
                               stray, duplicate_ ? 2 : 1}});
            offset += n;
        } while (offset < data.size() && !stray);
    }
    auto self = shared_from_this();
    for (auto& [delay, chunk] : chunks)
        radio->later(delay, [self, epoch, chunk = std::move(chunk)] { self->deliverChunk(epoch, chunk); });
}

void SimPeripheral::deliverChunk(uint64_t epoch, const Chunk& chunk) {
    std::shared_ptr<SimBleRadio> radio;
    const void* host;
    dev::BleUuid service;
    int times;
    bool lose = false;
    {
        std::lock_guard lock(m_);
        if (epoch != epoch_ || !linkAlive_) return;
        // Checked again on arrival, since the host may have unsubscribed while the chunk was
        // waiting.
        if (!chunk.stray &&
            std::find(subscriptions_.begin(), subscriptions_.end(), chunk.characteristic) == subscriptions_.end())
            return;
        radio = radio_.lock();
        find(chunk.characteristic, &service);
        host = host_;
        times = chunk.times;
        ++delivered_;
        // Stray chunks count too, while a duplicated chunk counts once. The chunk that brings the
        // count to zero is still delivered below, before the link is lost.
        if (dropAfterChunks_ > 0 && --dropAfterChunks_ == 0) {
            dropAfterChunks_ = -1;
            lose = true;
        }
    }
    if (auto c = radio ? radio->client(host) : nullptr)
        for (int i = 0; i < times; ++i)
            c->radioValueUpdated(identifier_, service, chunk.characteristic, chunk.data, std::nullopt);
    if (lose) loseLink(epoch, false);
}

}  // namespace sim
