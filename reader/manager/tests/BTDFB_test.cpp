// The Corva Bluetooth adapter against a scripted driver that renders the card-read command with the real
// command builder: the calls each operation makes, the card data strings it builds, and the reports each
// driver callback makes on its own thread.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "reader/corva/CorvaCommandSet.h"
#include "reader/corva/CorvaReplyRecord.h"
#include "reader/manager/BTDFB.h"
#include "reader/manager/CardInfoString.h"
#include "reader/manager/CorvaStatusTexts.h"
#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/ReaderManagerClasses.h"
#include "reader/manager/tests/AdapterReports.h"

using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// Plays both sides of a card reader adapter: this driver logs what the adapter asks of the reader
// as text lines, while an AdapterReports listener logs what the adapter tells the application. A
// test starts an operation, lets queued work run with settle, feeds replies in through dataArrive,
// onError or the prompt callbacks, and compares both logs. Reading a log with take() also empties
// it, so a comparison covers only what happened since the last one. The looped tests use one
// adapter for all their cases, so each round must end open reads and close the scan window before
// the next begins.
struct ScriptedBluetoothDriver : BTDFB::Driver, corva::CorvaReplyOwner {
    corva::CorvaCommandSet commands{corva::CorvaTransport::Bluetooth, *this};
    // Atomic because the test sets it on its own thread while closeDevice can run on the reply or
    // link thread. closeDevice leaves it false, so a looped test has to set it to true again
    // before the next read.
    std::atomic<bool> connected{true};
    // Must be set before the connection is asked for, since openDevice reads it on another thread:
    // 0 lets the connection succeed, -1 makes the attempt fail.
    int openResult = 0;

    void setCommunication(std::weak_ptr<corva::CommunicationCallBack> listener) override {
        add(listener.lock() ? "listener" : "listener none");
    }
    void setDebug(int debug) override { add("debug " + std::to_string(debug)); }
    int searchDevices(std::shared_ptr<corva::DeviceSearchListener> listener, int timeoutMs) override {
        add(std::string(listener ? "search " : "search nobody ") + std::to_string(timeoutMs));
        return 0;
    }
    void stopSearching() override { add("stopSearching"); }
    // The name of the calling thread goes into the log line, which is how a test can tell that the
    // blocking open stays off the main thread. A callback that has already expired would add "
    // nobody" and break the comparison.
    int openDevice(const dev::BlePeripheralPtr&, std::weak_ptr<corva::CommunicationCallBack> cb, int timeoutMs) override {
        add("open " + std::to_string(timeoutMs) + " on " + fnd::Thread::current().name() +
            (cb.lock() ? "" : " nobody"));
        return openResult;
    }
    void closeDevice() override {
        connected = false;
        add("close");
    }
    bool isConnected() override { return connected; }
    // The comma operator logs the call and then yields 0, so the request counts as sent; the reply
    // comes only when a test delivers one.
    int Request_GetExtKsn() override { return add("extKsn"), 0; }
    int Request_GetCardNo(int timeout) override { return add("cardNo " + std::to_string(timeout)), 0; }
    int Request_Exit() override { return add("exit"), 0; }
    int stat_ChipSwiper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, fnd::ByteView CtrlMode,
                        fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time,
                        const corva::Transactioninfo& info) override {
        // The real builder runs first, so arguments it cannot turn into a command show up as "
        // refused" and a result of -1 rather than passing unnoticed.
        const auto hex = commands.stat_ChipSwiper(mode, PINKeyIndex, DESKeyInex, MACKeyIndex, CtrlMode, random, cash,
                                                  appendData, time, info);
        // The four leading numbers are joined without separators, so mode 1 with three key indexes
        // of 1 reads "chip 1111". The append data are logged by size alone.
        add("chip " + std::to_string(mode) + std::to_string(PINKeyIndex) + std::to_string(DESKeyInex) +
            std::to_string(MACKeyIndex) + " ctrl " + fnd::toHex(CtrlMode) + " random " + fnd::toHex(random) +
            " cash " + fnd::toHex(cash) + " append " + std::to_string(appendData.size()) + " time " +
            std::to_string(time) + (hex ? "" : " refused"));
        return hex ? 0 : -1;
    }
    int sendCommand(const std::string&) override { return 0; }

    Lines take() {
        // Calls arrive from several threads, so the log is swapped out under the lock: a call made
        // at the same moment lands either in this result or in the next one, and is never lost.
        std::lock_guard lock(m);
        return std::exchange(calls, {});
    }

