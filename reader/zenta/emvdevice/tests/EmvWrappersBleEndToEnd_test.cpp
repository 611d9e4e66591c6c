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

    void addReader(sim::zenta::ZentaFamily family, std::shared_ptr<sim::zenta::ZentaReaderBrain> brain) {
        reader = sim::zenta::ZentaBleReader::create(family, std::move(brain), kReaderUUID);
        radio->add(reader);
        world().runUntilIdle();  // the central powers on
    }
    // Scans and picks the reader named "M368 …" from the list; null when none is listed.
    std::shared_ptr<fnd::Object> scanForReader() {
        zazuDad->scanBTv4({"M368"});
        if (!received("onZazuDadBTv4DeviceListRefresh([object])", 5s)) return nullptr;
        zazuDad->stopScanBTv4();
        auto peripheral = std::dynamic_pointer_cast<dev::BlePeripheral>(app->lastList.front().handle());
        if (!peripheral || peripheral->name().rfind("M368", 0) != 0) return nullptr;
        return peripheral;
    }
    // True once the application has been told of the connection.
    bool scanAndConnect(sim::zenta::ZentaFamily family, std::shared_ptr<sim::zenta::ZentaReaderBrain> brain) {
        addReader(family, std::move(brain));
        auto peripheral = scanForReader();
        if (!peripheral) return false;
        zazuDad->connectBTv4(peripheral);
        return received("onZazuDadBTv4Connected(object)", 10s);
    }
    // A reader of the current firmware, connected, waiting for a card; the calls so far are taken.
    bool waitingForCard() {
        auto brain = std::make_shared<ZentaTlvBrain>();
        brain->script(0x8100, {Msg{.id = 0x0101, .tlv = tlvItems({{"DF0E", "03"}})}});
        if (!scanAndConnect(sim::zenta::ZentaFamily::EmvDevice, brain)) return false;
        zazuDad->checkCard();
        if (!received("onZazuDadWaitingForCard(3)")) return false;
        take();
        return true;
    }
    // An older reader, connected, that pays with a chip card and the PIN on its pad.
    std::shared_ptr<ZentaZazuDadBrain> olderReaderConnected(const fnd::Bytes& onlineRequest) {
        auto brain = std::make_shared<ZentaZazuDadBrain>();
        // An older reader refuses the init command in its own format, which the core takes as its firmware.
        brain->answer(0x50, {.ackStatus = 0xF1, .replies = {}});
        brain->setCardSource([] { return ZentaZazuDadBrain::Card{}; });
        brain->setApplications({"CREDIT", "DEBIT"});
        brain->setOnlineRequest(onlineRequest, 3);
        return scanAndConnect(sim::zenta::ZentaFamily::ChipSwipe, brain) ? brain : nullptr;
    }
    // An older reader's chip sale from the card check to its approval; the reader asks for the amount when
    // `readerAsksForTheAmount`, else it has it already.
    bool chipSaleOnOlderReader(const fnd::Bytes& online, bool readerAsksForTheAmount) {
        zazuDad->checkCard();
        if (!received("onZazuDadReturnCheckCardResult(1, {})")) return false;
        zazuDad->startEmv(0);
        if (readerAsksForTheAmount &&
            !(received("onZazuDadRequestSetAmount()") && zazuDad->setAmount("12.50", "", "156", 0, fnd::Array{0})))
            return false;
        if (!received("onZazuDadRequestSelectApplication([CREDIT,DEBIT])")) return false;
        zazuDad->selectApplication(0);
        if (!received("onZazuDadRequestOnlineProcess(" + fnd::toHex(online) + ")")) return false;
        zazuDad->sendOnlineProcessResult("8A023030");
        return received("onZazuDadReturnTransactionResult(0, {})");
    }
    // The amount set before the card check, after its acknowledgement or at once; the reader asks for it
    // during the EMV transaction and is answered from what was set.
    void saleWithTheAmountSetAhead(bool waitForTheAcknowledgement) {
        const fnd::Bytes online{0x9F, 0x02, 0x06, 0, 0, 0, 0, 0x12, 0x50, 0x9F, 0x27, 0x01, 0x80};
        auto brain = olderReaderConnected(online);
        ASSERT_TRUE(brain) << ::testing::PrintToString(seen);
        take();
        EXPECT_TRUE(zazuDad->setAmount("12.50", "", "156", 0, fnd::Array{0}));
        if (waitForTheAcknowledgement) {
            ASSERT_TRUE(world().runUntil([&] { return brain->heardCount(0x7C) == 1; }, 1s));
            world().advance(100ms);
            EXPECT_EQ(zazuDad->getZazuDadControllerState(), 1);
        }
        ASSERT_TRUE(chipSaleOnOlderReader(online, false)) << ::testing::PrintToString(seen);
        EXPECT_EQ(take(), (Lines{"onZazuDadWaitingForCard(3)",
                                 "onZazuDadReturnCheckCardResult(1, {})",
                                 "onZazuDadRequestSelectApplication([CREDIT,DEBIT])",
                                 "onZazuDadRequestPinEntry()",
                                 "onZazuDadRequestPinEntry(1)",
                                 "onZazuDadReturnPinEntryResult(0, {epb=,ksn=})",
                                 "onZazuDadReturnPinEntryResult(0, , )",
                                 "onZazuDadRequestOnlineProcess(" + fnd::toHex(online) + ")",
                                 "onZazuDadReturnTransactionResult(0, {})"}));
        // Set at once, the amount is replaced by the card check before it goes out: the card check goes once.
        EXPECT_EQ(brain->heardCount(0x7C), waitForTheAcknowledgement ? 1u : 0u);
        EXPECT_EQ(brain->heardCount(0x7A), 1u);
        const auto heard = brain->heard();
        const auto amount = std::find_if(heard.begin(), heard.end(), [](const auto& c) { return c.cmdID == 0x04; });
        ASSERT_NE(amount, heard.end());
        ASSERT_GE(amount->data.size(), 15u);
        EXPECT_EQ(fnd::toHex(fnd::Bytes(amount->data.begin(), amount->data.begin() + 15)),
                  "000000001250000000000000015604");
        EXPECT_EQ(app->offMainCalls, 0);
    }
    // A reader of the current firmware waiting for a card: the check is cancelled and, in the same instant, the
    // amount of the next read is set; the reader answers the cancel or not. A minute later.
    std::shared_ptr<ZentaTlvBrain> cancelThenAmount(bool answered) {
        auto brain = std::make_shared<ZentaTlvBrain>();
        brain->script(0x8100, {Msg{.id = 0x0101, .tlv = tlvItems({{"DF0E", "03"}})}});
        brain->script(0x8010, answered ? std::vector<Msg>{Msg{.id = 0x0011, .tlv = tlvItems({{"DE", "00"}, {"DF59", "8100"}})}}
                                       : std::vector<Msg>{});
        brain->script(0x8206, {Msg{.id = 0x0207}});
        if (!scanAndConnect(sim::zenta::ZentaFamily::EmvDevice, brain)) return nullptr;
        zazuDad->checkCard();
        if (!received("onZazuDadWaitingForCard(3)")) return nullptr;
        take();
        zazuDad->cancelCheckCard();
        zazuDad->setAmount("12.50", "", "156", 0);
        world().advance(60s);
        return brain;
    }
    // Runs until the application has received this call; the calls on the way are kept.
    bool received(const std::string& line, fnd::Duration limit = 30s) { return runUntilReceived(*app, seen, line, limit); }
    Lines take() { return std::exchange(seen, {}); }
    // The command byte of each write the reader received: its first byte, or the one after a stuffed frame's start.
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
    EXPECT_EQ(recordedProductID(), "0C000001");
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
    world().advance(5s);
    EXPECT_EQ(take(), Lines{}) << "the disconnection is reported once";
    EXPECT_EQ(app->offMainCalls, 0);
    EXPECT_TRUE(brain->ackErrors().empty()) << ::testing::PrintToString(brain->ackErrors());
}

