#pragma once
// A scriptable Bluetooth reader adapter: it scans through a dev::BleCentral for peripherals whose name
// starts with its prefix, so found readers are real peripheral handles of the world's radio, connects the
// chosen one and then answers as the FakeAdapter does. With no reader connected, a reader-number read
// opens the scan window.
//
//   auto radio = sim::SimBleRadio::install();
//   radio->add(sim::SimPeripheral::create("id-1", "M360-01"));
//   auto fake = fnd::make<sim::FakeBTAdapter>(21, "M360");
//   sim::FakeAdapter::install(fake, {21});
#include <memory>
#include <string>

#include "platform/device/BleCentral.h"
#include "sim/readers/fake/FakeAdapter.h"

namespace sim {

class FakeBTAdapter : public FakeAdapter, public dev::BleCentralDelegate {
public:
    FakeBTAdapter(POSType type, std::string namePrefix);

    // The reader number when a reader is connected; otherwise the scan window.
    void getKsn() override;
    void getKsn_() override;
    void scanNewDevices() override;
    void connectBT_Peripheral(const dev::BlePeripheralPtr& peripheral) override;
    using FakeAdapter::print;
    void print(const std::string& text, int pCnt, const ui::ImagePtr& signImage) override;
    // The scan screen: a connection reads the number and closes the window; a cancel only closes it.
    void posDidConnect() override;
    void posConnectCancel() override;

    const std::shared_ptr<dev::BleCentral>& central() const { return central_; }
    // The connected reader, nothing while none is.
    dev::BlePeripheralPtr connectedPeripheral() const;

    // dev::BleCentralDelegate: the radio going off drops the link with only this event.
    void centralDidUpdateState(dev::BleCentral& central) override;
    void centralDidDiscover(dev::BleCentral&, const dev::BlePeripheralPtr& peripheral, const dev::BleAdvertisement&,
                            int rssi) override;
    void centralDidConnect(dev::BleCentral&, const dev::BlePeripheralPtr& peripheral) override;
    void centralDidDisconnect(dev::BleCentral&, const dev::BlePeripheralPtr& peripheral,
                              const std::optional<dev::BleError>&) override;

protected:
    void init() override;

private:
    void linkLost();

    const std::string namePrefix_;
    std::shared_ptr<dev::BleCentral> central_;
    // Main thread only (the central's events come on the main queue).
    POSDeviceList found_;
    dev::BlePeripheralPtr connected_;
};

}  // namespace sim
