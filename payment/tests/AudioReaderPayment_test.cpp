// A card payment end to end with each audio-jack reader: the simulated Corva reader (types 1, 2 and 3) or
// Poseey reader (type 5) on the simulated jack, the real adapters, facade and payment screens, the request
// client and the back-end simulator, in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "payment/PasswordInputViewController.h"
#include "payment/SignatureViewController.h"
#include "payment/SwipeViewController.h"
#include "payment/tests/PaymentWorld.h"
#include "payment/tests/ReaderBytes.h"
#include "platform/device/SystemVolume.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "reader/manager/AudioRinyo.h"
#include "reader/manager/POSAudioManager.h"
#include "sim/readers/corva/SimCorvaAudioReader.h"
#include "sim/readers/poseey/PoseeyReader.h"

namespace {

using Bytes = fnd::Bytes;
using payment_test::contains;
using payment_test::hexOfText;
using payment_test::run;

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

class AudioReaderPayment : public PaymentWorld {
protected:
    static constexpr const char* kPoseeyKsn = "A1B2C3D4E5F60718";

    void SetUp() override {
        PaymentWorld::SetUp();
        payByCard();
        locate();
        installAudioReaderAdapters();
        AudioRinyo::setEventRecorder([this](const std::string& name, const std::string&) { events.push_back(name); });
        dev::SystemVolume::shared()->setVolume(0.8f);
    }

    // The facade with the stored type, then the reader on the jack; detection follows the plug.
    void plug(POSType stored, std::shared_ptr<sim::JackPeer> peer, const sim::ChannelConfig& channel,
              std::string route = {}) {
        QmPOSManager::setUserPOSType(stored);
        QmPOSManager::sharedQmPOSManager();
        fnd::World::current()->runUntilIdle();
        jack->plug(std::move(peer), channel, true, std::move(route));
    }
    void plugCorva(POSType stored, bool printer) {
        corva = sim::SimCorvaAudioReader::create();
        corva->model()->setSwipeWaits(true);
        if (printer) corva->model()->setHardSerialNo({0x21, 0x22, 0x17, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A});
        plug(stored, corva, {.gain = 0.6, .noiseSigma = 100, .seed = 3});
    }
    void plugPoseey(sim::PoseeyReaderOptions options = {}) {
        poseyReader = std::make_shared<sim::PoseeyReader>(options);
        // The phone names the Poseey reader's plug a headphone.
        plug(5, poseyReader, {.gain = 0.6, .noiseSigma = 100, .seed = 7}, "Headphone");
    }
    bool detected(POSType type) {
        return waitFor([&] {
            auto audio = POSAudioManager::sharedPOSAudioManager();
            return audio->detected() && audio->currentPOSType() == type;
        });
    }

    // "下一步" on the payment screen: the swipe prompt comes up.
    void nextStep() {
        ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController()) != nullptr; }))
            << driver.screenText();
    }

    // The order bytes the Corva reader hears: for an order id of letters and digits, each character's code
    // less 18 is two decimal digits, which read as one hexadecimal byte; 16 of them, zeros after.
    static Bytes corvaOrderBytes(const std::string& orderId) {
        Bytes out;
        for (char c : orderId.substr(0, 16)) {
            const int v = c - 18;
            EXPECT_TRUE(v >= 10 && v <= 99) << orderId;
            out.push_back(uint8_t((v / 10) << 4 | (v % 10)));
        }
        out.resize(16, 0);
        return out;
    }
    // Whether the Corva reader heard a command of class/code holding `needle`.
    bool corvaHeard(uint8_t commandClass, uint8_t code, const Bytes& needle) const {
        for (const auto& c : corva->heard())
            if (c.command.size() > 2 && c.command[1] == commandClass && c.command[2] == code && contains(c.command, needle))
                return true;
        return false;
    }
    static Bytes traceBytes(const std::string& trace) { return *fnd::fromHex(trace); }

    std::shared_ptr<sim::SimCorvaAudioReader> corva;
    std::shared_ptr<sim::PoseeyReader> poseyReader;
    std::vector<std::string> events;
};

