// The Poseey reader end to end: the swipe session drives the simulated reader through the audio queues,
// the jack and a noisy, drifting channel, in virtual time.
#include <gtest/gtest.h>

#include "platform/device/AudioSession.h"
#include "platform/device/SystemVolume.h"
#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/poseey/ComCali.h"
#include "reader/poseey/SwiperCtrl.h"
#include "reader/poseey/tests/PoseeyTestListener.h"
#include "sim/audio/Jack.h"
#include "sim/readers/poseey/PoseeyReader.h"

namespace poseey {
namespace {

using namespace std::chrono_literals;
using ::fnd::testing::world;
using Events = std::vector<std::string>;

constexpr const char* kKsn = "A1B2C3D4E5F60718";

class PoseeyEndToEnd : public ::testing::Test {
protected:
    std::shared_ptr<sim::Jack> jack = sim::Jack::create();
    std::shared_ptr<testing::EventLog> log = std::make_shared<testing::EventLog>();
    std::shared_ptr<SwiperCtrl> swiper;
    std::shared_ptr<sim::PoseeyReader> reader;
    // Taken when the fixture is built, before anything is plugged. Tests that call TearDown
    // between cases compare with this same starting count, so one allocation in an early case
    // fails the later checks too.
    uint64_t realtimeAllocations = fnd::realtimeAllocationCount();

    // The volume of 0.3 is the known starting point from which tests tell a kept or restored
    // volume from one the session set itself.
    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        dev::SystemVolume::shared()->setVolume(0.3f);
    }
    // Several tests also call this by hand to start a case afresh, at first with no swiper yet,
    // hence the null check. The session is released before the jack is pulled, and the world runs
    // until idle so that pending work is done before the allocations are counted.
    void TearDown() override {
        if (swiper) swiper->releaseSwiper();
        jack->unplug();
        world().runUntilIdle();
        EXPECT_EQ(fnd::realtimeAllocationCount(), realtimeAllocations) << "queue callbacks and the reader allocate nothing";
    }

