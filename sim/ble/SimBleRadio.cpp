/*
 * Plays the phone's Bluetooth radio in memory: once installed as the backend, it takes scan,
 * connect, read and write calls from attached clients and carries them out on simulated
 * peripherals. A request is checked at once, given a due time from the peripheral's timing, and
 * finished on the one "ble.radio" thread, which then calls the client back. The radio's m_ guards
 * its state, clients and peripheral list, while each peripheral's own m_ guards its link; the two
 * are taken in turn, and clients are called with neither held. Because a link can end while work
 * is queued, that work checks a connect token or link epoch before it acts. A client must attach
 * before it scans, and connect before it uses a link.
 */
#include "sim/ble/SimBleRadio.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace sim {

using dev::BleUuid;

// The radio must be owned by a shared_ptr, since its methods call shared_from_this and
// weak_from_this. The state is set before installation, so nobody sees a change and no report is
// sent.
std::shared_ptr<SimBleRadio> SimBleRadio::install(dev::BleManagerState state) {
    auto radio = std::make_shared<SimBleRadio>();
    radio->state_ = state;
    dev::BleBackend::install(radio);
    return radio;
}

SimBleRadio::SimBleRadio() : thread_(fnd::Thread::startWithRunLoop("ble.radio")) {}

SimBleRadio::~SimBleRadio() {
    for (auto& p : peripherals_)
        if (p->advertiser_) p->advertiser_->invalidate();
    thread_.cancel();
}

// Everything queued here runs on the radio's single thread, so these client callbacks never
// overlap one another. Work that blocks holds up all later answers and the advertising timers too.
void SimBleRadio::later(fnd::Duration delay, std::function<void()> work) {
    thread_.runLoop().performAfterDelay(delay, std::move(work));
}

// The key is the client's address and is only compared, never followed. The result is null once
// the client has detached or been destroyed, so queued work can keep the bare key and look it up
// when due.
std::shared_ptr<dev::BleBackendClient> SimBleRadio::client(const void* key) const {
    std::lock_guard lock(m_);
    for (auto& c : clients_)
        if (c.key == key) return c.client.lock();
    return nullptr;
}

std::shared_ptr<SimPeripheral> SimBleRadio::peripheral(const std::string& id) const {
    std::lock_guard lock(m_);
    for (auto& p : peripherals_)
        if (p->identifier() == id) return p;
    return nullptr;
}

// Gives the peripheral only if its link is alive and belongs to this client. The answer can be out
// of date as soon as the lock is released, which is why queued work checks the epoch again.
std::shared_ptr<SimPeripheral> SimBleRadio::linked(const void* key, const std::string& id) const {
    auto p = peripheral(id);
    if (!p) return nullptr;
    std::lock_guard lock(p->m_);
    return p->linkAlive_ && p->host_ == key ? p : nullptr;
}

// The peripheral is listed before it advertises, so that a client can connect to the id it has
// just been told of. It refers back to the radio weakly, because the radio already owns it.
void SimBleRadio::add(std::shared_ptr<SimPeripheral> p) {
    {
        std::lock_guard lock(m_);
        peripherals_.push_back(p);
    }
    {
        std::lock_guard lock(p->m_);
        p->radio_ = weak_from_this();
    }
    startAdvertising(p);
}

// Restarts advertising with the current interval, and ends it when there is no advertisement. The
// old timer is stopped first, or the peripheral would be announced by two timers at once.
void SimBleRadio::startAdvertising(const std::shared_ptr<SimPeripheral>& p) {
    fnd::Duration interval;
    {
        std::lock_guard lock(p->m_);
        if (p->advertiser_) p->advertiser_->invalidate();
        p->advertiser_.reset();
        if (!p->advertisement_) return;
        interval = p->advertiseInterval_;
    }
    // The peripheral owns the timer, so a strong pointer in the timer's work would form a cycle
    // and keep the peripheral alive for good.
    std::weak_ptr<SimBleRadio> weakRadio = weak_from_this();
    std::weak_ptr<SimPeripheral> weakPeripheral = p;
    auto timer = fnd::Timer::schedule(thread_.runLoop(), interval, true, [weakRadio, weakPeripheral](fnd::Timer&) {
        auto radio = weakRadio.lock();
        auto peripheral = weakPeripheral.lock();
        if (radio && peripheral) radio->advertise(peripheral);
    });
    std::lock_guard lock(p->m_);
    p->advertiser_ = timer;
}