// Type 1: the swipe with the order bytes and trace, then the phone PIN and the signature.
TEST_F(AudioReaderPayment, TypeOneSwipesWithThePhonePinAndSignature) {
    NEEDS_VIRTUAL_TIME();
    plugCorva(1, false);
    ASSERT_TRUE(detected(1));
    auto screen = openPaymentScreen();
    ASSERT_TRUE(screen);
    nextStep();
    typePhonePin("123456");
    sign();
    ASSERT_TRUE(waitFor([&] { return sent("DravikCardPay") == 1; }));

    const auto order = ModelQmOrder::shareModelOrder();
    const std::string trace = order->transLogo;
    ASSERT_EQ(trace.size(), 6u);
    const auto pay = last("DravikCardPay");
    // The reader's script: 24 track bytes from E1, the trace as random, the first 10 KSN bytes from 01, the
    // card number, expiry 2512 and the MAC from F1; the body counts (24*2 - 48) / 2 = 0 track bytes.
    const std::string body = "0018" "00" "0412" "10" + fnd::toHex(run(24, 0xE1), false) + fnd::toHex(traceBytes(trace), false) +
                             fnd::toHex(run(10, 0x01), false) + hexOfText("6222021234567890") + hexOfText("2512") +
                             fnd::toHex(run(8, 0xF1), false);
    // The driver delivers its hex texts in either case; the server reads them without regard to case.
    EXPECT_EQ(upper(pay->field("cardInfo").value_or("")), upper("FF00" + fnd::format("%04zx", body.size() / 2) + body));
    EXPECT_TRUE(pay->arrivedEncrypted("cardPassword"));
    EXPECT_EQ(pay->field("cardPassword"), "123456");
    EXPECT_EQ(pay->field("posType"), "CORVA_DEZERO");
    Bytes heard = traceBytes(trace);
    const Bytes orderBytes = corvaOrderBytes(order->orderId());
    heard.push_back(16);
    heard.insert(heard.end(), orderBytes.begin(), orderBytes.end());
    EXPECT_TRUE(corvaHeard(0x02, 0x03, heard)) << "the swipe carried the trace and the order bytes";
    approved();
}

// Types 2 and 3: the reader's own card block with the PIN inside; the printer model prints the receipt
// and asks for no signature. Type 2 is the stored type; the reader's serial names the printer model.
struct CardBlockCase {
    bool printer;
    POSType type;
    const char* marker;
    const char* posType;
};

class CardBlockPayment : public AudioReaderPayment {
protected:
    void pay(const CardBlockCase& c) {
        plugCorva(2, c.printer);
        ASSERT_TRUE(detected(c.type));
        auto screen = openPaymentScreen();
        ASSERT_TRUE(screen);
        nextStep();
        if (!c.printer) sign();
        ASSERT_TRUE(waitFor([&] { return sent("DravikCardPay") == 1; }));
        EXPECT_FALSE(signatureScreen() && c.printer);

        const auto order = ModelQmOrder::shareModelOrder();
        const std::string trace = order->transLogo, orderId = order->orderId();
        const auto pay = last("DravikCardPay");
        // The card read's payload as the reader's script builds it, after the reply's two-byte length.
        Bytes payload{0x08};
        for (const Bytes& piece : {run(8, 0xC1), run(24, 0xD1), run(8, 0x31), run(8, 0x51),
                                   c.printer ? Bytes{0x21, 0x22, 0x17, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A}
                                             : run(10, 0x21),
                                   run(8, 0xF1)}) {
            payload.push_back(uint8_t(piece.size()));
            payload.insert(payload.end(), piece.begin(), piece.end());
        }
        Bytes block{uint8_t(payload.size() >> 8), uint8_t(payload.size())};
        block.insert(block.end(), payload.begin(), payload.end());
        EXPECT_EQ(pay->field("cardInfo"), c.marker + upper(fnd::toHex(block, false)));
        EXPECT_EQ(pay->field("cardPassword"), "000000");
        EXPECT_EQ(pay->field("posType"), c.posType);
        Bytes heard = traceBytes(trace);
        heard.push_back(4);
        for (char d : std::string("1234")) heard.push_back(uint8_t(d));
        const Bytes orderBytes = corvaOrderBytes(orderId);
        heard.push_back(16);
        heard.insert(heard.end(), orderBytes.begin(), orderBytes.end());
        EXPECT_TRUE(corvaHeard(0x02, 0x93, heard)) << "the card read carried the trace, the amount and the order bytes";
        approved();
        const bool printed = waitFor([&] {
            for (const auto& h : corva->heard())
                if (h.command.size() > 2 && h.command[1] == 0x0B && h.command[2] == 0x01) return true;
            return false;
        });
        EXPECT_EQ(printed, c.printer) << "only the printer model prints the receipt";
    }
};

