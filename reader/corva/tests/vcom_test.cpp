// The Corva audio controller end to end: commands played through the simulated jack to the simulated
// reader, whose replies come back through a seeded channel into the capture path, the parser and the
// listener, each callback on its thread.
#include "reader/corva/tests/CorvaAudioController.h"

#include "platform/device/AudioSession.h"
#include "platform/device/SystemVolume.h"

namespace corva::testing {
namespace {

// The replies, each named by the first of the expected prefixes it starts with (itself when none).
std::vector<std::string> byPrefix(const std::vector<std::string>& replies, const std::vector<std::string>& prefixes) {
    std::vector<std::string> named;
    for (const auto& e : replies) {
        const auto prefix = std::find_if(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return e.starts_with(p); });
        named.push_back(prefix == prefixes.end() ? e : *prefix);
    }
    return named;
}

using namespace std::chrono_literals;
using fnd::testing::world;

TEST_F(CorvaAudioController, KsnRequestDeliversTheKsnTextOnMain) {
    struct Case {
        const char* name;
        int communicationMode;
    } cases[] = {{"F2F", 7}, {"4k", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plugAndOpen();
        controller->setMode(0, 0);
        controller->setF2F4k(false);
        controller->setCommmunicatinMode(c.communicationMode);
        ASSERT_EQ(controller->Request_GetKsn(), 0);
        controller->StartRec();
        ASSERT_TRUE(waitFor("onGetKsnAndVersionCompleted"));
        world().runUntilIdle();
        const std::string ksn = "0102030405060708090a0b0c0d0e0f101112";
        EXPECT_EQ(listener->replies(), (std::vector<std::string>{"onGetKsnCompleted " + ksn + " @main",
                                                                 "onGetKsnAndVersionCompleted " + ksn + " V5.10ab @main"}));
        EXPECT_FALSE(controller->replyTimerArmed());
        EXPECT_FALSE(controller->recorder().isRunning()) << "the KSN reply ends the capture";
        listener->clear();
    }
}

TEST_F(CorvaAudioController, OpenReportsThePlugStateOfTheRoute) {
    struct Case {
        const char* name;
        bool plugged;
        bool microphone;
        const char* event;
    } cases[] = {
        {"headset with microphone", true, true, "onDevicePlugged @main"},
        {"headphones only", true, false, "onDeviceUnPlugged @main"},
        {"nothing plugged", false, false, "onDeviceUnPlugged @main"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plugged) jack->plug(reader, {}, c.microphone);
        else jack->unplug();
        world().runUntilIdle();
        listener->clear();
        controller->open();
        EXPECT_EQ(listener->events(), std::vector<std::string>{c.event});
        EXPECT_EQ(controller->hasHeadset(), c.plugged && c.microphone ? 1 : 0);
        controller->close();
    }
}

// The first route event is ignored; a category change to play-and-record counts twice, so the plug that
// follows it is reported.
TEST_F(CorvaAudioController, RouteEventsCountFromTheSecond) {
    controller->open();
    listener->clear();
    jack->plug(reader);
    world().runUntilIdle();
    EXPECT_TRUE(listener->events().empty()) << "the first route event";
    jack->unplug();
    world().runUntilIdle();
    jack->plug(reader);
    world().runUntilIdle();
    EXPECT_EQ(listener->events(), (std::vector<std::string>{"onDeviceUnPlugged @main", "onDevicePlugged @main"}));
}

TEST_F(CorvaAudioController, CategoryChangeCountsTwice) {
    auto session = dev::AudioSession::shared();
    session->setCategory(dev::AudioCategory::SoloAmbient);
    controller->open();
    listener->clear();
    session->setCategory(dev::AudioCategory::PlayAndRecord);
    world().runUntilIdle();
    jack->plug(reader);
    world().runUntilIdle();
    EXPECT_EQ(listener->events(), (std::vector<std::string>{"onDeviceReady @main", "onDevicePlugged @main"}));
}

TEST_F(CorvaAudioController, CommunicationModesSelectTheModems) {
    struct Case {
        int mode;
        int sendMode, recvMode;
        bool fourK;
    } cases[] = {{0, 1, 0, false}, {1, 0, 0, true}, {2, 0, 0, true}, {3, 1, 1, false}, {7, 1, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        controller->setCommmunicatinMode(c.mode);
        EXPECT_EQ(controller->getCommunicationMode(), c.mode);
        EXPECT_EQ(controller->getSendMode(), c.sendMode);
        EXPECT_EQ(controller->getRecvMode(), c.recvMode);
        EXPECT_EQ(controller->f2f4k(), c.fourK);
    }
}

TEST_F(CorvaAudioController, VolumeIsAPercentOfTheSystemVolume) {
    controller->setVloumn(50);
    EXPECT_FLOAT_EQ(dev::SystemVolume::shared()->volume(), 0.5f);
    EXPECT_FLOAT_EQ(controller->getVloumn(), 50.0f);
}

// Queue rates: 32000 Hz both ways with the 4k flag, else 16000 Hz out and 8000 Hz in.
TEST_F(CorvaAudioController, QueueRatesFollowTheFourKFlag) {
    struct Case {
        int mode;
        double out, in;
    } cases[] = {{0, 16000, 8000}, {3, 16000, 8000}, {2, 32000, 32000}};
    plugAndOpen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        controller->setCommmunicatinMode(c.mode);
        controller->Request_BatLevel();
        controller->StartRec();
        EXPECT_EQ(controller->player().sampleRate(), c.out);
        EXPECT_EQ(controller->recorder().sampleRate(), c.in);
        controller->StopRec();
    }
}

// The empty command is the 4-byte F2F frame: 64 + 16 × 143 = 2352 samples, played as three buffers of 735
// and a fourth holding the last 147 and silence.
TEST_F(CorvaAudioController, PlayerDrainsTheLastPartialBuffer) {
    plugAndOpen();
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    jack->captureFor(20000);
    ASSERT_EQ(controller->playCmd(""), 0);
    world().advance(1s);
    const auto played = jack->capturedOutput();
    ASSERT_EQ(played.size(), 4 * AQPlayer::kPerBuffer);
    EXPECT_NE(played[2351], 0);
    for (size_t i = 2352; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << i;
    EXPECT_FALSE(controller->player().isRunning());
}

// "000200030000" fires at 3 s plus the deadline latency; a zero time-out on the next pass.
TEST_F(CorvaAudioController, ReplyTimerTakesTheCommandsTimeOut) {
    plugAndOpen();
    reader->model()->silence(0x02, 0x00);
    controller->setCommmunicatinMode(0);
    ASSERT_EQ(controller->playCmd("000200030000"), 0);
    world().advance(3s);
    EXPECT_TRUE(listener->replies().empty());
    world().advance(fnd::kDeadlineLatency);
    EXPECT_EQ(listener->replies(), std::vector<std::string>{"dataArrive none -3 @main"});

    listener->clear();
    ASSERT_EQ(controller->playCmd("000200000000"), 0);
    world().runUntilIdle();
    EXPECT_EQ(listener->replies(), std::vector<std::string>{"dataArrive none -3 @main"});
    EXPECT_FALSE(controller->replyTimerArmed());
}

TEST_F(CorvaAudioController, SilentReaderGivesTheTimersReport) {
    struct Case {
        const char* name;
        int mode;
        std::function<int(vcom&)> command;
        std::vector<std::string> events;
    } cases[] = {
        {"KSN", 7, [](vcom& v) { return v.Request_GetKsn(); }, {"onError -3 命令获取失败 @main"}},
        {"extended KSN in mode 0", 0, [](vcom& v) { return v.Request_GetExtKsn(); }, {"dataArrive none -3 @main"}},
        {"extended KSN in mode 2", 2, [](vcom& v) { return v.Request_GetExtKsn(); }, {"onTimeout @main"}},
    };
    plugAndOpen();
    reader->model()->silence(0x02, 0x00);
    reader->model()->silence(0x02, 0x80);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->setCommmunicatinMode(c.mode);
        if (c.mode == 7) controller->setMode(0, 0);
        ASSERT_EQ(c.command(*controller), 0);
        controller->StartRec();
        world().advance(5s);
        EXPECT_EQ(listener->replies(), c.events);
        EXPECT_FALSE(controller->commands().context().snapshot().corva_getksn);
        controller->StopRec();
        listener->clear();
    }
}

// Mode 0 sends FSK and receives F2F: the reader hears the MAC'd FSK frame and the record comes on the
// capture thread.
TEST_F(CorvaAudioController, ExtendedKsnOverFskAndF2F) {
    plugAndOpen();
    controller->setCommmunicatinMode(0);
    ASSERT_EQ(controller->Request_GetExtKsn(), 0);
    controller->StartRec();
    ASSERT_TRUE(waitFor("dataArrive"));
    EXPECT_EQ(listener->replies(),
              std::vector<std::string>{"dataArrive 0280/00 psamNo=5152535455565758 hardSerialNo=2122232425262728292a 0 @corva.capture"});
    const auto heard = reader->heard();
    ASSERT_EQ(heard.size(), 1u);
    // Under the shipped key; computed independently.
    EXPECT_EQ(fnd::toHex(heard[0].frame, false), "4d000a000280040000" "5d4e1608" "cc");
    EXPECT_EQ(heard[0].modem, sim::SimCorvaReader::Modem::Fsk);
    std::array<uint8_t, 8> psam{};
    std::array<uint8_t, 10> serial{};
    ASSERT_TRUE(controller->GetExtKsnRetData(psam, serial));
    EXPECT_EQ(fnd::toHex(psam, false), "5152535455565758");
    EXPECT_EQ(fnd::toHex(serial, false), "2122232425262728292a");
    EXPECT_FALSE(controller->replyTimerArmed());
}

TEST_F(CorvaAudioController, CardNumberOverFskBothWays) {
    plugAndOpen();
    reader->setReplyModem(sim::SimCorvaAudioReader::ReplyModem::Fsk);
    controller->setCommmunicatinMode(3);
    ASSERT_EQ(controller->Request_GetCardNo(20), 0);
    controller->StartRec();
    ASSERT_TRUE(waitFor("dataArrive"));
    EXPECT_EQ(listener->replies(),
              std::vector<std::string>{"dataArrive 0300/00 cardNo=36323232303231323334353637383930 0 @corva.capture"});
    EXPECT_FALSE(controller->recorder().isRunning());
}

// Chip commands over the 4k modem in mode 2: the device kind on main, and the EMV result (layout B) after
// the reader's wait, delivered on main while the capture thread waits.
TEST_F(CorvaAudioController, ChipCommandsOverFourK) {
    plugAndOpen();
    controller->setCommmunicatinMode(2);
    reader->model()->setEmvLayout(sim::SimCorvaReader::EmvLayout::B);
    ASSERT_EQ(controller->getTerminalType(), 0);
    controller->StartRec();
    ASSERT_TRUE(waitFor("onDeviceKind"));
    world().runUntilIdle();
    EXPECT_EQ(listener->replies(), std::vector<std::string>{"onDeviceKind 5 @main"});
    controller->StopRec();
    listener->clear();

    const uint8_t ctrl[] = {0x00, 0x00, 0x00, 0x0A};
    Transactioninfo info;
    ASSERT_EQ(controller->stat_ChipSwiper(1, 1, 1, 1, ctrl, {}, {}, {}, 60, info), 0);
    controller->StartRec();
    ASSERT_TRUE(waitFor("onDecodeCompleted"));
    world().runUntilIdle();
    EXPECT_EQ(listener->replies(), (std::vector<std::string>{"onWaitingForCardSwipe @corva.capture",
                                                             "onDecodeCompleted 6222021234567890 2512 @main"}));
}

// The card read: the reader's 0x80 reply first, then the card data; on F2F (code 0x93) and on 4k.
TEST_F(CorvaAudioController, CardReadWaitsForTheCardThenDelivers) {
    struct Case {
        const char* name;
        int mode;
    } cases[] = {{"F2F", 7}, {"4k", 2}};
    plugAndOpen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->setCommmunicatinMode(c.mode);
        controller->setMode(0, 0);
        ASSERT_EQ(controller->Request_ExtCtrlConOper(1, 1, 1, 1, 31, {}, {}, {}, 60), 0);
        controller->StartRec();
        ASSERT_TRUE(waitFor("dataArrive"));
        EXPECT_EQ(listener->replies(),
                  (std::vector<std::string>{
                      "onWaitingForCardSwipe @corva.capture",
                      "dataArrive 0293/00 psamNo=5152535455565758 hardSerialNo=2122232425262728292a "
                      "cardEncryption=c1c2c3c4c5c6c7c8 trackEncryption=d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8 "
                      "pin=3132333435363738 mac=f1f2f3f4f5f6f7f8 0 @corva.capture"}));
        controller->StopRec();
        listener->clear();
    }
}

// Two replies in one burst: the 4k demodulator queues both frames and the capture takes one per block.
TEST_F(CorvaAudioController, TwoRepliesAtOnceOverFourK) {
    plugAndOpen();
    reader->setRepliesAtOnce(true);
    controller->setCommmunicatinMode(2);
    ASSERT_EQ(controller->Request_ExtCtrlConOper(3, 1, 1, 1, 31, {}, {}, {}, 60), 0);
    controller->StartRec();
    ASSERT_TRUE(waitFor("dataArrive"));
    EXPECT_EQ(listener->replies(),
              (std::vector<std::string>{"onWaitingForCardSwipe @corva.capture",
                                        "dataArrive 0293/00 trackPlaintext=d1d2d3d4d5d6d7d8d9dadbdcdddedfe0e1e2e3e4e5e6e7e8 "
                                        "cardNo=36323232303231323334353637383930 0 @corva.capture"}));
}

// The swipe result is delivered on main while the capture thread waits for it (the capture still runs);
// StopRec from that callback returns without waiting for the capture thread.
TEST_F(CorvaAudioController, SwipeResultOnMainWhileTheCaptureThreadWaits) {
    struct Case {
        int ctrlmode;
    } cases[] = {{0}, {11}};
    plugAndOpen();
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ctrlmode);
        bool captureRunning = false;
        listener->duringDecode = [&] {
            captureRunning = controller->recorder().isRunning();
            controller->StopRec();
        };
        const uint8_t random[] = {0xA1, 0xA2};
        ASSERT_EQ(controller->startDetector(c.ctrlmode, random, {}, 20), 0);
        controller->StartRec();
        ASSERT_TRUE(waitFor("onDecodeCompleted"));
        world().runUntilIdle();
        EXPECT_EQ(listener->replies(), std::vector<std::string>{"onDecodeCompleted 6222021234567890 2512 @main"});
        EXPECT_TRUE(captureRunning);
        EXPECT_FALSE(controller->recorder().isRunning());
        listener->clear();
    }
}

