// The reply road end to end with the real link engine, over the simulated jack and LE radio, against the
// simulated EMV reader's TLV brain: identification, the start-up hand-shake, a reader-driven EMV flow with
// its host acknowledgements, blocks resent, skipped and lost, and silence.
#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/emvdevice/tests/EmvReplyTestSupport.h"
#include "reader/zenta/engine/GA_BTv4Discovery.h"
#include "sim/audio/Jack.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/zenta/ZentaAudioReader.h"
#include "sim/readers/zenta/ZentaBleReader.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"

namespace zenta::replytest {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using sim::zenta::tlvItems;
using sim::zenta::ZentaTlvBrain;
using Lines = std::vector<std::string>;
using Msg = ZentaTlvBrain::Message;

class ReplyFlowsTest : public ::testing::Test {
public:
    void SetUp() override {
        radio = sim::SimBleRadio::install();  // before the engine makes its central
        EmvDeviceController::registerClass();
        // A fresh real engine is installed for each test, so replies pass through the actual link
        // decoding before they reach the core.
        EmvDevice_EngineApi::install(std::make_shared<EmvDevice_GAEngine>());
        core = EmvDeviceController::sharedController();
        core->setDelegate(delegate);
    }
    void TearDown() override {
        // Stops the engine before the reader is pulled, so that it is no longer running when the
        // jack empties.
        GA_GenericAudioController::sharedController()->stopGA_GenericAudioController();
        jack->unplug();
    }
    // Connects the fixture's brain through a new audio reader and starts audio. The brain outlives
    // the reader, so scripts and block sizes may be set before or after this call. A failed
    // assertion here ends just this helper, not the calling test.
    void plug(double commandRate) {
        jack->unplug();
        reader = sim::zenta::ZentaAudioReader::create({sim::zenta::ZentaFamily::EmvDevice, commandRate}, brain);
        sim::ChannelConfig channel;
        channel.gain = 0.5;
        channel.noiseSigma = 60;
        channel.seed = 7;
        jack->plug(reader, channel, true);
        ASSERT_TRUE(core->startAudio());
    }
    // A reader of the core's own protocol, identified, with nothing in progress.
    void identifiedReader() {
        auto data = EmvDeviceController::cmdTempData();
        // The product ID and block size are stored before audio starts, so the core treats the
        // reader as known from the first command and sends no init command.
        data->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, "0C000001");
        data->setDeviceProductDictWithKey(kKey_deviceProductDict_FirmwareMaxReceiveBlockSize, 256);
        plug(11025);
    }
    // Sends a host command through the command road, as the public commands will.
    void sendCommand(const std::string& name, fnd::Bytes payload = {}) {
        // The old record is cleared first, so nothing from an earlier command is sent along with
        // this one.
        core->resetAllCommandDataDict();
        auto data = EmvDeviceController::cmdTempData();
        // The name must be one the protocol table knows, because the result is used without a
        // check for a missing ID.
        data->setAllCommandData("apiCommandID", *EmvDevice_FormatProtocol::getCmdIdByName(name));
        data->setAllCommandData("apiCommandName", name);
        data->setAllCommandData("apiCommandData", std::move(payload));
        core->handleSendHugeData();
    }
    // Runs the world until the reader has received the given message at least the given number of
    // times. It counts over the whole history of the brain, so repeated waits for one ID need a
    // rising count. False means that the limit passed first.
    bool hostSent(uint16_t id, size_t times = 1, fnd::Duration limit = 30s) {
        return world().runUntil(
            [&] {
                const auto m = brain->hostMessages();
                return size_t(std::count(m.begin(), m.end(), id)) >= times;
            },
            limit);
    }

    std::shared_ptr<sim::SimBleRadio> radio;
    std::shared_ptr<ZentaTlvBrain> brain = std::make_shared<ZentaTlvBrain>();
    std::shared_ptr<LineDelegate> delegate = std::make_shared<LineDelegate>();
    std::shared_ptr<EmvDeviceController> core;
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<sim::zenta::ZentaAudioReader> reader;
};