private:
    void add(std::string call) {
        std::lock_guard lock(m);
        calls.push_back(std::move(call));
    }
    std::mutex m;
    Lines calls;
};

// N is deduced from the array and not compared with the input, so callers must pass at most N
// bytes. A test that wants a length beyond its field copies valid bytes first and overwrites the
// length afterwards.
template <size_t N, class Length>
void copyField(uint8_t (&field)[N], Length& length, fnd::ByteView bytes) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    // The length is still set, to 0.
    if (!bytes.empty()) std::memcpy(field, bytes.data(), bytes.size());
    length = Length(bytes.size());
}

fnd::Bytes bytes(size_t n, uint8_t first) {
    fnd::Bytes out(n);
    // Values count up from the first and wrap at 256: bytes(8, 0x70) gives 70 to 77.
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(first + i);
    return out;
}

// The pieces of the known answers: P 40 bytes, S 10, K 8, N "6222021234567890", E 8, F "2512", G 8; chip:
// O 100, D 16, T0 01.
struct Pieces {
    // The ranges of P, S, K, E, G and D do not meet (P is 10 to 37, S 60 to 69, D A0 to AF), so
    // two of these fields swapped in a built string would show in the comparison.
    fnd::Bytes P = bytes(40, 0x10), S = bytes(10, 0x60), K = bytes(8, 0x70), E = bytes(8, 0x80), G = bytes(8, 0x90),
               O = bytes(100, 0x00), D = bytes(16, 0xA0), T0 = {0x01};
    std::string N = "6222021234567890", F = "2512";
};

// Stripe and chip fields are both filled whatever the kind, so only the card type byte decides
// which string the adapter builds: the tests expect the stripe string for 00 and 02 and the chip
// string for 01.
std::unique_ptr<corva::CorvaReplyRecord> cardRecord(const Pieces& p, uint8_t kind) {
    auto r = std::make_unique<corva::CorvaReplyRecord>();
    // The class code ties a reply to its command. These tests use 02 A0 for card data, 02 80 for
    // the PSAM number, 03 for the card number and 09 07 for the exit's answer.
    r->classCode[0] = 0x02;
    r->classCode[1] = 0xA0;
    copyField(r->psamNo, r->psamNoLen, p.K);
    copyField(r->hardSerialNo, r->hardSerialNoLen, p.S);
    copyField(r->cardPlaintext, r->cardPlaintextLen, fnd::view(p.N));
    copyField(r->cardEncryption, r->cardEncryptionLen, p.D);
    copyField(r->trackEncryption, r->trackEncryptionLen, p.P);
    copyField(r->pin, r->pinLen, p.E);
    copyField(r->expiry, r->expiryLen, fnd::view(p.F));
    copyField(r->mac, r->macLen, p.G);
    copyField(r->icData, r->icDataLen, p.O);
    copyField(r->cardSeq, r->cardSeqLen, p.T0);
    const uint8_t k[1] = {kind};
    copyField(r->cardType, r->cardTypeLen, k);
    return r;
}

// The strings written out piece by piece from the formats (computed independently of the builder).
std::string stripeString(const Pieces& p) {
    // The 0C is the track length less 28 (40 - 28 = 12), and the 10 is the 16 digits of the card
    // number. The 08 counts the PIN block's bytes, and 32353132 is "2512" in ASCII.
    const std::string body = "0018" "0C" "0412" "10" + fnd::toHex(p.P) + fnd::toHex(p.S) + fnd::toHex(p.K) +
                             fnd::toHex(fnd::view(p.N)) + "08" + fnd::toHex(p.E) + "32353132" + fnd::toHex(p.G);
    // 0065 is the body length in bytes: 6 for the leading counts, 40 + 10 + 8 + 16 for P, S, K and
    // N, 1 for the PIN count, and 8 + 4 + 8 for E, F and G, which makes 101.
    return "FB00" "0065" + body;
}
std::string chipString(const Pieces& p) {
    // 0060 is the chip data length less 4 (100 - 4 = 96). The sequence number byte 01 is written
    // as the three ASCII digits "001", hence 303031.
    const std::string body = "0060" "040412" "0C" + fnd::toHex(p.O) + fnd::toHex(p.S) + fnd::toHex(p.K) +
                             fnd::toHex(p.D) + "303031" "08" + fnd::toHex(p.E) + "32353132" + fnd::toHex(p.G);
    // 00A4 is 164 bytes: 6 leading, 100 + 10 + 8 + 16 for O, S, K and D, 3 for the sequence
    // number, 1 for the PIN count, and 8 + 4 + 8 for E, F and G.
    return "FA00" "00A4" + body;
}