// On the F2F modem a cancel (0x0A) and a reader time-out (0x01) bypass the parser; the reply timer stops.
TEST_F(CorvaAudioController, F2FStatusPreChecks) {
    struct Case {
        uint8_t status;
        const char* event;
    } cases[] = {{0x0A, "dataArrive 0000/0a 0 @corva.capture"}, {0x01, "onTimeout @corva.capture"}};
    plugAndOpen();
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        reader->model()->respondStatus(0x02, 0x93, c.status);
        ASSERT_EQ(controller->Request_ExtCtrlConOper(1, 1, 1, 1, 31, {}, {}, {}, 60), 0);
        controller->StartRec();
        world().advance(70s);
        EXPECT_EQ(listener->replies(), std::vector<std::string>{c.event});
        EXPECT_TRUE(controller->recorder().isRunning()) << "capture goes on";
        controller->StopRec();
        listener->clear();
    }
}

// A read the reader has taken (its "waiting" reply came) stays open for the card no longer than the read's own
// wait and a margin: a card reply lost on the line ends it with the timer's report, while the reader's own
// time-out, when it comes, ends it alone.
TEST_F(CorvaAudioController, ACardReplyLostAfterTheWaitingReplyEndsInTheTimersReport) {
    struct Case {
        const char* name;
        int mode;
        bool swipe;  // the 02/03 swipe read, else the 02/93 card read
        int seconds;
        bool cardLost;  // the card given and its reply lost; else no card
        std::vector<std::string> events;
    } cases[] = {
        {"swipe read, its card lost", 7, true, 15, true,
         {"onWaitingForCardSwipeForDeZero @corva.capture", "dataArrive none -3 @main"}},
        {"card read, its card lost", 7, false, 60, true,
         {"onWaitingForCardSwipe @corva.capture", "dataArrive none -3 @main"}},
        {"card read over 4k, its card lost", 2, false, 60, true,
         {"onWaitingForCardSwipe @corva.capture", "onTimeout @main"}},
        {"card read, no card", 7, false, 60, false,
         {"onWaitingForCardSwipe @corva.capture", "onTimeout @corva.capture"}},
    };
    plugAndOpen();
    reader->model()->setSwipeWaits(true);
    reader->model()->setCardPerRead(true);
    std::weak_ptr<sim::SimCorvaAudioReader> weak = reader;
    // The card's reply (longer than a status reply) is lost as it goes.
    reader->setLinkTap([weak](bool fromReader, const fnd::Bytes& data) {
        if (auto r = weak.lock(); r && fromReader && data.size() > 6) r->setSilent(true);
    });
    const uint8_t random[] = {0x01, 0x02, 0x03};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        controller->setCommmunicatinMode(c.mode);
        controller->setMode(0, 0);
        ASSERT_EQ(c.swipe ? controller->startDetector(11, random, {}, c.seconds)
                          : controller->Request_ExtCtrlConOper(1, 1, 1, 1, 31, {}, {}, {}, c.seconds),
                  0);
        controller->StartRec();
        ASSERT_TRUE(waitFor("onWaitingForCardSwipe"));
        if (c.cardLost) reader->presentCard();
        world().advance(std::chrono::seconds(c.seconds - 1));
        EXPECT_EQ(listener->replies(), std::vector<std::string>{c.events.front()}) << "the read's own wait first";
        world().advance(20s);
        EXPECT_EQ(listener->replies(), c.events);
        controller->StopRec();
        reader->setSilent(false);
        listener->clear();
    }
    reader->setLinkTap({});
}

