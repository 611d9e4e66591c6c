/*
 * Drives the Bluetooth communication manager against a simulated radio and reader, and checks what
 * it writes and what its listeners hear. The fixture installs the radio, adds the reader and
 * connects a recording listener; a test then opens the link, issues commands and moves simulated
 * time forward, since searches, opens and replies all run on timers. Reassembly of reply frames
 * and the framing of commands are tested apart, without a radio. Expected times are exact: an
 * event is shown to be absent just before its deadline and present just after it.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/corva/CorvaBleFrame.h"
#include "reader/corva/CorvaCommunicationManagerBase.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/corva/SimCorvaBleReader.h"

namespace corva {
namespace {

using namespace std::chrono_literals;
using ::fnd::testing::world;
using sim::SimCorvaBleReader;
// Slack added to a deadline before its event is expected. Advancing by the bare deadline must
// still show nothing, and the extra L lets the timer fire.
constexpr fnd::Duration L = fnd::kDeadlineLatency;
constexpr const char* kId = "8E2F0A11-5C3D-4B7E-9A10-22C3D4E5F601";

// Lower-case digits without separators, the form in which the expected writes are spelled.
std::string hex(fnd::ByteView b) { return fnd::toHex(b, false); }

// Everything the manager's listeners hear, with the thread it arrived on.
struct Listener : CommunicationCallBack, DeviceSearchListener {
    // Callbacks arrive on more than one thread, replies among them on the reply thread, so the
    // event and thread lists are guarded together.
    fnd::Mutex m;
    std::vector<std::string> events;
    std::vector<std::string> threads;
    // Not emptied by take(), so a test that counts readers over several searches has to clear it
    // itself.
    std::vector<dev::BlePeripheralPtr> found;
    // Event and thread name are added under one lock, which keeps equal indexes in the two lists
    // talking about the same callback.
    void note(std::string e) {
        std::lock_guard lock(m);
        events.push_back(std::move(e));
        threads.push_back(fnd::Thread::current().name());
    }
    // Returns the events since the last call and forgets them. The explicit clear is needed
    // because a moved-from vector has no guaranteed content, and the thread names go too so that
    // the lists stay paired.
    std::vector<std::string> take() {
        std::lock_guard lock(m);
        auto out = std::move(events);
        events.clear();
        threads.clear();
        return out;
    }
    // A null record is written as "none", which is how a reply time-out with status -3 is told
    // apart from a parsed reply.
    void dataArrive(const CorvaReplyRecord* r, int status) override {
        note("dataArrive " + std::string(r ? "record " : "none ") + std::to_string(status));
    }
    void onTimeout() override { note("onTimeout"); }
    // The separating space is added even when the message is empty, so an expected event such as
    // "onError 0 " ends in a space.
    void onError(int code, const std::string& msg) override { note("onError " + std::to_string(code) + " " + msg); }
    void closeOk() override { note("closeOk"); }
    void discoverOneDevice(const dev::BlePeripheralPtr& p) override {
        found.push_back(p);
        note("found " + p->identifier());
    }
    // A std::map iterates in key order, which fixes the text: the identifier starts with a digit
    // and so comes before "mainKey".
    void discoverBLeDevice(const std::map<std::string, std::string>& d) override {
        std::string s = "device";
        for (auto& [k, v] : d) s += " " + k + "=" + v;
        note(s);
    }
    void discoverComplete() override { note("complete"); }
};

// Members are initialised in declaration order, so the simulated radio is installed before the
// reader is created and before SetUp obtains the manager. Tests that need another radio or reader
// replace these members, because openById and writes() work on whatever they currently hold.
class CorvaBluetoothTest : public ::testing::Test {
protected:
    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<SimCorvaBleReader> reader = SimCorvaBleReader::create(kId, "CORVA-BT 01");
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();
    std::shared_ptr<CorvaCommunicationManagerBase> manager;

    void SetUp() override {
        radio->add(reader->peripheralPtr());
        manager = CorvaCommunicationManagerBase::getInstance();
        manager->setCommunication(listener);
        // Runs the work already queued, so that a test does not start with start-up events still
        // pending.
        world().runUntilIdle();
    }
    // Opens the link and waits for the module check to end, which is recognised by TRANS_TX being
    // subscribed. Writes and events of the opening are then dropped, so a test sees only its own.
    // A failed ASSERT leaves just this helper, not the calling test.
    void openById() {
        ASSERT_EQ(manager->openDevice(std::string(kId), listener, 15000), 0);
        world().advance(1s);  // module check and notifications
        ASSERT_TRUE(reader->peripheral().subscribed(SimCorvaBleReader::kTransTx));
        reader->peripheral().clearWrites();
        listener->take();
    }
    // Marks a write to the air-patch characteristic with "air" and a write to anything else with
    // "rx". Writes the peripheral refused are kept and marked, so a lost command remains visible.
    std::vector<std::string> writes() {
        std::vector<std::string> out;
        for (auto& w : reader->peripheral().writes())
            out.push_back((w.characteristic == dev::BleUuid(SimCorvaBleReader::kAirPatch) ? "air " : "rx ") +
                          hex(w.data) + (w.accepted ? "" : " refused"));
        return out;
    }
};

TEST(CorvaBleFrame, ReassemblyAndCommandFrames) {
    const fnd::Bytes frame = SimCorvaBleReader::replyFrame(fnd::Bytes{0x00, 0x02, 0x03, 0x00, 0x00, 0x01, 0xAB});
    fnd::Bytes badXor = frame;
    // Flipping one bit of the last byte keeps the length right, so the check byte alone is wrong.
    badXor.back() ^= 1;
    auto cut = [](const fnd::Bytes& b, size_t from, size_t to) { return fnd::Bytes(b.begin() + from, b.begin() + to); };
    using O = CorvaBleFrame::Outcome;
    // One outcome is expected for each chunk, in the order the chunks are fed.
    struct Case {
        const char* what;
        std::vector<fnd::Bytes> chunks;
        std::vector<O> outcomes;
    } cases[] = {
        {"whole", {frame}, {O::Complete}},
        {"split", {cut(frame, 0, 4), cut(frame, 4, 8), cut(frame, 8, frame.size())}, {O::Pending, O::Pending, O::Complete}},
        {"header split", {cut(frame, 0, 2), cut(frame, 2, frame.size())}, {O::Pending, O::Complete}},
        {"over-long first chunk", {[&] { auto b = frame; b.push_back(0); return b; }()}, {O::LengthError}},
        {"over-long continuation", {cut(frame, 0, 4), [&] { auto b = cut(frame, 4, frame.size()); b.push_back(0); return b; }()},
         {O::Pending, O::LengthError}},
        {"bad XOR, then a new frame", {badXor, frame}, {O::CheckError, O::Complete}},
        {"non-m chunk while idle", {cut(frame, 4, frame.size()), fnd::Bytes{}, frame}, {O::Ignored, O::Ignored, O::Complete}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new reassembler for each case but a single one within it, so the cases with several
        // chunks also show that a bad or ignored chunk does not spoil the frame after it.
        CorvaBleFrame r;
        std::vector<O> got;
        for (auto& chunk : c.chunks) got.push_back(r.accept(chunk));
        EXPECT_EQ(got, c.outcomes);
        if (got.back() == O::Complete) {
            EXPECT_EQ(r.frame(), frame);
        }
        // Whether the last chunk completed the frame or was rejected, the reassembler must be idle
        // again, ready for a new first chunk.
        EXPECT_FALSE(r.accepting());
    }
    // Command frames; the check byte computed independently.
    EXPECT_EQ(hex(*corvaCommandFrame(fnd::Bytes{0x00, 0x02, 0x00, 0x04, 0x00, 0x00})), "4d00060002000400004d");
    // A frame adds a leading 4d, two length bytes and a final XOR over everything before it, four
    // bytes in all. A command of 2044 bytes thus makes a frame of 2048, the largest accepted, and
    // 2045 is refused.
    EXPECT_TRUE(corvaCommandFrame(fnd::Bytes(2044, 0)));
    EXPECT_FALSE(corvaCommandFrame(fnd::Bytes(2045, 0)));
    // Each byte is written as its decimal number and the numbers are joined: 35 gives 53, 30 gives
    // 48, 5f gives 95. The module check test uses a revision that begins with this same text.
    EXPECT_EQ(stringFromHexString("353035305f535050"), "5348534895838080");
    // Three digits do not make whole bytes, so there is no result rather than a partly converted
    // one.
    EXPECT_EQ(stringFromHexString("414"), std::nullopt);
}

TEST_F(CorvaBluetoothTest, SearchReportsNamedPeripheralsOnceAndEndsOnItsTimer) {
    // Advertises without a name. It must appear neither in the events nor in the device list,
    // which is expected to hold one entry.
    auto nameless = sim::SimPeripheral::create("A1A1A1A1-0000-4000-8000-000000000002");
    nameless->setAdvertisement({}, 100ms);
    radio->add(nameless);
    EXPECT_EQ(manager->searchDevices(listener, 15000), 0);
    world().advance(2s);
    // Renamed: the list keeps one entry, with the new name, and nothing more is reported.
    reader->peripheral().setAdvertisement({.localName = "CORVA-BT 02", .serviceUuids = {}, .manufacturerData = {}});
    world().advance(2s);
    EXPECT_EQ(listener->take(), (std::vector<std::string>{"found " + std::string(kId),
                                                          "device " + std::string(kId) + "=CORVA-BT 01 mainKey=" + kId}));
    ASSERT_EQ(manager->link().devicesList().size(), 1u);
    // The sum is 10 s, on top of the 4 s already passed. The 15 s search must still be silent here
    // and end in the next step.
    world().advance(11s - 4s + 4s - 1s);  // 14 s
    EXPECT_TRUE(listener->take().empty());
    world().advance(1s + L);
    EXPECT_EQ(listener->take(), std::vector<std::string>{"complete"});

    // Time-outs count in whole seconds, so 999 ms becomes 0 and the search ends as soon as its
    // timer can fire.
    manager->searchDevices(listener, 999);
    world().advance(L);
    EXPECT_EQ(listener->take(), std::vector<std::string>{"complete"});
}

TEST_F(CorvaBluetoothTest, ASearchAskedWhileTheRadioResetsStartsWhenItIsOn) {
    radio->setState(dev::BleManagerState::Resetting);
    // Lets the manager hear of the reset before the search is asked; otherwise it might still act
    // on the earlier state.
    world().runUntilIdle();
    manager->searchDevices(listener, 15000);
    world().advance(1s);
    EXPECT_TRUE(listener->found.empty());
    radio->setState(dev::BleManagerState::PoweredOn);
    world().advance(1s);
    EXPECT_EQ(listener->found.size(), 1u);
}

// A search asked while the radio is not yet on waits for it: a reset heard meanwhile keeps it waiting, and a
// search stopped, or ended by its own time-out, before the radio comes on never starts.
TEST_F(CorvaBluetoothTest, ASearchWaitingForTheRadioStartsOnlyIfStillAskedWhenItIsOn) {
    using S = dev::BleManagerState;
    struct Case {
        const char* what;
        S before;           // the radio's state heard before the search is asked
        int timeoutMs;      // the search's own time-out
        bool stop;          // the search is stopped while it waits
        S meanwhile;        // a state heard while it waits (PoweredOn: none)
        size_t found;       // readers reported once the radio is on
    };
    const Case kCases[] = {
        {"a reset heard after the search was asked", S::Unknown, 15000, false, S::Resetting, 1},
        {"stopped while the radio resets", S::Resetting, 15000, true, S::PoweredOn, 0},
        {"ended by its time-out while the radio resets", S::Resetting, 2000, false, S::PoweredOn, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        radio->setState(c.before);
        // The state set above must be heard before the search is asked, because the case before
        // left the radio powered on.
        world().runUntilIdle();
        listener->found.clear();
        listener->take();
        manager->searchDevices(listener, c.timeoutMs);
        world().advance(1s);
        if (c.stop) manager->stopSearching();
        if (c.meanwhile != S::PoweredOn) radio->setState(c.meanwhile);
        // Brings the wait to 3 s: past the 2 s time-out of the last case, but far inside the 15 s
        // of the others.
        world().advance(2s);
        EXPECT_TRUE(listener->found.empty()) << "nothing found before the radio is on";
        radio->setState(S::PoweredOn);
        world().advance(1s);
        EXPECT_EQ(listener->found.size(), c.found);
        // A search that did start would otherwise run on into the next case and find the reader
        // there.
        manager->stopSearching();
        world().runUntilIdle();
    }
}

TEST_F(CorvaBluetoothTest, OpenByPeripheralSwitchesTheModuleOnAndEndsASearch) {
    manager->searchDevices(listener, 15000);
    world().advance(1s);
    ASSERT_EQ(listener->found.size(), 1u);
    listener->take();
    EXPECT_EQ(manager->openDevice(listener->found[0], listener, 15000), 0);
    // The search's end is already reported when openDevice returns, without advancing time
    // further.
    EXPECT_EQ(listener->take(), std::vector<std::string>{"complete"});
    EXPECT_TRUE(manager->isConnected());
    world().advance(1s);
    // Air patch: notifications, 03, 24; the default revisions need no patch, so TRANS_TX notifies.
    EXPECT_EQ(writes(), (std::vector<std::string>{"air 03", "air 24"}));
    EXPECT_TRUE(reader->peripheral().subscribed(SimCorvaBleReader::kAirPatch));
    EXPECT_TRUE(reader->peripheral().subscribed(SimCorvaBleReader::kTransTx));
    // Already usable: 0 at once.
    EXPECT_EQ(manager->openDevice(listener->found[0], listener, 15000), 0);
}

TEST_F(CorvaBluetoothTest, FailedOpens) {
    // Nothing retrieved: -1 at once.
    const auto t0 = fnd::Clock::now();
    // openDevice returns only when the outcome is known, so the simulated clock read before and
    // after it measures how long the open took.
    EXPECT_EQ(manager->openDevice(std::string("00000000-0000-4000-8000-0000000000FF"), listener, 15000), -1);
    EXPECT_LT(fnd::Clock::now() - t0, 2s);
    // A connection that never completes: the open gives up at its whole-second time-out.
    reader->peripheral().setConnectBehaviour(sim::SimPeripheral::ConnectBehaviour::NeverComplete);
    const auto t1 = fnd::Clock::now();
    // 999 ms counts as 0 whole seconds, which leaves little more than the pause of 1 s before
    // connecting and keeps the open under 2 s.
    EXPECT_EQ(manager->openDevice(std::string(kId), listener, 999), -1);
    EXPECT_LT(fnd::Clock::now() - t1, 2s);
    const auto t2 = fnd::Clock::now();
    // 3500 ms is cut to 3 s, so with the pause the open lasts at least 4 s.
    EXPECT_EQ(manager->openDevice(std::string(kId), listener, 3500), -1);
    EXPECT_GE(fnd::Clock::now() - t2, 4s);  // 1 s pause, then 3 s
    EXPECT_FALSE(manager->isConnected());
}

// Both cases must end with 00 17 at D97E. Command 08 reads there: address d97e, length 02. If the
// module holds 00 12, command 09 follows with the same address and length and the new bytes 0017;
// if it already holds 00 17, nothing is written.
TEST_F(CorvaBluetoothTest, ModuleCheckPatchesTheModuleMemory) {
    struct Case {
        fnd::Bytes memory;
        std::vector<std::string> writes;
    } cases[] = {
        // The burst sender's 03 and 24, then the wrapper's own first vendor command enables the mode again.
        {{0x00, 0x12}, {"air 03", "air 24", "air 03", "air 08d97e02", "air 09d97e020017"}},
        {{0x00, 0x17}, {"air 03", "air 24", "air 03", "air 08d97e02"}},
    };
    for (auto& c : cases) {
        // Each case gets its own radio, reader and manager. A manager still connected from the
        // first case would return 0 at once and never check the second module. The manager is made
        // after the radio is installed and the reader added.
        radio = sim::SimBleRadio::install();
        reader = SimCorvaBleReader::create(kId, "CORVA-BT 01");
        radio->add(reader->peripheralPtr());
        manager.reset();
        manager = fnd::make<CorvaCommunicationManagerBase>();
        world().runUntilIdle();
        // These revisions make the check go on to the module memory; with the default ones it
        // stops before reading it. They have to be set before the open, which is when they are
        // first read.
        reader->setRevisions("5348534895838080-A", "50485051485048-B");
        reader->setMemory(0xD97E, c.memory);
        ASSERT_EQ(manager->openDevice(std::string(kId), listener, 15000), 0);
        world().advance(1s);
        EXPECT_EQ(writes(), c.writes);
        EXPECT_EQ(reader->memory(0xD97E, 2), (fnd::Bytes{0x00, 0x17}));
        EXPECT_TRUE(reader->peripheral().subscribed(SimCorvaBleReader::kTransTx));
        // Every send runs the check again: revisions, then the memory read.
        reader->peripheral().clearWrites();
        // The command frame goes out before the memory read that follows it. Its check byte is cd,
        // the 4d of the plain KSN frame changed by the 80 in this command.
        manager->Request_GetExtKsn();
        world().advance(1s);
        EXPECT_EQ(writes(), (std::vector<std::string>{"rx 4d0006000280040000cd", "air 08d97e02"}));
    }
}

TEST_F(CorvaBluetoothTest, LinkLostDuringAnOpenEndsItAtOnce) {
    // Service discovery is stretched to 5 s so that the open is still busy when the link drops at
    // 1.1 s, just after the 1 s pause. An end within 3 s then proves that the loss ended the open,
    // not discovery or the 15 s time-out.
    reader->peripheral().timing().discovery = 5s;
    // Must be queued before openDevice, which does not return until the open has ended.
    fnd::RunLoop::main().performAfterDelay(1100ms, [this] { reader->peripheral().dropLink(); });
    const auto t0 = fnd::Clock::now();
    EXPECT_EQ(manager->openDevice(std::string(kId), listener, 15000), -1);
    EXPECT_LT(fnd::Clock::now() - t0, 3s);
    // Compares the first ten characters, "onError 6 ", and leaves the wording of the message free.
    EXPECT_EQ(listener->take().at(0).substr(0, 10), "onError 6 ");
}

TEST_F(CorvaBluetoothTest, CommandsFramedOnTransRxAndRepliesOnTheReplyThread) {
    openById();
    EXPECT_EQ(manager->Request_GetKsn(), 0);
    // The 60 seconds travel as 3c in the command's fourth byte, and the check byte becomes 74: 4d
    // ^ 06 ^ 03 ^ 3c.
    EXPECT_EQ(manager->Request_GetCardNo(60), 0);
    world().advance(100ms);
    EXPECT_EQ(writes(), (std::vector<std::string>{"rx 4d00060002000400004d", "rx 4d00060003003c000074"}));
    world().advance(5s);
    // Replies to the first two commands are of no interest here; dropping them leaves the next
    // check with a single event.
    listener->take();

    reader->peripheral().clearWrites();
    EXPECT_EQ(manager->Request_GetExtKsn(), 0);
    world().advance(3s);
    EXPECT_EQ(listener->take(), std::vector<std::string>{"dataArrive record 0"});
    // The reply must also have ended the wait, or a time-out would be reported later for a command
    // already answered.
    EXPECT_FALSE(manager->replyTimerArmed());

    const fnd::Bytes ctrl{0x42, 0x3A, 0x77, 0x00};
    const auto random = *CorvaCommunicationManagerBase::HexToBin1("000123");
    const std::string amount = "100";
    const std::string order = "ORDER1";
    EXPECT_EQ(manager->stat_ChipSwiper(1, 1, 1, 1, ctrl, random, fnd::view(amount), fnd::view(order), 30,
                                       Transactioninfo{}),
              0);
    world().advance(10s);
    {
        // The lists are read directly instead of through take(), which would discard the thread
        // names. That makes taking the lock the test's own duty.
        std::lock_guard lock(listener->m);
        ASSERT_FALSE(listener->events.empty());
        EXPECT_EQ(listener->events.back(), "dataArrive record 0");
        EXPECT_EQ(listener->threads.back(), "corva.ble.reply");
    }
}

TEST_F(CorvaBluetoothTest, ReplyTimerExpiry) {
    openById();
    // The reader no longer answers command 0200, so Request_GetKsn can end only by its timer.
    reader->model().silence(0x02, 0x00);
    struct Case {
        int kind;
        std::string event;
    } cases[] = {{-1, "dataArrive none -3"}, {5, "onTimeout"}};
    for (auto& c : cases) {
        // The device kind decides how an expired wait is reported: -1 gives a dataArrive without
        // record and status -3, while 5 gives onTimeout.
        manager->setDeviceKind(c.kind);
        manager->Request_GetKsn();  // 4 s + 5 s
        world().advance(9s);
        EXPECT_TRUE(listener->take().empty());
        world().advance(L);
        EXPECT_EQ(listener->take(), std::vector<std::string>{c.event});
    }
    // A second command replaces the first one's timer.
    manager->setDeviceKind(-1);
    manager->Request_GetKsn();
    world().advance(5s);
    manager->Request_GetKsn();
    // Counted from the second command. Had the first timer survived, it would have fired 4 s into
    // this step and added a second event.
    world().advance(9s + L);
    EXPECT_EQ(listener->take(), std::vector<std::string>{"dataArrive none -3"});
}

// Only a reply to the command in flight ends the wait for it: a frame answering another command, such as one
// glued together from a reply cut short and the start of the next, leaves the reply timer running.
TEST_F(CorvaBluetoothTest, AFrameAnsweringAnotherCommandLeavesTheReplyTimerRunning) {
    openById();
    reader->model().silence(0x02, 0x00);
    manager->setDeviceKind(-1);
    manager->Request_GetKsn();  // 4 s + 5 s
    world().advance(1s);
    // The stray frame answers 0203 while 0200 is in flight. It is valid, so it is still parsed and
    // delivered as a record, but the timer has to stay armed.
    reader->peripheral().sendStray(dev::BleUuid(SimCorvaBleReader::kTransTx),
                                   SimCorvaBleReader::replyFrame(fnd::Bytes{0x00, 0x02, 0x03, 0x00, 0x00, 0x01, 0xAB}));
    world().advance(1s);
    EXPECT_EQ(listener->take(), std::vector<std::string>{"dataArrive record 0"});
    EXPECT_TRUE(manager->replyTimerArmed());
    // Completes the 9 s counted from the command, 1 + 1 + 7, which shows that the stray frame did
    // not restart the timer either.
    world().advance(7s + L);
    EXPECT_EQ(listener->take(), std::vector<std::string>{"dataArrive none -3"});
}

TEST_F(CorvaBluetoothTest, CorruptRepliesAreDroppedAndTheCommandTimesOut) {
    openById();
    reader->corruptNextReply();
    manager->Request_GetExtKsn();
    // Long enough to outlast the command's wait. The single event proves that the corrupt frame
    // was neither delivered nor reported as an error of its own.
    world().advance(30s);
    EXPECT_EQ(listener->take(), std::vector<std::string>{"dataArrive none -3"});
}

// A reply cut short before the link was closed stays unfinished; the next link's replies are whole frames of
// their own, not the rest of it.
TEST_F(CorvaBluetoothTest, AReplyCutShortOnTheLinkBeforeLeavesTheNextLinksRepliesWhole) {
    openById();
    // Set after the open, because the module check needs replies of its own; for the same reason
    // it is put back to normal before the second open.
    reader->peripheral().setReplyFault(sim::SimPeripheral::ReplyFault::Drop);
    manager->Request_GetExtKsn();
    world().advance(1s);
    EXPECT_TRUE(listener->take().empty());
    manager->closeDevice();
    reader->peripheral().setReplyFault(sim::SimPeripheral::ReplyFault::Normal);
    // Also discards the events of the close, so the check below sees just the reply on the new
    // link.
    openById();
    manager->Request_GetExtKsn();
    world().advance(1s);
    EXPECT_EQ(listener->take(), std::vector<std::string>{"dataArrive record 0"});
    EXPECT_FALSE(manager->replyTimerArmed());
}

TEST_F(CorvaBluetoothTest, CloseAndPowerOff) {
    openById();
    manager->closeDevice();
    // A requested close is reported twice, first as error code 0 with an empty message and then as
    // closeOk.
    EXPECT_EQ(listener->take(), (std::vector<std::string>{"onError 0 ", "closeOk"}));
    EXPECT_FALSE(manager->isConnected());
    manager->closeDevice();  // closed: nothing
    world().advance(1s);
    EXPECT_TRUE(listener->take().empty());

    // The link was closed above, so it has to be opened again before losing the radio can be
    // observed.
    openById();
    radio->setState(dev::BleManagerState::PoweredOff);
    world().advance(1s);
    // Switching the radio off is reported as one error 14 and no closeOk, unlike a requested
    // close.
    EXPECT_EQ(listener->take(), std::vector<std::string>{"onError 14 从控制中心关掉了蓝牙"});
    EXPECT_FALSE(manager->isConnected());
}

TEST_F(CorvaBluetoothTest, WriteWithoutResponseOnlyModuleRefusesTheFrameAndTheCommandTimesOut) {
    radio = sim::SimBleRadio::install();
    // The last argument makes the module accept writes without response only. The open still
    // succeeds, and the refusal first shows when a command frame is written.
    reader = SimCorvaBleReader::create(kId, "CORVA-BT 01", false);
    radio->add(reader->peripheralPtr());
    manager = fnd::make<CorvaCommunicationManagerBase>();
    manager->setCommunication(listener);
    world().runUntilIdle();
    openById();
    manager->Request_GetKsn();
    // The refused write is not reported by itself; the application learns of it when the usual 9 s
    // wait runs out.
    world().advance(9s + L);
    EXPECT_EQ(writes(), std::vector<std::string>{"rx 4d00060002000400004d refused"});
    EXPECT_EQ(listener->take(), std::vector<std::string>{"dataArrive none -3"});
}

}  // namespace
}  // namespace corva
