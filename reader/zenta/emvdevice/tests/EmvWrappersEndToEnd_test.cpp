// The wrappers over the whole stack: wrapper, core, link engine, simulated jack and the simulated EMV
// reader's TLV brain, in virtual time; every application call arrives on the main thread, in order.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"
#include "reader/zenta/emvdevice/tests/EmvWrapperTestSupport.h"
#include "sim/audio/Jack.h"
#include "sim/readers/zenta/ZentaAudioReader.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"

namespace zenta::testing {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using sim::zenta::tlvItems;
using sim::zenta::ZentaTlvBrain;
using Msg = ZentaTlvBrain::Message;

class WrapperEndToEndTest : public ::testing::Test {
public:
    void SetUp() override {
        EmvDeviceController::registerClass();
        EmvDevice_EngineApi::install(std::make_shared<EmvDevice_GAEngine>());
        chip = ChipSwipeController::sharedController();
        chip->setDelegate(app);
    }
    void TearDown() override {
        GA_GenericAudioController::sharedController()->stopGA_GenericAudioController();
        jack->unplug();
    }
    void plug() {
        reader = sim::zenta::ZentaAudioReader::create({sim::zenta::ZentaFamily::EmvDevice, 11025}, brain);
        sim::ChannelConfig channel;
        channel.gain = 0.5;
        channel.noiseSigma = 60;
        channel.seed = 11;
        jack->plug(reader, channel, true);
        ASSERT_TRUE(chip->startAudio());
    }

    // The chip-and-swipe reader, its product and block size known to the controller, plugged in.
    void plugChipReader() {
        auto data = EmvDeviceController::cmdTempData();
        data->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, "0100FFFF");
        data->setDeviceProductDictWithKey(kKey_deviceProductDict_FirmwareMaxReceiveBlockSize, 256);
        plug();
    }
    // Runs until the application has received this call; the calls on the way are kept.
    bool received(const std::string& line, fnd::Duration limit = 60s) { return runUntilReceived(*app, seen, line, limit); }

    std::shared_ptr<ZentaTlvBrain> brain = std::make_shared<ZentaTlvBrain>();
    std::shared_ptr<RecordingChipSwipeDelegate> app = std::make_shared<RecordingChipSwipeDelegate>();
    std::shared_ptr<ChipSwipeController> chip;
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<sim::zenta::ZentaAudioReader> reader;
    std::vector<std::string> seen;
};

TEST_F(WrapperEndToEndTest, ChipSwipeCardCheckReachesTheApplicationInOrder) {
    NEEDS_VIRTUAL_TIME();
    plugChipReader();
    brain->script(0x8100, {Msg{.id = 0x0101, .tlv = tlvItems({{"DF0E", "03"}})},
                           Msg{.id = 0x0102, .tlv = tlvItems({{"DF50", "01"}})}});
    chip->checkCard({{"checkCardMode", 7}, {"checkCardTimeout", 30}});
    ASSERT_TRUE(received("onReturnCheckCardResult(1, {})")) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"onWaitingForCard()", "onWaitingForCard(3)", "onReturnCheckCardResult(1, {})"}));
    EXPECT_EQ(app->offMainCalls, 0);
    EXPECT_TRUE(brain->ackErrors().empty());
}

// A card given in the instant the card check is cancelled reaches the phone while the reader is still to answer the
// cancel: it is the cancelled check's card. The next check, asked for meanwhile, goes once the cancel is answered
// and waits for a card of its own; the card of the cancelled check answers neither.
TEST_F(WrapperEndToEndTest, TheCardOfACancelledCheckAnswersNoCheck) {
    NEEDS_VIRTUAL_TIME();
    plugChipReader();
    brain->script(0x8100, {Msg{.id = 0x0101, .tlv = tlvItems({{"DF0E", "03"}})},
                           Msg{.id = 0x0102, .tlv = tlvItems({{"DF50", "01"}}), .latency = 0.3}});
    brain->script(0x8010, {Msg{.id = 0x0011, .tlv = tlvItems({{"DE", "00"}, {"DF59", "8100"}}), .latency = 0.3}});
    chip->checkCard({{"checkCardMode", 3}, {"checkCardTimeout", 30}});
    ASSERT_TRUE(received("onWaitingForCard(3)")) << ::testing::PrintToString(seen);
    seen.clear();
    // The next check is answered by its acknowledgement only: the reader waits for another card.
    brain->script(0x8100, {Msg{.id = 0x0101, .tlv = tlvItems({{"DF0E", "03"}})}});
    chip->resetChipSwipeController();
    chip->cancelCheckCard();
    chip->checkCard({{"checkCardMode", 3}, {"checkCardTimeout", 30}});
    ASSERT_TRUE(received("onWaitingForCard(3)")) << ::testing::PrintToString(seen);
    world().advance(5s);
    for (auto& line : app->takeLines()) seen.push_back(std::move(line));
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                            [](const std::string& l) { return l.rfind("onReturnCheckCardResult", 0) == 0; }),
              0)
        << ::testing::PrintToString(seen);
    EXPECT_EQ(brain->hostMessages(), (std::vector<uint16_t>{0x8100, 0x8010, 0x8100}));
    EXPECT_EQ(app->offMainCalls, 0);
}