TEST_F(CorvaAudioController, NoMicrophoneRefusesCommandsAndCapture) {
    struct Case {
        int mode;
        std::vector<std::string> events;
    } cases[] = {
        {0, {"dataArrive none -2 @main", "onError -2 耳机未插入 @main"}},
        {2, {"onError -2 耳机未插入 @main"}},
    };
    plugAndOpen({}, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        controller->setCommmunicatinMode(c.mode);
        EXPECT_EQ(controller->Request_GetExtKsn(), -1);
        EXPECT_EQ(listener->events(), c.events);
        EXPECT_FALSE(controller->replyTimerArmed());
        listener->clear();
    }
    controller->StartRec();
    EXPECT_EQ(listener->events(), std::vector<std::string>{"onError -2 耳机未插入 @main"});
    EXPECT_FALSE(controller->recorder().isRunning());
    world().advance(5s);
    EXPECT_TRUE(reader->heard().empty());
}

// Three pages, each sent when the reader's acknowledgement asks for it.
TEST_F(CorvaAudioController, PrintJobRunsOnTheReadersAcknowledgements) {
    plugAndOpen();
    controller->setCommmunicatinMode(2);
    const std::string line = "11" + std::string(98, 'x');
    ASSERT_EQ(controller->rmPrint3(std::vector<std::string>(5, line), 1, 0), 0);
    controller->StartRec();
    world().advance(20s);
    std::vector<std::string> pages;
    for (const auto& heard : reader->heard()) pages.push_back(fnd::toHex(fnd::ByteView(heard.command).first(7), false));
    EXPECT_EQ(pages, (std::vector<std::string>{"000b011900cb13", "000b011900cb23", "000b0119006733"}));
    // The acknowledgements of the second page (the last one is sent) and of the third end with the record.
    EXPECT_EQ(listener->replies(), std::vector<std::string>(2, "dataArrive 0b01/00 0 @corva.capture"));
    EXPECT_FALSE(controller->replyTimerArmed());
}

