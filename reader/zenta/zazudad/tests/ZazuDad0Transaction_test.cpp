// A whole chip sale and a swipe over the real link engine, the simulated LE radio and a simulated ZazuDad
// reader playing the transaction, in virtual time; then the reader's faults: no card, a printer that stops.
#include <functional>
#include <optional>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Thread.h"
#include "reader/zenta/engine/GA_TrackDataPackets.h"
#include "reader/zenta/zazudad/tests/ZazuDad0SimulatedReader.h"
#include "sim/readers/zenta/ZentaPadSwiperBrain.h"
#include "sim/readers/zenta/ZentaZazuDadBrain.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;
using sim::zenta::ZentaZazuDadBrain;

// A key for tests only, computed independently of any reader.
constexpr char kTestTransportKey[] = "0123456789ABCDEFFEDCBA9876543210";

class ZazuDadTransaction : public ::testing::Test {
protected:
    std::shared_ptr<ZentaZazuDadBrain> brain = std::make_shared<ZentaZazuDadBrain>();
    SimulatedZazuDad simulated;
    std::shared_ptr<GA_GenericAudioController> ga;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<ZazuDad0Controller> engine;

    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        fnd::Settings::current().set(kSetting_TransportKey, kTestTransportKey);
        ASSERT_TRUE(simulated.start(brain));
        ga = simulated.ga;
        delegate = simulated.delegate;
        engine = simulated.engine;
        // Firmware 03.58.
        brain->answer(0x50, {.ackStatus = std::nullopt, .replies = {{0x51, {0, 0, 0, 0, 0, 0, 0x03, 0x3A}}}});
        ASSERT_TRUE(engine->isPassedCheckingBeforeSendCommand("kCmdSet_CheckFirmwareVersion_0x50"));
        engine->sendCommandUsingTempData("kCmdSet_CheckFirmwareVersion_0x50", {});
        settle(2s);
    }
    void TearDown() override {
        engine->resetZazuDad0Controller();
        engine->setDelegate({});
        ga->stopGA_GenericAudioController();
        fnd::Settings::current().set(kSetting_TransportKey, "");
    }
    Calls settle(fnd::Duration d) {
        world().advance(d);
        return delegate->take();
    }
    fnd::Bytes lastHeard(uint8_t id) const {
        fnd::Bytes data;
        for (const auto& c : brain->heard())
            if (c.cmdID == id) data = c.data;
        return data;
    }
};

TEST_F(ZazuDadTransaction, ChipSaleWithReceipt) {
    brain->setCardSource([] { return ZentaZazuDadBrain::Card{}; });
    const fnd::Bytes online{0x9F, 0x02, 0x06, 0, 0, 0, 0, 0x12, 0x50, 0x5F, 0x2A, 0x02, 0x01, 0x56, 0x9F, 0x27, 0x01, 0x80};
    brain->setOnlineRequest(online, 3);
    brain->setReceiptRequest(fnd::Bytes{0x01, 0x00});

    EXPECT_TRUE(engine->setAmount("12.50", "", "156", 89, fnd::Array{136}));
    EXPECT_TRUE(settle(2s).empty());
    EXPECT_EQ(lastHeard(0x7C), fnd::Bytes{0x10});

    engine->checkCard();
    EXPECT_EQ(settle(2s), (Calls{"waitingForCard 199", "checkCardResult 36"}));

    const fnd::Dictionary items{{"timeoutTlvData", fnd::Bytes{0xDF, 0x01, 0x01, 0x3C}},
                                {"voidOrRefundTlvData", fnd::Bytes{0xDF, 0x02, 0x01, 0x00}},
                                {"transactionTypeTlvData", fnd::Bytes{0x9C, 0x01, 0x00}},
                                {"amountTlvData", fnd::Bytes{0x9F, 0x02, 0x06, 0, 0, 0, 0, 0x12, 0x50}}};
    engine->startEmvWithData({}, items);
    EXPECT_EQ(settle(3s), (Calls{"selectApplication [CREDIT]", "requestConfirmAmount"}));
    const fnd::Bytes startEmv = lastHeard(0x86);
    EXPECT_EQ(startEmv.size(), 2u + 4 + 4 + 3 + 9);
    // The reader's amount request was answered from the preset, with the currency characters.
    EXPECT_EQ(lastHeard(0x04).size(), 15u + 2 + 16);

    engine->selectApplication(0);
    EXPECT_EQ(settle(3s), (Calls{"requestPinEntry", "pinEntryResult 175 '' ''", "onlineProcess " + fnd::toHex(online)}));

    engine->sendOnlineProcessResult("8A023030");
    EXPECT_EQ(settle(1s), (Calls{"requestPrintData 1 NO", "transactionResult 72 0"}));

    fnd::Bytes receipt(481, 0x2A);
    engine->sendPrintData(receipt);
    EXPECT_EQ(settle(5s), (Calls{"printResult 183", "printDataEnd"}));
    ASSERT_EQ(brain->printed().size(), 3u);
    EXPECT_EQ(brain->printed()[2], (fnd::Bytes{0x10, 0x03, 0x03, 0x2A}));

    std::lock_guard g(delegate->lock);
    for (const auto& thread : delegate->threads) EXPECT_EQ(thread, fnd::Thread::main().name());
}

