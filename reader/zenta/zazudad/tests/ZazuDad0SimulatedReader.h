#pragma once
// A simulated ZazuDad reader on the simulated LE radio, the ZazuDad engine switched to (as the EMV device
// core does) with a recording host and delegate, and the link engine connected to the reader.
#include "reader/zenta/engine/GA_BTv4Discovery.h"
#include "reader/zenta/zazudad/tests/ZazuDad0TestSupport.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/zenta/ZentaBleReader.h"

namespace zenta::testing {

struct SimulatedZazuDad {
    std::shared_ptr<sim::SimBleRadio> radio;
    std::shared_ptr<GA_GenericAudioController> ga;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<ZazuDad0Controller> engine;

    // False when the reader is not found or not connected within a second.
    bool start(std::shared_ptr<sim::zenta::ZentaReaderBrain> brain) {
        using namespace std::chrono_literals;
        radio = sim::SimBleRadio::install();
        auto reader = sim::zenta::ZentaBleReader::create(sim::zenta::ZentaFamily::ChipSwipe, std::move(brain),
                                                         "3C0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B5C");
        reader->setMtu(23);
        radio->add(reader);
        ga = GA_GenericAudioController::sharedController();
        host->mode = 3;
        engine = ZazuDad0Controller::sharedController();
        engine->setHost(host);
        engine->setDelegate(delegate);
        engine->clearDeviceProductDict();
        engine->updateControllerDelegateSetting(3);
        world().runUntilIdle();
        ga->scanBTv4Devices({}, 0, -127);
        auto central = GA_BTv4Discovery::sharedInstance();
        if (!world().runUntil([&] { return !central->foundPeripherals().empty(); }, 1s)) return false;
        ga->stopScanBTv4();
        ga->connectBTv4(central->foundPeripherals().front());
        if (!world().runUntil([&] { return ga->isConnectedBTv4Device(); }, 1s)) return false;
        world().advance(100ms);
        return true;
    }
};

}  // namespace zenta::testing