TEST_F(CardBlockPayment, TypeTwo) {
    NEEDS_VIRTUAL_TIME();
    pay({false, 2, "FE00", "CORVA_DFB"});
}

TEST_F(CardBlockPayment, TypeThreePrints) {
    NEEDS_VIRTUAL_TIME();
    pay({true, 3, "FD00", "CORVA_PRINT"});
}

// Type 5: detection calibrates on a fresh sandbox; the encrypted tracks go up with the phone PIN.
TEST_F(AudioReaderPayment, TypeFiveSwipesWithThePhonePinAndSignature) {
    NEEDS_VIRTUAL_TIME();
    plugPoseey();
    ASSERT_TRUE(detected(5));
    auto screen = openPaymentScreen();
    ASSERT_TRUE(screen);
    nextStep();
    EXPECT_EQ(events, std::vector<std::string>{"rinyo"});
    typePhonePin("123456");
    sign();
    ASSERT_TRUE(waitFor([&] { return sent("DravikCardPay") == 1; }));

    const auto order = ModelQmOrder::shareModelOrder();
    const auto pay = last("DravikCardPay");
    // The reader's 83-byte track record: the 24 encrypted track bytes are 0x30 + i for i from 36, the
    // track random 11223344, the MAC random 55667788 and the MAC 99A0B1C2.
    Bytes record{0x00, 0x00, 0x50, 0x00, 0x18, 0x00, 0x04, 0x12, 0x10};
    for (int i = 36; i < 60; ++i) record.push_back(uint8_t(0x30 + i));
    for (uint8_t b : {0x11, 0x22, 0x33, 0x44, 0xAA, 0xAA}) record.push_back(b);
    const Bytes ksn = *fnd::fromHex(kPoseeyKsn);
    record.insert(record.end(), ksn.begin(), ksn.end());
    record.insert(record.end(), ksn.begin(), ksn.end());
    for (char ch : std::string("622202******0123") + "2512") record.push_back(uint8_t(ch));
    for (uint8_t b : {0x99, 0xA0, 0xB1, 0xC2, 0x55, 0x66, 0x77, 0x88}) record.push_back(b);
    ASSERT_EQ(record.size(), 83u);
    EXPECT_EQ(pay->field("cardInfo"), "FF" + fnd::toHex(record, true));
    EXPECT_EQ(pay->field("cardPassword"), "123456");
    EXPECT_EQ(pay->field("posType"), "RINYO_SWIPE");
    Bytes heard(order->orderId().begin(), order->orderId().begin() + std::min<size_t>(16, order->orderId().size()));
    const Bytes trace = traceBytes(order->transLogo);
    bool tookOrder = false;
    for (const auto& frame : poseyReader->framesTaken()) tookOrder = tookOrder || (contains(frame, heard) && contains(frame, trace));
    EXPECT_TRUE(tookOrder) << "the card read carried the order id and the trace";
    approved();
}

// A card read that goes wrong: the failure text at its time, and nothing lost or sent.
class AudioReaderFaults : public AudioReaderPayment {
protected:
    // Detection, the payment screen, the arrangement of the fault, and "下一步".
    std::shared_ptr<RequestOrderViewController> startRead(const std::function<void()>& arrange) {
        auto screen = openPaymentScreen();
        EXPECT_TRUE(screen);
        arrange();
        EXPECT_TRUE(driver.tap("下一步")) << driver.lastError();
        fnd::World::current()->runUntilIdle();
        return screen;
    }
    std::shared_ptr<RequestOrderViewController> startCorvaRead(POSType type, const std::function<void()>& arrange) {
        plugCorva(type, false);
        EXPECT_TRUE(detected(type));
        return startRead(arrange);
    }
    // The alert comes `seconds` after the read started (plus the deadline latencies), not before.
    void expectFailureAfter(double seconds, const std::string& alert, int latencies = 1) {
        auto& world = *fnd::World::current();
        world.advance(fnd::fromSeconds(seconds) - std::chrono::milliseconds(1));
        EXPECT_TRUE(alertTexts().empty()) << "too early: " << (alertTexts().empty() ? "" : alertTexts()[0]);
        world.advance(std::chrono::milliseconds(1) + latencies * fnd::kDeadlineLatency);
        EXPECT_EQ(alertTexts(), std::vector<std::string>{alert});
    }
    // A detection asked now fails `seconds` later (plus the deadline latencies), not before.
    void expectDetectionFailsAfter(POSType type, double seconds, int latencies) {
        auto& world = *fnd::World::current();
        world.runUntilIdle();
        std::optional<POSType> got;
        POSAudioManager::sharedPOSAudioManager()->startDetect(type, [&got](POSType t) { got = t; });
        world.advance(fnd::fromSeconds(seconds) - std::chrono::milliseconds(1));
        EXPECT_FALSE(got) << "too early";
        world.advance(std::chrono::milliseconds(1) + latencies * fnd::kDeadlineLatency);
        EXPECT_EQ(got, kPOSTypeNone);
    }
    void expectNothingLost(const std::shared_ptr<RequestOrderViewController>& screen) {
        EXPECT_EQ(sent("DravikCardPay"), 0u);
        EXPECT_FALSE(screen->cardRead().holdsCard());
        EXPECT_FALSE(ModelQmOrder::shareModelOrder()->hasClear()) << "the order is kept";
    }
};

