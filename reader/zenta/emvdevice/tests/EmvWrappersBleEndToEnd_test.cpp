// The ZazuDad wrapper over the whole Bluetooth LE stack: wrapper, core, link engine, simulated radio and a
// simulated reader, in virtual time; a reader of the current firmware (the TLV brain) and one of the older
// firmware (the ZazuDad brain, served by the legacy core the EMV core switches to). Every application call
// arrives on the main thread, in order.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/device/BlePeripheral.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/emvdevice/tests/EmvWrapperTestSupport.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/zenta/ZentaBleReader.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"
#include "sim/readers/zenta/ZentaZazuDadBrain.h"

namespace zenta::testing {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using sim::zenta::tlvItems;
using sim::zenta::ZentaTlvBrain;
using sim::zenta::ZentaZazuDadBrain;
using Lines = std::vector<std::string>;
using Msg = ZentaTlvBrain::Message;

size_t count(const std::vector<uint16_t>& ids, uint16_t id) { return size_t(std::count(ids.begin(), ids.end(), id)); }

constexpr char kReaderUUID[] = "5D0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B5C";

// Keeps the peripherals of the last scan list as well as the line.
class ScanningZazuDadDelegate : public RecordingZazuDadDelegate {
public:
    void onZazuDadBTv4DeviceListRefresh(const fnd::Array& devices) override {
        RecordingZazuDadDelegate::onZazuDadBTv4DeviceListRefresh(devices);
        lastList = devices;
    }
    fnd::Array lastList;
};

class ZazuDadBleEndToEndTest : public ::testing::Test {
public:
    void SetUp() override {
        radio = sim::SimBleRadio::install();  // before the engine makes its central
        EmvDeviceController::registerClass();
        EmvDevice_EngineApi::install(std::make_shared<EmvDevice_GAEngine>());
        zazuDad = ZazuDadController::sharedController();
        zazuDad->setDelegate(app);
    }
    void TearDown() override { GA_GenericAudioController::sharedController()->stopGA_GenericAudioController(); }

    // Scans, picks the reader from the list and connects; true once the application has been told.
    bool scanAndConnect(sim::zenta::ZentaFamily family, std::shared_ptr<sim::zenta::ZentaReaderBrain> brain) {
        reader = sim::zenta::ZentaBleReader::create(family, std::move(brain), kReaderUUID);
        // Requests on one link are answered in the order they were made, as the attribute protocol does: the
        // subscription asked for on connection is in place before the first write arrives.
        reader->timing().notifyState = reader->timing().writeArrival;
        radio->add(reader);
        world().runUntilIdle();  // the central powers on
        zazuDad->scanBTv4({"M368"});
        if (!received("onZazuDadBTv4DeviceListRefresh([object])", 5s)) return false;
        zazuDad->stopScanBTv4();
        auto peripheral = std::dynamic_pointer_cast<dev::BlePeripheral>(app->lastList.front().handle());
        if (!peripheral || peripheral->name().rfind("M368", 0) != 0) return false;
        zazuDad->connectBTv4(app->lastList.front().handle());
        return received("onZazuDadBTv4Connected(object)", 10s);
    }
    // Runs until the application has received this call; the calls on the way are kept.
    bool received(const std::string& line, fnd::Duration limit = 30s) {
        return world().runUntil(
            [&] {
                for (const auto& l : app->takeLines()) {
                    seen.push_back(l);
                    if (l == line) return true;
                }
                return false;
            },
            limit);
    }
    Lines take() { return std::exchange(seen, {}); }
    // The first byte of each write the reader received, stuffing removed.
    std::vector<uint8_t> commandsWritten() const {
        std::vector<uint8_t> ids;
        for (const auto& w : reader->writes()) {
            if (w.data.empty()) continue;
            ids.push_back(w.data[0] == 0xAA && w.data.size() > 1 ? w.data[1] : w.data[0]);
        }
        return ids;
    }

