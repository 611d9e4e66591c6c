// A card payment end to end with the ZENTA audio-jack readers: the simulated reader on the simulated jack,
// plugged, swiped and inserted by the console's commands; the real adapters, controllers, facade and payment
// screens, the request client and the back-end simulator, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "payment/PasswordInputViewController.h"
#include "payment/SwipeViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "payment/tests/ReaderBytes.h"
#include "platform/device/AudioSession.h"
#include "reader/manager/POSAudioManager.h"
#include "reader/manager/POSTypes.h"
#include "reader/manager/PasswordEntry.h"
#include "sim/console/Console.h"
#include "sim/readers/zenta/ZentaChipSwipe0Brain.h"
#include "sim/readers/zenta/ZentaPadSwiperBrain.h"
#include "sim/readers/zenta/ZentaTlvBrain.h"

namespace {

using Bytes = fnd::Bytes;
using payment_test::contains;
using payment_test::hexBytes;
using Lines = std::vector<std::string>;

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The test cards' reader data, computed independently from sim/console/cards.json: the "debit" chip's data
// objects as TLV (the reader's card data), the "stripe" card's track 2 as ASCII in tag C2 (the reader's message).
const std::string kDebitChipData = "5A08999901000000001" "1" "5F2403291231" "5F340101" "5F28020156";
const std::string kStripeMessage = "C222" + fnd::toHex(textBytes("9999010000000029=28061011234500000"));

class ZentaReaderPayment : public PaymentWorld {
protected:
    void SetUp() override {
        PaymentWorld::SetUp();
        payByCard();
        locate();
        installAudioReaderAdapters();
        dev::AudioSession::shared()->setRecordPermission(dev::RecordPermission::Granted);
        console = std::make_unique<sim::Console>(backend.get());
    }
    void TearDown() override {
        console.reset();
        PaymentWorld::TearDown();
    }

    // A console command; its one-line report.
    std::string run(void (sim::Console::*command)(const std::string&, std::ostream&), const std::string& arg) {
        std::ostringstream out;
        ((*console).*command)(arg, out);
        return out.str();
    }
    std::string unplug() {
        std::ostringstream out;
        console->unplug(out);
        return out.str();
    }
    void plug(const std::string& reader, POSType type) {
        ASSERT_EQ(run(&sim::Console::plug, reader), "plugged " + reader + " (type " + std::to_string(type) + ")\n");
        ASSERT_TRUE(detected(type));
    }
    bool detected(POSType type) {
        return waitFor([&] {
            auto audio = POSAudioManager::sharedPOSAudioManager();
            return audio->detected() && audio->currentPOSType() == type;
        });
    }
    std::shared_ptr<SwipeViewController> swipePrompt() const {
        return std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController());
    }
    void nextStep() {
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return swipePrompt() != nullptr; })) << driver.screenText();
    }
    std::shared_ptr<PasswordInputViewController> pinScreen() {
        return std::dynamic_pointer_cast<PasswordInputViewController>(driver.topScreen());
    }
    void typePin(const std::string& pin) {
        ASSERT_TRUE(waitFor([&] { return pinScreen() != nullptr; })) << driver.screenText();
        ASSERT_TRUE(driver.type(pinScreen()->psdTextField, pin)) << driver.lastError();
        ASSERT_TRUE(driver.tap("完成")) << driver.lastError();
    }
    // Plugged and detected, the payment screen, the card at the reader by the console's command, "下一步",
    // the PIN and the signature: the card payment the back end received.
    std::optional<sim::BackendRequest> payWith(const std::string& reader, POSType type, const std::string& cardCommand,
                                               const std::string& pin) {
        plug(reader, type);
        if (!openPaymentScreen()) return std::nullopt;
        const auto space = cardCommand.find(' ');
        const std::string verb = cardCommand.substr(0, space), card = cardCommand.substr(space + 1);
        EXPECT_EQ(run(verb == "insert" ? &sim::Console::insert : &sim::Console::swipe, card),
                  "card " + card + (verb == "insert" ? " inserted in " : " swiped on ") + reader + "\n");
        nextStep();
        EXPECT_NE(driver.screenText().find(type == 6 ? "请刷卡或插卡" : "请刷卡"), std::string::npos) << driver.screenText();
        typePin(pin);
        sign();
        if (!waitFor([&] { return sent("DravikCardPay") == 1; })) return std::nullopt;
        EXPECT_EQ(pinScreen(), nullptr) << "no second PIN screen";
        return last("DravikCardPay");
    }
    // The host messages the chip reader heard, by id.
    size_t heard(uint16_t id) const {
        const auto m = console->zentaEmvBrain()->hostMessages();
        return size_t(std::count(m.begin(), m.end(), id));
    }
    void expectNothingLost(const std::shared_ptr<RequestOrderViewController>& screen) {
        EXPECT_EQ(sent("DravikCardPay"), 0u);
        EXPECT_FALSE(screen->cardRead().holdsCard());
        EXPECT_FALSE(ModelQmOrder::shareModelOrder()->hasClear()) << "the order is kept";
    }

    std::unique_ptr<sim::Console> console;
};