TEST_F(ReplyFlowsTest, ReaderDrivenEmvFlowIsAcknowledgedMessageByMessage) {
    NEEDS_VIRTUAL_TIME();
    identifiedReader();
    // This is the size in which the reader cuts its replies. The 500 hex digits below are 250
    // bytes, which with their headers need three blocks, numbered 0 to 2.
    brain->setBlockSize(100);
    // With the mark at false the notice is reported in this flow, and the expected lines hold it
    // once although block 0 arrives twice.
    EmvDeviceController::cmdTempData()->setOneTimeCallbackData("PS_onOnlineProcessDataDetected", false);
    // The five messages answer one start command. Those that need a host acknowledgement get their
    // own ID plus 1 with the top bit set, so 0110 leads to 8111 and 0248 to 8249; 0201 adds no
    // entry to the host messages.
    brain->script(0x8200, {Msg{.id = 0x0201, .tlv = {}},
                           Msg{.id = 0x0110, .tlv = {}},
                           Msg{.id = 0x0008, .tlv = tlvItems({{"DF0D", "01"}})},
                           Msg{.id = 0x0248, .tlv = tlvItems({{"DF3B", std::string(500, 'A')}}), .resendBlock = 0},
                           Msg{.id = 0x0226, .tlv = tlvItems({{"DF2A", "00"}, {"DF8221", "01"}})}});
    sendCommand("HostCmd_StartEmv_0x8200");
    // 8227 acknowledges the last scripted message, so its arrival means the reader has gone
    // through the whole script.
    ASSERT_TRUE(hostSent(0x8227));
    world().advance(500ms);
    // The text after the check is evaluated just on failure, so front is not called on an empty
    // list.
    EXPECT_TRUE(brain->ackErrors().empty()) << brain->ackErrors().front();
    EXPECT_EQ(brain->hostMessages(), (std::vector<uint16_t>{0x8200, 0x8111, 0x8009, 0x8249, 0x8227}));
    // Block 0 came twice and was acknowledged twice (the last block's ACK and the host acknowledgement
    // that follows it at once may reach the reader as one signal).
    const Lines acks = brain->linkAcks();
    // Stops the test here if fewer than three came, since the next line takes the first three by
    // iterator.
    ASSERT_GE(acks.size(), 3u);
    EXPECT_EQ(Lines(acks.begin(), acks.begin() + 3), (Lines{"ACK 0/2", "ACK 0/2", "ACK 1/2"}));
    const Lines lines = delegate->take();
    // The order is part of the check. After the terminal time request, each event appears as a G
    // line followed directly by its T line.
    const Lines expected = {"G PS_onRequestTerminalTime:",
                            "G PS_onRequestDisplayText: 100",
                            "T displayText 0",
                            "G PS_onOnlineProcessDataDetected:",
                            "T onlineProcessDataDetected",
                            "G PS_onRequestOnlineProcess: " + std::string(500, 'A'),
                            "T onlineProcess " + std::string(500, 'A'),
                            "G PS_onReturnTransactionResult: 72",
                            "T transactionResult 0 0"};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
    // The finished flow must leave no sent command behind in the history.
    EXPECT_TRUE(EmvDeviceController::cmdTempData()->commandHistoryArray_Sent().empty());
}

TEST_F(ReplyFlowsTest, SkippedBlockIsAskedForAgainAndTheReplyDecodedOnce) {
    NEEDS_VIRTUAL_TIME();
    identifiedReader();
    brain->setBlockSize(60);
    // 240 hex digits are 120 bytes, so with the headers the reply needs three blocks of up to 60
    // bytes, numbered 0 to 2.
    brain->script(0x8000, {Msg{.id = 0x0001, .tlv = tlvItems({{"D7", std::string(240, '3')}}), .skipBlock = 0}});
    EmvDeviceController::cmdTempData()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "getDeviceInfo");
    sendCommand("HostCmd_GetDeviceInfo_0x8000");
    ASSERT_TRUE(world().runUntil([&] { return brain->linkAcks().size() >= 4; }, 30s));
    // Leaves room for surplus acknowledgements, which would break the exact list below.
    world().advance(1s);
    // Block 1 is missing after block 0, so a NACK naming it goes out before the ACKs for blocks 1
    // and 2 complete the reply.
    EXPECT_EQ(brain->linkAcks(), (Lines{"ACK 0/2", "NACK 6 1/2", "ACK 1/2", "ACK 2/2"}));
}

TEST_F(ReplyFlowsTest, SilentReaderHearsTheCommandFourTimesThenTheCoreGivesUp) {
    NEEDS_VIRTUAL_TIME();
    identifiedReader();
    // An empty script makes the reader receive the command and answer nothing.
    brain->script(0x8000, {});
    sendCommand("HostCmd_GetDeviceInfo_0x8000");
    // Four times means the first send and three resends, one for each timer period that ends
    // without a reply.
    ASSERT_TRUE(hostSent(0x8000, 4));
    EXPECT_TRUE(world().runUntil(
        [&] {
            // Each poll empties the delegate, so lines that came before the error are gone
            // afterwards and cannot be checked later.
            for (const auto& l : delegate->take())
                if (l == "G PS_onError: 55 EmvDeviceErrorType_CommError - DeviceNoRespond") return true;
            return false;
        },
        10s));
    // The extra 5 s would show a resend after giving up; the count must still be exactly 4.
    world().advance(5s);
    const auto m = brain->hostMessages();
    EXPECT_EQ(std::count(m.begin(), m.end(), 0x8000), 4);
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
}