// The second command stops the first one's playback before it is modulated: the reader hears the first cut
// short (no frame) and the second whole, and answers it.
TEST_F(CorvaAudioController, BackToBackCommandsDoNotTear) {
    plugAndOpen();
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    ASSERT_EQ(controller->Request_GetExtKsn(), 0);
    world().advance(50ms);
    ASSERT_EQ(controller->Request_GetCardNo(20), 0);
    controller->StartRec();
    ASSERT_TRUE(waitFor("dataArrive"));
    const auto heard = reader->heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(fnd::toHex(heard[0].command, false), "000300140000");
    EXPECT_EQ(listener->replies(),
              std::vector<std::string>{"dataArrive 0300/00 cardNo=36323232303231323334353637383930 0 @corva.capture"});
}

// A reply too short for the parser is reported as an unreadable reply instead of leaving the caller waiting.
TEST_F(CorvaAudioController, ShortReplyIsReportedUnreadable) {
    plugAndOpen();
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    reader->model()->script(0x02, 0x80, {{fnd::Bytes{0x00}, {}}});
    ASSERT_EQ(controller->Request_GetExtKsn(), 0);
    controller->StartRec();
    world().advance(10s);
    EXPECT_EQ(listener->replies(), std::vector<std::string>{"dataArrive none -1 @corva.capture"});
    EXPECT_EQ(controller->retdatalen(), 5);
}