// Type 6, chip: the adapter's PIN screen, then the chip data with that PIN; the approval reaches the card,
// which confirms and approves.
TEST_F(ZentaReaderPayment, TypeSixChipPaysWithThePinTypedForTheCard) {
    NEEDS_VIRTUAL_TIME();
    const auto pay = payWith("zenta6", 6, "insert debit", "123456");
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->field("cardInfo"), "FC" + kDebitChipData);
    EXPECT_TRUE(pay->arrivedEncrypted("cardPassword"));
    EXPECT_EQ(pay->field("cardPassword"), "123456");
    EXPECT_EQ(pay->field("posType"), "ZENTA_EMV");
    // The PIN went to the reader as its digits, one a byte.
    EXPECT_TRUE(contains(console->zentaEmvBrain()->hostData(0x8214), hexBytes("DF2806010203040506")));
    approved();
    ASSERT_TRUE(waitFor([&] { return heard(0x8218) == 1; }));
    EXPECT_TRUE(contains(console->zentaEmvBrain()->hostData(0x8218), hexBytes("DF3B048A023030")));
    // 0.3 s after the card asks, the confirmation; then the card's approval is acknowledged.
    EXPECT_TRUE(waitFor([&] { return heard(0x8227) == 1; }));
    EXPECT_EQ(heard(0x822A), 1u);
    EXPECT_TRUE(console->zentaEmvBrain()->ackErrors().empty());
}

// Type 6 on old firmware: the EMV core hands the reader to its older core; the payment runs the same.
TEST_F(ZentaReaderPayment, TypeSixChipOnOldFirmwarePaysTheSame) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_EQ(run(&sim::Console::firmware, "zenta6 old"), "zenta6 runs old firmware\n");
    const auto pay = payWith("zenta6", 6, "insert debit", "123456");
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->field("cardInfo"), "FC" + kDebitChipData);
    EXPECT_EQ(pay->field("cardPassword"), "123456");
    EXPECT_EQ(pay->field("posType"), "ZENTA_EMV");
    auto brain = console->zentaOldFirmwareBrain();
    EXPECT_TRUE(brain->pinAccepted());
    approved();
    ASSERT_TRUE(waitFor([&] { return brain->onlineResult() == hexBytes("8A023030"); }));
    EXPECT_TRUE(brain->ackErrors().empty());
}

// Type 6, stripe: "FF" data; the PIN comes from the manager's phone screen; nothing goes back to the reader.
TEST_F(ZentaReaderPayment, TypeSixSwipePaysWithThePhonePin) {
    NEEDS_VIRTUAL_TIME();
    const auto pay = payWith("zenta6", 6, "swipe stripe", "246802");
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->field("cardInfo"), "FF" + kStripeMessage);
    EXPECT_EQ(pay->field("cardPassword"), "246802");
    EXPECT_EQ(pay->field("posType"), "ZENTA_EMV");
    approved();
    advance(2);
    EXPECT_EQ(heard(0x8218), 0u) << "a swipe has no second step";
}