// A read asked for in the instant after the last one's card check was cancelled, while the reader's answer to the
// cancel is still on its way, goes once that answer is in, instead of being refused as busy.
TEST_F(ZazuDadBleEndToEndTest, ACommandAskedWhileACancelAwaitsItsAnswerGoesOnceTheReaderHasAnswered) {
    NEEDS_VIRTUAL_TIME();
    auto brain = cancelThenAmount(true);
    ASSERT_TRUE(brain);
    EXPECT_EQ(count(brain->hostMessages(), 0x8010), 1u);
    EXPECT_EQ(count(brain->hostMessages(), 0x8206), 1u);
    EXPECT_EQ(app->takeLines(), Lines{"onZazuDadReturnCancelCheckCardResult(YES)"});
    EXPECT_EQ(app->offMainCalls, 0);
}

// Where the answer to the cancel never comes, the command held behind it does not go either: the cancel's
// time-out is reported, and the reader is free for the next command.
TEST_F(ZazuDadBleEndToEndTest, ACommandHeldBehindACancelNeverAnsweredEndsWithTheCancel) {
    NEEDS_VIRTUAL_TIME();
    auto brain = cancelThenAmount(false);
    ASSERT_TRUE(brain);
    EXPECT_EQ(count(brain->hostMessages(), 0x8206), 0u) << ::testing::PrintToString(brain->hostMessages());
    EXPECT_EQ(app->takeLines(), Lines{"onZazuDadError(8, ZazuDadErrorType_CommError - DeviceNoRespond)"});
    zazuDad->setAmount("12.50", "", "156", 0);
    world().advance(5s);
    EXPECT_EQ(count(brain->hostMessages(), 0x8206), 1u);
    EXPECT_EQ(app->takeLines(), Lines{});
}