TEST(CorvaBleCardInfo, KnownAnswersAndCounts) {
    const Pieces p;
    const auto view = [](const std::string& s) { return fnd::view(s); };
    // Values are matched by position, and the order is not that of Pieces: K comes before S, and
    // the encrypted card number D before the tracks P.
    const CardInfoString::CorvaBle stripe{p.K, p.S, view(p.N), p.D, p.P, p.E, view(p.F), p.G, p.O, p.T0, false};
    auto chip = stripe;
    chip.chip = true;

    const auto s = CardInfoString::corvaBle(stripe);
    ASSERT_TRUE(s);
    // Eight header characters and two for each of the 101 body bytes: 8 + 202 = 210. The chip
    // string below follows the same sum, 8 + 328 = 336.
    EXPECT_EQ(s->cardInfo.size(), 210u);
    EXPECT_EQ(s->cardInfo.rfind("FB00006500180C041210", 0), 0u);
    EXPECT_EQ(s->cardInfo, stripeString(p));
    EXPECT_EQ(s->password, "000000");

    const auto c = CardInfoString::corvaBle(chip);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->cardInfo.size(), 336u);
    EXPECT_EQ(c->cardInfo.rfind("FA0000A400600404120C", 0), 0u);
    EXPECT_EQ(c->cardInfo, chipString(p));

    struct Case {
        const char* what;
        std::function<void(CardInfoString::CorvaBle&)> change;
        std::optional<std::string> prefix;  // none: the read fails
        // Expected body length in bytes; 0 skips the size check and leaves the length to the
        // prefix, which already contains it.
        size_t bytes = 0;
    };
    const fnd::Bytes p28 = bytes(28, 0x10), shortBytes = bytes(3, 0x10);
    // The length in each prefix drops by exactly what was taken away: 101 - 12 track bytes is 59
    // hex, 101 - 16 digits is 55, 101 - 8 PIN bytes is 5D, and 164 - 3 for the sequence number is
    // A1. Three bytes fall short of both subtractions, 28 for tracks and 4 for chip data, so those
    // reads must fail instead of writing a negative count.
    const Case kCases[] = {
        {"tracks of 28 bytes count 00", [&](auto& r) { r.tracks = p28; }, "FB000059001800041210", 0},
        {"no card number counts 00", [](auto& r) { r.cardNo = {}; }, "FB00005500180C041200", 0},
        {"no PIN block counts 00", [](auto& r) { r.pinBlock = {}; }, "FB00005D00180C041210", 0},
        {"no tracks: negative count", [](auto& r) { r.tracks = {}; }, std::nullopt},
        {"tracks shorter than 28 bytes", [&](auto& r) { r.tracks = shortBytes; }, std::nullopt},
        {"chip without sequence number", [](auto& r) { r.chip = true, r.cardSeq = {}; }, "FA0000A1", 161},
        {"chip data shorter than 4 bytes", [&](auto& r) { r.chip = true, r.icData = shortBytes; }, std::nullopt},
        {"no encrypted card number", [](auto& r) { r.chip = true, r.encCardNo = {}; }, std::nullopt},
    };
    for (const auto& c : kCases) {
        // Every case changes a fresh copy of the stripe input, so changes do not add up; the chip
        // cases switch the flag themselves.
        auto r = stripe;
        c.change(r);
        const auto got = CardInfoString::corvaBle(r);
        // This has to be an ASSERT: the lines below dereference the result and the prefix, which
        // is only valid once both are known to be present or absent together.
        ASSERT_EQ(got.has_value(), c.prefix.has_value()) << c.what;
        if (!got) continue;
        EXPECT_EQ(got->cardInfo.rfind(*c.prefix, 0), 0u) << c.what << ": " << got->cardInfo.substr(0, 24);
        if (c.bytes) {
            EXPECT_EQ(got->cardInfo.size(), 8 + 2 * c.bytes) << c.what;
        }
    }
}

class BTDFBTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scripted driver goes in before the shared adapter is fetched and given its listener,
        // so the attach calls already reach the script. The take() at the end throws those calls
        // away and each test starts with an empty log.
        BTDFB::useDriver(driver);
        registerReaderManagerClasses();
        installBluetoothReaderAdapters();
        adapter = BTDFB::sharedAudioPosInstance();
        adapter->setListener(reports);
        settle();
        driver->take();
    }
    // Runs work that is already due on all the threads of the test world, but does not move time
    // on to later timers: the PSAM read two seconds after a connection still needs advance().
    static void settle() { fnd::testing::world().runUntilIdle(); }
    // Runs the callback on the driver's reply queue thread, as the driver delivers replies.
    void onReplies(std::function<void()> call) {
        // The call is queued without waiting, and settle then runs it. Callers may therefore
        // capture locals by reference, because the work is done before this helper returns.
        fnd::performOnThread(replies, std::move(call), false);
        settle();
    }
    // Fills the shared order from which getCardData takes its command fields;
    // OperationsWithTheLinkUp shows where each value ends up in the command.
    void order(const std::string& orderId, const std::string& trace, int32_t realAmount) {
        auto o = ModelQmOrder::shareModelOrder();
        o->setOrderId(orderId);
        o->transLogo = trace;
        o->realAmount = realAmount;
    }

    std::shared_ptr<ScriptedBluetoothDriver> driver = std::make_shared<ScriptedBluetoothDriver>();
    std::shared_ptr<AdapterReports> reports = std::make_shared<AdapterReports>();
    std::shared_ptr<BTDFB> adapter;
    // Two differently named threads, because the tests check that a report is made on the very
    // thread that delivered the callback: replies on this one, link errors on the other.
    fnd::Thread replies = fnd::Thread::startWithRunLoop("corva.replies");
    fnd::Thread link = fnd::Thread::startWithRunLoop("corva.link");
};

TEST_F(BTDFBTest, IsTheTableEntryOfType24AndAttachesToTheDriver) {
    EXPECT_EQ(POSAdapterTable::adapterFor(24), adapter);
    EXPECT_EQ(adapter->currentPosType(), 24);
    // Detaching the listener also stops a device search that might still run; attaching it again
    // only registers the adapter with the driver.
    adapter->setListener(nullptr);
    EXPECT_EQ(driver->take(), (Lines{"listener none", "stopSearching"}));
    adapter->setListener(reports);
    EXPECT_EQ(driver->take(), Lines{"listener"});
}

TEST_F(BTDFBTest, OperationsWithTheLinkUp) {
    order("20161212000000000042", "000123", 100);
    struct Case {
        std::function<void()> call;
        Lines calls;
    };
    // None of these reads gets an answer, so the table also shows that a command still goes out
    // while an earlier read is open. A new scan first stops the old one, and a connection made
    // stops the search before it asks for the PSAM number.
    const Case kCases[] = {
        {[&] { adapter->getKsn(); }, {"extKsn"}},
        {[&] { adapter->getCardNo(); }, {"cardNo 60"}},
        // Random 00 01 23 from the trace, 100 fen as "100", the order id's 20 characters, 30 s.
        {[&] { adapter->getCardData(); }, {"chip 1111 ctrl 423A7700 random 000123 cash 313030 append 20 time 30"}},
        {[&] { adapter->stopSwipe(); }, {"exit"}},
        {[&] { adapter->scanNewDevices(); }, {"stopSearching", "search 15000"}},
        {[&] { adapter->posConnectCancel(); }, {"stopSearching"}},
        {[&] { adapter->posDidConnect(); }, {"stopSearching", "extKsn"}},
    };
    for (const auto& c : kCases) {
        c.call();
        settle();
        EXPECT_EQ(driver->take(), c.calls) << (c.calls.empty() ? "" : c.calls.back());
    }
    EXPECT_TRUE(reports->take().empty());
}

