// The public commands end to end with the real link engine, over the simulated jack, against the simulated
// EMV reader's TLV brain: a card check, a whole EMV transaction with a kept amount, a print job pulled block
// by block, a batch of pass-through APDUs, a reader silent during a card check, and a transaction whose reader
// acknowledges a step's answer and then loses or damages its next message.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/emvdevice/tests/EmvReplyTestSupport.h"
#include "sim/audio/Jack.h"
#include "sim/readers/zenta/ZentaAudioReader.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"

namespace zenta::replytest {
namespace {

using ::fnd::testing::world;
using namespace std::chrono_literals;
using sim::zenta::tlvItems;
using sim::zenta::ZentaTlvBrain;
using Msg = ZentaTlvBrain::Message;

class CommandsEndToEndTest : public ::testing::Test {
public:
    void SetUp() override {
        EmvDeviceController::registerClass();
        EmvDevice_EngineApi::install(std::make_shared<EmvDevice_GAEngine>());
        core = EmvDeviceController::sharedController();
        core->setDelegate(delegate);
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
        ASSERT_TRUE(core->startAudio());
    }
    // A reader of the core's own protocol that keeps an amount until it asks for one.
    void identifiedReader(int blockSize = 256) {
        auto data = EmvDeviceController::cmdTempData();
        data->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, "0100FFFF");
        data->setDeviceProductDictWithKey(kKey_deviceProductDict_FirmwareMaxReceiveBlockSize, blockSize);
        plug();
    }
    // Runs until the core reports this generic callback line (e.g. "PS_onReturnCheckCardResult: 36"); the
    // lines seen on the way are kept.
    bool reported(const std::string& line, fnd::Duration limit = 30s) {
        return world().runUntil(
            [&] {
                for (const auto& l : delegate->takeGeneric()) {
                    seen.push_back(l);
                    if (l == line) return true;
                }
                return false;
            },
            limit);
    }
    // The last record reported under this callback name.
    fnd::Dictionary lastRecord(const std::string& callbackName) {
        fnd::Dictionary last;
        for (const auto& r : delegate->takeRecords())
            if (r[kKey_Wrapper_CallbackName].stringValue() == callbackName) last = r;
        return last;
    }
    bool hostSent(uint16_t id, size_t times = 1) {
        return world().runUntil(
            [&] {
                const auto m = brain->hostMessages();
                return size_t(std::count(m.begin(), m.end(), id)) >= times;
            },
            30s);
    }

    std::shared_ptr<ZentaTlvBrain> brain = std::make_shared<ZentaTlvBrain>();
    std::shared_ptr<LineDelegate> delegate = std::make_shared<LineDelegate>();
    std::shared_ptr<EmvDeviceController> core;
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<sim::zenta::ZentaAudioReader> reader;
    std::vector<std::string> seen;
};

TEST_F(CommandsEndToEndTest, CardCheckWaitsForTheCardAndReportsIt) {
    NEEDS_VIRTUAL_TIME();
    identifiedReader();
    brain->script(0x8100, {Msg{.id = 0x0101, .tlv = tlvItems({{"DF0E", "03"}})},
                           Msg{.id = 0x0102, .tlv = tlvItems({{"DF50", "01"}})}});
    core->checkCard({{"checkCardTimeout", 30}});
    ASSERT_TRUE(reported("PS_onReturnCheckCardResult: 36"));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "PS_onWaitingForCard: 199"), seen.end());
    EXPECT_TRUE(brain->ackErrors().empty());
}

TEST_F(CommandsEndToEndTest, WholeEmvTransactionWithAKeptAmount) {
    NEEDS_VIRTUAL_TIME();
    identifiedReader();
    // The reader has not asked for an amount: it is kept and goes out with the start of EMV.
    EXPECT_TRUE(core->setAmount({{"amount", "1.00"}, {"currencyCode", "156"}}));
    brain->script(0x8200, {Msg{.id = 0x0201}, Msg{.id = 0x020A, .tlv = tlvItems({{"DF27", "56495341004D4300"}})}});
    brain->script(0x820C, {Msg{.id = 0x020D}, Msg{.id = 0x0212, .tlv = tlvItems({{"DF8205", "00"}})}});
    brain->script(0x8214, {Msg{.id = 0x0215}, Msg{.id = 0x0248, .tlv = tlvItems({{"DF3B", "5A0862258800123456"}})}});
    brain->script(0x8218, {Msg{.id = 0x0219}, Msg{.id = 0x0226, .tlv = tlvItems({{"DF2A", "00"}, {"DF8221", "01"}})}});
    core->startEmv({{"emvOption", 0}, {"transactionType", 0}});
    ASSERT_TRUE(reported("PS_onRequestSelectApplication:"));
    EXPECT_TRUE(EmvDeviceController::cmdTempData()->amountData(kKey_AmountDataDict_PresetAmountDict).isNil());
    core->selectApplication(1);
    ASSERT_TRUE(reported("PS_onRequestPinEntry: 208"));
    core->sendPinEntryResult("1234");
    ASSERT_TRUE(reported("PS_onRequestOnlineProcess: 5A0862258800123456"));
    core->sendOnlineProcessResult("8A023030");
    ASSERT_TRUE(reported("PS_onReturnTransactionResult: 72"));
    EXPECT_TRUE(brain->ackErrors().empty()) << brain->ackErrors().front();
    const auto m = brain->hostMessages();
    EXPECT_EQ(std::count(m.begin(), m.end(), 0x8206), 0);
    for (uint16_t id : {0x8200, 0x820C, 0x8214, 0x8218}) EXPECT_EQ(std::count(m.begin(), m.end(), id), 1) << id;
}