// The same on an older reader, whose legacy core awaits the acknowledgement of its cancel: the next card check,
// asked for once the cancel is out and before its acknowledgement is in, goes when it is.
TEST_F(ZazuDadBleEndToEndTest, OlderFirmwareTakesACardCheckAskedWhileItsCancelIsAnswered) {
    NEEDS_VIRTUAL_TIME();
    auto brain = std::make_shared<ZentaZazuDadBrain>();
    brain->answer(0x50, {.ackStatus = 0xF1, .replies = {}});
    ASSERT_TRUE(scanAndConnect(sim::zenta::ZentaFamily::ChipSwipe, brain)) << ::testing::PrintToString(seen);
    zazuDad->checkCard();
    ASSERT_TRUE(received("onZazuDadWaitingForCard(3)")) << ::testing::PrintToString(seen);
    take();
    zazuDad->cancelCheckCard();
    ASSERT_TRUE(world().runUntil([&] { return brain->heardCount(0x7E) == 1; }, 5s));
    zazuDad->checkCard();
    world().advance(5s);
    EXPECT_EQ(brain->heardCount(0x7A), 2u);
    EXPECT_EQ(app->takeLines(), (Lines{"onZazuDadReturnCancelCheckCardResult(YES)", "onZazuDadWaitingForCard(3)"}));
    EXPECT_EQ(app->offMainCalls, 0);
}

TEST_F(ZazuDadBleEndToEndTest, OlderFirmwareIsHandedToTheLegacyCoreForAChipSaleWithReceipt) {
    NEEDS_VIRTUAL_TIME();
    const fnd::Bytes online{0x9F, 0x02, 0x06, 0, 0, 0, 0, 0x12, 0x50, 0x5F, 0x2A, 0x02, 0x01, 0x56, 0x9F, 0x27, 0x01, 0x80};
    auto brain = olderReaderConnected(online);
    ASSERT_TRUE(brain) << ::testing::PrintToString(seen);
    brain->setReceiptRequest(fnd::Bytes{0x01, 0x00});
    EXPECT_EQ(commandsWritten(), (std::vector<uint8_t>{0x55, 0x50}));
    EXPECT_EQ(recordedProductID(), "ProductID_OldFW_ZazuDad");
    EXPECT_EQ(take(), (Lines{"onZazuDadBTv4DeviceListRefresh([object])", "onZazuDadBTv4Connected()",
                             "onZazuDadBTv4Connected(object)"}));

    ASSERT_TRUE(chipSaleOnOlderReader(online, true)) << ::testing::PrintToString(seen);
    fnd::Bytes receipt(481);
    for (size_t i = 0; i < receipt.size(); ++i) receipt[i] = uint8_t(i * 7);
    zazuDad->sendPrintData(receipt);
    ASSERT_TRUE(received("onZazuDadPrintDataEnd()")) << ::testing::PrintToString(seen);
    EXPECT_EQ(take(), (Lines{"onZazuDadWaitingForCard(3)",
                             "onZazuDadReturnCheckCardResult(1, {})",
                             "onZazuDadRequestSetAmount()",
                             "onZazuDadRequestSelectApplication([CREDIT,DEBIT])",
                             "onZazuDadRequestPinEntry()",
                             "onZazuDadRequestPinEntry(1)",
                             "onZazuDadReturnPinEntryResult(0, {epb=,ksn=})",
                             "onZazuDadReturnPinEntryResult(0, , )",
                             "onZazuDadRequestOnlineProcess(" + fnd::toHex(online) + ")",
                             "onZazuDadRequestPrintData(1, NO)",
                             "onZazuDadReturnTransactionResult(0, {})",
                             "onZazuDadReturnPrintResult(0)",
                             "onZazuDadPrintDataEnd()"}));
    // The legacy core cut the receipt into three chunks, each headed by its number and the count.
    fnd::Bytes printed;
    for (const auto& chunk : brain->printed()) {
        ASSERT_GE(chunk.size(), 3u);
        EXPECT_EQ(chunk[1], 3);
        printed.insert(printed.end(), chunk.begin() + 3, chunk.end());
    }
    EXPECT_EQ(brain->printed().size(), 3u);
    EXPECT_EQ(printed, receipt);
    EXPECT_EQ(app->offMainCalls, 0);
}

