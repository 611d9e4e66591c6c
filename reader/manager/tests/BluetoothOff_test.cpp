// The phone's Bluetooth switched off while a Bluetooth reader is linked and a card read waits for the card:
// each adapter, over its real library and the simulated reader on the simulated radio, reports itself not
// connected, fails the read with the Bluetooth-off message, and the next read opens the device chooser.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Settings.h"
#include "platform/ui/NavigationController.h"
#include "protocol/ModelQmOrder.h"
#include "reader/manager/BTDFB.h"
#include "reader/manager/BTV50.h"
#include "reader/manager/BTZENTA.h"
#include "reader/manager/BTZF.h"
#include "reader/manager/POSBTManager.h"
#include "reader/manager/SelectPOSViewController.h"
#include "reader/manager/tests/ReaderWorld.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/corva/SimCorvaBleReader.h"
#include "sim/readers/v50/SimV50.h"
#include "sim/readers/zenta/ZentaZazuDadTlvReader.h"
#include "sim/readers/zf200/SimZf200.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kTransmitKey = "11111111111111112222222222222222";

class BluetoothOff : public ReaderWorld {
protected:
    void SetUp() override {
        ReaderWorld::SetUp();
        fnd::Settings::current().set("v50.TransmitKey", kTransmitKey);
        installBluetoothReaderAdapters();
        auto order = ModelQmOrder::shareModelOrder();
        order->setOrderId("20161212000000000042");
        order->transLogo = "000123";
        order->realAmount = 100;
    }

    static bool waitFor(const std::function<bool()>& done, fnd::Duration limit = 30s) {
        return fnd::testing::world().runUntil(done, limit);
    }

    // The stored type's facade, then the reader found by the scan and linked through the adapter, and its
    // reader number read.
    void connect(POSType type, const std::shared_ptr<BTBaseManager>& adapter) {
        QmPOSManager::setUserPOSType(type);
        facade();
        settle();
        POSDeviceList found;
        POSBTManager::sharedPOSBLManager()->scanBtDevice(type, [&found](const POSDeviceList& list) { found = list; });
        ASSERT_TRUE(waitFor([&] { return !found.empty(); })) << "type " << type;
        adapter->connectBT_Peripheral(found.front());
        fnd::testing::world().advance(2s + fnd::kDeadlineLatency);
        ASSERT_TRUE(waitFor([&] { return adapter->isConnected(); })) << "type " << type;
        fnd::testing::world().advance(5s);
    }

    // How a read ended, as the payment screen hears it: a failed result, or the ended state (the ZazuDad
    // adapters end a chip read so) with its message; nothing while it runs.
    static std::optional<std::string> readEnd(const Outcome& read) {
        if (read.results > 0) return read.text;
        for (const auto& [message, state] : read.states)
            if (state == POSStateEnded) return message;
        return std::nullopt;
    }

    bool chooserPresented() const {
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(presented());
        return navigation && std::dynamic_pointer_cast<SelectPOSViewController>(navigation->topViewController());
    }

    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
};

TEST_F(BluetoothOff, EachAdapterEndsItsReadAndReportsNotConnected) {
    NEEDS_VIRTUAL_TIME();
    // The readers, switched on, with no card presented: a card read waits.
    auto zf200 = sim::SimZf200::create();
    auto corva = sim::SimCorvaBleReader::create("8E2F0000-0000-4000-8000-000000000024", "CORVA-BT 01");
    corva->model().setCardPerRead(true);
    auto v50 = sim::SimV50::create();
    v50->setDeviceInfo("12345678", "0000000000001234", fnd::fromHex("0123456789ABCDEFFEDCBA9876543210").value(),
                       fnd::fromHex(kTransmitKey).value());
    auto m188 = std::make_shared<sim::zenta::ZentaZazuDadTlvReader>("M188", "0001",
                                                                     "9A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4188");
    struct Case {
        const char* name;
        POSType type;
        std::shared_ptr<BTBaseManager> adapter;
        std::shared_ptr<sim::SimPeripheral> reader;
    };
    const Case kCases[] = {
        {"zf200", 23, BTZF::sharedAudioPosInstance(), zf200->peripheral()},
        {"Corva", 24, BTDFB::sharedAudioPosInstance(), corva->peripheralPtr()},
        {"V50", 25, BTV50::sharedAudioPosInstance(), v50->peripheral()},
        {"M188", 22, BTM188::sharedAudioPosInstance(), m188->peripheral()},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        radio->setState(dev::BleManagerState::PoweredOn);
        radio->add(c.reader);
        settle();
        ASSERT_NO_FATAL_FAILURE(connect(c.type, c.adapter));

        Outcome read;
        facade()->getCardData(read.stateBlock(), read.cardDataBlock());
        fnd::testing::world().advance(3s);
        ASSERT_EQ(read.results, 0) << read.text;

        radio->setState(dev::BleManagerState::PoweredOff);
        ASSERT_TRUE(waitFor([&] { return readEnd(read).has_value(); }, 10s));
        EXPECT_FALSE(read.flag);
        EXPECT_EQ(readEnd(read), "请开启蓝牙开关");
        EXPECT_FALSE(c.adapter->isConnected());
        EXPECT_FALSE(POSBTManager::sharedPOSBLManager()->isConnected());

        // The next read finds no reader: the chooser opens.
        settle();
        Outcome next;
        facade()->getCardData(next.stateBlock(), next.cardDataBlock());
        settle();
        EXPECT_TRUE(chooserPresented());
        if (auto shown = presented()) shown->dismissViewController(false);
        if (auto scan = c.adapter->searchWin()) scan->resignKeyWindow();
        settle();
        while (!ui::Application::shared()->visibleAlerts().empty())
            ui::Application::shared()->visibleAlerts().front()->dismissWithClickedButtonIndex(0, false);
        // The reader goes out of range before the next row.
        c.reader->setAdvertisement(dev::BleAdvertisement{"", {}, {}, false}, std::chrono::hours(24));
        settle();
    }
}

}  // namespace
