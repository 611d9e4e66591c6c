// The Corva Bluetooth adapter over the real Bluetooth driver and the simulated Corva reader on the
// simulated radio: scan, connect on its own thread, the PSAM read 2 s later, the card number, the reader's
// cancel, a silent reader and the reader switched off mid-read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/testing/TestWorld.h"
#include "reader/manager/BTDFB.h"
#include "reader/manager/ReaderManagerClasses.h"
#include "reader/manager/tests/AdapterReports.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/corva/SimCorvaBleReader.h"

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

struct FoundReports : AdapterReports {
    void zkPOSNewDevices(POSType type, const POSDeviceList& devices) override {
        AdapterReports::zkPOSNewDevices(type, devices);
        std::lock_guard lock(m);
        found.insert(found.end(), devices.begin(), devices.end());
    }
    POSDeviceList found;
};

class BTDFBRadioTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerReaderManagerClasses();
        installBluetoothReaderAdapters();
        reader->model().setPsamNo({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80});
        radio->add(reader->peripheralPtr());
        adapter = BTDFB::sharedAudioPosInstance();
        adapter->setListener(reports);
        fnd::testing::world().runUntilIdle();
    }
    static void advance(fnd::Duration d) { fnd::testing::world().advance(d); }

    // Scans, connects the reader found and waits for its PSAM number.
    void connect() {
        adapter->scanNewDevices();
        advance(1s);
        ASSERT_EQ(reports->take(), Lines{"devices 1"});
        adapter->connectBT_Peripheral(reports->found.at(0));
        advance(10s);
        ASSERT_EQ(reports->take(), (Lines{"bt 3 连接成功", "ksn 24 1020304050607080"}));
        ASSERT_TRUE(adapter->isConnected());
    }

    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<sim::SimCorvaBleReader> reader =
        sim::SimCorvaBleReader::create("8E2F0000-0000-4000-8000-000000000024", "CORVA-BT 01");
    std::shared_ptr<FoundReports> reports = std::make_shared<FoundReports>();
    std::shared_ptr<BTDFB> adapter;
};

TEST_F(BTDFBRadioTest, ConnectsReadsThePsamAndTheCardNumber) {
    NEEDS_VIRTUAL_TIME();
    connect();
    reader->model().setCardNumber("6222021234567890");
    adapter->getCardNo();
    advance(3s);
    EXPECT_EQ(reports->take(), Lines{"cardNo 24 6222021234567890"});
    EXPECT_EQ(reports->lastThreads, Lines{"corva.ble.reply"});
}

TEST_F(BTDFBRadioTest, CancelOnTheReaderAndASilentReader) {
    NEEDS_VIRTUAL_TIME();
    connect();
    reader->model().respondStatus(0x03, 0x00, 0x0E);
    adapter->getCardNo();
    advance(3s);
    EXPECT_EQ(reports->take(), Lines{"state 2 已取消"});

    // No answer: the driver's reply timer (60 s + 5 s) ends the read and the scan window opens.
    reader->model().silence(0x03, 0x00);
    adapter->getCardNo();
    advance(65s);
    EXPECT_TRUE(reports->take().empty());
    advance(fnd::kDeadlineLatency);
    EXPECT_EQ(reports->take(), (Lines{"cardNoFail 设备已断开", "bt 2 设备未连接"}));
}

TEST_F(BTDFBRadioTest, ReaderSwitchedOffMidRead) {
    NEEDS_VIRTUAL_TIME();
    connect();
    reader->model().silence(0x03, 0x00);
    adapter->getCardNo();
    advance(1s);
    reader->peripheral().dropLink();
    advance(30s);
    const Lines got = reports->take();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "cardNoFail 设备已断开") << "the open read ends";
    EXPECT_FALSE(adapter->isConnected());
    adapter->getCardNo();
    fnd::testing::world().runUntilIdle();
    EXPECT_EQ(reports->take(), Lines{"bt 2 设备未连接"}) << "the next read asks for the reader";
}

}  // namespace