TEST_F(ZazuDadBleEndToEndTest, OlderFirmwareTakesTheAmountSetAheadThenAChipSale) {
    NEEDS_VIRTUAL_TIME();
    saleWithTheAmountSetAhead(true);
}

TEST_F(ZazuDadBleEndToEndTest, OlderFirmwareTakesACardCheckGivenRightAfterTheAmount) {
    NEEDS_VIRTUAL_TIME();
    saleWithTheAmountSetAhead(false);
}

TEST_F(ZazuDadBleEndToEndTest, LinkLostDuringACardCheckIsReportedWhenThePhoneNoticesIt) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(waitingForCard()) << ::testing::PrintToString(seen);
    reader->dropLink();
    world().advance(reader->timing().supervisionTimeout);
    EXPECT_TRUE(app->takeLines().empty());
    world().advance(fnd::kDeadlineLatency);
    ASSERT_TRUE(received("onZazuDadBTv4Disconnected()", 0s));
    // Nothing more: no error, no time-out of the card check, no reconnection.
    world().advance(150s);
    EXPECT_EQ(take(), Lines{"onZazuDadBTv4Disconnected()"});
    EXPECT_FALSE(reader->connected());
    EXPECT_EQ(zazuDad->getZazuDadControllerState(), 0);
}

TEST_F(ZazuDadBleEndToEndTest, BluetoothSwitchedOffEndsTheLinkAndTheNextScanAsksToSwitchItOn) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_TRUE(waitingForCard()) << ::testing::PrintToString(seen);
    radio->setState(dev::BleManagerState::PoweredOff);
    ASSERT_TRUE(received("onZazuDadBTv4Disconnected()", 1s)) << ::testing::PrintToString(seen);
    zazuDad->checkCard();
    zazuDad->scanBTv4({"M368"});
    world().advance(1s);
    EXPECT_EQ(app->takeLines(), (Lines{"onZazuDadError(15, ZazuDadErrorType_CommLinkUninitialized)",
                                       "onZazuDadRequestEnableBluetoothInSettings()"}));
    EXPECT_EQ(app->offMainCalls, 0);
}

TEST_F(ZazuDadBleEndToEndTest, LinkLostWhileConnectingIsConnectedAgain2Point1SecondsAfterThePhoneNoticesIt) {
    NEEDS_VIRTUAL_TIME();
    auto brain = std::make_shared<ZentaTlvBrain>();
    addReader(sim::zenta::ZentaFamily::EmvDevice, brain);
    reader->timing().discovery = 500ms;  // the link is up, the phone still looks for the reader's service
    auto peripheral = scanForReader();
    ASSERT_TRUE(peripheral);
    zazuDad->connectBTv4(peripheral);
    ASSERT_TRUE(world().runUntil([&] { return reader->connected(); }, 1s));
    reader->dropLink();
    // Noticed after the supervision time-out; the new attempt goes 2.1 s later and takes the connect time.
    world().advance(reader->timing().supervisionTimeout + 2100ms + reader->timing().connect);
    EXPECT_FALSE(reader->connected());
    world().advance(10us);
    EXPECT_TRUE(reader->connected());
    ASSERT_TRUE(received("onZazuDadBTv4Connected(object)", 10s)) << ::testing::PrintToString(seen);
    EXPECT_EQ(take(), (Lines{"onZazuDadBTv4DeviceListRefresh([object])", "onZazuDadBTv4Connected()",
                             "onZazuDadBTv4Connected(object)"}));
}

}  // namespace
}  // namespace zenta::testing