// A busy phone: the capture thread is held up while the reader answers. The audio keeps its pace, so every
// buffer reaches the capture thread late, in a burst, and the reply the reader sent within the command's
// time-out is read: the time-out counts the reader's audio, not the time the capture thread was away. Audio
// that comes while the recorder is full is lost, and the command then times out rather than reading the
// audio on both sides of the gap as one reply.
TEST_F(CorvaAudioController, ACaptureThreadHeldUpReadsTheReplyThatCameInTime) {
    const auto ringFull = fnd::Duration(std::chrono::seconds(AQRecorder::kMaxLagSeconds));
    struct Case {
        const char* name;
        int timeOutSeconds;
        fnd::Duration heldUp;
        fnd::Duration latency;
        std::vector<std::string> events;
    } cases[] = {
        {"held past the time-out", 1, 1500ms, 250ms, {"onGetKsnCompleted", "onGetKsnAndVersionCompleted"}},
        {"reply after eight buffers", 5, 4s, 2s, {"onGetKsnCompleted", "onGetKsnAndVersionCompleted"}},
        {"reply lost while the recorder was full", 15, ringFull + 2s, ringFull + 1s, {"onError -3 命令获取失败"}},
    };
    plugAndOpen();
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reader->setLatency(c.latency);
        const std::string command = fnd::format("000200%02X0000", c.timeOutSeconds);
        controller->commands().context().update([](CorvaCommandValues& v) { v.corva_getksn = true; });
        const fnd::Duration heldUp = c.heldUp;
        fnd::performOnThread(controller->recorder().captureThread(), [heldUp] { fnd::sleepFor(heldUp); }, false);
        ASSERT_EQ(controller->playCmd(command), 0);
        controller->StartRec();
        world().advance(std::max(c.heldUp, c.latency) + std::chrono::seconds(c.timeOutSeconds) + 1s);
        EXPECT_EQ(byPrefix(listener->replies(), c.events), c.events);
        EXPECT_FALSE(controller->replyTimerArmed());
        controller->StopRec();
        world().runUntilIdle();
        listener->clear();
    }
    reader->setLatency(250ms);
}

// A capture that catches up only part way: the capture thread is held up past the time-out, and when it runs
// again the phone's input has handed over only the start of the late audio (its own thread was held up too);
// the rest follows a second later. The time-out waits for the audio up to it, whatever comes in between: a
// reply sent in time is read, and a reply sent too late times out, and only once the capture has reached the
// time-out.
TEST_F(CorvaAudioController, ACaptureCatchingUpPartWayWaitsForTheAudioUpToTheTimeOut) {
    constexpr int kTimeOutSeconds = 3;
    struct Case {
        const char* name;
        fnd::Duration latency;
        std::vector<std::string> events;  // prefixes, in order
    } cases[] = {
        {"reply in time, in the rest", 1500ms, {"onGetKsnCompleted", "onGetKsnAndVersionCompleted"}},
        {"reply after the time-out", 3500ms, {"onError -3 命令获取失败", "onGetKsnCompleted", "onGetKsnAndVersionCompleted"}},
    };
    plugAndOpen();
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reader->setLatency(c.latency);
        const auto start = fnd::Clock::now();
        controller->commands().context().update([](CorvaCommandValues& v) { v.corva_getksn = true; });
        fnd::performOnThread(controller->recorder().captureThread(), [] { fnd::sleepFor(3500ms); }, false);
        ASSERT_EQ(controller->playCmd(fnd::format("000200%02X0000", kTimeOutSeconds)), 0);
        controller->StartRec();
        // The input queue hands over its buffers on time for 0.6 s, then is held up until 4.5 s.
        world().advance(600ms);
        const auto input = controller->recorder().queue();
        ASSERT_TRUE(input);
        fnd::performOnThread(input->thread(), [] { fnd::sleepFor(3900ms); }, false);
        // The capture thread has run again (3.5 s) with the start of the late audio only.
        world().advance(start + 4400ms - fnd::Clock::now());
        EXPECT_EQ(listener->replies(), std::vector<std::string>{}) << "the audio up to the time-out has not come";
        EXPECT_TRUE(controller->replyTimerArmed());
        world().advance(3s);
        EXPECT_EQ(byPrefix(listener->replies(), c.events), c.events);
        EXPECT_FALSE(controller->replyTimerArmed());
        EXPECT_EQ(controller->recorder().lostBuffers(), 0u);
        controller->StopRec();
        world().runUntilIdle();
        listener->clear();
    }
    reader->setLatency(250ms);
}