TEST_F(BTDFBTest, AReadWithTheLinkDownOpensTheScanWindow) {
    // With the link reported down, each read must stop before its driver command. The second and
    // third reads find the scan window already open from the first, and it has to stay open.
    driver->connected = false;
    for (auto read : {&BTDFB::getKsn, &BTDFB::getCardNo, &BTDFB::getCardData}) {
        ((*adapter).*read)();
        settle();
        EXPECT_TRUE(driver->take().empty()) << "nothing reaches the reader";
        EXPECT_EQ(reports->take(), Lines{"bt 2 设备未连接"});
        EXPECT_TRUE(adapter->searchWin()) << "the scan window is open";
    }
    adapter->posConnectCancel();
    settle();
    EXPECT_FALSE(adapter->searchWin());
}

TEST_F(BTDFBTest, ConnectingOpensOnItsOwnThreadAndReadsThePsamTwoSecondsLater) {
    // The failed attempt comes first to show that it leaves no report and does not get in the way
    // of the successful attempt that follows.
    driver->openResult = -1;
    adapter->connectBT_Peripheral(nullptr);
    settle();
    ASSERT_EQ(driver->take().size(), 1u);
    EXPECT_TRUE(reports->take().empty()) << "a failed attempt reports nothing";

    driver->openResult = 0;
    adapter->connectBT_Peripheral(nullptr);
    settle();
    const Lines calls = driver->take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "open 15000 on btdfb.open");
    EXPECT_EQ(reports->take(), Lines{"bt 3 连接成功"});
    EXPECT_EQ(reports->lastThreads, Lines{"main"});
    // Exactly two seconds is still too early, since a timer may fire up to the deadline latency
    // late; only the further step below guarantees that the PSAM read has been sent.
    fnd::testing::world().advance(2s);
    EXPECT_TRUE(driver->take().empty());
    fnd::testing::world().advance(fnd::kDeadlineLatency);
    EXPECT_EQ(driver->take(), Lines{"extKsn"});
}