// A transaction given up just after it started leaves the reader's first messages on the line (its acknowledgement
// and its request for the amount). Reaching the phone while the next read's card check is under way, they answer
// nothing: the next check's card is reported, no amount is asked for and nothing is acknowledged of them.
TEST_F(WrapperEndToEndTest, TheMessagesOfATransactionGivenUpAnswerNoCheck) {
    NEEDS_VIRTUAL_TIME();
    plugChipReader();
    brain->script(0x8100, {Msg{.id = 0x0101, .tlv = tlvItems({{"DF0E", "03"}})},
                           Msg{.id = 0x0102, .tlv = tlvItems({{"DF50", "01"}})}});
    brain->script(0x8200, {Msg{.id = 0x0201, .latency = 0.3}, Msg{.id = 0x0240, .latency = 0.3}});
    chip->checkCard({{"checkCardMode", 3}, {"checkCardTimeout", 30}});
    ASSERT_TRUE(received("onReturnCheckCardResult(1, {})")) << ::testing::PrintToString(seen);
    chip->startEmvWithData({{"terminalTime", "260101120000"}});
    ASSERT_TRUE(world().runUntil([&] { return brain->hostMessages().back() == 0x8200; }, 5s));
    chip->resetChipSwipeController();
    seen.clear();
    chip->checkCard({{"checkCardMode", 3}, {"checkCardTimeout", 30}});
    ASSERT_TRUE(received("onReturnCheckCardResult(1, {})")) << ::testing::PrintToString(seen);
    world().advance(5s);
    for (auto& line : app->takeLines()) seen.push_back(std::move(line));
    EXPECT_EQ(seen, (std::vector<std::string>{"onWaitingForCard()", "onWaitingForCard(3)", "onReturnCheckCardResult(1, {})"}));
    EXPECT_EQ(brain->hostMessages(), (std::vector<uint16_t>{0x8100, 0x8103, 0x8200, 0x8100, 0x8103}));
    EXPECT_EQ(app->offMainCalls, 0);
}

