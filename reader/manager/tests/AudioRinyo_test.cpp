// The Poseey audio adapter against a scripted swipe controller: what each operation asks of the
// controller, and the reports each controller callback makes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "reader/manager/AudioRinyo.h"
#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/tests/AdapterReports.h"

namespace {

using Lines = std::vector<std::string>;

// Plays the swipe hardware: it writes down what the adapter asks, in order, and never calls the
// listener back. A test acts as the controller itself by calling the adapter's callbacks directly.
struct ScriptedSwiper : AudioRinyo::Swiper {
    // Records whether the listener is alive at the moment of the call and does not keep it, so
    // attaching reads "listener" and detaching reads "listener none".
    void setSwiperCtrlListener(std::weak_ptr<poseey::SwiperListener> listener) override {
        calls.push_back(listener.lock() ? "listener" : "listener none");
    }
    void setDetectTimeout(int seconds) override { calls.push_back("detectTimeout " + std::to_string(seconds)); }
    void startConn() override { calls.push_back("startConn"); }
    // Both identifiers go into the line, so a test sees which order data reached the controller.
    // The return value is whatever the test scripted: 0 lets the read start, -1 plays a refusal.
    int startSwipe(const std::string& orderId, const std::string& traceNo) override {
        calls.push_back("startSwipe " + orderId + " " + traceNo);
        return result;
    }
    int getPan() override {
        calls.push_back("getPan");
        return result;
    }
    void stop() override { calls.push_back("stop"); }
    // Hands the record over and leaves it empty, so an expectation covers just the calls since the
    // previous take. Without a take before an operation, the calls made during setup would be
    // counted with it.
    Lines take() { return std::exchange(calls, {}); }

    int result = 0;  // of startSwipe and getPan
    Lines calls;
};

class AudioRinyoTest : public ::testing::Test {
protected:
    // The swiper goes in before the shared instance is asked for, so the calls of the adapter's
    // own setup land in this record. The order's id and trace number are what startSwipe later
    // receives.
    void SetUp() override {
        AudioRinyo::useSwiper(swiper);
        AudioRinyo::setEventRecorder([this](const std::string& name, const std::string& label) {
            events.push_back(name + " " + label);
        });
        adapter = AudioRinyo::sharedAudioPosInstance();
        adapter->setListener(reports);
        auto order = ModelQmOrder::shareModelOrder();
        order->setOrderId("1234567890123456789");
        order->transLogo = "000123";
    }