// The reader asks for its receipt as soon as the host has taken the result, so the receipt goes out while
// the result's report still waits: that report must leave the print job alone, or the chunk in flight,
// whose answer is lost, would never be sent again.
TEST_F(ZazuDadTransaction, ReceiptSentBeforeTheResultIsReportedStillPrintsWhole) {
    brain->setCardSource([] { return ZentaZazuDadBrain::Card{}; });
    brain->setReceiptRequest(fnd::Bytes{0x01, 0x00});
    engine->checkCard();
    EXPECT_EQ(settle(2s), (Calls{"waitingForCard 199", "checkCardResult 36"}));
    engine->startEmvWithData({}, {});
    settle(3s);
    engine->selectApplication(0);
    settle(3s);

    // The printer's answer to the first chunk is lost.
    brain->answer(0x5E, {.ackStatus = std::nullopt, .replies = {}});
    engine->sendOnlineProcessResult("8A023030");
    Calls reports;
    for (int i = 0; i < 20 && reports.empty(); ++i) reports = settle(10ms);
    ASSERT_EQ(reports, Calls{"requestPrintData 1 NO"});
    engine->sendPrintData(fnd::Bytes(481, 0x2A));
    EXPECT_EQ(settle(300ms), Calls{"transactionResult 72 0"});
    EXPECT_EQ(brain->heardCount(0x5E), 1u);
    brain->silence(0x5E);
    EXPECT_EQ(settle(10s), (Calls{"printResult 183", "printDataEnd"}));
    ASSERT_EQ(brain->printed().size(), 3u);
    EXPECT_EQ(brain->printed()[0][2], 1);
}

// A reader that confirms the amount set ahead asks for it at once, shows it and sends the cardholder's answer;
// the chip transaction's own amount request that follows is the application's to answer.
TEST_F(ZazuDadTransaction, AmountSetAheadIsAskedForShownAndAnswered) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        brain->setAmountConfirmation(yes);
        EXPECT_TRUE(engine->setAmount("12.50", "", "156", 89, fnd::Array{136}));
        EXPECT_EQ(settle(2s), (Calls{yes ? "amountConfirm YES" : "amountConfirm NO", "requestConfirmAmount"}));
        EXPECT_EQ(lastHeard(0x04).size(), 15u + 2 + 16) << "the amount shown, with its currency characters";
    }
    brain->setCardSource([] { return ZentaZazuDadBrain::Card{}; });
    engine->checkCard();
    settle(2s);
    engine->startEmvWithData({}, {});
    EXPECT_EQ(settle(3s), Calls{"requestSetAmount"});
    EXPECT_TRUE(engine->setAmount("12.50", "", "156", 89, fnd::Array{136}));
    EXPECT_EQ(settle(3s), Calls{"selectApplication [CREDIT]"}) << "an amount in the chip transaction is no confirmation";
}

TEST_F(ZazuDadTransaction, SwipeWithPinOnThePad) {
    const fnd::Bytes key = fnd::fromHex(kTestTransportKey).value();
    const fnd::Bytes packet =
        sim::zenta::padSwiperPacket60(key, 0xC0, 0x00, fnd::Bytes{0, 0, 0x0A, 0x62, 0x12, 0x0A, 0x34, 0x56, 0x00});
    brain->setCardSource([packet] { return ZentaZazuDadBrain::Card{.chip = false, .trackPacket = packet}; });
    engine->checkCard(fnd::Dictionary{{"checkCardMode", 0}});
    const auto calls = settle(3s);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "waitingForCard 198");
    EXPECT_EQ(calls[1].rfind("checkCardResult 39 ", 0), 0u) << calls[1];
    EXPECT_NE(calls[1].find("maskedPAN=62120A3456"), std::string::npos) << calls[1];
    // Neither the cardholder's name nor a track length, under any spelling the engine uses.
    const std::string report = fnd::text::lowercase(calls[1]);
    for (const char* key : {"cardholdername", "track1length", "track2length", "track3length"})
        EXPECT_EQ(report.find(key), std::string::npos) << key;

    fnd::Bytes block;
    for (int i = 0; i < 18; ++i) block.push_back(uint8_t(0x20 + i));
    brain->setSwipePinBlock(block);
    engine->startPinEntry();
    EXPECT_EQ(settle(2s), Calls{"pinEntryResult 175 '2021222324252627' '28292A2B2C2D2E2F3031'"});
}