// A connected peripheral stays silent, but one with a connection merely pending goes on
// advertising. The data is copied under the peripheral's lock so that clients can be called
// without it.
void SimBleRadio::advertise(const std::shared_ptr<SimPeripheral>& p) {
    dev::BleAdvertisement adv;
    int rssi;
    {
        std::lock_guard lock(p->m_);
        if (!p->advertisement_ || p->host_ || p->linkAlive_) return;
        adv = *p->advertisement_;
        rssi = p->rssi_;
    }
    std::vector<std::shared_ptr<dev::BleBackendClient>> targets;
    {
        std::lock_guard lock(m_);
        if (state_ != dev::BleManagerState::PoweredOn) return;
        for (auto& c : clients_) {
            if (!c.scanning) continue;
            // An empty filter accepts every peripheral; otherwise one service UUID in common is
            // enough.
            bool wanted = c.filter.empty() || std::any_of(adv.serviceUuids.begin(), adv.serviceUuids.end(), [&](const BleUuid& u) {
                              return std::find(c.filter.begin(), c.filter.end(), u) != c.filter.end();
                          });
            if (!wanted) continue;
            // Without duplicates an id is reported once per scan, because the second insert fails.
            // With duplicates the set is neither read nor filled.
            if (!c.duplicates && !c.reported.insert(p->identifier()).second) continue;
            if (auto client = c.client.lock()) targets.push_back(client);
        }
    }
    for (auto& t : targets) t->radioDiscovered(p->identifier(), p->name(), adv, rssi);
}

// Leaving PoweredOn stops all scans and cuts all links at once, and clients hear only of the state
// change, not of each lost link. Powering on again restores neither, so a client must scan and
// connect anew.
void SimBleRadio::setState(dev::BleManagerState state) {
    std::vector<std::shared_ptr<SimPeripheral>> all;
    {
        std::lock_guard lock(m_);
        if (state_ == state) return;
        state_ = state;
        if (state != dev::BleManagerState::PoweredOn)
            for (auto& c : clients_) c.scanning = false;
        all = peripherals_;
    }
    if (state != dev::BleManagerState::PoweredOn) {
        for (auto& p : all) {
            std::lock_guard lock(p->m_);
            // The new token makes a connection attempt already queued give up. Queued answers on a
            // live link need no such step, as linkAlive_ stops them now and a later connection has
            // a new epoch.
            ++p->connectToken_;
            p->pendingHost_ = nullptr;
            p->host_ = nullptr;
            p->linkAlive_ = false;
            p->subscriptions_.clear();
        }
    }
    // The state is captured by value, so two quick changes are both reported, each with its own
    // state. The clients are gathered only when the report is due.
    later(fnd::Duration::zero(), [self = shared_from_this(), state] {
        std::vector<std::shared_ptr<dev::BleBackendClient>> targets;
        {
            std::lock_guard lock(self->m_);
            for (auto& c : self->clients_)
                if (auto client = c.client.lock()) targets.push_back(client);
        }
        for (auto& t : targets) t->radioStateChanged(state);
    });
}

dev::BleManagerState SimBleRadio::state() const {
    std::lock_guard lock(m_);
    return state_;
}

// An expired client is ignored. The first state report comes later on the radio's thread, not from
// within this call, and gives the state as it is by then. Only the key is captured, so the pending
// report does not keep the client alive.
void SimBleRadio::attach(std::weak_ptr<dev::BleBackendClient> weak) {
    auto client = weak.lock();
    if (!client) return;
    const void* key = client.get();
    {
        std::lock_guard lock(m_);
        Client entry;
        entry.key = client.get();
        entry.client = weak;
        clients_.push_back(std::move(entry));
    }
    later(fnd::Duration::zero(), [self = shared_from_this(), key] {
        if (auto c = self->client(key)) c->radioStateChanged(self->state());
    });
}