// Type 4 stored: the reader hears the order and the trace after the lead-in, and the stripe goes up as "FF".
TEST_F(ZentaReaderPayment, TypeFourSwipesWithThePhonePin) {
    NEEDS_VIRTUAL_TIME();
    const auto pay = payWith("zenta4", 4, "swipe stripe", "246802");
    ASSERT_TRUE(pay);
    const auto order = ModelQmOrder::shareModelOrder();
    EXPECT_EQ(pay->field("cardInfo"), "FF" + kStripeMessage);
    EXPECT_EQ(pay->field("cardPassword"), "246802");
    EXPECT_EQ(pay->field("posType"), "ZENTA_SWIPE");
    // 00 00, the order id as each character's code less 18 in decimal digits, the trace as BCD.
    Bytes expected = {0x00, 0x00};
    for (const Bytes& part : {hexBytes(ReaderOrderID(order->orderId())), hexBytes(order->transLogo)})
        expected.insert(expected.end(), part.begin(), part.end());
    bool heardSwipe = false;
    for (const auto& step : console->zentaSwipeBrain()->heard())
        if (step.cmdID == 0x1C && step.data == expected && std::abs(step.leadInHz - 1000) < 300) heardSwipe = true;
    EXPECT_TRUE(heardSwipe) << "the swipe command after the 1000 Hz lead-in carried the order and the trace";
    approved();
}

// A read that goes wrong: the failure at its time, and nothing lost or sent.
class ZentaReaderFaults : public ZentaReaderPayment {
protected:
    // The reader plugged and detected, the payment screen, then "下一步".
    std::shared_ptr<RequestOrderViewController> startRead(const std::string& reader, POSType type,
                                                          const std::function<void()>& arrange) {
        plug(reader, type);
        auto screen = openPaymentScreen();
        EXPECT_TRUE(screen);
        arrange();
        EXPECT_TRUE(driver.tap("下一步")) << driver.lastError();
        return screen;
    }
    // The seconds from now until the first alert shows.
    double secondsToAlert() {
        const auto from = fnd::Clock::now();
        EXPECT_TRUE(fnd::World::current()->runUntil([&] { return !alertTexts().empty(); }, std::chrono::seconds(60)));
        return fnd::toSeconds(fnd::Clock::now() - from);
    }
    // The seconds from now until the swipe prompt shows (the reader's acknowledgement of the read).
    double secondsToPrompt() {
        const auto from = fnd::Clock::now();
        EXPECT_TRUE(fnd::World::current()->runUntil([&] { return swipePrompt() != nullptr; }, std::chrono::seconds(10)));
        return fnd::toSeconds(fnd::Clock::now() - from);
    }
    void silentRead(const std::string& reader, POSType type, bool acknowledged, double seconds, double window) {
        auto screen = startRead(reader, type, [&] {
            if (!acknowledged) run(&sim::Console::reader, "silent");
        });
        if (acknowledged) secondsToPrompt();
        const double took = secondsToAlert();
        EXPECT_GE(took, seconds);
        EXPECT_LE(took, seconds + window);
        EXPECT_EQ(alertTexts(), Lines{"提示/超时，请重试"});
        expectNothingLost(screen);
    }
    // Unplugged at the read's open step: "设备已拔出" once, nothing more to the reader; plugged again, it pays.
    void unplugThenPay(const std::string& reader, POSType type, const std::string& card,
                       const std::function<void()>& openStep) {
        auto screen = startRead(reader, type, [&] { run(&sim::Console::insert, card); });
        openStep();
        ASSERT_EQ(unplug(), "unplugged " + reader + "\n");
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
        EXPECT_EQ(alertTexts(), Lines{"提示/设备已拔出"});
        EXPECT_EQ(pinScreen(), nullptr) << "the PIN screen went";
        advance(20);
        EXPECT_EQ(alertTexts(), Lines{"提示/设备已拔出"}) << "once";
        expectNothingLost(screen);
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();

        plug(reader, type);
        ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == screen; })) << driver.screenText();
        if (type == 6) {
            run(&sim::Console::insert, card);
        } else {
            run(&sim::Console::swipe, card);
        }
        nextStep();
        typePin(type == 6 ? "123456" : "246802");
        sign();
        ASSERT_TRUE(waitFor([&] { return sent("DravikCardPay") == 1; }));
        approved();
    }
};