// A busy machine holds up the simulated reader's own thread: it decodes the command and renders its reply
// after the reply's time has passed on the phone's input. The reply then starts at the next sample the phone
// takes, whole, as from a reader slower to answer; it is never cut nor lost.
TEST_F(CorvaAudioController, AReaderHeldUpSendsItsWholeReplyLate) {
    struct Case {
        const char* name;
        fnd::Duration heldUp;
    } cases[] = {{"reply due while held", 450ms}, {"reply over while held", 1500ms}};
    plugAndOpen();
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fnd::Duration heldUp = c.heldUp;
        fnd::performOnThread(reader->thread(), [heldUp] { fnd::sleepFor(heldUp); }, false);
        ASSERT_EQ(controller->Request_GetKsn(), 0);
        controller->StartRec();
        ASSERT_TRUE(waitFor("onGetKsnAndVersionCompleted", 3s)) << ::testing::PrintToString(listener->replies());
        EXPECT_FALSE(listener->saw("onError")) << ::testing::PrintToString(listener->replies());
        controller->StopRec();
        world().runUntilIdle();
        listener->clear();
    }
}

// A busy machine holds up the phone's output queue in the middle of a command: the rest of the command reaches
// the reader late, and the reader, which hears silence only when the phone's output has ended, still takes it
// as one command and answers it.
TEST_F(CorvaAudioController, AnOutputHeldUpMidCommandIsStillOneCommand) {
    plugAndOpen();
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    ASSERT_EQ(controller->Request_GetKsn(), 0);
    controller->StartRec();
    auto queue = controller->player().queue();
    ASSERT_TRUE(queue);
    // Held after its third buffer (735 samples at 16000 Hz each), inside the command's frame.
    world().advance(95ms);
    fnd::performOnThread(queue->thread(), [] { fnd::sleepFor(300ms); }, false);
    ASSERT_TRUE(waitFor("onGetKsnAndVersionCompleted", 3s)) << ::testing::PrintToString(listener->replies());
    EXPECT_EQ(reader->heard().size(), 1u);
    EXPECT_EQ(reader->rejected(), 0u);
    controller->StopRec();
}

// The reader sends one thing at a time: a reply already on the wire when the next command comes is sent to
// its end, and the next command's reply follows it instead of sounding over it.
TEST_F(CorvaAudioController, RepliesGoOnTheWireOneAfterAnother) {
    plugAndOpen();
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    reader->model()->script(0x02, 0x00, {{sim::SimCorvaReader::replyData(0x02, 0x00, 0x00, fnd::Bytes(80, 0x11)), {}}});
    controller->StartRec();
    ASSERT_EQ(controller->playCmd("000200030000"), 0);
    world().advance(500ms);
    ASSERT_EQ(controller->Request_GetCardNo(20), 0);
    world().advance(3s);
    ASSERT_EQ(reader->heard().size(), 2u);
    const auto events = listener->replies();
    ASSERT_FALSE(events.empty());
    EXPECT_FALSE(listener->saw("dataArrive none")) << ::testing::PrintToString(events);
    EXPECT_EQ(events.back(), "dataArrive 0300/00 cardNo=36323232303231323334353637383930 0 @corva.capture");
    controller->StopRec();
}

// The zero time-out of f2f_getksn reports -3 on the next pass; the reply that follows is still delivered.
TEST_F(CorvaAudioController, ZeroTimeOutKsnReportsATimeOutBeforeItsReply) {
    plugAndOpen();
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    ASSERT_EQ(controller->f2f_getksn(), 0);
    controller->StartRec();
    ASSERT_TRUE(waitFor("onGetKsnAndVersionCompleted"));
    const auto events = listener->replies();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "dataArrive none -3 @main");
    EXPECT_TRUE(events[1].starts_with("onGetKsnCompleted 0102")) << events[1];
}

// A reply that arrives with a wrong check ends the command at once as unreadable, on the capture thread; the
// command's timer does not report it again.
TEST_F(CorvaAudioController, AGarbledReplyEndsTheCommandAsUnreadable) {
    plugAndOpen({.gain = 0.6, .seed = 1});
    reader->setBadXor(true);
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    ASSERT_EQ(controller->Request_GetExtKsn(), 0);
    controller->StartRec();
    world().advance(2s);
    EXPECT_EQ(listener->replies(), std::vector<std::string>{"dataArrive none -1 @corva.capture"});
    world().advance(5s);
    EXPECT_EQ(listener->replies(), std::vector<std::string>{"dataArrive none -1 @corva.capture"});
    controller->StopRec();
}