TEST_F(ReplyFlowsTest, ReaderLostMidReplyEndsInATimeOut) {
    NEEDS_VIRTUAL_TIME();
    identifiedReader();
    brain->setBlockSize(60);
    // 200 hex digits are 100 bytes and need two blocks of up to 60. The reader falls silent after
    // block 0, so the reply stays half received.
    brain->script(0x8200, {Msg{.id = 0x0248, .tlv = tlvItems({{"DF3C", std::string(200, 'B')}}), .silentAfterBlock = 0}});
    sendCommand("HostCmd_StartEmv_0x8200");
    ASSERT_TRUE(world().runUntil(
        [&] {
            for (const auto& l : delegate->take())
                if (l == "G PS_onError: 55 EmvDeviceErrorType_CommError - DeviceNoRespond") return true;
            return false;
        },
        30s));
    const Lines acks = brain->linkAcks();
    EXPECT_EQ(acks.front(), "ACK 0/1");
    // The core asks three times for the rest, each time with 0/1, because block 0 is the newest it
    // holds. One more silent period then ends in the error.
    EXPECT_EQ(std::count(acks.begin(), acks.end(), "NACK 6 0/1"), 3);
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
}

TEST_F(ReplyFlowsTest, UnknownReaderIsIdentifiedAndTheParkedCommandResumed) {
    NEEDS_VIRTUAL_TIME();
    plug(3000);
    // The block size is hex text, so 0040 must arrive in the product record as 64.
    brain->setInitAnswer({.productID = "0C000002", .blockSize = "0040", .vendorID = ""});
    // The reader is still unknown, so this command is held back while the init exchange runs.
    core->sendOTACommand({{"otaData_EmvDevice", fnd::Bytes(20, 0x11)}});
    auto data = EmvDeviceController::cmdTempData();
    // The command's name returns to the command record when it is resumed, so this wait ends after
    // the init answer has been taken in and the product values below can be read.
    ASSERT_TRUE(world().runUntil(
        [&] { return data->allCommandData("apiCommandName").stringValue() == "HostCmd_OTA_GenericCmd_0x8300"; }, 10s));
    EXPECT_EQ(data->getDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID).stringValue(), "0C000002");
    EXPECT_EQ(data->getDeviceProductDictWithKey(kKey_deviceProductDict_FirmwareMaxReceiveBlockSize).intValue(), 64);
    EXPECT_EQ(data->allCommandData(kKey_AllCommandData_vendorID).stringValue(), "NULL");
}

TEST_F(ReplyFlowsTest, OverBluetoothLEStartUpNoticeLeadsToInitAndTheConnection) {
    NEEDS_VIRTUAL_TIME();
    auto peripheral = sim::zenta::ZentaBleReader::create(sim::zenta::ZentaFamily::EmvDevice, brain,
                                                         "7A0B7C1A-2D3F-4E5A-8B9C-0D1E2F3A4B5C");
    radio->add(peripheral);
    auto engine = GA_GenericAudioController::sharedController();
    world().runUntilIdle();
    engine->scanBTv4Devices({}, 0, -127);
    auto central = GA_BTv4Discovery::sharedInstance();
    ASSERT_TRUE(world().runUntil([&] { return !central->foundPeripherals().empty(); }, 1s));
    engine->stopScanBTv4();
    engine->connectBTv4(central->foundPeripherals().front());
    ASSERT_TRUE(world().runUntil([&] { return engine->isConnectedBTv4Device(); }, 1s));
    world().advance(100ms);
    // Throws away the lines from connecting, so the wait below can be met just by a line that
    // follows the start-up notice.
    delegate->take();

    EmvDeviceController::commModeController()->setCommMode(CommunicationMode_BTv4);
    // The connection may have left a command in progress; idle lets the next one start from a
    // known state.
    core->updateControllerState(EmvDeviceControllerState_Idle);
    sendCommand("kCmdSet_BluetoothStartUp_0x55", fnd::Bytes{0x55, 0x07, 0x00, 0x3F, 0x00, 0x00, 0x03, 0xE8, 0x01, 0xCE});
    ASSERT_TRUE(world().runUntil(
        [&] {
            // Polling takes the lines out of the delegate, so the connected line is seen once and
            // is not there for a later check.
            for (const auto& l : delegate->take())
                if (l == "T btv4Connected: peripheral") return true;
            return false;
        },
        5s));
    EXPECT_EQ(EmvDeviceController::cmdTempData()->getDeviceProductDictWithKey(kKey_deviceProductDict_FirmwareMaxReceiveBlockSize).intValue(), 100);
    // The test never stores a product ID itself, so a known product shows that the exchange with
    // the reader identified it.
    EXPECT_FALSE(core->isUnknownProduct());
    engine->disconnectBTv4();
    world().advance(100ms);
}

}  // namespace
}  // namespace zenta::replytest