TEST_F(ZentaReaderFaults, UnplugAtTheChipPinScreenCancelsOnceAndARePluggedReaderPays) {
    NEEDS_VIRTUAL_TIME();
    unplugThenPay("zenta6", 6, "debit", [&] { ASSERT_TRUE(waitFor([&] { return pinScreen() != nullptr; })); });
}

TEST_F(ZentaReaderFaults, UnplugWhileTheSwipeReaderWaitsCancelsOnceAndARePluggedReaderPays) {
    NEEDS_VIRTUAL_TIME();
    unplugThenPay("zenta4", 4, "stripe", [&] { ASSERT_TRUE(waitFor([&] { return swipePrompt() != nullptr; })); });
}

// The reader's silences: the read times out `seconds` after "下一步", or after the reader's acknowledgement
// (the swipe prompt) when it has one, within the playing time of the commands on the way.
TEST_F(ZentaReaderFaults, ASilentChipReaderSendsTheCardCheckFourTimesTwoSecondsApart) {
    NEEDS_VIRTUAL_TIME();
    silentRead("zenta6", 6, false, 8.0, 4 * 0.5);
    EXPECT_EQ(heard(0x8100), 4u);
}

TEST_F(ZentaReaderFaults, AnAcknowledgedChipReadWithoutACardEndsSixteenAndAHalfSecondsLater) {
    NEEDS_VIRTUAL_TIME();
    silentRead("zenta6", 6, true, 16.5, 0.5);
}

TEST_F(ZentaReaderFaults, ASilentSwipeReaderTimesOutTwoSecondsAfterTheCommand) {
    NEEDS_VIRTUAL_TIME();
    silentRead("zenta4", 4, false, 2.0, 0.5);
}

TEST_F(ZentaReaderFaults, AnAcknowledgedSwipeReadWithoutASwipeEndsSeventeenAndAHalfSecondsLater) {
    NEEDS_VIRTUAL_TIME();
    silentRead("zenta4", 4, true, 17.5, 0.5);
}

TEST_F(ZentaReaderFaults, ASilentSwipeReaderFailsDetectionAfterTwoSeconds) {
    NEEDS_VIRTUAL_TIME();
    plug("zenta4", 4);
    run(&sim::Console::reader, "silent");
    // The manager forgets the detected reader, so the detection asks it again.
    POSAudioManager::sharedPOSAudioManager()->resetElements();
    std::optional<POSType> got;
    const auto from = fnd::Clock::now();
    POSAudioManager::sharedPOSAudioManager()->startDetect(4, [&got](POSType t) { got = t; });
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
    EXPECT_EQ(got, kPOSTypeNone);
    const double seconds = fnd::toSeconds(fnd::Clock::now() - from);
    EXPECT_GE(seconds, 2.0);
    EXPECT_LE(seconds, 2.5);
}

// Bad frames: a block garbled once is asked for again and the payment completes (the reader garbles the
// chip's first block, then answers normally again); a reader whose swipe replies fail their check fails the
// read with a word.
TEST_F(ZentaReaderFaults, AGarbledChipBlockIsResentAndThePaymentCompletes) {
    NEEDS_VIRTUAL_TIME();
    startRead("zenta6", 6, [&] {
        run(&sim::Console::reader, "garble");
        run(&sim::Console::insert, "debit");
        run(&sim::Console::reader, "normal");
    });
    typePin("123456");
    sign();
    ASSERT_TRUE(waitFor([&] { return sent("DravikCardPay") == 1; }));
    EXPECT_EQ(last("DravikCardPay")->field("cardInfo"), "FC" + kDebitChipData);
    approved();
    const auto acks = console->zentaEmvBrain()->linkAcks();
    EXPECT_TRUE(std::any_of(acks.begin(), acks.end(), [](const std::string& a) { return a.starts_with("NACK"); }));
}