TEST_F(AudioReaderFaults, ASilentTypeTwoReaderTimesOutAfterSixtySeconds) {
    NEEDS_VIRTUAL_TIME();
    auto screen = startCorvaRead(2, [&] { corva->model()->silence(0x02, 0x93); });
    expectFailureAfter(60, "提示/超时，请重试");
    expectNothingLost(screen);
}

TEST_F(AudioReaderFaults, ASilentTypeOneReaderTimesOutAfterFifteenSeconds) {
    NEEDS_VIRTUAL_TIME();
    auto screen = startCorvaRead(1, [&] { corva->model()->silence(0x02, 0x03); });
    expectFailureAfter(15, "提示/超时，请重试");
    expectNothingLost(screen);
}

// A reply with a bad check fails the read at once as unreadable; the reader that sent it stays detected.
TEST_F(AudioReaderFaults, AReplyWithABadCheckFailsTheReadWithTheFormatError) {
    NEEDS_VIRTUAL_TIME();
    auto screen = startCorvaRead(2, [&] { corva->setBadXor(true); });
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/数据格式错误"});
    EXPECT_GT(corva->heard().size(), 0u);
    EXPECT_TRUE(POSAudioManager::sharedPOSAudioManager()->detected());
    expectNothingLost(screen);
}

TEST_F(AudioReaderFaults, AShortCardReadReplyFailsWithTheFormatError) {
    NEEDS_VIRTUAL_TIME();
    // The reply says five bytes of data and carries one.
    auto screen = startCorvaRead(2, [&] {
        corva->model()->script(0x02, 0x93, {{fnd::Bytes{0x00, 0x02, 0x93, 0x00, 0x00, 0x05, 0x08}, {}}});
    });
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/数据格式错误"});
    expectNothingLost(screen);
}

TEST_F(AudioReaderFaults, ASilentReaderFailsTheExtendedKsnAfterFourSeconds) {
    NEEDS_VIRTUAL_TIME();
    corva = sim::SimCorvaAudioReader::create();
    corva->model()->silence(0x02, 0x80);
    plug(2, corva, {.gain = 0.6, .noiseSigma = 100, .seed = 3});
    expectDetectionFailsAfter(2, 4, 1);
}

TEST_F(AudioReaderFaults, UnplugMidReadCancelsAndARePluggedReaderPays) {
    NEEDS_VIRTUAL_TIME();
    auto screen = startCorvaRead(2, [&] { corva->model()->setCardDelay(std::chrono::seconds(5)); });
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<SwipeViewController>(navigation->topViewController()) != nullptr; }));
    jack->unplug();
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/设备已拔出"}) << "the reader was removed, not cancelled";
    advance(10);
    expectNothingLost(screen);
    ASSERT_TRUE(driver.pressAlertButton("知道了")) << driver.lastError();

    plugCorva(2, false);
    ASSERT_TRUE(detected(2));
    ASSERT_TRUE(waitFor([&] { return navigation->topViewController() == screen; })) << driver.screenText();
    nextStep();
    sign();
    ASSERT_TRUE(waitFor([&] { return sent("DravikCardPay") == 1; }));
    EXPECT_EQ(last("DravikCardPay")->field("posType"), "CORVA_DFB");
    approved();
}