// Each reply to each read: the report it makes on the reply thread, and nothing once the read has ended.
TEST_F(BTDFBTest, RepliesEndTheirReadOnce) {
    const Pieces p;
    const auto ksnRecord = [](size_t psamBytes, int32_t psamLen) {
        auto r = std::make_unique<corva::CorvaReplyRecord>();
        r->classCode[0] = 0x02;
        r->classCode[1] = 0x80;
        copyField(r->psamNo, r->psamNoLen, bytes(psamBytes, 0x11));
        // A nonzero psamLen replaces the true length after the copy, which makes a record that
        // claims 101 bytes while holding 8; 0 keeps the copied length.
        if (psamLen) r->psamNoLen = psamLen;
        return r;
    };
    const auto cardNoRecord = [](const std::string& digits) {
        auto r = std::make_unique<corva::CorvaReplyRecord>();
        r->classCode[0] = 0x03;
        copyField(r->cardPlaintext, r->cardPlaintextLen, fnd::view(digits));
        return r;
    };
    const auto withStatus = [](std::unique_ptr<corva::CorvaReplyRecord> r, uint8_t status) {
        r->status = status;
        return r;
    };
    // Starts from a complete card record and alters one thing, so a failure can only come from
    // that change. The length cases leave the bytes in place, so the adapter has to judge by the
    // length alone.
    const auto changed = [&](uint8_t kind, std::function<void(corva::CorvaReplyRecord&)> change) {
        auto r = cardRecord(p, kind);
        change(*r);
        return r;
    };
    struct Case {
        const char* what;
        void (BTDFB::*read)();
        // Null stands for a command time-out, which brings no record. The record stays owned by
        // the table and is only lent to dataArrive, so the same one can be delivered a second
        // time.
        std::shared_ptr<corva::CorvaReplyRecord> record;
        int status;
        Lines reports;
    };
    // A PSAM number of 7 bytes and a card number of 8 digits are too short and fail their read.
    // Reader status 0E is a cancel and is reported as a state, while 0B is a failure with its
    // status text. An unreadable reply (-1) or one for another command reports nothing and leaves
    // the read open.
    const Case kCases[] = {
        {"PSAM of 8 bytes", &BTDFB::getKsn, ksnRecord(8, 0), 0, {"ksn 24 1112131415161718"}},
        {"PSAM of 7 bytes", &BTDFB::getKsn, ksnRecord(7, 0), 0, {"ksnFail psam卡号获取失败"}},
        {"PSAM length past its field", &BTDFB::getKsn, ksnRecord(8, 101), 0, {"ksnFail psam卡号获取失败"}},
        {"card number", &BTDFB::getCardNo, cardNoRecord("6222021234567890"), 0, {"cardNo 24 6222021234567890"}},
        {"card number of 8", &BTDFB::getCardNo, cardNoRecord("62220212"), 0, {"cardNoFail 卡号获取失败"}},
        {"swipe 00", &BTDFB::getCardData, cardRecord(p, 0x00), 0, {"cardData 24 " + stripeString(p) + " pin 000000"}},
        {"swipe 02", &BTDFB::getCardData, cardRecord(p, 0x02), 0, {"cardData 24 " + stripeString(p) + " pin 000000"}},
        {"chip 01", &BTDFB::getCardData, cardRecord(p, 0x01), 0, {"cardData 24 " + chipString(p) + " pin 000000"}},
        {"no tracks", &BTDFB::getCardData, changed(0, [](auto& r) { r.trackEncryptionLen = 0; }), 0,
         {"cardDataFail 数据格式错误"}},
        {"tracks past their field", &BTDFB::getCardData, changed(0, [](auto& r) { r.trackEncryptionLen = 201; }), 0,
         {"cardDataFail 数据格式错误"}},
        {"negative chip data", &BTDFB::getCardData, changed(1, [](auto& r) { r.icDataLen = -5; }), 0,
         {"cardDataFail 数据格式错误"}},
        {"cancel on the reader", &BTDFB::getCardData, withStatus(cardRecord(p, 0), 0x0E), 0, {"state 2 已取消"}},
        {"other reader status", &BTDFB::getCardData, withStatus(cardRecord(p, 0), 0x0B), 0,
         {std::string("cardDataFail ") + corvaStatusText(0x0B)}},
        {"command time-out", &BTDFB::getCardData, nullptr, -3, {"cardDataFail 设备已断开", "bt 2 设备未连接"}},
        {"unreadable reply", &BTDFB::getCardData, cardRecord(p, 0), -1, {}},
        {"reply to another command", &BTDFB::getKsn, cardNoRecord("6222021234567890"), 0, {}},
    };
    for (const auto& c : kCases) {
        driver->connected = true;
        ((*adapter).*c.read)();
        settle();
        driver->take();
        onReplies([&] { adapter->dataArrive(c.record.get(), c.status); });
        // A command time-out lets the reader go, so that the scan window can find it again.
        EXPECT_EQ(driver->take(), c.status == -3 ? Lines{"close"} : Lines{}) << c.what;
        EXPECT_EQ(reports->take(), c.reports) << c.what;
        for (const auto& thread : reports->lastThreads) EXPECT_EQ(thread, "corva.replies") << c.what;
        // The same reply again belongs to no open read (the last case's read is still open: end it).
        onReplies([&] { adapter->dataArrive(c.record.get(), c.status); });
        // After a time-out the read is already closed, so a second one repeats only the lost link
        // and not the card failure. Cases without reports are not checked here, because their read
        // is still open.
        const Lines late = reports->take();
        if (c.status == -3) {
            EXPECT_EQ(late, Lines{"bt 2 设备未连接"}) << c.what;
        } else if (!c.reports.empty()) {
            EXPECT_TRUE(late.empty()) << c.what << ": a late reply is dropped";
        }
        // Ends a read that is still open and closes the scan window a time-out has opened. Any
        // exit command this sends is discarded by the take() before the next reply.
        adapter->stopSwipe();
        adapter->posConnectCancel();
        settle();
    }
}

TEST_F(BTDFBTest, ALostLinkEndsTheOpenRead) {
    struct Case {
        const char* what;
        int code;
        void (BTDFB::*read)();
        Lines calls;
        Lines reports;
    };
    // Codes 6 and 14 stop the search, close the link and report a PSAM failure even though another
    // read was open, followed by that read's own failure. Code 7 ends only the open read and
    // closes nothing, so without a read it is silent. Code 3 leaves the read open, which is why
    // the loop ends with stopSwipe.
    const Case kCases[] = {
        {"link timed out during a card read", 6, &BTDFB::getCardData,
         {"stopSearching", "close"}, {"ksnFail 设备已断开", "cardDataFail 设备已断开"}},
        {"Bluetooth off during a card number read", 14, &BTDFB::getCardNo,
         {"stopSearching", "close"}, {"ksnFail 设备已断开", "cardNoFail 请开启蓝牙开关"}},
        {"Bluetooth off during a card read", 14, &BTDFB::getCardData,
         {"stopSearching", "close"}, {"ksnFail 设备已断开", "cardDataFail 请开启蓝牙开关"}},
        {"reader ended the link during a card read", 7, &BTDFB::getCardData, {}, {"cardDataFail 设备已断开"}},
        {"reader ended the link, no read", 7, nullptr, {}, {}},
        {"another error", 3, &BTDFB::getCardData, {}, {}},
    };
    for (const auto& c : kCases) {
        driver->connected = true;
        if (c.read) ((*adapter).*c.read)();
        settle();
        driver->take();
        fnd::performOnThread(link, [&] { adapter->onError(c.code, "lost"); }, false);
        settle();
        EXPECT_EQ(driver->take(), c.calls) << c.what;
        EXPECT_EQ(reports->take(), c.reports) << c.what;
        for (const auto& thread : reports->lastThreads) EXPECT_EQ(thread, "corva.link") << c.what;
        adapter->stopSwipe();
        settle();
    }
}