TEST_F(ZentaReaderFaults, SwipePacketsWithABadCheckFailTheRead) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* reader;
        POSType type;
        const char* alert;
    };
    for (const Case& c : {Case{"zenta6", 6, "提示/超时，请重试"}, Case{"zenta4", 4, "提示/CRC校验出错"}}) {
        SCOPED_TRACE(c.reader);
        auto screen = startRead(c.reader, c.type, [&] {
            run(&sim::Console::reader, "garble");
            run(&sim::Console::swipe, "stripe");
        });
        ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
        EXPECT_EQ(alertTexts(), Lines{c.alert});
        expectNothingLost(screen);
        ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();
        run(&sim::Console::reader, "normal");
        unplug();
        navigation->popToViewController(seller, false);
        advance(1);
    }
}

// The server declines a chip payment: the card hears the decline and declines too; one alert, with the reason.
TEST_F(ZentaReaderFaults, ADeclinedChipPaymentIsDeclinedOnTheCard) {
    NEEDS_VIRTUAL_TIME();
    ASSERT_EQ(run(&sim::Console::backend, "decline 51"), "backend declines payments with 51 until changed\n");
    startRead("zenta6", 6, [&] { run(&sim::Console::insert, "debit"); });
    typePin("123456");
    sign();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), Lines{"交易失败/余额不足"});
    ASSERT_TRUE(waitFor([&] { return heard(0x8227) == 1; }));
    EXPECT_TRUE(contains(console->zentaEmvBrain()->hostData(0x8218), hexBytes("DF3B048A023035")));
    EXPECT_EQ(heard(0x822A), 0u) << "a declined card asks for no confirmation";
    advance(5);
    EXPECT_EQ(alertTexts(), Lines{"交易失败/余额不足"}) << "no second alert";
}

// A fresh sandbox stores no reader type: the plug is detected as the chip reader, which a swipe reader does
// not answer; the detection fails and the read opens the reader chooser.
TEST_F(ZentaReaderFaults, OnAFreshSandboxASwipeReaderFailsTheChipReadersDetection) {
    NEEDS_VIRTUAL_TIME();
    QmPOSManager::sharedQmPOSManager();
    fnd::World::current()->runUntilIdle();
    auto brain = std::make_shared<sim::zenta::ZentaPadSwiperBrain>();
    jack->plug(sim::zenta::ZentaAudioReader::create({sim::zenta::ZentaFamily::PadSwiper, 4000}, brain),
               {.gain = 0.5, .noiseSigma = 60, .seed = 11}, true);
    advance(10);
    auto audio = POSAudioManager::sharedPOSAudioManager();
    EXPECT_FALSE(audio->detected());
    EXPECT_EQ(audio->currentPOSType(), 6);
    auto screen = openPaymentScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return driver.screenText().find("请选择设备类型") != std::string::npos; }))
        << driver.screenText();
    expectNothingLost(screen);
}

// The chip transaction's PIN screen is withdrawn on its own: its callback is dropped and it goes, while a
// screen that someone else presented stays.
TEST_F(ZentaReaderPayment, AWithdrawnPinEntryDismissesOnlyItsOwnScreen) {
    int calls = 0;
    auto entry = PasswordEntryTicket::open([&](const std::optional<std::string>&, bool) { ++calls; });
    ASSERT_TRUE(waitFor([&] { return pinScreen() != nullptr; }));
    auto screen = pinScreen();
    entry->withdraw();
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(pinScreen(), nullptr);
    screen->leftAction();
    EXPECT_EQ(calls, 0);

    auto other = fnd::make<ui::ViewController>();
    ASSERT_TRUE(navigation->presentViewController(other, false));
    // Over a screen already presented, the entry's own screen goes on top of it and is the one withdrawn.
    auto over = PasswordEntryTicket::open([&](const std::optional<std::string>&, bool) { ++calls; });
    fnd::World::current()->runUntilIdle();
    EXPECT_NE(other->presentedViewController(), nullptr);
    over->withdraw();
    fnd::World::current()->runUntilIdle();
    EXPECT_EQ(navigation->presentedViewController(), other) << "a screen the entry did not present stays";
    EXPECT_EQ(other->presentedViewController(), nullptr) << "the entry's own screen went";
    EXPECT_EQ(calls, 0);
}

}  // namespace