TEST_F(WrapperEndToEndTest, ChipSwipeSaleFromAnUnknownReaderToApproval) {
    NEEDS_VIRTUAL_TIME();
    brain->setInitAnswer({.productID = "0100FFFF", .blockSize = "0100"});
    plug();
    brain->script(0x8100, {Msg{.id = 0x0101, .tlv = tlvItems({{"DF0E", "03"}})},
                           Msg{.id = 0x0102, .tlv = tlvItems({{"DF50", "01"}})}});
    chip->checkCard({{"checkCardMode", 3}, {"checkCardTimeout", 30}});
    ASSERT_TRUE(received("onReturnCheckCardResult(1, {})")) << ::testing::PrintToString(seen);
    brain->script(0x8200, {Msg{.id = 0x0201}, Msg{.id = 0x0240}});
    brain->script(0x8206, {Msg{.id = 0x0207}, Msg{.id = 0x020A, .tlv = tlvItems({{"DF27", "56495341004D4300"}})}});
    brain->script(0x820C, {Msg{.id = 0x020D}, Msg{.id = 0x0212, .tlv = tlvItems({{"DF8205", "00"}})}});
    brain->script(0x8214, {Msg{.id = 0x0215}, Msg{.id = 0x0248, .tlv = tlvItems({{"DF3B", "5A0862258800123456"}})}});
    brain->script(0x8218, {Msg{.id = 0x0219}, Msg{.id = 0x0226, .tlv = tlvItems({{"DF2A", "00"}, {"DF8221", "01"}})}});
    chip->startEmv(0);
    ASSERT_TRUE(received("onRequestSetAmount()")) << ::testing::PrintToString(seen);
    EXPECT_TRUE(chip->setAmount("12.50", "", "156", 0));
    ASSERT_TRUE(received("onRequestSelectApplication([VISA,MC])")) << ::testing::PrintToString(seen);
    chip->selectApplication(0);
    ASSERT_TRUE(received("onRequestPinEntry()")) << ::testing::PrintToString(seen);
    chip->sendPinEntryResult("1234");
    ASSERT_TRUE(received("onRequestOnlineProcess(5A0862258800123456)")) << ::testing::PrintToString(seen);
    chip->sendOnlineProcessResult("8A023030");
    ASSERT_TRUE(received("onReturnTransactionResult(0, {})")) << ::testing::PrintToString(seen);
    const std::vector<std::string> expected = {"onWaitingForCard()",
                                               "onWaitingForCard(3)",
                                               "onReturnCheckCardResult(1, {})",
                                               "onRequestSetAmount()",
                                               "onRequestSelectApplication([VISA,MC])",
                                               "onRequestPinEntry()",
                                               "onOnlineProcessDataDetected()",
                                               "onRequestOnlineProcess(5A0862258800123456)",
                                               "onReturnTransactionResult(0, {})"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(app->offMainCalls, 0);
    // The reader was identified by the init command at the low rate before the first TLV command went out at
    // the high one, and every reader message that needs the host's acknowledgement got exactly that.
    EXPECT_EQ(recordedProductID(), "0100FFFF");
    EXPECT_TRUE(brain->ackErrors().empty()) << ::testing::PrintToString(brain->ackErrors());
    EXPECT_EQ(brain->hostMessages(), (std::vector<uint16_t>{0x8100, 0x8103, 0x8200, 0x8241, 0x8206, 0x820B, 0x820C,
                                                            0x8213, 0x8214, 0x8249, 0x8218, 0x8227}));
    EXPECT_EQ(chip->getChipSwipeControllerState(), 1);
}

TEST_F(WrapperEndToEndTest, ACorruptedReplyIsAskedForAgainAndTheCardCheckCompletes) {
    NEEDS_VIRTUAL_TIME();
    brain->setInitAnswer({.productID = "0100FFFF", .blockSize = "0100"});
    plug();
    brain->script(0x8100, {Msg{.id = 0x0101, .tlv = tlvItems({{"DF0E", "03"}})},
                           Msg{.id = 0x0102, .tlv = tlvItems({{"DF50", "01"}}), .corruptBlock = 0}});
    chip->checkCard({{"checkCardMode", 3}, {"checkCardTimeout", 30}});
    ASSERT_TRUE(received("onReturnCheckCardResult(1, {})")) << ::testing::PrintToString(seen);
    world().advance(5s);
    EXPECT_TRUE(app->takeLines().empty());
    EXPECT_EQ(brain->linkAcks(), std::vector<std::string>{"NACK 1 0/0"});
    EXPECT_EQ(brain->hostMessages(), (std::vector<uint16_t>{0x8100, 0x8103}));
}

TEST_F(WrapperEndToEndTest, ASilentReaderEndsInDeviceNoRespondAfterFourInitCommands) {
    NEEDS_VIRTUAL_TIME();
    brain->setInitAnswer({.silent = true});
    plug();
    chip->checkCard({{"checkCardMode", 3}, {"checkCardTimeout", 30}});
    world().advance(4s);
    EXPECT_TRUE(app->takeLines().empty());
    ASSERT_TRUE(received("onError(7, ErrorType_CommError - DeviceNoRespond)", 10us)) << ::testing::PrintToString(seen);
    world().advance(10s);
    EXPECT_EQ(seen, std::vector<std::string>{"onError(7, ErrorType_CommError - DeviceNoRespond)"});
    EXPECT_TRUE(app->takeLines().empty());
    EXPECT_TRUE(EmvDeviceController::sharedController()->isUnknownProduct());
}

TEST_F(WrapperEndToEndTest, GoingToTheBackgroundDuringASaleStopsTheLinkAfterTenSecondsUnlessTheAppReturns) {
    NEEDS_VIRTUAL_TIME();
    brain->setInitAnswer({.productID = "0100FFFF", .blockSize = "0100"});
    plug();
    brain->script(0x8200, {Msg{.id = 0x0201}, Msg{.id = 0x020A, .tlv = tlvItems({{"DF27", "56495341004D4300"}})}});
    chip->startEmv(0);
    ASSERT_TRUE(received("onRequestSelectApplication([VISA,MC])")) << ::testing::PrintToString(seen);
    auto core = EmvDeviceController::sharedController();

    // Back within 10 s: the link stays and the sale goes on.
    fnd::setApplicationState(fnd::ApplicationState::Background);
    world().advance(9s);
    fnd::setApplicationState(fnd::ApplicationState::Active);
    world().advance(5s);
    EXPECT_TRUE(app->takeLines().empty());
    EXPECT_FALSE(core->isUnknownProduct());

    fnd::setApplicationState(fnd::ApplicationState::Background);
    world().advance(10s);
    EXPECT_TRUE(app->takeLines().empty());
    EXPECT_FALSE(core->isUnknownProduct());
    world().advance(fnd::kDeadlineLatency);
    ASSERT_TRUE(received("onError(14, ErrorType_AudioBackgroundTimeout)", 1ms)) << ::testing::PrintToString(seen);
    EXPECT_TRUE(core->isUnknownProduct());
    EXPECT_EQ(app->offMainCalls, 0);
}

TEST_F(WrapperEndToEndTest, AnOlderChipSwipeIsHandedToTheLegacyCoreOverTheSameLink) {
    NEEDS_VIRTUAL_TIME();
    // The reader answers the init command in the older format, so the parked request goes to the legacy
    // core; this reader does not speak that core's protocol, so the legacy core gives up on it.
    brain->setInitAnswer({.oldFormat = true});
    plug();
    chip->getDeviceInfo();
    ASSERT_TRUE(received("onError(7, ErrorType_CommError - DeviceNoRespond)")) << ::testing::PrintToString(seen);
    EXPECT_EQ(recordedProductID(), "ProductID_OldFW_ChipSwipe");
    EXPECT_EQ(GA_GenericAudioController::sharedController()->objClientCode(), ChipSwipe0Controller::kClientCode);
    EXPECT_EQ(app->offMainCalls, 0);
}

}  // namespace
}  // namespace zenta::testing