TEST_F(ZazuDadTransaction, NoCardAndAPrinterThatStops) {
    engine->checkCard();
    EXPECT_EQ(settle(1s), Calls{"waitingForCard 199"});
    // The wait for the card started when the reader asked for it, a moment after the command went out.
    EXPECT_TRUE(settle(129s).empty());
    EXPECT_EQ(settle(1s), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"});

    brain->setPrinterStopsAt(2);
    engine->sendPrintData(fnd::Bytes(481, 0x2A));
    EXPECT_EQ(settle(5s), Calls{"printResult 184"});
    EXPECT_EQ(brain->printed().size(), 2u);

    // A CAPK list whose last block is lost ends 5 s after the block before it.
    auto blocks = ZentaZazuDadBrain::pieces(0x61, fnd::Bytes(30, 0x9F), 3);
    blocks.pop_back();
    brain->answer(0x60, {.ackStatus = 0x00, .replies = blocks});
    engine->getCAPKList();
    EXPECT_TRUE(settle(5s).empty());
    EXPECT_EQ(settle(1s), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"});
}

// The reader goes quiet at a step of a chip's read where it should go on of its own accord: the read ends with
// "no response" once the step's wait is over, never sooner, and does not wait for good.
struct ZazuDadQuietStep {
    const char* name;
    std::function<void(ZentaZazuDadBrain&)> quiet;
    double seconds;  // from the last command the host sent to the error
};

void PrintTo(const ZazuDadQuietStep& step, std::ostream* os) { *os << step.name; }

class ZazuDadQuietReader : public ZazuDadTransaction, public ::testing::WithParamInterface<ZazuDadQuietStep> {};

TEST_P(ZazuDadQuietReader, EndsTheReadWhenTheStepsWaitIsOver) {
    const auto& step = GetParam();
    brain->setCardSource([] { return ZentaZazuDadBrain::Card{}; });
    step.quiet(*brain);
    engine->checkCard();
    EXPECT_EQ(settle(2s), (Calls{"waitingForCard 199", "checkCardResult 36"}));
    engine->startEmvWithData({}, {});
    fnd::TimePoint lastSent = fnd::Clock::now();
    std::optional<double> errorAfter;
    for (int i = 0; i < 2000 && !errorAfter; ++i) {
        for (const auto& call : settle(100ms)) {
            if (call == "requestSetAmount") {
                EXPECT_TRUE(engine->setAmount("12.50", "", "156", 89, fnd::Array{136}));
                lastSent = fnd::Clock::now();
            } else if (call.rfind("selectApplication", 0) == 0) {
                engine->selectApplication(0);
                lastSent = fnd::Clock::now();
            } else if (call.rfind("error", 0) == 0) {
                EXPECT_EQ(call, "error 55 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond");
                errorAfter = fnd::toSeconds(fnd::Clock::now() - lastSent);
            }
        }
    }
    ASSERT_TRUE(errorAfter) << "the read never ended";
    EXPECT_NEAR(*errorAfter, step.seconds, 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ZazuDadQuietReader,
    ::testing::Values(
        // The EMV start taken, the amount never asked for.
        ZazuDadQuietStep{"NoAmountRequest", [](ZentaZazuDadBrain& b) { b.answer(0x86, {.ackStatus = 0x00, .replies = {}}); }, 10},
        // The amount taken, no application list.
        ZazuDadQuietStep{"NoApplicationList", [](ZentaZazuDadBrain& b) { b.answer(0x04, {.ackStatus = 0x00, .replies = {}}); }, 10},
        // The application list's first record, and no application after it.
        ZazuDadQuietStep{"NoApplicationAfterTheListsFirstRecord",
                         [](ZentaZazuDadBrain& b) {
                             b.answer(0x04, {.ackStatus = 0x00, .replies = {{0x07, {1, 1, 2, 1}}}});
                         },
                         2},
        // The application taken, no PIN request.
        ZazuDadQuietStep{"NoPinRequest", [](ZentaZazuDadBrain& b) { b.answer(0x06, {.ackStatus = 0x00, .replies = {}}); }, 10},
        // The PIN asked for on the pad, and never a result, not even the pad's own time-out.
        ZazuDadQuietStep{"NoPinResult", [](ZentaZazuDadBrain& b) { b.setPinStatus(std::nullopt); }, 130},
        // The PIN entered, no online request.
        ZazuDadQuietStep{"NoOnlineRequest",
                         [](ZentaZazuDadBrain& b) {
                             b.answer(0x06, {.ackStatus = 0x00, .replies = {{0x0B, {}}, {0x33, {0xF8}}}});
                         },
                         10}),
    [](const auto& info) { return std::string(info.param.name); });

// The amount set ahead waits for the cardholder's key as long as the person takes: no read of a card is under way.
TEST_F(ZazuDadTransaction, AmountShownAheadWaitsForTheCardholder) {
    brain->setConfirmationSource([]() -> std::optional<bool> { return std::nullopt; });
    EXPECT_TRUE(engine->setAmount("12.50", "", "156", 89, fnd::Array{136}));
    EXPECT_EQ(settle(60s), Calls{"requestConfirmAmount"});
}

}  // namespace
}  // namespace zenta::testing