    // A fraction, so 0.02 is two percent. `plug` reads it when it connects the reader, so a test
    // that wants another value has to set it first.
    double drift = 0.02;  // the reader's clock against the phone's
    // Overwrites the jitter and seed in `options`; pass a seed as the third argument instead. The
    // same seed drives both the reader and the channel noise, which makes a run repeatable.
    void plug(sim::PoseeyReaderOptions options = {}, std::string route = "Headphone", uint64_t seed = 7) {
        options.jitter = 1;
        options.seed = seed;
        reader = std::make_shared<sim::PoseeyReader>(options);
        jack->plug(reader, {.gain = 0.6, .noiseSigma = 150, .drift = drift, .seed = seed}, true, std::move(route));
    }
    // Sets the 6 s detection limit that the time-out test counts on. Running until idle delivers
    // "state 1" and "plugged" for a reader already in the jack. They stay in the log until a test
    // takes them.
    void makeSwiper() {
        swiper = fnd::make<SwiperCtrl>();
        swiper->setDetectTimeout(6);
        swiper->setSwiperCtrlListener(log);
        world().runUntilIdle();
    }
    static std::optional<fnd::Bytes> ini() { return fnd::Sandbox::readFile(PoseeyCtrl::iniPath()); }
    bool has(const std::string& prefix) const {
        for (auto& e : log->events)
            if (e.rfind(prefix, 0) == 0) return true;
        return false;
    }
    // Reaching the limit is not reported here; the caller's comparison of the log has to catch it.
    // An old event with the same prefix would end the wait at once, so take the log before
    // starting a request.
    void runUntilEvent(const std::string& prefix, fnd::Duration limit) {
        world().runUntil([&] { return has(prefix); }, limit);
    }
    // A detected reader, idle in state 2.
    void detected(sim::PoseeyReaderOptions options = {}) {
        plug(options);
        makeSwiper();
        // The log still holds the plug-in events here, so just the last line is compared. A
        // failing ASSERT leaves this helper but not the test that called it, so later failures in
        // that test may merely follow from this one.
        ASSERT_EQ(detect().back(), std::string("detected 0 ") + kKsn + " 87");
        ASSERT_EQ(swiper->getSwiperState(), 2);
    }
    void firstCalibration(int keyAttempt);
    // Detects the reader and returns what the listener heard.
    Events detect(fnd::Duration limit = 8s) {
        // Waits for a failed detection as well, since both outcomes begin with "detected". The
        // default limit of 8 s lies beyond the 6 s detection time-out, so a reader that stays
        // silent gives its 255 line instead of an empty log.
        swiper->startConn();
        world().runUntil([&] {
            for (auto& e : log->events)
                if (e.rfind("detected", 0) == 0) return true;
            return false;
        }, limit);
        return log->take();
    }
};


// A reader plugged in before the listener is set, on a fresh installation: the calibration burst with the
// right key comes on `keyAttempt`; either ends the calibration well before the decoder's one-second wait.
void PoseeyEndToEnd::firstCalibration(int keyAttempt) {
    // The attempt number also changes the seed, to 11 or 13, so the two tests run over different
    // noise.
    plug({.calibrationKeyAttempt = keyAttempt}, "Headphone", 10 + uint64_t(keyAttempt));
    makeSwiper();
    EXPECT_EQ(log->take(), (Events{"state 1", "plugged"}));
    EXPECT_FLOAT_EQ(dev::SystemVolume::shared()->volume(), 0.3f) << "a reader found at start keeps the volume";
    ASSERT_TRUE(AtCmd::getAtCmd()->isFirstCali.load());
    const auto start = world().elapsed();
    EXPECT_EQ(detect(), (Events{"state 2", std::string("detected 0 ") + kKsn + " 87"}));
    EXPECT_LT(world().elapsed() - start, keyAttempt == 1 ? 900ms : 2000ms);
    EXPECT_FALSE(comcali().noSignal());
    EXPECT_EQ(fnd::toHex(comcali().frameBytes()), "5B00013C67") << "the keyed burst was read";
    EXPECT_FALSE(AtCmd::getAtCmd()->isFirstCali.load());
    EXPECT_EQ(swiper->getKsn(), kKsn);
    EXPECT_EQ(swiper->getBattery(), "87");
    // Battery and versions travel differently: the battery is the byte 0x57 shown in decimal,
    // while the version texts "0102" and "0215" are read as decimal numbers, which drops the
    // leading zero.
    EXPECT_EQ(swiper->getHwVersion(), 102);
    EXPECT_EQ(swiper->getSfVersion(), 215);
    EXPECT_EQ(ini(), fnd::Bytes{0x00});
    // A single frame shows that the request went out once, after the calibration, and was
    // understood the first time. Its last byte is the XOR of the eight before it, C7.
    ASSERT_EQ(reader->framesTaken().size(), 1u);
    EXPECT_EQ(fnd::toHex(reader->framesTaken()[0]), "9B0205000F000155C7") << "serial 2";
}

TEST_F(PoseeyEndToEnd, FirstCalibrationWithTheKeyOnTheFirstAttempt) { firstCalibration(1); }
TEST_F(PoseeyEndToEnd, FirstCalibrationWithTheKeyOnTheThirdAttempt) { firstCalibration(3); }

// The session exists before the reader here, so the plug-in is a live route change. A reader route
// raises the volume to 0.8 and pulling out brings back 0.3. The speaker route must cause no event
// at all, even with a reader in the jack.
TEST_F(PoseeyEndToEnd, ReaderPluggedLaterOnAReaderRouteSetsAndRestoresTheVolume) {
    struct Case {
        const char* route;
        bool reader;
    };
    const Case kCases[] = {{"Headphone", true}, {"HeadsetInOut", true}, {"HeadphonesAndMicrophone", true}, {"Speaker", false}};
    makeSwiper();
    EXPECT_TRUE(log->take().empty());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.route);
        // Reset for each route, so that a volume left over from the previous case cannot pass for
        // a restored one.
        dev::SystemVolume::shared()->setVolume(0.3f);
        plug({}, c.route);
        world().runUntilIdle();
        if (!c.reader) {
            EXPECT_TRUE(log->take().empty());
            jack->unplug();
            world().runUntilIdle();
            continue;
        }
        EXPECT_EQ(log->take(), (Events{"state 1", "plugged"}));
        EXPECT_FLOAT_EQ(dev::SystemVolume::shared()->volume(), 0.8f);
        EXPECT_EQ(detect().back(), std::string("detected 0 ") + kKsn + " 87");
        jack->unplug();
        world().runUntilIdle();
        EXPECT_EQ(log->take(), (Events{"state 0", "unplugged"}));
        EXPECT_FLOAT_EQ(dev::SystemVolume::shared()->volume(), 0.3f);
        EXPECT_EQ(swiper->getKsn(), std::nullopt);
    }
}

