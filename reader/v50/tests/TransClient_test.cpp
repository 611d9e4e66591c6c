/*
 * Checks the v50 command client at three levels: the plain payloads its builders pack, the status
 * that a link result or reply packet maps to, and whole exchanges over a simulated Bluetooth
 * radio. The link tests share a fixture that scans, connects and makes the SDK the client's
 * delegate, so a command runs from TransClient through BlueToothSDK to SimV50 and comes back as
 * notifications. Time belongs to the simulated world and is moved on by its advance and runUntil
 * calls, which lets durations be checked exactly. A blocking exchange that must overlap other
 * steps runs on a second thread.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/v50/BlueToothSDK.h"
#include "reader/v50/Crypto.h"
#include "reader/v50/TransClient.h"
#include "sim/ble/SimBleRadio.h"
#include "sim/readers/v50/SimV50.h"

namespace v50 {
namespace {

using namespace std::chrono_literals;
using fnd::Bytes;
using ::fnd::testing::world;

Bytes bytesFromHex(std::string_view text) { return fnd::fromHex(text).value(); }
// Unpacks a finished command frame, so expected values can be written as plain payload bytes and
// not as ciphertext.
Bytes payloadOf(const Command& command) { return Crypto::GetRecvBytes(command.value()).value(); }

TEST(V50PosCmdTest, Payloads) {
    struct Case {
        const char* what;
        Command command;
        std::string payload;
    };
    // Amounts and PINs travel as ASCII behind a length byte: 1234 gives D4, 04, 31 32 33 34, and
    // -5 gives D1, 02, 2D 35. The master key has a two-byte length (00 02), and the encrypted PIN
    // block command keeps the low byte of its number, 34 of 0x1234. The finish command puts four
    // length bytes before four texts, and both carry the fourth argument second: "A", "B", "C",
    // "D" travel as 41 44 42 43.
    const Case cases[] = {
        {"amount entry", PosCmd::buildCaptureDataCmd(2, 12), "AC020C"},
        {"balance", PosCmd::buildShowBalanceCmd(1234), "D40431323334"},
        {"amount and PIN", PosCmd::buildPassAmtAndGetPlaintextPinCmd(100), "B10603313030"},
        {"negative amount", PosCmd::buildSetPassAmtCmd(-5), "D1022D35"},
        {"visual PIN", PosCmd::buildSetPassVisualPinCmd("480719"), "D206343830373139"},
        {"DE55 request", PosCmd::buildGetDE55DataCmd("001108"), "C306303031313038"},
        {"master key", PosCmd::buildSetMasterKeyCmd(bytesFromHex("0102")), "D300020102"},
        {"encrypted PIN block", PosCmd::buildPassAmtAndGetEncryptPinBlockCmd(0x1234), "B334"},
        {"finish, empty script", PosCmd::buildFinishTransactionCmd("AB", "123456", "00", "", "", ""),
         "C730303030" "02000602" "4142" "313233343536" "3030"},
        {"finish, all fields", PosCmd::buildFinishTransactionCmd("A", "B", "C", "D", "01", "1"),
         "C73031" "31" "01010101" "41444243"},
        {"reader on", PosCmd::buildSetPlaintextMagsStateCmd(1), "A301"},
        {"PIN block", PosCmd::buildGetPinBlockCmd(7), "AF0107"},
    };
    for (auto& c : cases) EXPECT_EQ(fnd::toHex(payloadOf(c.command)), c.payload) << c.what;

    // The work-key command carries the local time at the call: 2026-01-01 00:00 UTC is 08:00 in the
    // test zone, Asia/Shanghai.
    EXPECT_EQ(fnd::textOf(payloadOf(PosCmd::buildSetWorkKeyCmd(fnd::bytesOf("58203746")))),
              "\xA0" "58203746" "20260101080000");

    // Fields that do not fit a length byte or a payload are refused.
    EXPECT_FALSE(PosCmd::buildSetPassVisualPinCmd(std::string(256, '1')));
    EXPECT_FALSE(PosCmd::buildFinishTransactionCmd("", "", "", std::string(256, '1'), "", ""));
    EXPECT_TRUE(PosCmd::buildTransmitApduCmd(Bytes(500, 1)));
    EXPECT_FALSE(PosCmd::buildTransmitApduCmd(Bytes(501, 1)));
}

TEST(V50TransClientTest, ReplyClassification) {
    auto packet = [](const Bytes& payload) {
        if (payload.empty()) {
            // An inner frame with no payload at all.
            Bytes inner{0x00, 0x01, 0x01};
            // The inner frame is packed by hand: its length 0001 counts just the check byte, which
            // is the XOR 00 ^ 01 = 01.
            Bytes cipher = Des(Crypto::CommunicateKey(), inner, 0);
            Bytes out(2 + cipher.size());
            // The outer length covers the cipher and the check byte but not itself. It has to be
            // written before the XOR is taken, because the XOR runs over it too.
            out[1] = uint8_t(cipher.size() + 1);
            std::copy(cipher.begin(), cipher.end(), out.begin() + 2);
            out.push_back(CommCalcXOR(out));
            return out;
        }
        return Crypto::GetSendBytes(payload).value();
    };
    const Bytes none;
    struct Case {
        const char* what;
        int link;
        // A reference, so the packets must be locals that outlive the table.
        const Bytes& packet;  // none: no packet
        int status;
        std::string header;
        const char* content;  // nullptr: none
    };
    const Bytes damaged{0x00, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 0}, empty = packet({}),
                resultOnly = packet(bytesFromHex("01")), twoBytes = packet(bytesFromHex("0000")),
                data = packet(bytesFromHex("0007AABB")), cancelled = packet(bytesFromHex("FE0000")),
                refused = packet(bytesFromHex("3300"));
    // A reply's first two bytes become the header and the rest the content. First byte 00 means
    // success whatever the second is (0007 passes), and FE means cancelled. A reply with nothing
    // after the header has no content at all, not an empty one, and a single byte is kept as a
    // short header.
    const Case cases[] = {
        {"not connected", kLinkNotConnected, none, kResultNotConnected, "", nullptr},
        {"timed out", kLinkTimedOut, none, kResultTimedOut, "", nullptr},
        {"read busy", kLinkReadBusy, none, kResultReadBusy, "", nullptr},
        {"nothing to write", kLinkNothingToWrite, none, kResultSendFailed, "", nullptr},
        {"write busy", kLinkWriteBusy, none, kResultNotReady, "", nullptr},
        {"no packet", kLinkPacketRead, none, kResultCheckFailed, "", nullptr},
        {"damaged packet", kLinkPacketRead, damaged, kResultCheckFailed, "", nullptr},
        {"empty payload", kLinkPacketRead, empty, kResultCheckFailed, "", nullptr},
        {"result only", kLinkPacketRead, resultOnly, kResultRefused, "01", nullptr},
        {"two bytes", kLinkPacketRead, twoBytes, kResultOk, "0000", nullptr},
        {"data", kLinkPacketRead, data, kResultOk, "0007", "AABB"},
        {"cancelled", kLinkPacketRead, cancelled, kResultCancelled, "FE00", "00"},
        {"refused", kLinkPacketRead, refused, kResultRefused, "3300", nullptr},
    };
    for (auto& c : cases) {
        BtRsp raw;
        raw.status = c.link;
        // With no packet, rawData stays as constructed, as after a read that delivered nothing.
        if (!c.packet.empty()) raw.rawData = c.packet;
        Rsp rsp = TransClient::getRsp(raw);
        EXPECT_EQ(rsp.status, c.status) << c.what;
        EXPECT_EQ(fnd::toHex(rsp.header), c.header) << c.what;
        // The dash keeps absent content apart from empty content, which would print as "".
        EXPECT_EQ(rsp.content ? fnd::toHex(*rsp.content) : "-", c.content ? c.content : "-") << c.what;
    }
    // Without a transport the link counts as not connected.
    TransClient client;
    EXPECT_EQ(client.GetSwipeCardState(), kResultNotConnected);
}

// A transport connected to the simulated reader, and a command client on it.
class V50LinkTest : public ::testing::Test {
protected:
    // Members are destroyed bottom up, so the client and the fixture's hold on the SDK go before
    // the reader and the radio.
    std::shared_ptr<sim::SimBleRadio> radio = sim::SimBleRadio::install();
    std::shared_ptr<sim::SimV50> reader = sim::SimV50::create();
    std::shared_ptr<BlueToothSDK> sdk;
    TransClient client;

    void SetUp() override {
        NEEDS_VIRTUAL_TIME();
        radio->add(reader->peripheral());
        sdk = BlueToothSDK::sharedInstance();
        client.delegate = sdk;
        // Lets pending radio events run first, since the enabled state is checked right after
        // this.
        world().runUntilIdle();
        ASSERT_TRUE(sdk->isBlueToothEnable());
        sdk->scanForPeripheralsWithTimeOut(5);
        ASSERT_TRUE(world().runUntil([&] { return !sdk->peripheralInfosArr().empty(); }, 1s));
        sdk->stopScanPeripherals();
        ASSERT_TRUE(sdk->connect(sdk->peripheralInfosArr()[0].peripheral, 15));
        ASSERT_TRUE(world().runUntil([&] { return sdk->isBlueToothConnected(); }, 2s));
        world().advance(100ms);  // notifications switched on
    }

    // Runs `exchange` on a thread of its own while the test goes on.
    template <class Result>
    struct Background {
        // Shared between the thread and the caller, so the result has a place to land even if the
        // Background object is gone. get() dereferences the optional and is valid only once done()
        // is true.
        std::shared_ptr<std::optional<Result>> result = std::make_shared<std::optional<Result>>();
        bool done() const { return result->has_value(); }
        const Result& get() const { return **result; }
    };
    template <class Exchange>
    auto inBackground(Exchange exchange) {
        Background<decltype(exchange())> b;
        fnd::Thread::detach("v50.test", [r = b.result, exchange] { *r = exchange(); });
        // Lets the exchange run until it waits, so on return its command has gone out and the
        // caller can act in the middle of the read. The exchange may capture the test's locals by
        // reference, so a test has to see it finish before they go away.
        world().runUntilIdle();
        return b;
    }
};

TEST_F(V50LinkTest, VersionQuery) {
    const auto t0 = fnd::Clock::now();
    EXPECT_EQ(client.QueryMPosVersion(), fnd::bytesOf("V50 1.00"));
    EXPECT_EQ(reader->commandCodes(), std::vector<uint8_t>{0xA1});
    // Every read waits out its continue window after the first notification.
    EXPECT_GE(fnd::Clock::now() - t0, 400ms);
}

// Notes when the first data notification of a read arrives.
struct FirstNotification : BlueToothDelegate {
    std::optional<fnd::TimePoint> at;
    void peripheralDidUpdateValueForCharacteristic(const dev::BlePeripheralPtr&, const dev::BleCharacteristicPtr& c,
                                                   const std::optional<dev::BleError>&) override {
        // A lone zero byte is not data and must not start the measurement. Later pieces leave the
        // time alone until the test resets it.
        if (!at && c->value() != Bytes{0x00}) at = fnd::Clock::now();
    }
};

TEST_F(V50LinkTest, APacketIsCutWhenItsWindowEnds) {
    auto first = std::make_shared<FirstNotification>();
    sdk->setDelegate(first);
    struct Case {
        int windowMs;
    };
    for (auto c : {Case{400}, Case{500}}) {
        first->at.reset();
        auto rsp = client.transmit(PosCmd::buildQueryV50VersionCmd(), c.windowMs);
        EXPECT_EQ(rsp.status, kResultOk);
        ASSERT_TRUE(first->at);
        // The window runs from the first notification, not from the write: with 400 ms the call
        // returns 400 ms plus the deadline latency after that piece arrived.
        EXPECT_EQ(fnd::Clock::now() - *first->at, std::chrono::milliseconds(c.windowMs) + fnd::kDeadlineLatency);
    }
}

TEST_F(V50LinkTest, ReaderOnAnswersTwice) {
    reader->presentCard(sim::SimV50::Card::swiped(";6222021234567890123=25121010000012345?"));
    Rsp rsp = client.SetMagsReaderStateOn();
    EXPECT_EQ(rsp.status, kResultOk);
    EXPECT_EQ(rsp.content, fnd::bytesOf(";6222021234567890123=25121010000012345?"));
    // A single A3 proves that the track text came from reading on, not from sending the command
    // again.
    EXPECT_EQ(reader->commandCodes(), std::vector<uint8_t>{0xA3});
}

TEST_F(V50LinkTest, ExchangesDuringAWait) {
    // The reader is on but no card is presented, so this call keeps the read side occupied for the
    // steps below.
    auto wait = inBackground([&] { return client.SetMagsReaderStateOn(); });
    world().advance(2s);
    ASSERT_FALSE(wait.done());
    // A plain write and a second read are refused while the wait reads; nothing reaches the reader.
    EXPECT_EQ(client.transmitData(PosCmd::buildGetSwipeStatusCmd()).status, kLinkWriteBusy);
    // The same refusal seen through the client: kLinkWriteBusy becomes kResultNotReady.
    EXPECT_EQ(client.GetSwipeCardState(), kResultNotReady);
    EXPECT_EQ(sdk->readDataWithTimeOut(60).status, kLinkReadBusy);
    EXPECT_EQ(TransClient::getRsp(sdk->readDataWithTimeOut(60)).status, kResultReadBusy);
    EXPECT_EQ(reader->commandCodes(), std::vector<uint8_t>{0xA3});
    // A forced reader-off goes out; its own read finds the wait's and the wait gets the cancel.
    EXPECT_EQ(client.SetMagsReaderStateOff(), kResultReadBusy);
    ASSERT_TRUE(world().runUntil([&] { return wait.done(); }, 2s));
    EXPECT_EQ(wait.get().status, kResultCancelled);
    // Off shares the code A3 with on, so two entries mean one of each. The outer parentheses keep
    // the comma inside one macro argument.
    EXPECT_EQ(reader->commandCodes(), (std::vector<uint8_t>{0xA3, 0xA3}));
}

TEST_F(V50LinkTest, SilenceTimesOutAfterSixtySeconds) {
    reader->silence(0xA1);
    const auto t0 = fnd::Clock::now();
    EXPECT_EQ(client.transmit(PosCmd::buildQueryV50VersionCmd()).status, kResultTimedOut);
    // 60 s is the read limit when transmit is given no time of its own.
    EXPECT_EQ(fnd::Clock::now() - t0, 60s + fnd::kDeadlineLatency);
}

TEST_F(V50LinkTest, NotificationsJoinIntoOnePacket) {
    Bytes payload{0x00, 0x00};
    for (uint8_t i = 0; i < 30; ++i) payload.push_back(i);
    const Bytes frame = Crypto::GetSendBytes(payload).value();
    // 32 payload bytes with a two-byte length and a check byte make 35, padded to 40 for the
    // cipher. Another length and check byte give 43, and the announced length is 40 + 1 = 0x29.
    ASSERT_EQ(frame.size(), 43u);
    ASSERT_EQ(fnd::toHex(Bytes(frame.begin(), frame.begin() + 2)), "0029");
    reader->respondRaw(0xA1, frame);
    const size_t before = reader->peripheral()->chunksDelivered();
    auto data = client.QueryMPosVersion();
    EXPECT_EQ(reader->peripheral()->chunksDelivered() - before, 3u);  // 20 + 20 + 3 bytes
    EXPECT_EQ(data, Bytes(payload.begin() + 2, payload.end()));
}

// The rest of a reply can come later than the continue window (a slow link, a busy host): the packet its
// length announces is still read whole. One whose rest never comes is taken cut short 5 s after its last piece.
TEST_F(V50LinkTest, TheRestOfAReplyIsWaitedForPastTheWindow) {
    using Fault = sim::SimPeripheral::ReplyFault;
    Bytes payload{0x00, 0x00};
    for (uint8_t i = 0; i < 30; ++i) payload.push_back(i);
    const Bytes frame = Crypto::GetSendBytes(payload).value();  // 43 bytes: three notifications
    struct Case {
        const char* name;
        fnd::Duration gap;  // before each notification
        Fault fault;
    };
    // Gaps of 600 ms outlast the continue window, and gaps of 4 s still stay below the 5 s limit
    // between pieces. In the last case the gap is short but the rest never comes, so only that
    // limit can end the read.
    const Case cases[] = {
        {"pieces further apart than the window", 600ms, Fault::Normal},
        {"pieces seconds apart", 4s, Fault::Normal},
        {"the second half lost", 15ms, Fault::Drop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader->peripheral()->timing().chunkInterval = c.gap;
        reader->peripheral()->setReplyFault(c.fault);
        reader->respondRaw(0xA1, frame);
        const auto t0 = fnd::Clock::now();
        const Rsp rsp = client.transmit(PosCmd::buildQueryV50VersionCmd());
        const auto took = fnd::Clock::now() - t0;
        if (c.fault == Fault::Normal) {
            EXPECT_EQ(rsp.status, kResultOk);
            EXPECT_EQ(rsp.content, Bytes(payload.begin() + 2, payload.end()));
            // Done as the last piece arrives, not at the time-out.
            EXPECT_LT(took, 3 * c.gap + 1s);
        } else {
            EXPECT_EQ(rsp.status, kResultCheckFailed);
            // The continue window, then 5 s without a piece.
            EXPECT_GE(took, 5s);
            EXPECT_LT(took, 6s);
        }
    }
    reader->peripheral()->setReplyFault(Fault::Normal);
}

TEST_F(V50LinkTest, BytesAfterThePacketStay) {
    Bytes raw = Crypto::GetSendBytes(Bytes{0x00, 0x00, 0x42}).value();
    ASSERT_EQ(raw.size(), 11u);
    // These four bytes look like the start of another frame, announcing nine bytes with two
    // present. The read must take just the 11 bytes its own length covers and leave these in the
    // buffer.
    raw.insert(raw.end(), {0x00, 0x09, 0xAA, 0xBB});
    reader->respondRaw(0xA1, raw);
    EXPECT_EQ(client.QueryMPosVersion(), Bytes{0x42});
    EXPECT_TRUE(sdk->hasData());
    EXPECT_EQ(sdk->readBuffer(), (Bytes{0x00, 0x09, 0xAA, 0xBB}));
    EXPECT_FALSE(sdk->hasData());
    EXPECT_EQ(sdk->readBuffer(), std::nullopt);
}

TEST_F(V50LinkTest, ALoneZeroByteIsNotData) {
    reader->silence(0xA1);
    auto query = inBackground([&] { return client.QueryMPosVersion(); });
    world().advance(100ms);
    reader->peripheral()->notify(sim::SimV50::kReadCharacteristic, Bytes{0x00});
    world().advance(100ms);
    // The real frame starts 00 09. Had the stray zero been kept, the length would read 00 00 and
    // the reply would be lost.
    reader->peripheral()->notify(sim::SimV50::kReadCharacteristic,
                                 Crypto::GetSendBytes(bytesFromHex("0000AB")).value());
    ASSERT_TRUE(world().runUntil([&] { return query.done(); }, 2s));
    EXPECT_EQ(query.get(), Bytes{0xAB});
}

TEST_F(V50LinkTest, AShortFirstPieceWaitsForTheRest) {
    // A packet of 256 bytes or more, whose length's first byte is not zero, arrives one byte first.
    reader->silence(0xA1);
    Bytes payload(300, 0xCD);
    payload[0] = payload[1] = 0x00;
    const Bytes frame = Crypto::GetSendBytes(payload).value();
    // 300 payload bytes become 303 with length and check, padded to 304. The outer length is then
    // 305 = 0x0131, so the first byte is 01 and cannot be mistaken for the lone zero.
    ASSERT_EQ(frame[0], 0x01);
    auto query = inBackground([&] { return client.QueryMPosVersion(); });
    world().advance(100ms);
    reader->peripheral()->notify(sim::SimV50::kReadCharacteristic, Bytes{frame[0]});
    world().advance(1s);
    // A second is longer than the continue window, yet one byte does not even complete the length,
    // so the read must go on.
    ASSERT_FALSE(query.done());
    reader->peripheral()->notify(sim::SimV50::kReadCharacteristic, Bytes(frame.begin() + 1, frame.end()));
    ASSERT_TRUE(world().runUntil([&] { return query.done(); }, 2s));
    EXPECT_EQ(query.get(), Bytes(298, 0xCD));
}

TEST_F(V50LinkTest, TheReaderIgnoresAFrameThatFailsItsCheck) {
    Bytes frame = Crypto::GetSendBytes(bytesFromHex("A1")).value();
    // Flipping the same bit in a cipher byte and in the closing XOR keeps the outer check
    // matching. The refusal therefore has to come from the decrypted inner frame, and the reader's
    // silence shows up as a time-out.
    frame[3] ^= 0x01;
    frame.back() ^= 0x01;
    EXPECT_EQ(TransClient::getRsp(client.transmitData(frame)).status, kResultTimedOut);
    EXPECT_EQ(reader->rejectedFrames(), 1u);
    EXPECT_TRUE(reader->payloads().empty());
}

TEST_F(V50LinkTest, PowerOffDuringARead) {
    reader->silence(0xA1);
    auto read = inBackground([&] { return client.transmitData(PosCmd::buildQueryV50VersionCmd()); });
    world().advance(1s);
    radio->setState(dev::BleManagerState::PoweredOff);
    // Power loss has to wake the blocked read at once; left alone it would sit out its 60 s.
    ASSERT_TRUE(world().runUntil([&] { return read.done(); }, 1s));
    EXPECT_EQ(read.get().status, kLinkNotConnected);
    EXPECT_EQ(TransClient::getRsp(read.get()).status, kResultNotConnected);
    EXPECT_FALSE(sdk->isBlueToothConnected());
    EXPECT_EQ(sdk->peripheral(), nullptr);
    EXPECT_EQ(sdk->writeData(PosCmd::buildQueryV50VersionCmd()), kLinkNotConnected);
}

}  // namespace
}  // namespace v50