// A swipe read that ends on its garbled "waiting" reply is followed at once by the next one: the reader takes
// the new command in place of the old read, so the card it was about to send for the old one never comes, and
// the new read gets its own "waiting" and card (given once it asks: until the phone's next command the reader's
// read still has the card it sent).
TEST_F(CorvaAudioController, ANewReadReplacesTheReadersUnsentReplies) {
    plugAndOpen();
    reader->model()->setSwipeWaits(true);
    reader->model()->setCardPerRead(true);
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    const uint8_t random[] = {0x01, 0x02, 0x03};
    reader->setBadXor(true);
    reader->presentCard();
    world().runUntilIdle();
    ASSERT_EQ(controller->startDetector(11, random, {}, 15), 0);
    controller->StartRec();
    ASSERT_TRUE(waitFor("dataArrive"));
    EXPECT_EQ(listener->replies(), std::vector<std::string>{"dataArrive none -1 @corva.capture"});
    controller->StopRec();
    listener->clear();

    reader->setBadXor(false);
    ASSERT_EQ(controller->startDetector(11, random, {}, 15), 0);
    controller->StartRec();
    ASSERT_TRUE(waitFor("onWaitingForCardSwipeForDeZero"));
    reader->presentCard();
    ASSERT_TRUE(waitFor("onDecodeCompleted"));
    world().advance(3s);
    EXPECT_EQ(listener->replies(), (std::vector<std::string>{"onWaitingForCardSwipeForDeZero @corva.capture",
                                                             "onDecodeCompleted 6222021234567890 2512 @main"}));
    controller->StopRec();
}

// A card swiped for a swipe read that the person cancels in the same instant (the capture stopped, the read
// ended at the reader, the reply in flight dropped), or a little later while the swipe's reply is still on the
// line, and a new swipe read started at once: the reply the reader sent for the read cancelled began before
// the new read's command had been played, so it is no answer to it. The new read hears only its own card.
TEST_F(CorvaAudioController, ASwipeForAReadGivenUpIsNotTakenByTheNextRead) {
    const uint8_t random[] = {0x01, 0x02, 0x03};
    for (auto givenUpAfter : {0ms, 30ms, 100ms}) {
        SCOPED_TRACE(givenUpAfter.count());
        reader = sim::SimCorvaAudioReader::create();
        reader->model()->setSwipeWaits(true);
        reader->model()->setCardPerRead(true);
        reader->model()->setCardNumber("6222021234567890");
        plugAndOpen();
        controller->setMode(0, 0);
        ASSERT_EQ(controller->startDetector(11, random, {}, 15), 0);
        controller->StartRec();
        ASSERT_TRUE(waitFor("onWaitingForCardSwipe"));
        listener->clear();

        reader->presentCard();
        world().runUntilIdle();
        world().advance(givenUpAfter);
        controller->StopRec();
        ASSERT_EQ(controller->Request_Exit(), 0);
        controller->dropReplyInFlight();
        controller->StopRec();
        ASSERT_EQ(controller->startDetector(11, random, {}, 15), 0);
        controller->StartRec();
        world().advance(3s);
        EXPECT_FALSE(listener->saw("onDecodeCompleted")) << ::testing::PrintToString(listener->replies());
        EXPECT_FALSE(listener->saw("dataArrive")) << ::testing::PrintToString(listener->replies());
        EXPECT_TRUE(listener->saw("onWaitingForCardSwipe")) << ::testing::PrintToString(listener->replies());

        listener->clear();
        reader->model()->setCardNumber("6222029876543210");
        reader->presentCard();
        ASSERT_TRUE(waitFor("onDecodeCompleted"));
        world().runUntilIdle();
        EXPECT_EQ(listener->replies(), std::vector<std::string>{"onDecodeCompleted 6222029876543210 2512 @main"});
        controller->StopRec();
        jack->unplug();
        world().advance(1s);
        listener->clear();
    }
}

// The swiper pulled out at any moment of a card read, its reply cut wherever it was, and plugged in again:
// the next capture hears the next reply whole, so the reader number that finds the swiper again comes.
TEST_F(CorvaAudioController, AReplyCutByThePlugLeavesNothingForTheNextCapture) {
    const uint8_t random[] = {0x01, 0x02, 0x03};
    for (int tenths = 2; tenths <= 24; ++tenths) {
        SCOPED_TRACE(tenths);
        reader = sim::SimCorvaAudioReader::create();
        reader->model()->setSwipeWaits(true);
        reader->model()->setCardPerRead(true);
        plugAndOpen({.gain = 0.6, .noiseSigma = 100, .seed = 3});
        controller->setMode(0, 0);
        reader->presentCard();
        world().runUntilIdle();
        ASSERT_EQ(controller->startDetector(11, random, {}, 15), 0);
        controller->StartRec();
        world().advance(std::chrono::milliseconds(100 * tenths));
        jack->unplug();
        world().runUntilIdle();
        controller->StopRec();
        world().advance(1s);

        reader = sim::SimCorvaAudioReader::create();
        jack->plug(reader, {.gain = 0.6, .noiseSigma = 100, .seed = 3});
        world().runUntilIdle();
        controller->MicIn();
        listener->clear();
        controller->setMode(0, 0);
        ASSERT_EQ(controller->Request_GetKsn(), 0);
        controller->StartRec();
        EXPECT_TRUE(waitFor("onGetKsnCompleted", 5s)) << ::testing::PrintToString(listener->replies());
        EXPECT_FALSE(listener->saw("dataArrive")) << ::testing::PrintToString(listener->replies());
        controller->StopRec();
        jack->unplug();
        world().advance(1s);
    }
}