// The stored byte counts as signed and is accepted from 0 to 12. 0x7F is 127 and 0xF0 is -16, so
// both fall back to index 0 but still spare the calibration.
TEST_F(PoseeyEndToEnd, StoredVolumeIndexSkipsCalibration) {
    struct Case {
        const char* name;
        uint8_t stored;
        int index;
    };
    const Case kCases[] = {{"index 5", 0x05, 5}, {"index 12", 0x0C, 12}, {"above the table", 0x7F, 0}, {"negative", 0xF0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        swiper.reset();
        // Has to be written after the old session is gone and before the new one is made, because
        // the index is expected to be loaded before detection starts.
        fnd::Sandbox::writeFile(PoseeyCtrl::iniPath(), fnd::Bytes{c.stored});
        // No calibration bursts: a calibration would wait a second for a signal.
        plug({.calibrationKeyAttempt = 0});
        makeSwiper();
        EXPECT_EQ(PoseeyCtrl::getPoseeyCtrl()->recvAutoAdapterVolumeIndex(), c.index);
        const auto start = world().elapsed();
        EXPECT_EQ(detect().back(), std::string("detected 0 ") + kKsn + " 87");
        EXPECT_LT(world().elapsed() - start, 500ms);
        // A successful detection writes the index in use, so a value outside the table is replaced
        // in the file by 0.
        EXPECT_EQ(ini(), fnd::Bytes{uint8_t(c.index)});
    }
}

TEST_F(PoseeyEndToEnd, NextPlugInAfterACalibrationSkipsIt) {
    detected();
    jack->unplug();
    world().runUntilIdle();
    // Without calibration bursts this reader can be found quickly only if the first detection left
    // its result behind.
    plug({.calibrationKeyAttempt = 0});
    world().runUntilIdle();
    log->take();
    const auto start = world().elapsed();
    EXPECT_EQ(detect(), (Events{"state 2", std::string("detected 0 ") + kKsn + " 87"}));
    EXPECT_LT(world().elapsed() - start, 500ms);
}

// With a valid stored index and a reader that ignores the requests, both timers run out in turn.
// The clock is stopped exactly on each limit and then moved 1 us further, which pins the retry to
// 3 s and the failure to 6 s.
TEST_F(PoseeyEndToEnd, VolumeReadaptationRetriesEveryThreeSecondsUntilTheDetectTimeout) {
    fnd::Sandbox::writeFile(PoseeyCtrl::iniPath(), fnd::Bytes{0x00});
    plug({.calibrationKeyAttempt = 0, .answerAudioLevelFrom = 99});
    makeSwiper();
    log->take();
    swiper->startConn();
    world().advance(3s);
    EXPECT_EQ(reader->audioLevelRequests(), 1u);
    // Crosses the 3 s limit by 1 us, then leaves 300 ms for the request to be sent and heard by
    // the reader. The retry moves the volume index from 0 to 1.
    world().advance(1us + 300ms);
    EXPECT_EQ(reader->audioLevelRequests(), 2u) << "one retry at 3 s";
    EXPECT_EQ(PoseeyCtrl::getPoseeyCtrl()->recvAutoAdapterVolumeIndex(), 1);
    world().advance(6s - 3s - 300ms - 1us);
    EXPECT_TRUE(log->events.empty());
    world().advance(1us);
    // The two spaces surround an empty serial number, and a battery of 0 prints as "00".
    EXPECT_EQ(log->take(), (Events{"state 0", "detected 255  00"}));
    world().advance(10s);
    EXPECT_EQ(reader->audioLevelRequests(), 2u) << "the second attempt's timer died with the detection";
    EXPECT_TRUE(log->events.empty());
    EXPECT_EQ(ini(), fnd::Bytes{0x00}) << "no reply, nothing written";
}

// The reader answers from the second request on, so the index advances once before it is stored. 0
// becomes 1, and 12, the last one, wraps to 0.
TEST_F(PoseeyEndToEnd, ReadaptedVolumeIndexIsStored) {
    struct Case {
        uint8_t stored;
        uint8_t after;
    };
    for (const Case c : {Case{0x00, 0x01}, Case{0x0C, 0x00}}) {
        SCOPED_TRACE(int(c.stored));
        TearDown();
        swiper.reset();
        fnd::Sandbox::writeFile(PoseeyCtrl::iniPath(), fnd::Bytes{c.stored});
        plug({.calibrationKeyAttempt = 0, .answerAudioLevelFrom = 2});
        makeSwiper();
        log->take();
        EXPECT_EQ(detect().back(), std::string("detected 0 ") + kKsn + " 87");
        EXPECT_EQ(ini(), fnd::Bytes{c.after});
    }
}

TEST_F(PoseeyEndToEnd, CardNumber) {
    drift = -0.02;
    detected();
    EXPECT_EQ(swiper->getPan(), 0);
    runUntilEvent("pan", 5s);
    // The state goes back to 2 before the result is delivered, so the application can start its
    // next request from within the result callback.
    EXPECT_EQ(log->take(), (Events{"state 3", "state 2", "pan 0 6222021234567890123"}));
    EXPECT_EQ(fnd::toHex(reader->framesTaken().back()).substr(0, 12), "9B05030300FF") << "serial 5";
}

TEST_F(PoseeyEndToEnd, EncryptedSwipeGivesTheTrackRecord) {
    // The card comes after the first repeat of the request; the reader's high tone stops the repeating.
    drift = -0.02;
    // The block length of 60 less the 36 bytes of fixed fields leaves the 24 encrypted bytes
    // checked below. The card at 1.5 s leaves time for exactly one repeat.
    detected({.cardAfterSeconds = 1.5, .highTone = true, .swipeBlockLength = 60});
    EXPECT_EQ(swiper->startSwipe("20261212000000123456", "012345"), 0);
    runUntilEvent("track", 5s);
    EXPECT_EQ(reader->repeatsHeard(), 1u);
    const Events events = log->take();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "state 3");
    EXPECT_EQ(events[1], "state 2");
    // 43 + E + m = 83 bytes: E = 24 encrypted bytes, m = 16 masked-PAN characters, 37 track-2 digits.
    const std::string prefix = "track 0 622202******0123 ";
    ASSERT_EQ(events[2].rfind(prefix, 0), 0u) << events[2];
    const std::string record = events[2].substr(prefix.size());
    // 83 bytes make 166 hexadecimal digits. In the head, 0x50 = 80 is the size without its first 3
    // bytes, 0x18 = 24 the padded track 2 length and the closing 0x10 = 16 the masked-PAN length.
    ASSERT_EQ(record.size(), 166u);
    EXPECT_EQ(record.substr(0, 18), "000050001800041210");
    EXPECT_NE(record.find(std::string(kKsn) + kKsn), std::string::npos);
    EXPECT_NE(record.find("32353132"), std::string::npos) << "expiry 25 12 as hexadecimal characters";

    // The request: len 22, mode 02 FD, the first 16 order bytes and the trace number as 3 bytes.
    const fnd::Bytes request = reader->framesTaken().back();
    // 3 bytes of start, serial and length, then the 22 that the length 0x16 counts, then the
    // checksum. The order has 20 characters, so its last four, "3456", are not sent.
    ASSERT_EQ(request.size(), 26u);
    EXPECT_EQ(fnd::toHex({request.data() + 2, 4}), "160302FD");
    EXPECT_EQ(fnd::textOf({request.data() + 6, 16}), "2026121200000012");
    EXPECT_EQ(fnd::toHex({request.data() + 22, 3}), "012345");
}

