#include "reader/zf200/arq/ArqService.h"

#include <gtest/gtest.h>

#include "reader/zf200/arq/ArqConverts.h"
#include "reader/zf200/arq/ArqServerFunction.h"
#include "reader/zf200/arq/CRC16.h"
#include "reader/zf200/arq/DataReceiver.h"
#include "reader/zf200/arq/tests/ArqTestRig.h"

namespace zf200::testing {
namespace {

TEST(CRC16, MatchesTheStandardCheckValue) {
    // CRC-16/ARC check value from the published CRC catalogue parameters.
    const fnd::Bytes check = fnd::bytesOf("123456789");
    EXPECT_EQ(CRC16::crc16(0, check.data(), 0, 9), 0xBB3D);
    // Resuming from a partial register gives the same result.
    EXPECT_EQ(CRC16::crc16(CRC16::crc16(0, check.data(), 0, 4), check.data(), 4, 5), 0xBB3D);
    EXPECT_EQ(CRC16::crc16(0x1234, nullptr, 0, 5), 0x1234);
    EXPECT_EQ(CRC16::crc16(0x1234, check.data(), 0, 0), 0x1234);
}

TEST(ArqConverts, ReadsAndWritesPackedBcd) {
    struct Case {
        long value;
        int len;
        fnd::Bytes bcd;
        long decoded;
    };
    const Case kCases[] = {
        {0, 2, {0x00, 0x00}, 0},
        {1024, 2, {0x10, 0x24}, 1024},
        {9999, 2, {0x99, 0x99}, 9999},
        {12345, 2, {0x23, 0x45}, 2345},  // digits beyond the width are dropped
        {20000, 4, {0x00, 0x02, 0x00, 0x00}, 20000},
        {1234, 6, {0x00, 0x00, 0x00, 0x00, 0x12, 0x34}, 1234},
    };
    for (const auto& c : kCases) {
        fnd::Bytes out(size_t(c.len), 0xEE);
        EXPECT_EQ(ArqConverts::dec2Bcd(c.value, out.data(), c.len), 0);
        EXPECT_EQ(out, c.bcd) << c.value;
        EXPECT_EQ(ArqConverts::bcd2Dec(c.bcd.data(), c.len), c.decoded);
    }
    const uint8_t nibbles[] = {0x00, 0xFA};  // nibbles above 9 count as their value
    EXPECT_EQ(ArqConverts::bcd2Dec(nibbles, 2), 15 * 10 + 10);
    EXPECT_EQ(ArqConverts::bcd2Dec(nibbles, 0), 0);
    EXPECT_EQ(ArqConverts::bcd2Dec(nibbles, 1, 1), 160);
}

// Frames arrive as the simulated reader sends them; a bare command object drives the link.
class ArqLink : public ArqRig {
protected:
    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        service = ArqService::sharedInstance();
        service->setDataTransmit(std::make_shared<DataTransmitWrapper>(pipe));
        service->setTransceiver(std::make_shared<ArqSimpleTransceiver>());
    }
    // One exchange of (type, id) with the given parameters and time-out.
    std::function<int()> command(uint8_t type, uint8_t id, fnd::Bytes params = {}, int timeOut = 3000) {
        return [this, type, id, params, timeOut] {
            auto t = service->getTransceiver();
            t->appendParameter(params.data(), int(params.size()));
            t->setArqTimeOut(timeOut);
            return fn.sendRecvMessage(type, id, t);
        };
    }
    int status() const { return service->getTransceiver()->getFrameRespond(); }

