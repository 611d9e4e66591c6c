#pragma once
// The reader test world with a powered-on simulated radio, simulated readers of every Bluetooth model
// ("M360-01" and so on) and a fake Bluetooth adapter per Bluetooth type that finds the readers of its model.
#include <map>
#include <memory>
#include <string>

#include "reader/manager/POSBTManager.h"
#include "reader/manager/tests/ReaderWorld.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/fake/FakeBTAdapter.h"

class BTWorld : public ReaderWorld {
protected:
    void SetUp() override {
        ReaderWorld::SetUp();
        radio = sim::SimBleRadio::install();
        for (POSType type = 21; type <= 26; ++type) {
            const std::string model = type == 21 ? "M360" : "M3" + std::to_string(type);
            auto fake = fnd::make<sim::FakeBTAdapter>(type, model);
            sim::FakeAdapter::install(fake, {type});
            fakes[type] = fake;
            auto reader = sim::SimPeripheral::create("reader-" + std::to_string(type), model + "-01");
            reader->setAdvertisement(dev::BleAdvertisement{model + "-01", {}, {}, true});
            radio->add(reader);
        }
        // The facade starts the shared central; the radio's state reaches the centrals as an event.
        facade();
        settle();
    }

    std::shared_ptr<POSBTManager> manager() { return POSBTManager::sharedPOSBLManager(); }

    // Scans for the type's readers and connects the first one found, short of its delayed reader number.
    void link(POSType type) {
        POSDeviceList found;
        manager()->scanBtDevice(type, [&found](const POSDeviceList& list) { found = list; });
        advance(0.5);
        ASSERT_FALSE(found.empty()) << "no reader of type " << type << " found";
        fakes[type]->connectBT_Peripheral(found.front());
        advance(0.5);
    }
    // Links a reader of the type and waits for its reader number.
    void connect(POSType type) {
        link(type);
        advance(BTBaseManager::kKsnDelaySeconds);
    }

    std::shared_ptr<sim::SimBleRadio> radio;
    std::map<POSType, std::shared_ptr<sim::FakeBTAdapter>> fakes;
};