// Once the entry is gone, queued callbacks find no client and are dropped. The peripherals are
// freed as well, so that another client can connect to them.
void SimBleRadio::detach(const dev::BleBackendClient* key) {
    std::vector<std::shared_ptr<SimPeripheral>> all;
    {
        std::lock_guard lock(m_);
        std::erase_if(clients_, [&](const Client& c) { return c.key == key; });
        all = peripherals_;
    }
    // The links of a client that is gone end quietly.
    for (auto& p : all) {
        std::lock_guard lock(p->m_);
        if (p->pendingHost_ == key) {
            ++p->connectToken_;
            p->pendingHost_ = nullptr;
        }
        if (p->host_ == key) {
            p->host_ = nullptr;
            p->linkAlive_ = false;
            p->subscriptions_.clear();
        }
    }
}

// Does nothing unless the radio is on. A repeated call replaces the filter and forgets which ids
// were reported, so peripherals seen earlier are announced again.
void SimBleRadio::startScan(const dev::BleBackendClient* key, const std::vector<BleUuid>& services,
                            bool allowDuplicates) {
    std::lock_guard lock(m_);
    if (state_ != dev::BleManagerState::PoweredOn) return;
    for (auto& c : clients_)
        if (c.key == key) {
            c.scanning = true;
            c.filter = services;
            c.duplicates = allowDuplicates;
            c.reported.clear();
        }
}

void SimBleRadio::stopScan(const dev::BleBackendClient* key) {
    std::lock_guard lock(m_);
    for (auto& c : clients_)
        if (c.key == key) c.scanning = false;
}

// Claims the peripheral at once and settles the attempt after the connect delay. An unknown id, a
// radio that is off and a busy peripheral all end without a callback, so the caller needs its own
// timeout.
void SimBleRadio::connect(const dev::BleBackendClient* key, const std::string& id) {
    auto p = peripheral(id);
    if (!p || state() != dev::BleManagerState::PoweredOn) return;  // never completes
    uint64_t token;
    SimPeripheral::ConnectBehaviour behaviour;
    fnd::Duration after;
    {
        std::lock_guard lock(p->m_);
        if (p->host_ || p->pendingHost_) return;  // busy: the attempt stays pending
        token = ++p->connectToken_;
        p->pendingHost_ = key;
        behaviour = p->connectBehaviour_;
        after = p->timing_.connect;
    }
    // The claim stays in pendingHost_, so further attempts find the peripheral busy until the
    // connection is cancelled, the client detaches or the radio goes off.
    if (behaviour == SimPeripheral::ConnectBehaviour::NeverComplete) return;
    later(after, [self = shared_from_this(), p, key, token, behaviour] {
        {
            std::lock_guard lock(p->m_);
            // The host alone is not proof enough. If an attempt takes token 7, a cancel makes it 8
            // and a second attempt 9, the first one's work sees the same client pending but stops
            // because 7 is not 9.
            if (p->connectToken_ != token || p->pendingHost_ != key) return;
            p->pendingHost_ = nullptr;
            if (behaviour == SimPeripheral::ConnectBehaviour::Accept) {
                p->host_ = key;
                // A new epoch for each link drops answers still queued from an earlier one: work
                // stamped 4 does nothing once a reconnection has made it 5.
                ++p->epoch_;
                p->linkAlive_ = true;
                p->subscriptions_.clear();
                // Waiting times left over from the previous link must not delay the first requests
                // on this one.
                p->nextChunk_ = p->lastArrival_ = p->lastAnswer_ = fnd::Clock::now();
            }
        }
        auto c = self->client(key);
        if (!c) return;
        if (behaviour == SimPeripheral::ConnectBehaviour::Accept)
            c->radioConnected(p->identifier());
        else
            c->radioConnectFailed(p->identifier(), dev::bleCentralError(dev::kBleErrorConnectionFailed));
    });
}

