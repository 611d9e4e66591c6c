#pragma once
// The simulated Bluetooth LE radio: the world's BleBackend in tests. It holds the simulated peripherals,
// the radio's power state, each central's scan (service filter, duplicates or not) and the links, and
// carries out every request on its own platform thread "ble.radio" after the peripheral's latencies, the
// requests on one link in the order they were made.
//
//   auto radio = sim::SimBleRadio::install();        // powered on
//   radio->add(reader);
//   radio->setState(dev::BleManagerState::PoweredOff);
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/device/BleBackend.h"
#include "platform/foundation/Thread.h"
#include "sim/ble/SimPeripheral.h"

namespace sim {

class SimBleRadio : public dev::BleBackend, public std::enable_shared_from_this<SimBleRadio> {
public:
    static std::shared_ptr<SimBleRadio> install(dev::BleManagerState state = dev::BleManagerState::PoweredOn);

    void add(std::shared_ptr<SimPeripheral> peripheral);
    // Leaving the powered-on state ends every link and scan without further reports (the state says it).
    void setState(dev::BleManagerState state);
    dev::BleManagerState state() const;
    const fnd::Thread& thread() const { return thread_; }

    // BleBackend.
    void attach(std::weak_ptr<dev::BleBackendClient> client) override;
    void detach(const dev::BleBackendClient* client) override;
    void startScan(const dev::BleBackendClient* client, const std::vector<dev::BleUuid>& services,
                   bool allowDuplicates) override;
    void stopScan(const dev::BleBackendClient* client) override;
    void connect(const dev::BleBackendClient* client, const std::string& id) override;
    void cancelConnection(const dev::BleBackendClient* client, const std::string& id) override;
    void discoverServices(const dev::BleBackendClient* client, const std::string& id,
                          const std::vector<dev::BleUuid>& filter) override;
    void discoverCharacteristics(const dev::BleBackendClient* client, const std::string& id,
                                 const dev::BleUuid& service, const std::vector<dev::BleUuid>& filter) override;
    void readValue(const dev::BleBackendClient* client, const std::string& id, const dev::BleUuid& service,
                   const dev::BleUuid& characteristic) override;
    void writeValue(const dev::BleBackendClient* client, const std::string& id, const dev::BleUuid& service,
                    const dev::BleUuid& characteristic, const fnd::Bytes& value, dev::BleWriteType type) override;
    void setNotify(const dev::BleBackendClient* client, const std::string& id, const dev::BleUuid& service,
                   const dev::BleUuid& characteristic, bool enabled) override;
    void readRssi(const dev::BleBackendClient* client, const std::string& id) override;
    std::optional<dev::BlePeripheralInfo> knownPeripheral(const std::string& id) override;
    std::vector<dev::BlePeripheralInfo> connectedPeripherals(const std::vector<dev::BleUuid>& services) override;
    size_t maximumWriteLength(const std::string& id, dev::BleWriteType type) override;

    SimBleRadio();
    ~SimBleRadio() override;

private:
    friend class SimPeripheral;
    struct Client {
        const dev::BleBackendClient* key;
        std::weak_ptr<dev::BleBackendClient> client;
        bool scanning = false;
        std::vector<dev::BleUuid> filter;
        bool duplicates = false;
        std::set<std::string> reported;
    };
    // Runs on the radio thread, after `delay` (now when zero).
    void later(fnd::Duration delay, std::function<void()> work);
    std::shared_ptr<dev::BleBackendClient> client(const void* key) const;
    std::shared_ptr<SimPeripheral> peripheral(const std::string& id) const;
    // The peripheral when `key` holds its live link.
    std::shared_ptr<SimPeripheral> linked(const void* key, const std::string& id) const;
    // Answers a request made on the link `key` holds: after the peripheral's `delay`, on the radio thread,
    // `answer` runs with the peripheral locked (only while that same link is still up) and gives what to
    // report, or nothing; `report` then hands it to the client outside the lock.
    template <class Answer, class Report>
    void answerOnLink(const dev::BleBackendClient* key, const std::string& id, fnd::Duration BleTiming::*delay,
                      Answer answer, Report report);
    void advertise(const std::shared_ptr<SimPeripheral>& p);
    void startAdvertising(const std::shared_ptr<SimPeripheral>& p);

    fnd::Thread thread_;
    mutable std::mutex m_;
    dev::BleManagerState state_ = dev::BleManagerState::PoweredOn;
    std::vector<Client> clients_;
    std::vector<std::shared_ptr<SimPeripheral>> peripherals_;
    std::vector<std::shared_ptr<void>> timers_;
};

}  // namespace sim