TEST_F(AudioReaderFaults, ASilentPoseeyReaderFailsDetectionAfterSixSeconds) {
    NEEDS_VIRTUAL_TIME();
    plugPoseey({.minPowerVolume = 1.1f});  // the jack never powers it
    // The detection starts 0.1 s after the request, and the controller gives it 6 s.
    expectDetectionFailsAfter(5, 6.1, 2);
}

TEST_F(AudioReaderFaults, APoseeySwipeThatNeverComesTimesOut) {
    NEEDS_VIRTUAL_TIME();
    plugPoseey({.cardAfterSeconds = -1});
    ASSERT_TRUE(detected(5));
    auto screen = startRead([] {});
    expectFailureAfter(30.3, "提示/超时，请重试", 2);
    expectNothingLost(screen);
}

TEST_F(AudioReaderFaults, AnUndecodablePoseeySwipeFails) {
    NEEDS_VIRTUAL_TIME();
    plugPoseey({.swipeBlockLength = 0});
    ASSERT_TRUE(detected(5));
    auto screen = startRead([] {});
    ASSERT_TRUE(waitFor([&] { return !alertTexts().empty(); }));
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"提示/刷卡失败，请重试！"});
    expectNothingLost(screen);
}

// 下一步 in the same instant as the Poseey's plug, while the phone is still detecting it: the read waits for the
// detection, then reads or ends with the word of its own failure, within the detection's 6 s and the swipe's
// 30 s; the device chooser, which the detection would close at once, is not opened.
struct DetectingCase {
    const char* what;
    sim::PoseeyReaderOptions options;
    const char* alert;  // empty: the read pays
    double after;       // the alert comes no sooner than this many seconds from 下一步 (its reader's own wait),
    double within;      // and within this many; or the PIN screen does
};

void PrintTo(const DetectingCase& c, std::ostream* os) { *os << c.what; }

class PoseeyReadWhileDetected : public AudioReaderFaults, public ::testing::WithParamInterface<DetectingCase> {};

TEST_P(PoseeyReadWhileDetected, WaitsForTheDetectionThenReadsOrSaysWhy) {
    NEEDS_VIRTUAL_TIME();
    const DetectingCase& c = GetParam();
    auto screen = openPaymentScreen();
    ASSERT_TRUE(screen);
    plugPoseey(c.options);
    fnd::World::current()->runUntilIdle();
    ASSERT_FALSE(POSAudioManager::sharedPOSAudioManager()->detected());
    ASSERT_TRUE(driver.tap("下一步")) << driver.lastError();
    const auto started = fnd::Clock::now();
    ASSERT_TRUE(fnd::World::current()->runUntil(
        [&] {
            return !alertTexts().empty() || std::dynamic_pointer_cast<PasswordInputViewController>(driver.topScreen());
        },
        fnd::fromSeconds(c.within)))
        << driver.screenText();
    EXPECT_EQ(driver.screenText().find("请选择设备类型"), std::string::npos) << driver.screenText();
    if (*c.alert) {
        EXPECT_EQ(alertTexts(), std::vector<std::string>{c.alert}) << driver.screenText();
        EXPECT_GE(fnd::Clock::now() - started, fnd::fromSeconds(c.after)) << "the reader's own wait ends it";
        expectNothingLost(screen);
        return;
    }
    // The read went on once the reader was found, and the payment names it.
    typePhonePin("123456");
    sign();
    ASSERT_TRUE(waitFor([&] { return sent("DravikCardPay") == 1; }));
    EXPECT_EQ(last("DravikCardPay")->field("posType"), "RINYO_SWIPE");
    approved();
}

const DetectingCase kDetectingCases[] = {
    {"found", {}, "", 0, 5},
    // The jack never powers it: the detection gives up 6 s after it started, 0.1 s after the plug.
    {"not found", {.minPowerVolume = 1.1f}, "提示/设备号获取失败", 6.1, 6.5},
    // Found, then its swipe read waits 30 s for the card.
    {"no swipe", {.cardAfterSeconds = -1}, "提示/超时，请重试", 30, 37},
    {"no card data", {.swipeBlockLength = 0}, "提示/刷卡失败，请重试！", 0, 5},
};

INSTANTIATE_TEST_SUITE_P(Poseey, PoseeyReadWhileDetected, ::testing::ValuesIn(kDetectingCases));

}  // namespace