TEST_F(BTDFBTest, ReaderPromptsAndTimeOut) {
    adapter->getCardData();
    adapter->onWaitingForCardSwipe();
    adapter->onTimeout();
    // A null device must add no line to the reports compared below.
    adapter->discoverOneDevice(nullptr);
    EXPECT_EQ(reports->take(), (Lines{"state 1 请刷卡", "state 2 超时，请重试"}));
    // The temporary record lives until the end of the full expression, so the pointer stays valid
    // for the whole dataArrive call.
    onReplies([&] { adapter->dataArrive(cardRecord(Pieces{}, 0).get(), 0); });
    EXPECT_TRUE(reports->take().empty()) << "the read ended with the time-out";
}

}  // namespace

namespace {

// The reader's "waiting" answer stops the driver's reply timer: a card reply that never comes closes the link
// and fails the read 35 s later (as a command time-out does); a reply in time leaves nothing behind.
TEST_F(BTDFBTest, ACardReplyLostAfterTheWaitingAnswerFailsTheReadAfterThirtyFiveSeconds) {
    NEEDS_VIRTUAL_TIME();
    auto& world = fnd::testing::world();
    order("ORDER1", "000123", 100);
    for (bool answered : {false, true}) {
        driver->connected = true;
        adapter->getCardData();
        onReplies([&] { adapter->onWaitingForCardSwipe(); });
        if (answered) onReplies([&] { adapter->dataArrive(cardRecord(Pieces{}, 0).get(), 0); });
        driver->take();
        reports->take();
        // One millisecond short of the limit neither case may report anything. The next step adds
        // that millisecond and the latency, after which only the unanswered read has closed the
        // link and failed.
        world.advance(35s - 1ms);
        EXPECT_TRUE(reports->take().empty()) << answered;
        world.advance(fnd::kDeadlineLatency + 1ms);
        EXPECT_EQ(driver->take(), answered ? Lines{} : Lines{"close"});
        EXPECT_EQ(reports->take(), answered ? Lines{} : (Lines{"cardDataFail 设备已断开", "bt 2 设备未连接"}));
        adapter->posConnectCancel();
        settle();
    }
}

}  // namespace