TEST_F(CommandsEndToEndTest, PrintJobPulledBlockByBlock) {
    NEEDS_VIRTUAL_TIME();
    identifiedReader(1024);
    fnd::Bytes job(1000);
    for (size_t i = 0; i < job.size(); ++i) job[i] = uint8_t(i * 7);
    brain->script(0x8108, {Msg{.id = 0x0109}, Msg{.id = 0x010A, .tlv = tlvItems({{"DF1B", "01"}, {"DF8222", "00"}})}});
    brain->script(0x8116, {Msg{.id = 0x0117}, Msg{.id = 0x010A, .tlv = tlvItems({{"DF1B", "01"}, {"DF8222", "01"}})}});
    core->startPrinting(1, 30);
    ASSERT_TRUE(reported("PS_onRequestPrintData: NO"));
    core->sendPrintData(job);
    ASSERT_TRUE(hostSent(0x8116));
    // The second block is the last: the reader prints and ends the job.
    brain->script(0x8116, {Msg{.id = 0x0117}, Msg{.id = 0x010C, .tlv = tlvItems({{"DF52", "00"}})},
                           Msg{.id = 0x0118, .tlv = tlvItems({{"DF8216", "00"}})}});
    ASSERT_TRUE(reported("PS_onPrintDataEnd:"));
    EXPECT_NE(std::find(seen.begin(), seen.end(), "PS_onReturnPrintResult: 183"), seen.end());
    const auto m = brain->hostMessages();
    // The acknowledgement of the request for block 1 is followed at once by the block itself, which the
    // audio link plays in its place; the reader takes the block as the answer.
    EXPECT_EQ(std::count(m.begin(), m.end(), 0x8116), 2);
    EXPECT_FALSE(core->isPrintingMode());
}

TEST_F(CommandsEndToEndTest, BatchOfTwoPassThroughApdusAnsweredInTurn) {
    NEEDS_VIRTUAL_TIME();
    identifiedReader();
    brain->script(0x8234, {Msg{.id = 0x0235, .tlv = tlvItems({{"DF2C", "9000"}})}});
    core->tarvoBatchExchangeApdu({{"first", fnd::Array{"1", "20261213000000", "80CA9F7F00"}},
                                  {"second", fnd::Array{"2", "20261213000001", "80CA9F1300"}}});
    ASSERT_TRUE(reported("PS_onReturnTarvoBatchExchangeApduResult: 9000"));
    const auto m = brain->hostMessages();
    EXPECT_EQ(std::count(m.begin(), m.end(), 0x8234), 2);
    EXPECT_EQ(lastRecord("PS_onReturnTarvoBatchExchangeApduResult:")[kKey_Wrapper_DictData],
              fnd::Value(fnd::Dictionary{{"first", "9000"}, {"second", "9000"}}));
}

TEST_F(CommandsEndToEndTest, SilentReaderDuringTheCardCheck) {
    NEEDS_VIRTUAL_TIME();
    identifiedReader();
    brain->script(0x8100, {});
    core->checkCard({});
    ASSERT_TRUE(reported("PS_onReturnCheckCardResult: 35", 60s));
    EXPECT_EQ(lastRecord("PS_onReturnCheckCardResult:")[kKey_Wrapper_DictData], fnd::Value(fnd::Dictionary()));
    const auto m = brain->hostMessages();
    EXPECT_EQ(std::count(m.begin(), m.end(), 0x8100), 4);
}