// The link or pending attempt ends immediately and only the report waits for the disconnect delay.
// Both cases report a disconnection without an error; a client that holds neither gets no
// callback.
void SimBleRadio::cancelConnection(const dev::BleBackendClient* key, const std::string& id) {
    auto p = peripheral(id);
    if (!p) return;
    fnd::Duration after;
    {
        std::lock_guard lock(p->m_);
        after = p->timing_.disconnect;
        if (p->pendingHost_ == key) {
            ++p->connectToken_;
            p->pendingHost_ = nullptr;
        } else if (p->host_ == key) {
            p->host_ = nullptr;
            p->linkAlive_ = false;
            p->subscriptions_.clear();
        } else {
            return;
        }
    }
    later(after, [self = shared_from_this(), key, id] {
        if (auto c = self->client(key)) c->radioDisconnected(id, std::nullopt);
    });
}

// Shared path of the requests that have one answer. "delay" picks the timing entry; "answer" runs
// when due, under the peripheral's lock, so it sees the state of that moment and must not take the
// lock again; "report" then calls the client without it. An empty result from "answer" means that
// the client hears nothing.
template <class Answer, class Report>
void SimBleRadio::answerOnLink(const dev::BleBackendClient* key, const std::string& id,
                               fnd::Duration BleTiming::*delay, Answer answer, Report report) {
    auto p = linked(key, id);
    if (!p) return;
    uint64_t epoch;
    fnd::Duration after;
    {
        std::lock_guard lock(p->m_);
        epoch = p->epoch_;
        const fnd::TimePoint now = fnd::Clock::now();
        // Reaching the peripheral and answering are one step here, so it waits for both earlier ones.
        const fnd::TimePoint at = std::max({now + p->timing_.*delay, p->lastArrival_, p->lastAnswer_});
        // Both marks move on, so later requests queue behind this one. With a delay of 20 ms, an
        // arrival due in 30 and an answer due in 50, this request is due in 50 ms.
        p->lastArrival_ = p->lastAnswer_ = at;
        after = at - now;
    }
    later(after, [self = shared_from_this(), p, key, epoch, answer = std::move(answer), report = std::move(report)] {
        decltype(answer(*p)) result;
        {
            std::lock_guard lock(p->m_);
            if (p->epoch_ != epoch || !p->linkAlive_) return;
            result = answer(*p);
        }
        if (!result) return;
        if (auto c = self->client(key)) report(*c, *result);
    });
}

// An empty filter finds all services. A set discoveryError_ is reported together with an empty
// list.
void SimBleRadio::discoverServices(const dev::BleBackendClient* key, const std::string& id,
                                   const std::vector<BleUuid>& filter) {
    using Found = std::pair<std::vector<BleUuid>, std::optional<dev::BleError>>;
    answerOnLink(
        key, id, &BleTiming::discovery,
        [filter](SimPeripheral& p) -> std::optional<Found> {
            Found found{{}, p.discoveryError_};
            if (!found.second)
                for (auto& s : p.services_)
                    if (filter.empty() || std::find(filter.begin(), filter.end(), s.uuid) != filter.end())
                        found.first.push_back(s.uuid);
            return found;
        },
        [id](dev::BleBackendClient& c, const Found& found) { c.radioServicesDiscovered(id, found.first, found.second); });
}

// A service that the peripheral does not have gives an empty list without an error.
void SimBleRadio::discoverCharacteristics(const dev::BleBackendClient* key, const std::string& id,
                                          const BleUuid& service, const std::vector<BleUuid>& filter) {
    using Found = std::pair<std::vector<dev::BleCharacteristicInfo>, std::optional<dev::BleError>>;
    answerOnLink(
        key, id, &BleTiming::discovery,
        [service, filter](SimPeripheral& p) -> std::optional<Found> {
            Found found{{}, p.discoveryError_};
            if (!found.second)
                for (auto& s : p.services_)
                    if (s.uuid == service)
                        for (auto& ch : s.characteristics)
                            if (filter.empty() || std::find(filter.begin(), filter.end(), ch.uuid) != filter.end())
                                found.first.push_back({ch.uuid, ch.properties});
            return found;
        },
        [id, service](dev::BleBackendClient& c, const Found& found) {
            c.radioCharacteristicsDiscovered(id, service, found.first, found.second);
        });
}