// What the reader or the line does wrong without a reply ends in the reply timer's report.
TEST_F(CorvaAudioController, FaultsEndInTheTimersReport) {
    struct Case {
        const char* name;
        std::function<void(CorvaAudioController&)> arrange;
        sim::ChannelConfig channel;
    } cases[] = {
        {"unplugged mid-command", [](auto& t) { t.reader->unplugAfterCommand(t.jack); }, {.gain = 0.6, .seed = 2}},
        {"unpowered reader", [](auto& t) { t.reader->setMinimumVolume(0.8f); }, {.gain = 0.6, .seed = 4}},
        // Last: the F2F burst it holds open ends, with the reply, once the offset goes.
        {"large DC offset", [](auto&) {}, {.gain = 0.6, .noiseSigma = 100, .dcOffset = 3000, .seed = 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reader = sim::SimCorvaAudioReader::create();
        plugAndOpen(c.channel);
        c.arrange(*this);
        controller->setCommmunicatinMode(7);
        controller->setMode(0, 0);
        ASSERT_EQ(controller->Request_GetExtKsn(), 0);
        controller->StartRec();
        world().advance(5s);
        const auto events = listener->replies();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "dataArrive none -3 @main");
        controller->StopRec();
    }
}

// The F2F threshold adapts to a full-scale reply; a reply far below it is missed and times out.
TEST_F(CorvaAudioController, QuietReplyAfterAFullScaleOneIsMissed) {
    plugAndOpen({.gain = 1.0, .noiseSigma = 30, .seed = 5});
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    reader->setLevel(32000);
    ASSERT_EQ(controller->Request_GetExtKsn(), 0);
    controller->StartRec();
    ASSERT_TRUE(waitFor("dataArrive"));
    listener->clear();
    reader->setLevel(1200);
    ASSERT_EQ(controller->Request_GetExtKsn(), 0);
    controller->StartRec();
    world().advance(5s);
    EXPECT_EQ(listener->replies(), std::vector<std::string>{"dataArrive none -3 @main"});
}

// A command the modem cannot carry plays nothing and is answered at once as a silent reader would be.
TEST_F(CorvaAudioController, RefusedCommandIsReportedAtOnce) {
    plugAndOpen();
    controller->setCommmunicatinMode(7);
    controller->setMode(0, 0);
    struct Case {
        const char* name;
        std::string hex;
    } cases[] = {{"not hex", "0002zz030000"}, {"over the F2F frame", "000b011901" + std::string(800, '0')}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controller->playCmd(c.hex), -1);
        world().runUntilIdle();
        EXPECT_EQ(listener->replies(), std::vector<std::string>{"dataArrive none -3 @main"});
        EXPECT_FALSE(controller->replyTimerArmed());
        EXPECT_FALSE(controller->player().isRunning());
        listener->clear();
    }
}

TEST(CorvaReplyAccess, PayloadCopiesStayInsideTheReplyAndTheOutputs) {
    struct Case {
        const char* name;
        std::string reply;
        int pin;                 // GetEnPinData
        int cipher;              // getEn23CiDao
        std::string cd, pan, rand;
    } cases[] = {
        {"short", "6d0005000205", 0, -1, "", "", ""},
        {"payload, PAN and random", "6d0000000205000002a1a2b1b2b3b4b5b6b7b802c1c2", 2, 0, "a1a2", "b1b2b3b4b5b6b7b8", "c1c2"},
        {"no random", "6d0000000205000002a1a2b1b2b3b4b5b6b7b8", 2, 0, "a1a2", "b1b2b3b4b5b6b7b8", ""},
        {"payload past the end", "6d00000002050000ffa1a2", -1, -1, "", "", ""},
        {"random past the end", "6d0000000205000002a1a2b1b2b3b4b5b6b7b809c1c2", 2, -1, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = *fnd::fromHex(c.reply);
        std::array<uint8_t, 50> pin{}, cd{}, rand{};
        std::array<uint8_t, 8> pan{};
        EXPECT_EQ(vcom::GetEnPinData(reply, pin), c.pin);
        int cdLen = -5, randLen = -5;
        EXPECT_EQ(vcom::getEn23CiDao(reply, cd, cdLen, pan, rand, randLen), c.cipher);
        EXPECT_EQ(fnd::toHex(fnd::ByteView(cd).first(size_t(cdLen)), false), c.cd);
        EXPECT_EQ(fnd::toHex(fnd::ByteView(rand).first(size_t(randLen)), false), c.rand);
        if (c.cipher == 0) {
            EXPECT_EQ(fnd::toHex(pan, false), c.pan);
        }
    }
}

TEST_F(CorvaAudioController, CallbacksAndTheReaderAllocateNothingInRealTime) {
    NEEDS_ALLOCATION_COUNTING();
    plugAndOpen();
    controller->setCommmunicatinMode(2);
    const uint64_t before = fnd::realtimeAllocationCount();
    ASSERT_EQ(controller->Request_GetExtKsn(), 0);
    controller->StartRec();
    ASSERT_TRUE(waitFor("dataArrive"));
    EXPECT_EQ(fnd::realtimeAllocationCount(), before);
}

}  // namespace
}  // namespace corva::testing
