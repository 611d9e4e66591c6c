#pragma once
// A scriptable simulated Bluetooth LE peripheral: a GATT table, an advertisement sent on a schedule, a
// byte handler per characteristic (the host's writes go in; the handler answers with notify()), MTU
// chunking of notifications (20-byte payloads by default), latencies, failure scripts and a record of
// every host write. A reader family plugs its protocol brain in through the write handlers.
//
//   auto reader = sim::SimPeripheral::create("6F1C…", "ZazuDad 1234");
//   reader->addService({"FFA0", {{"FFA1", dev::kBlePropertyNotify}, {"FFA2", dev::kBlePropertyWrite}}});
//   reader->setAdvertisement({.localName = "ZazuDad 1234", .serviceUuids = {"FFA0"}});
//   reader->onWrite("FFA2", [](sim::SimPeripheral& p, const fnd::Bytes& in, dev::BleWriteType) {
//       p.notify("FFA1", reply(in));
//   });
//   radio->add(reader);
//
// Everything it does happens on the radio's thread, in virtual time in tests.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/BleTypes.h"
#include "platform/foundation/Clock.h"

namespace fnd {
class Timer;
}

namespace sim {

class SimBleRadio;

struct SimCharacteristic {
    dev::BleUuid uuid;
    uint8_t properties = 0;
    fnd::Bytes value;  // what a read answers
};

struct SimService {
    dev::BleUuid uuid;
    std::vector<SimCharacteristic> characteristics;
};

// How long each exchange takes on the air.
struct BleTiming {
    fnd::Duration connect = std::chrono::milliseconds(30);
    fnd::Duration disconnect = std::chrono::milliseconds(10);  // a cancelled link is reported after this
    fnd::Duration discovery = std::chrono::milliseconds(20);
    fnd::Duration writeArrival = std::chrono::microseconds(7500);  // a write reaches the handler
    fnd::Duration writeResponse = std::chrono::milliseconds(15);   // a write with response is confirmed
    fnd::Duration read = std::chrono::milliseconds(15);
    fnd::Duration notifyState = std::chrono::milliseconds(15);
    fnd::Duration rssi = std::chrono::milliseconds(10);
    fnd::Duration chunkInterval = std::chrono::milliseconds(15);  // between notification chunks
    fnd::Duration supervisionTimeout = std::chrono::milliseconds(720);  // a lost link is noticed after this
};

class SimPeripheral : public std::enable_shared_from_this<SimPeripheral> {
public:
    using WriteHandler = std::function<void(SimPeripheral&, const fnd::Bytes& data, dev::BleWriteType type)>;
    enum class ConnectBehaviour { Accept, Refuse, NeverComplete };

    struct Write {
        fnd::TimePoint time;  // when it reached the peripheral
        dev::BleUuid characteristic;
        fnd::Bytes data;
        dev::BleWriteType type = dev::BleWriteType::WithResponse;
        bool accepted = true;  // false: refused (property, length or a scripted failure)
    };

    static std::shared_ptr<SimPeripheral> create(std::string identifier, std::string name = {});

    const std::string& identifier() const { return identifier_; }
    const std::string& name() const { return name_; }

    void addService(SimService service);
    // Advertised every `interval` while the radio is on and nobody is connected.
    void setAdvertisement(dev::BleAdvertisement advertisement,
                          fnd::Duration interval = std::chrono::milliseconds(100));
    void setRssi(int rssi);
    // Notification chunks and writes without response carry attMtu - 3 bytes.
    void setMtu(size_t attMtu);
    size_t payloadSize() const;
    void setValue(const dev::BleUuid& characteristic, fnd::Bytes value);
    BleTiming& timing() { return timing_; }

    void onWrite(const dev::BleUuid& characteristic, WriteHandler handler);
    // Notifications of `characteristic` carrying `data`, cut into payload-sized chunks one chunk interval
    // apart, after what is already queued; dropped while the host has not subscribed.
    void notify(const dev::BleUuid& characteristic, const fnd::Bytes& data);
    // One notification the host did not subscribe to (sent anyway), in the same queue.
    void sendStray(const dev::BleUuid& characteristic, const fnd::Bytes& data);