    std::shared_ptr<ArqService> service;
    ArqServerFunction fn{ArqService::sharedInstance()};
};

TEST_F(ArqLink, FramesRequestsWithSequenceTypeIdBcdLengthAndCrc) {
    ASSERT_EQ(run(command(0x00, 0x01)), 0);
    ASSERT_EQ(run(command(0x0B, 0x08, {0x06})), 0);
    ASSERT_EQ(sent(), 2u);
    // Computed independently (CRC-16/ARC over the bytes after the start byte, low byte first).
    EXPECT_EQ(reader.requests()[0].frame, bytes({0x02, 0x81, 0x01, 0x02, 0x00, 0x01, 0x00, 0x00, 0xB8, 0xD9, 0x03}));
    EXPECT_EQ(reader.requests()[1].frame,
              bytes({0x02, 0x81, 0x01, 0x03, 0x0B, 0x08, 0x00, 0x01, 0x06, 0xFF, 0x6C, 0x03}));
    EXPECT_TRUE(reader.rejected().empty());
    EXPECT_TRUE(logs.contains("send and receive a frame success."));
    EXPECT_TRUE(logs.contains("arqSendReceive return: 0"));
}

TEST_F(ArqLink, SequenceRunsFrom2AndWrapsFrom255To1) {
    ASSERT_EQ(run([&] {
                  for (int i = 0; i < 255; ++i)
                      if (int r = command(0x00, 0x01)(); r != 0) return r;
                  return 0;
              }),
              0);
    ASSERT_EQ(sent(), 255u);
    EXPECT_EQ(reader.requests()[0].sequence, 2);
    EXPECT_EQ(reader.requests()[253].sequence, 255);
    EXPECT_EQ(reader.requests()[254].sequence, 1);
}

TEST_F(ArqLink, AcceptsRepliesHoweverTheyAreCutOrDecorated) {
    struct Case {
        const char* name;
        size_t chunk;
        std::optional<sim::ArqFault> fault;
    };
    const Case kCases[] = {
        {"20-byte chunks", 20, {}},
        {"one byte at a time", 1, {}},
        {"one chunk", 1100, {}},
        {"split inside the header", 20, sim::ArqFault::SplitInsideHeader},
        {"trailing bytes after the end byte", 20, sim::ArqFault::TrailingBytes},
        {"header 01 81", 20, sim::ArqFault::Header0181},
    };
    const fnd::Bytes data(300, 0x5C);
    reader.reply(0x0B, 0x06, 0, data);
    for (const auto& c : kCases) {
        reader.setChunkSize(c.chunk);
        if (c.fault) reader.inject(*c.fault);
        EXPECT_EQ(run(command(0x0B, 0x06)), 0) << c.name;
        auto t = service->getTransceiver();
        EXPECT_EQ(t->getFrameRespond(), 0) << c.name;
        fnd::Bytes got(300);
        EXPECT_EQ(t->getFrameData(got.data(), 300, 0, 300), 300) << c.name;
        EXPECT_EQ(got, data) << c.name;
    }
}

TEST_F(ArqLink, UnacceptableRepliesEndTheCommandAtItsTimeOut) {
    struct Case {
        const char* name;
        sim::ArqFault fault;
    };
    const Case kCases[] = {
        {"CRC error", sim::ArqFault::BadCrc},
        {"header 81 81", sim::ArqFault::Header8181},
        {"another command's id", sim::ArqFault::WrongTypeId},
        {"silence", sim::ArqFault::Silence},
    };
    for (const auto& c : kCases) {
        reader.inject(c.fault);
        start(command(0x0B, 0x02, {0x01, 0x01}, 3000));
        world().advance(3s);
        EXPECT_FALSE(done()) << c.name;
        world().advance(fnd::kDeadlineLatency);
        ASSERT_TRUE(done()) << c.name;
        EXPECT_EQ(result(), -1) << c.name;
        EXPECT_EQ(took(), 3s + fnd::kDeadlineLatency) << c.name;
        EXPECT_EQ(status(), -1) << c.name << ": no reply is held";
        // The link stays usable.
        EXPECT_EQ(run(command(0x0B, 0x02, {0x01, 0x01})), 0) << c.name;
    }
    EXPECT_TRUE(logs.contains("Send or receive frame error, Code: -1"));
    EXPECT_TRUE(logs.contains("receive frame error. ret = -1"));
}

// A command with a long wait (the chip kernel's, which takes the PIN on the pad): once the reader has begun
// its answer, a reply that came damaged or stops short ends the wait a reply's wait (3 s) after its first
// bytes, not at the end of the long wait; a whole reply to another command leaves the wait as it was.
TEST_F(ArqLink, AReplyDamagedOrCutShortEndsALongWaitSoonAfterIt) {
    constexpr int kLongWaitMs = 120000;
    const sim::ArqReply outcome{0, {0x01, 0x02, 0x03}};
    fnd::Bytes badCrc = sim::SimArqReader::frame(2, 0xE0, 0x01, outcome);
    badCrc[badCrc.size() - 3] ^= 0x5A;
    const fnd::Bytes whole = sim::SimArqReader::frame(2, 0xE0, 0x01, outcome);
    struct Case {
        const char* name;
        fnd::Bytes bytes;
        fnd::Duration ends;
    };
    const Case kCases[] = {
        {"CRC error", badCrc, 5s + 3s},
        {"header 81 81", sim::SimArqReader::frame(2, 0xE0, 0x01, outcome, 0x81, 0x81), 5s + 3s},
        {"cut short", fnd::Bytes(whole.begin(), whole.begin() + 9), 5s + 3s},
        {"another command's reply", sim::SimArqReader::frame(2, 0xE0, 0x02, outcome),
         std::chrono::milliseconds(kLongWaitMs)},
    };
    for (const auto& c : kCases) {
        // The reader answers 5 s into the wait, as a kernel does once the PIN is typed.
        reader.inject(sim::ArqFault::Silence);
        start(command(0xE0, 0x01, {}, kLongWaitMs));
        world().advance(5s);
        DataReceiver::sharedInstance()->onArqDataReceived(c.bytes);
        ASSERT_TRUE(world().runUntil([this] { return done(); }, std::chrono::milliseconds(kLongWaitMs + 1000)))
            << c.name;
        EXPECT_EQ(result(), -1) << c.name;
        EXPECT_EQ(took(), c.ends + fnd::kDeadlineLatency) << c.name;
        EXPECT_EQ(status(), -1) << c.name << ": no reply is held";
        EXPECT_EQ(run(command(0x0B, 0x02, {0x01, 0x01})), 0) << c.name << ": the link stays usable";
    }
}

// A late reply to another command, in the 20-byte notifications every reply comes in: its first pieces look like
// the awaited reply begun, but once whole it is another command's, and the long wait goes on as it was, to its own
// answer however late that comes (a reply damaged or cut short, by contrast, ends it 3 s later, as above).
TEST_F(ArqLink, ALateReplyToAnotherCommandInPiecesLeavesALongWaitAsItWas) {
    constexpr int kLongWaitMs = 120000;
    struct Case {
        const char* name;
        fnd::Duration between;  // between the late reply's pieces
    };
    const Case kCases[] = {{"pieces together", 0ms}, {"pieces 100 ms apart", 100ms}, {"pieces 1 s apart", 1s}};
    const fnd::Bytes late = sim::SimArqReader::frame(5, 0x03, 0x01, {0x0302, fnd::Bytes(45, 0x3C)});
    ASSERT_GT(late.size(), 40u);
    for (const auto& c : kCases) {
        reader.inject(sim::ArqFault::Silence);
        start(command(0xE0, 0x01, {}, kLongWaitMs));
        world().advance(5s);
        for (size_t at = 0; at < late.size(); at += 20) {
            DataReceiver::sharedInstance()->onArqDataReceived(
                fnd::ByteView(late).subspan(at, std::min<size_t>(20, late.size() - at)));
            world().advance(c.between);
        }
        world().advance(30s);
        ASSERT_FALSE(done()) << c.name << ": the late reply ended the wait";
        // The kernel's own answer, a minute into the wait, in pieces as well.
        reader.sendUnsolicited(0xE0, 0x01, {0, fnd::Bytes(30, 0x01)}, 25s);
        ASSERT_TRUE(world().runUntil([this] { return done(); }, 60s)) << c.name;
        EXPECT_EQ(result(), 0) << c.name;
        EXPECT_EQ(status(), 0) << c.name;
    }
}

// A late reply to another command that began before the long wait was asked for (its first piece came in the
// last command's wait, which then ran out, or between commands) and whose rest comes during the long wait: that
// rest begins no reply to the command waiting, and the long wait goes on to its own answer.
TEST_F(ArqLink, TheRestOfALateReplyBegunBeforeALongWaitLeavesItAsItWas) {
    constexpr int kLongWaitMs = 120000;
    struct Case {
        const char* name;
        bool begunInTheLastWait;
        fnd::Duration between;  // before each piece of the rest
    };
    const Case kCases[] = {{"begun in the last command's wait", true, 100ms}, {"begun between commands", false, 1s}};
    const fnd::Bytes late = sim::SimArqReader::frame(5, 0x03, 0x01, {0x0302, fnd::Bytes(45, 0x3C)});
    ASSERT_GT(late.size(), 40u);
    const auto piece = [&](size_t at) {
        DataReceiver::sharedInstance()->onArqDataReceived(
            fnd::ByteView(late).subspan(at, std::min<size_t>(20, late.size() - at)));
    };
    for (const auto& c : kCases) {
        if (c.begunInTheLastWait) {
            reader.inject(sim::ArqFault::Silence);
            start(command(0x03, 0x01));
            world().advance(2900ms);
            piece(0);
            ASSERT_TRUE(world().runUntil([this] { return done(); }, 1s)) << c.name;
            ASSERT_EQ(result(), -1) << c.name;
        } else {
            piece(0);
        }
        reader.inject(sim::ArqFault::Silence);
        start(command(0xE0, 0x01, {}, kLongWaitMs));
        for (size_t at = 20; at < late.size(); at += 20) {
            world().advance(c.between);
            piece(at);
        }
        world().advance(30s);
        ASSERT_FALSE(done()) << c.name << ": the rest of the late reply ended the wait";
        reader.sendUnsolicited(0xE0, 0x01, {0, fnd::Bytes(30, 0x01)}, 25s);
        ASSERT_TRUE(world().runUntil([this] { return done(); }, 60s)) << c.name;
        EXPECT_EQ(result(), 0) << c.name;
        EXPECT_EQ(status(), 0) << c.name;
    }
}

// The reader takes one request at a time: a request sent while another waits for its reply (the transaction stop
// while the kernel waits for the PIN) supersedes it. The waiting one ends at once without a reply, the new one gets
// its own, and the superseded one's late answer completes nothing.
TEST_F(ArqLink, ARequestSentDuringAWaitSupersedesIt) {
    reader.inject(sim::ArqFault::Silence);
    start(command(0xE0, 0x01, {}, 120000));
    world().advance(5s);
    ASSERT_FALSE(done());
    // The stop goes on a facade of its own, with a transceiver of its own, from another thread.
    service->setTransceiver(std::make_shared<ArqSimpleTransceiver>());
    std::optional<int> stopped;
    fnd::Thread::start("arq.stop", [&] { stopped = command(0xE0, 0x02, {0x00, 0x00})(); });
    ASSERT_TRUE(world().runUntil([&] { return done() && stopped.has_value(); }, 5s));
    EXPECT_EQ(result(), -1) << "the superseded wait ends without a reply";
    EXPECT_EQ(took(), 5s);
    EXPECT_EQ(*stopped, 0);
    EXPECT_EQ(status(), 0);
    reader.sendUnsolicited(0xE0, 0x01, {0, fnd::Bytes(30, 0x01)}, 10ms);
    reader.setLatency(100ms);
    EXPECT_EQ(run(command(0x0B, 0x04)), 0) << "the link stays usable";
    EXPECT_EQ(took(), 100ms + fnd::kDeadlineLatency);
}

TEST_F(ArqLink, FinishDuringAWaitEndsItAtOnce) {
    reader.inject(sim::ArqFault::Silence);
    start(command(0x0B, 0x0A, {}, 86400000));
    world().advance(5s);
    ASSERT_FALSE(done());
    DataReceiver::sharedInstance()->onArqFinishService();
    world().runUntilIdle();
    ASSERT_TRUE(done());
    EXPECT_EQ(result(), -1);
    EXPECT_EQ(took(), 5s);
    // A finish signal with nobody waiting does not end the next exchange.
    DataReceiver::sharedInstance()->onArqFinishService();
    EXPECT_EQ(run(command(0x00, 0x01)), 0);
}

TEST_F(ArqLink, AReplyAfterItsTimeOutDoesNotCompleteTheNextExchange) {
    reader.inject(sim::ArqFault::Silence);
    start(command(0x0B, 0x04));
    // Half a frame arrives during the wait and the rest never does.
    const fnd::Bytes late = sim::SimArqReader::frame(2, 0x0B, 0x04, {0x0B01, {}});
    DataReceiver::sharedInstance()->onArqDataReceived(fnd::ByteView(late).first(9));
    world().advance(3s + fnd::kDeadlineLatency);
    ASSERT_TRUE(done());
    EXPECT_EQ(result(), -1);
    // The whole late reply arrives between the two exchanges; the next one still waits for its own.
    reader.sendUnsolicited(0x0B, 0x04, {0x0B01, {}}, 10ms);
    world().advance(20ms);
    reader.setLatency(100ms);
    EXPECT_EQ(run(command(0x0B, 0x04)), 0);
    EXPECT_EQ(status(), 0);
    EXPECT_EQ(took(), 100ms + fnd::kDeadlineLatency);
}

TEST_F(ArqLink, ACommandIssuedOnTheReceivingThreadCanOnlyTimeOut) {
    const fnd::TimePoint before = fnd::Clock::now();
    EXPECT_EQ(command(0x00, 0x01, {}, 500)(), -1);
    EXPECT_EQ(fnd::Clock::now() - before, 500ms + fnd::kDeadlineLatency);
    EXPECT_EQ(sent(), 1u);
}

TEST_F(ArqLink, RefusesOversizedRequestsAndKeepsWorking) {
    EXPECT_EQ(run(command(0x08, 0x04, fnd::Bytes(1024, 0x11))), 0);
    EXPECT_EQ(lastParams().size(), 1024u);
    EXPECT_EQ(reader.requests().back().frame.size(), 1035u);
    EXPECT_EQ(run(command(0x08, 0x04, fnd::Bytes(1025, 0x11))), -2);
    EXPECT_EQ(sent(), 1u);
    EXPECT_TRUE(logs.contains("Send Package Data Length must <= 1024; len = 1025"));
    EXPECT_TRUE(logs.contains("sendRecvMessage arqbuf == null."));
    // The refused parameters do not linger into the next command.
    EXPECT_EQ(run(command(0x00, 0x01)), 0);
    EXPECT_TRUE(lastParams().empty());
}

TEST_F(ArqLink, SenderFailures) {
    pipe->failNextSend(5);
    EXPECT_EQ(run(command(0x00, 0x01)), -1);
    EXPECT_TRUE(logs.contains("Send frame failed. ret = -1"));
    EXPECT_EQ(took(), 0s);
    service->setDataTransmit(nullptr);
    EXPECT_EQ(run(command(0x00, 0x01)), -1000);
    EXPECT_TRUE(logs.contains("mDataTransmit == null"));
    EXPECT_TRUE(logs.contains("Send frame failed. ret = -1000"));
    ArqServerFunction orphan(nullptr);
    EXPECT_TRUE(logs.contains("mArqService == null"));
    EXPECT_EQ(orphan.sendRecvMessage(0x00, 0x01, std::make_shared<ArqSimpleTransceiver>()), -1000);
}

TEST_F(ArqLink, ReassemblyDropsWhatCannotBeAFrame) {
    reader.inject(sim::ArqFault::Silence);
    start(command(0x00, 0x01));
    auto receiver = DataReceiver::sharedInstance();
    EXPECT_EQ(receiver->onArqDataReceived(bytes({0x55, 0x02})), -1) << "not a start byte";
    EXPECT_EQ(receiver->onArqDataReceived(bytes({0x02, 0x81, 0x01})), 0) << "header still incomplete";
    EXPECT_EQ(receiver->onArqDataReceived(bytes({0x02, 0x00, 0x01, 0x99, 0x99})), -1) << "9999 parameter bytes";
    EXPECT_EQ(receiver->onArqDataReceived(bytes({0x02, 0x81, 0x01, 0x02, 0x00, 0x01, 0x10, 0x25})), -1)
        << "1025 parameter bytes cannot fit the reply area";
    fnd::Bytes empty{0x02, 0x81, 0x01, 0x02, 0x00, 0x01, 0x00, 0x00};
    const uint16_t crc = CRC16::crc16(0, empty.data(), 1, 7);
    empty.insert(empty.end(), {uint8_t(crc), uint8_t(crc >> 8), 0x03});
    EXPECT_EQ(receiver->onArqDataReceived(empty), -1) << "a reply without its status";
    EXPECT_FALSE(done());
    const fnd::Bytes good = sim::SimArqReader::frame(9, 0x00, 0x01, {0x0001, {}});
    EXPECT_EQ(receiver->onArqDataReceived(good), 6);
    world().runUntilIdle();
    ASSERT_TRUE(done());
    EXPECT_EQ(result(), 0);
    EXPECT_EQ(status(), 1);
    EXPECT_EQ(receiver->onArqDataReceived(good), -1) << "nobody waits";
}

TEST(ArqTransceiver, ReplyAccessorsReportWhatIsHeld) {
    ArqSimpleTransceiver t;
    uint8_t out[4];
    EXPECT_EQ(t.getFrameData(out, 2, 0, 4), -2) << "capacity is checked first, even with no reply held";
    EXPECT_EQ(t.getFrameData(out, 4, 0, 4), -1);
    EXPECT_EQ(t.getFrameRespond(), -1);
    EXPECT_EQ(t.getFrameDataLen(), 0);

    struct Case {
        uint16_t status;
        int respond, c83, c50;
    };
    const Case kCases[] = {
        {0x0000, 0, 0, 0},
        {0x8305, int16_t(0x8305), -3005, 0},
        {0x5003, 0x5003, 0, -5003},
        {0x0B04, 0x0B04, 0, 0},
    };
    for (const auto& c : kCases) {
        const fnd::Bytes f = sim::SimArqReader::frame(1, 0x07, 0x01, {c.status, {1, 2, 3}});
        int len = 0;
        t.buildSendPackage(0x07, 0x01, len);
        ASSERT_EQ(t.receiveframe(f.data(), int(f.size())), 9);
        t.setReceiveFlag(true);
        EXPECT_EQ(t.getFrameRespond(), c.respond);
        EXPECT_EQ(t.check83TypeRespond(), c.c83);
        EXPECT_EQ(t.check50TypeRespond(), c.c50);
        EXPECT_EQ(t.getFrameDataLen(), 3);
        EXPECT_EQ(t.getFrameData(out, 4, 1, 2), 2);
        EXPECT_EQ(out[0], 2);
        EXPECT_EQ(t.getFrameData(out, 4, 2, 2), -2);
        t.setReceiveFlag(false);
        EXPECT_EQ(t.check83TypeRespond(), 0);
    }
}

TEST(ArqTransceiver, ReceiveStateMachine) {
    const fnd::Bytes good = sim::SimArqReader::frame(1, 0x0B, 0x04, {0, {0x41, 0x42}});
    const std::string text = fnd::textOf(good);
    std::string crcFlipped = text;
    crcFlipped[crcFlipped.size() - 2] = char(crcFlipped[crcFlipped.size() - 2] ^ 1);
    const fnd::Bytes badCrc = fnd::bytesOf(crcFlipped);
    struct Case {
        const char* name;
        fnd::Bytes frame;
        int result;
    };
    const Case kCases[] = {
        {"whole frame", good, 8},
        {"noise before the start", fnd::bytesOf(std::string("\x00\x7F", 2) + text), 8},
        {"a false start first", fnd::bytesOf("\x02\x02" + text), 8},
        {"missing end byte", fnd::bytesOf(text.substr(0, text.size() - 1) + "\x04"), -1},
        {"CRC error", badCrc, -1},
        {"cut short", fnd::Bytes(good.begin(), good.end() - 1), -1},
        {"empty", {}, -1},
    };
    for (const auto& c : kCases) {
        ArqSimpleTransceiver t;
        EXPECT_EQ(t.receiveframe(c.frame.data(), int(c.frame.size())), c.result) << c.name;
        if (c.result > 0) {
            EXPECT_EQ(fnd::Bytes(t.getTransceiverBuffer(), t.getTransceiverBuffer() + 8),
                      bytes({0x0B, 0x04, 0x00, 0x04, 0x00, 0x00, 0x41, 0x42}))
                << c.name;
            EXPECT_TRUE(t.toByteArray().empty()) << c.name;
        }
    }
}

}  // namespace
}  // namespace zf200::testing