// Both ways of ending without a track record still finish the request: the state returns to 2 and
// both texts are missing. The status tells them apart, 20 for a reply without card data and 254
// for a card frame that could not be read.
TEST_F(PoseeyEndToEnd, SwipeWithoutCardDataOrUndecodable) {
    struct Case {
        const char* name;
        sim::PoseeyReaderOptions options;
        const char* result;
    };
    const Case kCases[] = {
        {"no card data", {.swipeBlockLength = 0}, "track 20 - -"},
        {"three bad frames", {.badCardFrames = true}, "track 254 - -"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        swiper.reset();
        detected(c.options);
        ASSERT_EQ(swiper->startSwipe("order", "000001"), 0);
        runUntilEvent("track", 5s);
        EXPECT_EQ(log->take(), (Events{"state 3", "state 2", c.result}));
    }
}

// The stop gets a reply after 0.3 s even if the reader stays silent, so the session cannot hang in
// state 3. A reader that answers as well makes "state 2" come twice, which a listener has to
// accept.
TEST_F(PoseeyEndToEnd, StopDuringASwipe) {
    struct Case {
        const char* name;
        bool readerAnswers;
        Events events;
    };
    const Case kCases[] = {
        {"stop reply only", false, {"state 2"}},
        {"the reader answers too", true, {"state 2", "state 2"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        swiper.reset();
        detected({.cardAfterSeconds = -1, .answerStop = c.readerAnswers});
        ASSERT_EQ(swiper->startSwipe("order", "000001"), 0);
        world().advance(500ms);
        // Drops "state 3" from the start of the swipe, so the list compared below holds just what
        // followed the stop.
        log->take();
        swiper->stop();
        world().advance(300ms + 1us);
        world().advance(2s);
        EXPECT_EQ(log->take(), c.events);
        EXPECT_EQ(swiper->getSwiperState(), 2);
        EXPECT_EQ(fnd::toHex(reader->framesTaken().back()).substr(6, 4), "FE01");
        // Runs past the 30 s swipe limit, so a timer left running by the stop would show up as a
        // late "timeout".
        world().advance(40s);
        EXPECT_TRUE(log->take().empty()) << "no result and no time-out follow";
    }
}

// The time-out is reported in two steps: at 30 s the stop is sent, and the application hears of it
// once the stop reply comes 0.3 s later. With no answer from the reader, that reply cannot have
// come from it.
TEST_F(PoseeyEndToEnd, SwipeTimesOutAfterThirtySeconds) {
    detected({.cardAfterSeconds = -1, .answerStop = false});
    ASSERT_EQ(swiper->startSwipe("order", "000001"), 0);
    EXPECT_EQ(log->take(), (Events{"state 3"}));
    world().advance(1s);
    const size_t framesBefore = reader->framesTaken().size();
    world().advance(29s);
    EXPECT_EQ(reader->framesTaken().size(), framesBefore);
    world().advance(1us + 250ms);
    ASSERT_EQ(reader->framesTaken().size(), framesBefore + 1) << "the stop went out at 30 s";
    // The clock now reads 30.300001 s. The stop itself started just after 30 s, so its reply is
    // not due until the next microsecond.
    world().advance(50ms);
    EXPECT_TRUE(log->events.empty());
    world().advance(1us);
    EXPECT_EQ(log->take(), (Events{"state 2", "timeout"})) << "the stop reply, 0.3 s after the stop went out";
    EXPECT_EQ(swiper->getSwiperState(), 2);
}

// Pulling the reader out ends the swipe without a track result or time-out. "unplugged" is the
// application's sole notice that the request is over, and the serial number is forgotten with it.
TEST_F(PoseeyEndToEnd, PullOutMidSwipe) {
    detected({.cardAfterSeconds = -1});
    ASSERT_EQ(swiper->startSwipe("order", "000001"), 0);
    world().advance(1s);
    log->take();
    jack->unplug();
    world().runUntilIdle();
    EXPECT_EQ(log->take(), (Events{"state 0", "unplugged"}));
    EXPECT_EQ(swiper->getKsn(), std::nullopt);
    EXPECT_EQ(swiper->getSwiperState(), 0);
    world().advance(40s);
    EXPECT_TRUE(log->take().empty()) << "the swipe timer stopped";
}

}  // namespace
}  // namespace poseey