    // Failure scripts.
    void setConnectBehaviour(ConnectBehaviour behaviour);
    void failDiscovery(std::optional<dev::BleError> error);
    void failWrites(dev::BleError error, int count = 1);
    // The link is lost after this many more notification chunks; the host notices a supervision
    // time-out later.
    void dropLinkAfterChunks(int chunks);
    // Notifications queued while this is on reach the host twice.
    void duplicateNotifications(bool on);
    // How the peripheral's notifications reach the host from now on, as a reader whose replies go wrong
    // answers: all of them (Normal), none (Silent), each with its middle byte inverted (Garble), or each cut
    // off after its first half (Drop).
    enum class ReplyFault { Normal, Silent, Garble, Drop };
    void setReplyFault(ReplyFault fault);
    ReplyFault replyFault() const;
    // The link is lost now (the host notices after the supervision time-out).
    void dropLink();
    // The peripheral ends the link; the host hears it on the next exchange.
    void disconnect();

    // What passes on the link, as it goes: each write of the host as it reaches the peripheral (before its
    // handler), each notification as the peripheral sends it (before a reply fault changes it). Called on the
    // radio's thread with no lock held, so it may set a reply fault that the message then meets.
    using LinkTap = std::function<void(bool fromPeripheral, const fnd::Bytes& data)>;
    void setLinkTap(LinkTap tap);

    bool connected() const;
    bool subscribed(const dev::BleUuid& characteristic) const;
    std::vector<Write> writes() const;
    void clearWrites();
    // Notification chunks that reached the host.
    size_t chunksDelivered() const;

    SimPeripheral(std::string identifier, std::string name);

private:
    friend class SimBleRadio;
    struct Chunk {
        dev::BleUuid characteristic;
        fnd::Bytes data;
        bool stray;
        int times;  // 2 while duplicates are scripted
    };
    const SimCharacteristic* find(const dev::BleUuid& characteristic, dev::BleUuid* service = nullptr) const;
    void queueChunks(const dev::BleUuid& characteristic, const fnd::Bytes& data, bool stray);
    void deliverChunk(uint64_t epoch, const Chunk& chunk);
    void loseLink(uint64_t epoch, bool quiet);

    const std::string identifier_;
    const std::string name_;
    std::weak_ptr<SimBleRadio> radio_;
    mutable std::mutex m_;
    BleTiming timing_;
    std::vector<SimService> services_;
    std::optional<dev::BleAdvertisement> advertisement_;
    fnd::Duration advertiseInterval_ = std::chrono::milliseconds(100);
    int rssi_ = -60;
    size_t mtu_ = 23;
    std::map<dev::BleUuid, WriteHandler> handlers_;
    ConnectBehaviour connectBehaviour_ = ConnectBehaviour::Accept;
    std::optional<dev::BleError> discoveryError_;
    std::optional<dev::BleError> writeError_;
    int writeErrors_ = 0;
    int dropAfterChunks_ = -1;
    bool duplicate_ = false;
    ReplyFault replyFault_ = ReplyFault::Normal;
    LinkTap tap_;
    // Link state (radio thread).
    std::shared_ptr<fnd::Timer> advertiser_;
    const void* pendingHost_ = nullptr;  // a client waiting for its connection
    uint64_t connectToken_ = 0;          // counts connection attempts, so a cancelled one never completes
    const void* host_ = nullptr;  // the connected client
    uint64_t epoch_ = 0;          // counts links, so that work of an old link is dropped
    bool linkAlive_ = false;
    std::vector<dev::BleUuid> subscriptions_;
    fnd::TimePoint nextChunk_;
    // Requests on one link are served in the order they were made: none reaches the peripheral before an
    // earlier one, and none is answered before an earlier one.
    fnd::TimePoint lastArrival_;
    fnd::TimePoint lastAnswer_;
    std::vector<Write> writes_;
    size_t delivered_ = 0;
};

}  // namespace sim