// The steps of a transaction the host answers, in order: the host's answer, the reader's acknowledgement of it,
// the reader's next message and what it asks of the host, and the host's answer to that.
struct TransactionStep {
    const char* what;
    uint16_t command;
    Msg ack;
    Msg next;
    const char* asks;
    std::function<void(EmvDeviceController&)> answer;
};
const TransactionStep kTransactionSteps[] = {
    {"startOfEmv", 0x8200, Msg{.id = 0x0201}, Msg{.id = 0x0110}, "PS_onRequestTerminalTime:",
     [](EmvDeviceController& c) { c.sendTerminalTime("261216120000"); }},
    {"terminalTime", 0x8114, Msg{.id = 0x0115}, Msg{.id = 0x0240}, "PS_onRequestSetAmount:",
     [](EmvDeviceController& c) { EXPECT_TRUE(c.setAmount({{"amount", "1.00"}, {"currencyCode", "156"}})); }},
    {"amount", 0x8206, Msg{.id = 0x0207}, Msg{.id = 0x020A, .tlv = tlvItems({{"DF27", "56495341004D4300"}})},
     "PS_onRequestSelectApplication:", [](EmvDeviceController& c) { c.selectApplication(1); }},
    {"application", 0x820C, Msg{.id = 0x020D}, Msg{.id = 0x0212, .tlv = tlvItems({{"DF8205", "00"}})},
     "PS_onRequestPinEntry: 208", [](EmvDeviceController& c) { c.sendPinEntryResult("1234"); }},
    {"pin", 0x8214, Msg{.id = 0x0215}, Msg{.id = 0x0248, .tlv = tlvItems({{"DF3B", "5A0862258800123456"}})},
     "PS_onRequestOnlineProcess: 5A0862258800123456", nullptr},
};
struct NextMessageFault {
    const char* what;
    void (*apply)(Msg&);
};
const NextMessageFault kNextMessageFaults[] = {
    {"Lost", [](Msg& m) { m.held = true; }},  // held for good: never sent
    {"Damaged", [](Msg& m) { m.corruptBlock = 0, m.silentAfterBlock = 0; }},
};

class NextMessageAfterTheAckTest : public CommandsEndToEndTest,
                                   public ::testing::WithParamInterface<std::tuple<size_t, size_t>> {};

// The reader acknowledges the host's answer at a step of the transaction, then its next message is lost, or
// comes damaged and no more. The core waits for it as long as the longest step wait the transaction gave the
// reader (the PIN's own wait aside) and a margin, and then gives up as for a reader that stopped answering.
TEST_P(NextMessageAfterTheAckTest, IsWaitedForAsLongAsAStepAndThenTheCoreGivesUp) {
    NEEDS_VIRTUAL_TIME();
    const auto [faulty, faultIndex] = GetParam();
    const TransactionStep& step = kTransactionSteps[faulty];
    identifiedReader();
    for (size_t i = 0; i <= faulty; ++i) {
        Msg next = kTransactionSteps[i].next;
        if (i == faulty) kNextMessageFaults[faultIndex].apply(next);
        brain->script(kTransactionSteps[i].command, {kTransactionSteps[i].ack, next});
    }
    // The step waits the application gives, each different: the longest is the application selection's.
    core->startEmv({{"checkCardTimeout", 15},
                    {"setAmountTimeout", 20},
                    {"selectApplicationTimeout", 30},
                    {"finalConfirmTimeout", 25},
                    {"onlineProcessTimeout", 10},
                    {"pinEntryTimeout", 120},
                    {"emvOption", 0},
                    {"transactionType", 0}});
    for (size_t i = 0; i < faulty; ++i) {
        ASSERT_TRUE(reported(kTransactionSteps[i].asks)) << kTransactionSteps[i].what;
        kTransactionSteps[i].answer(*core);
    }
    ASSERT_TRUE(hostSent(step.command));
    const std::string givenUp = "PS_onError: 55 EmvDeviceErrorType_CommError - DeviceNoRespond";
    // The acknowledgement comes within a second; from it, the reader's wait for a step is honoured.
    EXPECT_FALSE(reported(givenUp, 30s));
    EXPECT_TRUE(reported(givenUp, 4s));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), step.asks), 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), givenUp), 1);
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
    world().advance(60s);
    EXPECT_TRUE(delegate->takeGeneric().empty());
}

INSTANTIATE_TEST_SUITE_P(
    EverySteps, NextMessageAfterTheAckTest,
    ::testing::Combine(::testing::Range(size_t(0), std::size(kTransactionSteps)),
                       ::testing::Range(size_t(0), std::size(kNextMessageFaults))),
    [](const auto& info) {
        return std::string(kTransactionSteps[std::get<0>(info.param)].what) +
               kNextMessageFaults[std::get<1>(info.param)].what;
    });

}  // namespace
}  // namespace zenta::replytest