    std::shared_ptr<ScriptedSwiper> swiper = std::make_shared<ScriptedSwiper>();
    std::shared_ptr<AdapterReports> reports = std::make_shared<AdapterReports>();
    std::shared_ptr<AudioRinyo> adapter;
    Lines events;
};

// The first listener and the time-out come before the fixture attaches its reports, which accounts
// for the second listener line. On detaching, the order matters: stop is asked while the
// controller still has its listener.
TEST_F(AudioRinyoTest, TheAdapterListensToItsControllerWithASixSecondDetectionAndDetachingStopsFirst) {
    EXPECT_EQ(swiper->take(), (Lines{"listener", "detectTimeout 6", "listener"}));
    EXPECT_EQ(adapter->currentPosType(), 5);
    adapter->setListener(nullptr);
    EXPECT_EQ(swiper->take(), (Lines{"stop", "listener none"}));
}

// The setup's calls are taken first, so the empty record at 99 ms proves that getKsn alone asks
// nothing of the controller.
TEST_F(AudioRinyoTest, DetectionStartsATenthOfASecondLater) {
    NEEDS_VIRTUAL_TIME();
    swiper->take();
    adapter->getKsn();
    fnd::testing::world().advance(std::chrono::milliseconds(99));
    EXPECT_TRUE(swiper->take().empty());
    // The last millisecond completes the 100 ms; the added latency leaves room for a timer that
    // fires a little after its deadline.
    fnd::testing::world().advance(std::chrono::milliseconds(1) + fnd::kDeadlineLatency);
    EXPECT_EQ(swiper->take(), Lines{"startConn"});
}

// A detection the controller never answers (its reply too short to name the reader) fails a second after the
// controller's own 6 s, so that a read waiting for the reader's number ends; one it answers is reported once.
TEST_F(AudioRinyoTest, ADetectionTheControllerLeavesUnansweredFailsAfterSevenSeconds) {
    NEEDS_VIRTUAL_TIME();
    auto& world = fnd::testing::world();
    adapter->getKsn();
    // The 7 s run from the delayed start, so the failure is due at 100 + 7000 = 7100 ms after
    // getKsn, and 7099 ms must still be silent.
    world.advance(std::chrono::milliseconds(7099));
    EXPECT_TRUE(reports->take().empty());
    // Two latencies are allowed because two timers run one after the other, the 100 ms start and
    // then the 7 s limit, and each may be late.
    world.advance(std::chrono::milliseconds(1) + 2 * fnd::kDeadlineLatency);
    EXPECT_EQ(reports->take(), Lines{"ksnFail 设备号获取失败"});

    adapter->getKsn();
    world.advance(std::chrono::seconds(2));
    adapter->onDetectedComplete(0, "A1B2C3D4E5F60718", "87");
    // Ten more seconds carry the clock well past 7.1 s, so a limit left armed by the answered
    // detection would show here as a second report.
    world.advance(std::chrono::seconds(10));
    EXPECT_EQ(reports->take(), Lines{"ksn 5 A1B2C3D4E5F60718"});
}

TEST_F(AudioRinyoTest, ReadsAskTheControllerAndARefusalFailsTheRead) {
    // The recorder joins an event's name and label with a space, and this is the joined line. The
    // display name is read from the bundle so that the expectation follows the app's own setting.
    const std::string label = "rinyo 0_" + fnd::Bundle::infoValue("CFBundleDisplayName").stringValue();
    struct Case {
        const char* name;
        int result;
        std::function<void(AudioRinyo&)> op;
        Lines calls;
        Lines reports;
        Lines events;
    };
    // A card-data read records its event even when the controller refuses it, while a card-number
    // read records none. An accepted read reports nothing yet: its result comes later through a
    // callback.
    const Case kCases[] = {
        {"card data", 0, [](AudioRinyo& a) { a.getCardData(); }, {"startSwipe 1234567890123456789 000123"}, {}, {label}},
        {"card data refused", -1, [](AudioRinyo& a) { a.getCardData(); }, {"startSwipe 1234567890123456789 000123"},
         {"cardDataFail 设备启动失败"}, {label}},
        {"card number", 0, [](AudioRinyo& a) { a.getCardNo(); }, {"getPan"}, {}, {}},
        {"card number refused", -1, [](AudioRinyo& a) { a.getCardNo(); }, {"getPan"}, {"cardNoFail 设备启动失败"}, {}},
        {"cancel", 0, [](AudioRinyo& a) { a.stopSwipe(); }, {"stop"}, {}, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        swiper->take();
        events.clear();
        swiper->result = c.result;
        c.op(*adapter);
        EXPECT_EQ(swiper->take(), c.calls);
        EXPECT_EQ(reports->take(), c.reports);
        EXPECT_EQ(events, c.events);
    }
}

// The callbacks are made with no read asked beforehand, so these reports depend on the callback's
// own arguments and not on an operation being open.
TEST_F(AudioRinyoTest, ControllerCallbacksBecomeReports) {
    struct Case {
        const char* name;
        std::function<void(AudioRinyo&)> callback;
        Lines reports;
    };
    // In 000003A1B2C3 the 03 counts the three bytes A1 B2 C3, and the whole string goes up behind
    // an FF marker; with 04 the count no longer fits and the read fails. A card number needs at
    // least nine characters. Code 1 means cancelled and gets its own text, apart from the other
    // failures.
    const Case kCases[] = {
        {"detected", [](AudioRinyo& a) { a.onDetectedComplete(0, "A1B2C3D4E5F60718", "87"); },
         {"ksn 5 A1B2C3D4E5F60718"}},
        {"detection timed out", [](AudioRinyo& a) { a.onDetectedComplete(255, "", ""); }, {"ksnFail 设备号获取失败"}},
        {"reading", [](AudioRinyo& a) { a.onStatusChange(3); }, {"state 1 请刷卡"}},
        {"other states", [](AudioRinyo& a) { for (int s : {0, 1, 2, 4}) a.onStatusChange(s); }, {}},
        {"tracks", [](AudioRinyo& a) { a.onGetTrackInfoComplete(0, "622202******0123", "000003A1B2C3"); },
         {"cardData 5 FF000003A1B2C3 pin none"}},
        {"tracks whose count is not the record's",
         [](AudioRinyo& a) { a.onGetTrackInfoComplete(0, "622202******0123", "000004A1B2C3"); },
         {"cardDataFail 刷卡失败，请重试！"}},
        {"tracks that are not hex", [](AudioRinyo& a) { a.onGetTrackInfoComplete(0, std::nullopt, "000003A1B2CX"); },
         {"cardDataFail 刷卡失败，请重试！"}},
        {"tracks missing", [](AudioRinyo& a) { a.onGetTrackInfoComplete(0, std::nullopt, std::nullopt); },
         {"cardDataFail 刷卡失败，请重试！"}},
        {"tracks cancelled", [](AudioRinyo& a) { a.onGetTrackInfoComplete(1, std::nullopt, std::nullopt); },
         {"cardDataFail 取消刷卡成功！"}},
        {"tracks failed", [](AudioRinyo& a) { a.onGetTrackInfoComplete(20, std::nullopt, std::nullopt); },
         {"cardDataFail 刷卡失败，请重试！"}},
        {"card number of 9", [](AudioRinyo& a) { a.onGetPanComplete(0, "622202123"); }, {"cardNo 5 622202123"}},
        {"card number of 8", [](AudioRinyo& a) { a.onGetPanComplete(0, "62220212"); }, {"cardNoFail 卡号数据错误，请重试"}},
        {"card number cancelled", [](AudioRinyo& a) { a.onGetPanComplete(1, std::nullopt); }, {"cardNoFail 取消刷卡成功！"}},
        {"card number failed", [](AudioRinyo& a) { a.onGetPanComplete(2, std::nullopt); }, {"cardNoFail 卡号获取失败，请重试"}},
        {"swipe time-out", [](AudioRinyo& a) { a.onTimeout(); }, {"state 2 超时，请重试"}},
        {"ignored", [](AudioRinyo& a) { a.onPlugged(); a.onUnplugged(); a.onInitialComplete(0); }, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        c.callback(*adapter);
        EXPECT_EQ(reports->take(), c.reports);
    }
}

}  // namespace

namespace {

TEST_F(AudioRinyoTest, TheAdapterServesTypeFive) {
    AudioRinyo::install();
    // The table must hand out the very instance the fixture set up, not a second adapter with its
    // own state.
    EXPECT_EQ(POSAdapterTable::adapterFor(5), adapter);
    // Installing this adapter claims type 5 and leaves these other types unserved.
    for (POSType type : {1, 4, 6}) EXPECT_FALSE(POSAdapterTable::adapterFor(type)) << type;
}

}  // namespace

namespace {

// A read asked in the instant after 取消, while the controller still ends the cancelled read (it refuses every
// read until its stop is answered), waits for the stop's answer and then starts; a reader pulled out meanwhile
// refuses it, and a stop never answered holds it one second at most.
TEST_F(AudioRinyoTest, AReadAskedWhileTheCancelledOneEndsStartsOnceTheControllerIsIdle) {
    NEEDS_VIRTUAL_TIME();
    auto& world = fnd::testing::world();
    const std::string swipe = "startSwipe 1234567890123456789 000123";
    struct Case {
        const char* name;
        std::function<void(AudioRinyo&)> read;
        int answer;  // the controller's state once the stop is answered; -1: never answered
        int result;  // of the read once started
        fnd::Duration after;  // from the read asked to the answer, or to the look
        Lines calls;
        Lines reports;
    };
    // The 300 ms rows answer the stop well inside the one-second hold, so the answer starts the
    // read. The last row gives no answer and lets the hold run out. In the pulled-out row the read
    // is still tried, and the controller's -1 turns into the failure.
    const Case kCases[] = {
        {"card data, the stop answered", [](AudioRinyo& a) { a.getCardData(); }, 2, 0, std::chrono::milliseconds(300),
         {swipe}, {"state 1 请刷卡"}},
        {"card number, the stop answered", [](AudioRinyo& a) { a.getCardNo(); }, 2, 0, std::chrono::milliseconds(300),
         {"getPan"}, {"state 1 请刷卡"}},
        {"pulled out meanwhile", [](AudioRinyo& a) { a.getCardData(); }, 0, -1, std::chrono::milliseconds(300),
         {swipe}, {"cardDataFail 设备启动失败"}},
        {"the stop never answered", [](AudioRinyo& a) { a.getCardData(); }, -1, 0,
         std::chrono::seconds(1) + fnd::kDeadlineLatency, {swipe}, {"state 1 请刷卡"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // The adapter must first hear of the reading state; a stop asked then is one whose answer
        // the next read waits for.
        adapter->onStatusChange(3);
        adapter->stopSwipe();
        swiper->take();
        reports->take();
        swiper->result = c.result;
        c.read(*adapter);
        EXPECT_TRUE(swiper->take().empty()) << "held while the stop is under way";
        EXPECT_TRUE(reports->take().empty());
        world.advance(c.after);
        // The controller tells the state it enters, and again the reading state of a read it started.
        if (c.answer >= 0) adapter->onStatusChange(c.answer);
        const Lines calls = swiper->take();
        EXPECT_EQ(calls, c.calls);
        // The fake never announces its state, so the test does it for a read that was accepted. A
        // refused read enters no reading state.
        if (c.result == 0 && !calls.empty()) adapter->onStatusChange(3);
        EXPECT_EQ(reports->take(), c.reports);
        // Puts the controller back to idle for the next row, then runs past the one-second hold: a
        // timer left over from it would start the read a second time.
        adapter->onStatusChange(2);
        world.advance(std::chrono::seconds(2));
        EXPECT_TRUE(swiper->take().empty()) << "started once";
    }
    // A cancel while no read runs is answered by nothing the next read waits for.
    adapter->onStatusChange(2);
    // With the controller idle there is no ending read to wait for, so the stop and the new read
    // go out back to back without the clock moving.
    adapter->stopSwipe();
    adapter->getCardData();
    EXPECT_EQ(swiper->take(), (Lines{"stop", swipe}));
}

}  // namespace