namespace {

// The person cancels in the instant the reader sends the card (or the PIN typed for it) and starts the read
// again at once: the card data still on the way go with the read cancelled; the read started again takes only
// what the reader sends after the exit's answer, or, from a reader that never answers the exit, after the
// exit's own time-out (4 s and the driver's 5 s).
TEST_F(BTDFBTest, ACardOnItsWayWhenThePersonCancelsGoesWithTheCancelledRead) {
    NEEDS_VIRTUAL_TIME();
    auto& world = fnd::testing::world();
    order("ORDER1", "000123", 100);
    const Pieces p;
    const std::string paid = "cardData 24 " + stripeString(p) + " pin 000000";
    // Zero-initialised, so its status is 0 like that of a normal reply; only the class code marks
    // it as the answer to the exit.
    corva::CorvaReplyRecord exitAnswer{};
    exitAnswer.classCode[0] = 0x09;
    exitAnswer.classCode[1] = 0x07;
    struct Case {
        const char* what;
        bool exitAnswered;
        fnd::Duration before;  // from the cancel to the reply of the read started again
    };
    // The limit is 4 s + 5 s = 9 s. At 9 s less 1 ms a card is still taken for the cancelled
    // read's and dropped; at 9 s plus the latency it belongs to the new read.
    const Case kCases[] = {
        {"the exit answered", true, 0s},
        {"the exit unanswered, within its time-out", false, 9s - 1ms},
        {"the exit unanswered, its time-out passed", false, 9s + fnd::kDeadlineLatency},
    };
    for (const auto& c : kCases) {
        driver->connected = true;
        adapter->getCardData();
        settle();
        // The three calls follow each other without settle, as a cancel and an immediate restart
        // would. The driver log then holds three commands: the first read, the exit and the second
        // read.
        adapter->stopSwipe();
        adapter->dropCardInFlight();
        adapter->getCardData();
        settle();
        EXPECT_EQ(driver->take().size(), 3u) << c.what;
        onReplies([&] { adapter->dataArrive(cardRecord(p, 0).get(), 0); });
        EXPECT_TRUE(reports->take().empty()) << c.what << ": the cancelled read's card";
        if (c.exitAnswered) onReplies([&] { adapter->dataArrive(&exitAnswer, 0); });
        world.advance(c.before);
        onReplies([&] { adapter->dataArrive(cardRecord(p, 0).get(), 0); });
        const bool taken = c.exitAnswered || c.before > 9s;
        EXPECT_EQ(reports->take(), taken ? Lines{paid} : Lines{}) << c.what;
        // Ends the round's read, answers its exit and lets more than 9 s pass, so that no wait for
        // an exit carries over and swallows the next round's card.
        adapter->stopSwipe();
        onReplies([&] { adapter->dataArrive(&exitAnswer, 0); });
        world.advance(10s);
        driver->take();
        reports->take();
    }
}

}  // namespace

namespace {

// The reader stays in a card read once it sent the card data, until the phone ends it: the payment's outcome
// ends it with the exit a cancel sends, once; a read that a cancel or the next command ended, or that sent no
// card, hears nothing more. Nobody waits for the outcome's exit: unanswered, it says nothing of the link, where
// a cancel's unanswered exit opens the scan window.
TEST_F(BTDFBTest, ThePaymentsOutcomeEndsTheReadThatSentItsCard) {
    NEEDS_VIRTUAL_TIME();
    order("ORDER1", "000123", 100);
    const Pieces p;
    struct Case {
        const char* what;
        bool cardSent;                  // the read sent its card data, else the reader refused the read
        std::function<void()> between;  // after the reply, before the outcome
        Lines calls;                    // from the reply on
        Lines exitUnanswered;           // the reports when the last command goes unanswered
    };
    // A cancel has already sent the exit, so the outcome must not send a second one. Starting the
    // next read also ends the old one, and an exit at that point would cut off the card number
    // read.
    const Case kCases[] = {
        {"the card sent", true, {}, {"exit"}, {}},
        {"cancelled after the card", true, [&] { adapter->stopSwipe(); }, {"exit"}, {"bt 2 设备未连接"}},
        {"the next read started", true, [&] { adapter->getCardNo(); }, {"cardNo 60"}, {}},
        {"no card sent", false, {}, {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        driver->connected = true;
        adapter->getCardData();
        settle();
        driver->take();
        auto reply = cardRecord(p, 0);
        if (!c.cardSent) reply->status = 0x0B;
        onReplies([&] { adapter->dataArrive(reply.get(), 0); });
        reports->take();
        if (c.between) c.between();
        // The outcome is given twice, once as success and once as failure, to show that only the
        // first can send the exit.
        adapter->posPaySucceed(true, "交易成功");
        adapter->posPaySucceed(false, "已取消");
        settle();
        EXPECT_EQ(driver->take(), c.calls);
        // Only an exit is timed out here. Status -3 with no record must stay silent after the
        // outcome's exit, but report the lost link and open the scan window after a cancel's.
        if (c.calls == Lines{"exit"}) {
            onReplies([&] { adapter->dataArrive(nullptr, -3); });
            EXPECT_EQ(reports->take(), c.exitUnanswered);
            EXPECT_EQ(adapter->searchWin() != nullptr, !c.exitUnanswered.empty());
        }
        // The card number read of the third case is still open at this point, and the cancel case
        // has left the scan window up; both must be gone before the next round.
        adapter->stopSwipe();
        adapter->posConnectCancel();
        settle();
        driver->take();
        reports->take();
    }
}

}  // namespace