// The characteristic is looked up by its own UUID, and the service is only passed back in the
// report. An unknown characteristic gets no answer, while an unreadable one gets an error with
// empty bytes.
void SimBleRadio::readValue(const dev::BleBackendClient* key, const std::string& id, const BleUuid& service,
                            const BleUuid& characteristic) {
    using Read = std::pair<fnd::Bytes, std::optional<dev::BleError>>;
    answerOnLink(
        key, id, &BleTiming::read,
        [characteristic](SimPeripheral& p) -> std::optional<Read> {
            const SimCharacteristic* c = p.find(characteristic);
            if (!c) return std::nullopt;
            if (!(c->properties & dev::kBlePropertyRead)) return Read{{}, dev::bleAttError(dev::kBleAttReadNotPermitted)};
            return Read{c->value, std::nullopt};
        },
        [id, service, characteristic](dev::BleBackendClient& c, const Read& read) {
            c.radioValueUpdated(id, service, characteristic, read.first, read.second);
        });
}

// A write has two moments, its arrival at the peripheral and the response to the client, so it
// does not use answerOnLink. Whether it is accepted is settled now; the queued work only carries
// that out.
void SimBleRadio::writeValue(const dev::BleBackendClient* key, const std::string& id, const BleUuid& service,
                             const BleUuid& characteristic, const fnd::Bytes& value, dev::BleWriteType type) {
    auto p = linked(key, id);
    if (!p) return;
    uint64_t epoch;
    fnd::Duration arrival{}, response{};
    std::optional<dev::BleError> error;
    bool accepted = true;
    {
        std::lock_guard lock(p->m_);
        const SimCharacteristic* c = p->find(characteristic);
        if (!c) return;
        epoch = p->epoch_;
        const fnd::TimePoint now = fnd::Clock::now();
        // Writes arrive in the order of the calls but need not wait for earlier responses. With 10
        // ms to arrive and 40 to respond, a write at 0 is answered at 40, while one sent at 5
        // without response arrives at 15.
        const fnd::TimePoint arrivesAt = std::max(now + p->timing_.writeArrival, p->lastArrival_);
        p->lastArrival_ = arrivesAt;
        arrival = arrivesAt - now;
        if (type == dev::BleWriteType::WithResponse) {
            p->lastAnswer_ = std::max({now + p->timing_.writeResponse, arrivesAt, p->lastAnswer_});
            response = p->lastAnswer_ - now;
        }
        // The three bytes are the ATT write header, an opcode and a two-byte handle, so an mtu_ of
        // 23 leaves 20 for the value.
        if (type == dev::BleWriteType::WithoutResponse) {
            // Refused on the phone side: nothing goes on the air, nothing is confirmed.
            accepted = (c->properties & dev::kBlePropertyWriteWithoutResponse) && value.size() <= p->mtu_ - 3;
        } else if (!(c->properties & dev::kBlePropertyWrite)) {
            error = dev::bleAttError(dev::kBleAttWriteNotPermitted);
        } else if (value.size() > 512) {
            // A value of exactly 512 bytes still passes; 513 is refused.
            error = dev::bleAttError(dev::kBleAttInvalidAttributeValueLength);
        } else if (p->writeErrors_ > 0) {
            // Counts down forced failures: with 2 set, the next two otherwise valid writes with
            // response fail and the third succeeds. Writes without response, and those refused on
            // the grounds above, do not use it up.
            --p->writeErrors_;
            error = p->writeError_;
        }
        if (error) accepted = false;
    }
    later(arrival, [p, epoch, characteristic, value, type, accepted] {
        SimPeripheral::WriteHandler handler;
        SimPeripheral::LinkTap tap;
        {
            std::lock_guard lock(p->m_);
            if (p->epoch_ != epoch || !p->linkAlive_) return;
            // Refused writes are recorded too, marked as not accepted, but they reach neither the
            // tap nor the handler.
            p->writes_.push_back({fnd::Clock::now(), characteristic, value, type, accepted});
            auto it = p->handlers_.find(characteristic);
            if (accepted && it != p->handlers_.end()) handler = it->second;
            if (accepted) tap = p->tap_;
        }
        // Both run after the lock is released, since the handler receives the peripheral and
        // locking m_ again on this thread would deadlock. The tap goes first, so it sees the write
        // before anything the handler does in reply.
        if (tap) tap(false, value);
        if (handler) handler(*p, value, type);
    });
    if (type == dev::BleWriteType::WithResponse) {
        later(response, [self = shared_from_this(), p, key, id, service, characteristic, epoch, error] {
            {
                std::lock_guard lock(p->m_);
                // A link that ended meanwhile leaves the write without a completion, even if the
                // value had already arrived.
                if (p->epoch_ != epoch || !p->linkAlive_) return;
            }
            if (auto c = self->client(key)) c->radioWriteCompleted(id, service, characteristic, error);
        });
    }
}