    std::shared_ptr<sim::SimBleRadio> radio;
    std::shared_ptr<ScanningZazuDadDelegate> app = std::make_shared<ScanningZazuDadDelegate>();
    std::shared_ptr<ZazuDadController> zazuDad;
    std::shared_ptr<sim::SimPeripheral> reader;
    Lines seen;
};

TEST_F(ZazuDadBleEndToEndTest, CurrentFirmwareSaleWithReceiptThenDisconnect) {
    NEEDS_VIRTUAL_TIME();
    auto brain = std::make_shared<ZentaTlvBrain>();
    ASSERT_TRUE(scanAndConnect(sim::zenta::ZentaFamily::EmvDevice, brain)) << ::testing::PrintToString(seen);
    // Start-up 0x55, answered by the notice 0x66; the init command 0x50, answered by the init result 0x5001.
    EXPECT_EQ(commandsWritten(), (std::vector<uint8_t>{0x55, 0x50}));
    EXPECT_EQ(take(), (Lines{"onZazuDadBTv4DeviceListRefresh([object])", "onZazuDadBTv4Connected()",
                             "onZazuDadBTv4Connected(object)"}));
    EXPECT_EQ(EmvDeviceController::cmdTempData()->getDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID).stringValue(),
              "0C000001");
    brain->script(0x8100, {Msg{.id = 0x0101, .tlv = tlvItems({{"DF0E", "03"}})},
                           Msg{.id = 0x0102, .tlv = tlvItems({{"DF50", "01"}})}});
    zazuDad->checkCard();
    ASSERT_TRUE(received("onZazuDadReturnCheckCardResult(1, {})")) << ::testing::PrintToString(seen);
    brain->script(0x8200, {Msg{.id = 0x0201}, Msg{.id = 0x0240}});
    brain->script(0x8206, {Msg{.id = 0x0207}, Msg{.id = 0x020A, .tlv = tlvItems({{"DF27", "4352454449540000"}})}});
    // The PIN is entered on the reader's pad.
    brain->script(0x820C, {Msg{.id = 0x020D},
                           Msg{.id = 0x0212, .tlv = tlvItems({{"DF8205", "01"}})},
                           Msg{.id = 0x0210, .tlv = tlvItems({{"DF51", "00"}})},
                           Msg{.id = 0x0248, .tlv = tlvItems({{"DF3B", "5F2A020156"}})}});
    brain->script(0x8218, {Msg{.id = 0x0219}, Msg{.id = 0x0226, .tlv = tlvItems({{"DF2A", "00"}, {"DF8221", "01"}})}});
    zazuDad->startEmv(0);
    ASSERT_TRUE(received("onZazuDadRequestSetAmount()")) << ::testing::PrintToString(seen);
    EXPECT_TRUE(zazuDad->setAmount("12.50", "", "156", 0));
    ASSERT_TRUE(received("onZazuDadRequestSelectApplication([CREDIT])")) << ::testing::PrintToString(seen);
    zazuDad->selectApplication(0);
    ASSERT_TRUE(received("onZazuDadRequestOnlineProcess(5F2A020156)")) << ::testing::PrintToString(seen);
    zazuDad->sendOnlineProcessResult("8A023030");
    ASSERT_TRUE(received("onZazuDadReturnTransactionResult(0, {})")) << ::testing::PrintToString(seen);
    EXPECT_EQ(take(), (Lines{"onZazuDadWaitingForCard(3)",
                             "onZazuDadReturnCheckCardResult(1, {})",
                             "onZazuDadRequestSetAmount()",
                             "onZazuDadRequestSelectApplication([CREDIT])",
                             "onZazuDadRequestPinEntry()",
                             "onZazuDadRequestPinEntry(1)",
                             "onZazuDadReturnPinEntryResult(0, {})",
                             "onZazuDadReturnPinEntryResult(0, , )",
                             "onZazuDadRequestOnlineProcess(5F2A020156)",
                             "onZazuDadReturnTransactionResult(0, {})"}));

    // The receipt goes in two pieces, each a host message in channel blocks that the reader acknowledges.
    fnd::Bytes receipt(1000);
    for (size_t i = 0; i < receipt.size(); ++i) receipt[i] = uint8_t(i * 7);
    brain->script(0x8108, {Msg{.id = 0x0109}, Msg{.id = 0x010A, .tlv = tlvItems({{"DF1B", "01"}, {"DF8222", "00"}})}});
    brain->script(0x8116, {Msg{.id = 0x0117}, Msg{.id = 0x010A, .tlv = tlvItems({{"DF1B", "01"}, {"DF8222", "01"}})}});
    zazuDad->startPrinting(1, 30);
    ASSERT_TRUE(received("onZazuDadRequestPrintData(1, NO)")) << ::testing::PrintToString(seen);
    zazuDad->sendPrintData(receipt);
    ASSERT_TRUE(world().runUntil([&] { return count(brain->hostMessages(), 0x8116) >= 1; }, 10s));
    // The reader asked for the second piece; it is the last, so the reader prints and ends the job.
    brain->script(0x8116, {Msg{.id = 0x0117}, Msg{.id = 0x010C, .tlv = tlvItems({{"DF52", "00"}})},
                           Msg{.id = 0x0118, .tlv = tlvItems({{"DF8216", "00"}})}});
    ASSERT_TRUE(received("onZazuDadPrintDataEnd()")) << ::testing::PrintToString(seen);
    EXPECT_EQ(take(), (Lines{"onZazuDadReturnPrintResult(0)", "onZazuDadWaitingReprintOrPrintNext()",
                             "onZazuDadRequestPrintData(1, NO)", "onZazuDadReturnPrintResult(0)",
                             "onZazuDadPrintDataEnd()"}));
    EXPECT_EQ(count(brain->hostMessages(), 0x8116), 2u);

    // The reader is asked to drop the link, and the phone drops it 0.6 s later.
    brain->script(0x802A, {Msg{.id = 0x002B}});
    zazuDad->disconnectBTv4();
    world().advance(600ms);
    EXPECT_EQ(count(brain->hostMessages(), 0x802A), 1u);
    EXPECT_TRUE(reader->connected());
    world().advance(fnd::kDeadlineLatency);
    EXPECT_FALSE(reader->connected());
    ASSERT_TRUE(received("onZazuDadBTv4Disconnected()")) << ::testing::PrintToString(seen);
    EXPECT_EQ(take(), Lines{"onZazuDadBTv4Disconnected()"});
    EXPECT_EQ(app->offMainCalls, 0);
    EXPECT_TRUE(brain->ackErrors().empty()) << ::testing::PrintToString(brain->ackErrors());
}

}  // namespace
}  // namespace zenta::testing