// A characteristic that can neither notify nor indicate gives an error, for switching off as well
// as on. The client is told "enabled" only if it asked for that and no error occurred.
void SimBleRadio::setNotify(const dev::BleBackendClient* key, const std::string& id, const BleUuid& service,
                            const BleUuid& characteristic, bool enabled) {
    using Outcome = std::optional<dev::BleError>;
    answerOnLink(
        key, id, &BleTiming::notifyState,
        [characteristic, enabled](SimPeripheral& p) -> std::optional<Outcome> {
            const SimCharacteristic* c = p.find(characteristic);
            if (!c) return std::nullopt;
            if (!(c->properties & (dev::kBlePropertyNotify | dev::kBlePropertyIndicate)))
                return Outcome{dev::bleAttError(dev::kBleAttRequestNotSupported)};
            // Removing the entry first keeps it in the list at most once, so subscribing twice
            // does not double it.
            std::erase(p.subscriptions_, characteristic);
            if (enabled) p.subscriptions_.push_back(characteristic);
            // This is a present result that holds no error, meaning success; the std::nullopt
            // above means no answer at all.
            return Outcome{};
        },
        [id, service, characteristic, enabled](dev::BleBackendClient& c, const Outcome& error) {
            c.radioNotifyStateChanged(id, service, characteristic, enabled && !error, error);
        });
}

void SimBleRadio::readRssi(const dev::BleBackendClient* key, const std::string& id) {
    answerOnLink(
        key, id, &BleTiming::rssi, [](SimPeripheral& p) -> std::optional<int> { return p.rssi_; },
        [id](dev::BleBackendClient& c, int rssi) { c.radioRssiRead(id, rssi, std::nullopt); });
}

std::optional<dev::BlePeripheralInfo> SimBleRadio::knownPeripheral(const std::string& id) {
    auto p = peripheral(id);
    if (!p) return std::nullopt;
    return dev::BlePeripheralInfo{p->identifier(), p->name()};
}

// Lists live links whichever client holds them. Unlike the filters of scanning and discovery, an
// empty service list matches nothing here.
std::vector<dev::BlePeripheralInfo> SimBleRadio::connectedPeripherals(const std::vector<BleUuid>& services) {
    std::vector<std::shared_ptr<SimPeripheral>> all;
    {
        std::lock_guard lock(m_);
        all = peripherals_;
    }
    std::vector<dev::BlePeripheralInfo> found;
    for (auto& p : all) {
        std::lock_guard lock(p->m_);
        if (!p->linkAlive_) continue;
        bool offers = std::any_of(p->services_.begin(), p->services_.end(), [&](const SimService& s) {
            return std::find(services.begin(), services.end(), s.uuid) != services.end();
        });
        if (offers) found.push_back({p->identifier(), p->name()});
    }
    return found;
}

// The 512 agrees with the limit in writeValue and applies even to an unknown id. For writes
// without response an unknown peripheral gets 20, what the smallest ATT MTU of 23 leaves after its
// header.
size_t SimBleRadio::maximumWriteLength(const std::string& id, dev::BleWriteType type) {
    auto p = peripheral(id);
    if (type == dev::BleWriteType::WithResponse) return 512;
    return p ? p->payloadSize() : 20;
}

}  // namespace sim
