// The Corva audio adapter against a scripted driver that renders each command with the real command
// builders: the bytes each operation sends, and the reports each driver callback makes on its own thread.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/AlertSeam.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "protocol/ModelQmOrder.h"
#include "reader/corva/CorvaCommandSet.h"
#include "reader/manager/AudioCorva.h"
#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/tests/AdapterReports.h"

namespace {

using Lines = std::vector<std::string>;

// The driver as the adapter sees it: commands rendered by the real builders and written down as hex.
struct ScriptedDriver : AudioCorva::Driver, corva::CorvaReplyOwner {
    std::shared_ptr<corva::CorvaCommandSet> commands =
        std::make_shared<corva::CorvaCommandSet>(corva::CorvaTransport::Audio, *this);

    void setEventListener(std::weak_ptr<corva::PadSwiperStateChangedListener> listener) override {
        add(listener.lock() ? "listener" : "listener none");
    }
    void open() override { add("open"); }
    int hasHeadset() override { return 1; }
    void MicIn() override { add("MicIn"); }
    void setMode(int sendMode, int recvMode) override {
        add("setMode " + std::to_string(sendMode) + " " + std::to_string(recvMode));
    }
    int Request_GetKsn() override { return sendCommand(commands->Request_GetKsn()); }
    int Request_GetExtKsn() override { return sendCommand(commands->Request_GetExtKsn()); }
    int Request_GetCardNo(int timeout) override { return sendCommand(commands->Request_GetCardNo(timeout)); }
    int Request_Exit() override { return sendCommand(commands->Request_Exit()); }
    int startDetector(int ctrlMode, fnd::ByteView random, fnd::ByteView data, int time) override {
        return send(commands->startDetector(ctrlMode, random, data, time));
    }
    int Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, int CtrlMode,
                               fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData, int time) override {
        return send(commands->Request_ExtCtrlConOper(mode, PINKeyIndex, DESKeyInex, MACKeyIndex, CtrlMode, random,
                                                     cash, appendData, time));
    }
    int rmPrint3(const std::vector<std::string>& lines, int pCnt, int pakLen) override {
        return commands->rmPrint3(lines, pCnt, pakLen);
    }
    void StartRec() override { add("StartRec"); }
    void StopRec() override { add("StopRec"); }
    int sendCommand(const std::string& hex) override {
        add(hex);
        return 0;
    }

    // Empties the list while handing it over, so each check sees only the calls made since the
    // last one. The lock is needed because calls come from the test's thread and from the capture
    // thread.
    Lines take() {
        std::lock_guard lock(m);
        return std::exchange(calls, {});
    }

private:
    // A builder may give no command for its arguments. Then -1 goes back and no line is added, so
    // a refused command appears in a test as a missing line.
    int send(const std::optional<std::string>& hex) { return hex ? sendCommand(*hex) : -1; }
    void add(std::string call) {
        std::lock_guard lock(m);
        calls.push_back(std::move(call));
    }
    std::mutex m;
    Lines calls;
};

// Keeps each alert as its title, message and button titles joined by slashes. Two slashes in a
// row, as in 打印机出错，无法打印//确定, enclose an empty message.
struct AlertLog : fnd::AlertPresenter {
    void presentAlert(fnd::AlertRequest request) override {
        std::string line = request.title + "/" + request.message;
        for (const auto& b : request.buttons) line += "/" + b;
        shown.push_back(line);
    }
    Lines shown;
};

// Class and code repeat those of the command being answered: the extended KSN command 00 02 80 04
// 00 00 is answered by record(0x02, 0x80). Status 0 is the good case.
std::unique_ptr<corva::CorvaReplyRecord> record(uint8_t commandClass, uint8_t code, uint8_t status = 0) {
    auto r = std::make_unique<corva::CorvaReplyRecord>();
    r->classCode[0] = commandClass;
    r->classCode[1] = code;
    r->status = status;
    return r;
}

// Sets a fixed field of the record together with its length. The bytes must fit in N. Empty input
// skips the copy, because data() may then be null, and sets the length to 0.
template <size_t N>
void fill(uint8_t (&field)[N], int32_t& length, fnd::ByteView bytes) {
    if (!bytes.empty()) std::memcpy(field, bytes.data(), bytes.size());
    length = int32_t(bytes.size());
}

// Each test gets a new driver, report log and alert log, with the driver put in before the adapter
// is fetched. The reader type is not set here, so a test that depends on it calls
// setCurrentPosType itself.
class AudioCorvaTest : public ::testing::Test {
protected:
    void SetUp() override {
        AudioCorva::useDriver(driver);
        adapter = AudioCorva::sharedAudioPosInstance();
        adapter->setListener(reports);
        fnd::setAlertPresenter(alerts);
        settle();
        driver->take();
    }
    static void settle() { fnd::testing::world().runUntilIdle(); }
    // Runs the callback on the driver's capture thread, as the driver delivers replies.
    void onCapture(std::function<void()> call) {
        // The call is queued without waiting, and settle() then runs the test world until nothing
        // is left to do. The callback is over when onCapture returns, which lets the tests pass
        // lambdas that refer to their own locals.
        fnd::performOnThread(capture, std::move(call), false);
        settle();
    }
    void order(const std::string& orderId, const std::string& trace, int32_t realAmount) {
        auto o = ModelQmOrder::shareModelOrder();
        o->setOrderId(orderId);
        o->transLogo = trace;
        o->realAmount = realAmount;
    }

    std::shared_ptr<ScriptedDriver> driver = std::make_shared<ScriptedDriver>();
    std::shared_ptr<AdapterReports> reports = std::make_shared<AdapterReports>();
    std::shared_ptr<AlertLog> alerts = std::make_shared<AlertLog>();
    std::shared_ptr<AudioCorva> adapter;
    // The name matters: the report log keeps thread names, and DriverCallbacksBecomeReports
    // compares them with this one.
    fnd::Thread capture = fnd::Thread::startWithRunLoop("corva.capture");
};

TEST_F(AudioCorvaTest, DetachingClearsTheDriversListener) {
    adapter->setListener(nullptr);
    EXPECT_EQ(driver->take(), Lines{"listener none"});
    // With a listener attached this callback reports a time-out state, so an empty log shows that
    // the detachment took effect.
    adapter->onTimeout();
    EXPECT_TRUE(reports->take().empty()) << "a detached adapter reports to nobody";
    adapter->setListener(reports);
    EXPECT_EQ(driver->take(), Lines{"listener"});
}

// Each operation's driver calls, with the command bytes as the builders render them. The expected
// commands were computed independently from the command layout: 00, class, code, time-out, two-byte
// length, payload.
TEST_F(AudioCorvaTest, EachOperationSendsItsCommandAndStartsTheCapture) {
    // The ASCII codes of 1234567890123456. In the type 1 card command 00 02 03 0f 00 16 the length
    // 0x16 is 22: one byte 0b, then 03 and three trace bytes, then 10 (sixteen) and these sixteen
    // bytes, so 1 + 4 + 17.
    const std::string order16 = "31323334353637383930313233343536";
    struct Case {
        const char* name;
        POSType type;
        std::string orderId;
        std::string trace;
        std::function<void(AudioCorva&)> op;
        // For types 2 and 3 the card-data payload is 0x1f, or 31, bytes: five leading ones, 03
        // with the trace 000123, 04 with the amount 1234 as the digits 31 32 33 34, then 10 with
        // the order bytes, which makes 5 + 4 + 5 + 17.
        Lines calls;
        // A reader-number request picks the type by itself: getKsn turns 2 into 1 and getExtKsn
        // turns 1 into 2. The other operations leave it alone.
        POSType typeAfter;
    };
    // The rows run in this order on one adapter and lean on each other. The first cancel row
    // starts no read of its own: it ends one that an earlier row left open, which is why the exit
    // command is expected there and not in the row after it. Moving or removing rows can change
    // what those two send.
    const Case kCases[] = {
        {"KSN", 2, "", "", [](AudioCorva& a) { a.getKsn(); }, {"MicIn", "setMode 0 0", "000200030000", "StartRec"}, 1},
        {"extended KSN", 1, "", "", [](AudioCorva& a) { a.getExtKsn(); },
         {"MicIn", "setMode 1 0", "000280040000", "StartRec"}, 2},
        {"type 1 card number", 1, "", "", [](AudioCorva& a) { a.getCardNo(); },
         {"0002030f000e0b03010203080102030405060708", "StartRec"}, 1},
        {"type 3 card number", 3, "", "", [](AudioCorva& a) { a.getCardNo(); }, {"0003001e0000", "StartRec"}, 3},
        {"type 1 card data", 1, "1234567890123456", "000123", [](AudioCorva& a) { a.getCardData(); },
         {"StopRec", "0002030f00160b0300012310" + order16, "StartRec"}, 1},
        {"type 1 card data, short order and trace", 1, "12", "01", [](AudioCorva& a) { a.getCardData(); },
         {"StopRec", "0002030f00160b03010000103132" + std::string(28, '0'), "StartRec"}, 1},
        {"type 2 card data", 2, "1234567890123456", "000123", [](AudioCorva& a) { a.getCardData(); },
         {"StopRec", "0002933c001f011f0101010300012304313233341" "0" + order16, "StartRec"}, 2},
        {"type 3 card data, order with letters", 3, "P0", "000123", [](AudioCorva& a) { a.getCardData(); },
         {"StopRec", "0002933c001f011f0101010300012304313233341" "06230" + std::string(28, '0'), "StartRec"}, 3},
        {"a type without a card read", 5, "1234567890123456", "000123", [](AudioCorva& a) { a.getCardData(); },
         {"StopRec"}, 5},
        // A card read given up is ended at the reader with its exit command; with none left, nothing is sent.
        {"cancel of a card read", 1, "", "", [](AudioCorva& a) { a.stopSwipe(); }, {"StopRec", "000907040000"}, 1},
        {"cancel again", 1, "", "", [](AudioCorva& a) { a.stopSwipe(); }, {"StopRec"}, 1},
        {"cancel of a card-number read", 3, "", "",
         [](AudioCorva& a) {
             a.getCardNo();
             a.stopSwipe();
         },
         {"0003001e0000", "StartRec", "StopRec", "000907040000"}, 3},
        {"cancel during the reader number", 2, "", "",
         [](AudioCorva& a) {
             a.getExtKsn();
             a.stopSwipe();
         },
         {"MicIn", "setMode 1 0", "000280040000", "StartRec", "StopRec"}, 2},
        // Once the payment's outcome is known, the card read that sent the card is ended at the reader as a
        // cancel ends it, once; a read that a cancel or the next command ended hears nothing more.
        {"the outcome of a card read", 2, "1234567890123456", "000123",
         [](AudioCorva& a) {
             a.getCardData();
             a.posPaySucceed(true, "交易成功");
             a.posPaySucceed(false, "已取消");
         },
         {"StopRec", "0002933c001f011f0101010300012304313233341" "0" + order16, "StartRec", "StopRec", "000907040000"},
         2},
        {"the outcome of a card read cancelled", 1, "1234567890123456", "000123",
         [](AudioCorva& a) {
             a.getCardData();
             a.stopSwipe();
             a.posPaySucceed(false, "已取消");
         },
         {"StopRec", "0002030f00160b0300012310" + order16, "StartRec", "StopRec", "000907040000"}, 1},
        {"the outcome once the next read started", 2, "1234567890123456", "000123",
         [](AudioCorva& a) {
             // The reader-number request has taken the place of the card read, so the outcome must
             // leave it alone. The list ends with that request's StartRec, with no StopRec or exit
             // after it.
             a.getCardData();
             a.getExtKsn();
             a.posPaySucceed(true, "交易成功");
         },
         {"StopRec", "0002933c001f011f0101010300012304313233341" "0" + order16, "StartRec", "MicIn", "setMode 1 0",
          "000280040000", "StartRec"},
         2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        order(c.orderId, c.trace, 1234);
        adapter->setCurrentPosType(c.type);
        c.op(*adapter);
        EXPECT_EQ(driver->take(), c.calls);
        EXPECT_EQ(adapter->currentPosType(), c.typeAfter);
    }
}

TEST_F(AudioCorvaTest, OrderBytesAreTheOrderTextReadAsHexWithZerosAfterAShortOrBrokenText) {
    struct Case {
        std::string orderId;
        std::string bytes;
    };
    // The values follow from writing each character's code less 18 in decimal: '1' is 49 and gives
    // 31, 'v' is 118 and gives 100, and 5 gives -13. For digits this equals their ASCII code in
    // hexadecimal; letters come out differently, as 'P', 80, which gives 62. A text of twenty
    // characters is cut to sixteen bytes.
    const Case kCases[] = {
        {"1234567890123456", "31323334353637383930313233343536"},
        {"12345678901234567890", "31323334353637383930313233343536"},
        {"12", "3132" + std::string(28, '0')},
        {"", std::string(32, '0')},
        {"v1", "1003" + std::string(28, '0')},  // 'v' gives three digits: "10031" reads as 10 03
        {"\x05", std::string(32, '0')},          // a control character gives "-13": not hexadecimal
    };
    for (const Case& c : kCases) EXPECT_EQ(fnd::toHex(AudioCorva::orderBytes(c.orderId), false), c.bytes) << c.orderId;
}

// Each driver callback on the thread the driver sends it from, and what the manager then hears.
TEST_F(AudioCorvaTest, DriverCallbacksBecomeReports) {
    enum class On { Main, Capture };
    // The third serial byte decides the model: 0x17 there makes the reader type 3, while 0x17 in
    // the fourth place leaves type 2. The PSAM number has to be eight bytes, reported as sixteen
    // hex digits; seven bytes give a failure.
    auto extKsn = [](fnd::Bytes serial, fnd::Bytes psam) {
        auto r = record(0x02, 0x80);
        fill(r->hardSerialNo, r->hardSerialNoLen, serial);
        fill(r->psamNo, r->psamNoLen, psam);
        return r;
    };
    // The number travels as ASCII digits. Nine are enough for a report and eight are not, the same
    // limit as for a type 1 number from the decoder. An empty number first reports the swipe
    // prompt, then the failure.
    auto cardNo = [](const std::string& digits, uint8_t status = 0) {
        auto r = record(0x03, 0x00, status);
        fill(r->cardNo, r->cardNoLen, fnd::view(digits));
        return r;
    };
    auto cardRead = [](fnd::Bytes raw, uint8_t status = 0) {
        auto r = record(0x02, 0x93, status);
        fill(r->raw, r->rawLen, raw);
        return r;
    };
    const fnd::Bytes psam{0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58};
    // Bytes two and three, 00 0A, count the ten that follow, 13 in all, so dropping the last byte
    // makes the frame too short. The reported card data is the six bytes 00 00 03 0A BB CC from
    // the seventh on, without the closing 5E, with FE in front for type 2 and FD for type 3.
    const fnd::Bytes reply13{0x6D, 0x00, 0x0A, 0x00, 0x02, 0x93, 0x00, 0x00, 0x03, 0x0A, 0xBB, 0xCC, 0x5E};

    // The tracks, random number, KSN and MAC are hex text already and go into the report
    // unchanged. The card number and expiry date are plain digits and are written as their ASCII
    // codes, so 2512 becomes 32353132.
    corva::CorvaDecodeResult swipe;
    swipe.encTracks = std::string(64, 'a');
    swipe.randomNumber = "000123";
    swipe.ksn = "FFFF0123456789E00001";
    swipe.cardNumber = "6222021234567890";
    swipe.expiryDate = "2512";
    swipe.mac = "0102030405060708";
    // Computed independently: "0018", (64 - 48) / 2 = 08, "0412", 16 = 10, then the pieces; 79 bytes.
    const std::string type1Data = "FF00004f001808041210" + std::string(64, 'a') + "000123FFFF0123456789E00001" +
                                  "36323232303231323334353637383930" + "32353132" + "0102030405060708";
    // Checks the expected text itself before it is used: eight characters of head, FF00004f, then
    // 0x4f or 79 bytes in 158 characters, made of 12 + 64 + 6 + 20 + 32 + 8 + 16. A slip in it
    // ends the test here rather than as a puzzling mismatch below.
    ASSERT_EQ(type1Data.size(), 166u);
    // Forty-six characters would make the length (46 - 48) / 2 negative. The 65 of the next one
    // are enough, but are no whole number of bytes.
    auto badTracks = swipe;
    badTracks.encTracks = std::string(46, 'a');
    auto oddTracks = swipe;
    oddTracks.encTracks = std::string(65, 'a');
    // A type 1 card number comes through the swipe decoder as well. Which read was started decides
    // whether onDecodeCompleted reports a number or card data.
    auto cardNoSwipe = [](const std::string& digits) {
        corva::CorvaDecodeResult r;
        r.cardNumber = digits;
        return r;
    };

    struct Case {
        const char* name;
        POSType type;
        std::function<void(AudioCorva&)> start;  // the read under way, on main
        // Command time-outs and the driver's own errors arrive on the main thread, as do the
        // decoder's KSN and swipe results. Reply records, unreadable replies, the swipe prompts
        // and the decoder's time-out arrive on the capture thread.
        On on;
        // dataArrive gets a record with 0, or null with a negative code; by the row names -1 is an
        // unreadable reply, -2 no microphone, -3 a time-out and -4 a refused print. What is heard
        // depends on the read under way: a reader-number request reports its failure and then a
        // state, whereas a card read reports a time-out as a state alone and a garbled reply as a
        // failure alone.
        std::function<void(AudioCorva&)> callback;
        Lines reports;
        POSType typeAfter;
    };
    const auto none = [](AudioCorva&) {};
    // The KSN rows pin the exact length: of 36 characters the first four are skipped and the next
    // sixteen, 030405060708090a, are reported. With 35 or 37 characters nothing is reported, not
    // even a failure.
    const std::vector<Case> kCases = {
        {"waiting for the card", 2, none, On::Capture, [](AudioCorva& a) { a.onWaitingForCardSwipe(); },
         {"state 1 请刷卡"}, 2},
        {"waiting for the swipe", 1, none, On::Capture, [](AudioCorva& a) { a.onWaitingForCardSwipeForDeZero(); },
         {"state 1 请刷卡"}, 1},
        {"decoder time-out", 1, none, On::Capture, [](AudioCorva& a) { a.onTimeout(); }, {"state 2 超时，请重试"}, 1},
        {"KSN of 36 characters", 1, none, On::Main,
         [](AudioCorva& a) { a.onGetKsnCompleted("0102030405060708090a0b0c0d0e0f101112"); },
         {"ksn 1 030405060708090a"}, 1},
        {"KSN of 35 characters", 1, none, On::Main,
         [](AudioCorva& a) { a.onGetKsnCompleted(std::string(35, '1')); }, {}, 1},
        {"KSN of 37 characters", 1, none, On::Main,
         [](AudioCorva& a) { a.onGetKsnCompleted(std::string(37, '1')); }, {}, 1},
        {"KSN request time-out", 1, none, On::Main, [](AudioCorva& a) { a.onError(-3, "命令获取失败"); },
         {"ksnFail 获取PSAM卡号失败"}, 1},
        {"no microphone during a card read", 2, [](AudioCorva& a) { a.getCardData(); }, On::Main,
         [](AudioCorva& a) { a.onError(-2, "耳机未插入"); }, {"cardDataFail 耳机未插入"}, 2},
        {"type 1 card number of 9", 1, [](AudioCorva& a) { a.getCardNo(); }, On::Main,
         [&](AudioCorva& a) { a.onDecodeCompleted(cardNoSwipe("622202123")); }, {"cardNo 1 622202123"}, 1},
        {"type 1 card number of 8", 1, [](AudioCorva& a) { a.getCardNo(); }, On::Main,
         [&](AudioCorva& a) { a.onDecodeCompleted(cardNoSwipe("62220212")); }, {"cardNoFail 卡号获取失败"}, 1},
        {"type 1 card data", 1, [](AudioCorva& a) { a.getCardData(); }, On::Main,
         [&](AudioCorva& a) { a.onDecodeCompleted(swipe); }, {"cardData 1 " + type1Data + " pin none"}, 1},
        {"type 1 tracks shorter than 48", 1, [](AudioCorva& a) { a.getCardData(); }, On::Main,
         [&](AudioCorva& a) { a.onDecodeCompleted(badTracks); }, {"cardDataFail 数据格式错误"}, 1},
        {"type 1 tracks of odd length", 1, [](AudioCorva& a) { a.getCardData(); }, On::Main,
         [&](AudioCorva& a) { a.onDecodeCompleted(oddTracks); }, {"cardDataFail 数据格式错误"}, 1},
        {"type 1 swipe reply cut mid-frame", 1, [](AudioCorva& a) { a.getCardData(); }, On::Capture,
         [](AudioCorva& a) { a.dataArrive(record(0x02, 0x03).get(), 0); }, {"cardDataFail 数据格式错误"}, 1},
        {"type 1 card number reply cut mid-frame", 1, [](AudioCorva& a) { a.getCardNo(); }, On::Capture,
         [](AudioCorva& a) { a.dataArrive(record(0x02, 0x03).get(), 0); }, {"cardNoFail 卡号获取失败"}, 1},
        {"command time-out of the reader number", 2, [](AudioCorva& a) { a.getExtKsn(); }, On::Main,
         [](AudioCorva& a) { a.dataArrive(nullptr, -3); }, {"ksnFail 获取PSAM卡号失败", "state 2 超时，请重试"}, 2},
        // A card read that times out ends with its words and leaves the reader counted as found.
        {"command time-out of a type 1 card read", 1, [](AudioCorva& a) { a.getCardData(); }, On::Main,
         [](AudioCorva& a) { a.dataArrive(nullptr, -3); }, {"state 2 超时，请重试"}, 1},
        {"command time-out of a type 2 card read", 2, [](AudioCorva& a) { a.getCardData(); }, On::Main,
         [](AudioCorva& a) { a.dataArrive(nullptr, -3); }, {"state 2 超时，请重试"}, 2},
        // The exit of a card read given up goes unanswered: the reader stays found and nothing is reported.
        {"time-out of the exit of a card read given up", 1,
         [](AudioCorva& a) {
             a.getCardData();
             a.stopSwipe();
         },
         On::Main, [](AudioCorva& a) { a.dataArrive(nullptr, -3); }, {}, 1},
        {"command time-out of a card-number read", 3, [](AudioCorva& a) { a.getCardNo(); }, On::Main,
         [](AudioCorva& a) { a.dataArrive(nullptr, -3); }, {"state 2 超时，请重试"}, 3},
        {"unreadable reply to the reader number", 2, [](AudioCorva& a) { a.getExtKsn(); }, On::Capture,
         [](AudioCorva& a) { a.dataArrive(nullptr, -1); }, {"ksnFail 获取PSAM卡号失败", "state 2 数据格式错误"}, 2},
        // A garbled reply fails the card read and leaves the reader counted as connected.
        {"unreadable reply to a card read", 1, [](AudioCorva& a) { a.getCardData(); }, On::Capture,
         [](AudioCorva& a) { a.dataArrive(nullptr, -1); }, {"cardDataFail 数据格式错误"}, 1},
        {"unreadable reply to a card-number read", 2, [](AudioCorva& a) { a.getCardNo(); }, On::Capture,
         [](AudioCorva& a) { a.dataArrive(nullptr, -1); }, {"cardNoFail 数据格式错误"}, 2},
        {"no microphone", 2, none, On::Main, [](AudioCorva& a) { a.dataArrive(nullptr, -2); }, {}, 2},
        {"print refused", 3, none, On::Main, [](AudioCorva& a) { a.dataArrive(nullptr, -4); }, {}, 3},
        {"printer model", 2, [](AudioCorva& a) { a.getExtKsn(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(extKsn({0x21, 0x22, 0x17, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A}, psam).get(), 0); },
         {"ksn 3 5152535455565758"}, 3},
        {"model without printer", 3, [](AudioCorva& a) { a.getExtKsn(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(extKsn({0x21, 0x22, 0x23, 0x17, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A}, psam).get(), 0); },
         {"ksn 2 5152535455565758"}, 2},
        {"PSAM number of 7 bytes", 2, [](AudioCorva& a) { a.getExtKsn(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(extKsn({}, fnd::Bytes(psam.begin(), psam.end() - 1)).get(), 0); },
         {"ksnFail psam卡号获取失败"}, 2},
        {"extended KSN refused", 2, [](AudioCorva& a) { a.getExtKsn(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(record(0x02, 0x80, 0x03).get(), 0); },
         {"ksnFail Psam卡上电失败或者不存在"}, 2},
        {"card number of 9", 2, [](AudioCorva& a) { a.getCardNo(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(cardNo("622202123").get(), 0); }, {"cardNo 2 622202123"}, 2},
        {"card number of 8", 2, [](AudioCorva& a) { a.getCardNo(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(cardNo("62220212").get(), 0); }, {"cardNoFail 卡号获取失败"}, 2},
        {"card number reply without number", 2, [](AudioCorva& a) { a.getCardNo(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(cardNo("").get(), 0); }, {"state 1 请刷卡", "cardNoFail 卡号获取失败"}, 2},
        {"card number cancelled on the reader", 2, [](AudioCorva& a) { a.getCardNo(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(cardNo("", 0x0A).get(), 0); }, {"state 1 请刷卡", "cardNoFail 用户退出"}, 2},
        {"type 2 card data", 2, [](AudioCorva& a) { a.getCardData(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(cardRead(reply13).get(), 0); }, {"cardData 2 FE0000030ABBCC pin 000000"}, 2},
        {"type 3 card data", 3, [](AudioCorva& a) { a.getCardData(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(cardRead(reply13).get(), 0); }, {"cardData 3 FD0000030ABBCC pin 000000"}, 3},
        {"card read of 7 bytes", 2, [](AudioCorva& a) { a.getCardData(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(cardRead(fnd::Bytes(reply13.begin(), reply13.begin() + 7)).get(), 0); },
         {"cardDataFail 数据格式错误"}, 2},
        {"card read whose length runs past the reply", 2, [](AudioCorva& a) { a.getCardData(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(cardRead(fnd::Bytes(reply13.begin(), reply13.end() - 1)).get(), 0); },
         {"cardDataFail 数据格式错误"}, 2},
        {"card read refused", 2, [](AudioCorva& a) { a.getCardData(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(cardRead({}, 0x0E).get(), 0); }, {"cardDataFail 用户按了取消健"}, 2},
        {"cancel on the reader without command", 2, [](AudioCorva& a) { a.getCardData(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(record(0, 0, 10).get(), 0); }, {"cardDataFail 用户退出"}, 2},
        {"unknown status text", 2, [](AudioCorva& a) { a.getCardData(); }, On::Capture,
         [&](AudioCorva& a) { a.dataArrive(cardRead({}, 0x77).get(), 0); }, {"cardDataFail 未知错误"}, 2},
        {"other command", 2, none, On::Capture, [&](AudioCorva& a) { a.dataArrive(record(0x09, 0x1B).get(), 0); }, {}, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        order("1234567890123456", "000123", 100);
        adapter->setCurrentPosType(c.type);
        c.start(*adapter);
        driver->take();
        if (c.on == On::Capture) {
            onCapture([&] { c.callback(*adapter); });
        } else {
            // No settle() follows, so a report has to be made before the callback returns; one
            // queued for later would miss the check.
            c.callback(*adapter);
        }
        EXPECT_EQ(reports->take(), c.reports);
        const std::string thread = c.on == On::Capture ? "corva.capture" : fnd::Thread::main().name();
        for (const auto& t : reports->lastThreads) EXPECT_EQ(t, thread) << "reported without a hop";
        EXPECT_EQ(adapter->currentPosType(), c.typeAfter);
    }
}

TEST_F(AudioCorvaTest, EveryReplyStopsTheCaptureFirst) {
    adapter->setCurrentPosType(2);
    // Status 0 comes with a record, the negative codes with none. Only the first call is compared:
    // whatever else the reply leads to, the capture has to be stopped before it. The answer to the
    // exit of a read given up is the exception, covered by the next test.
    for (int status : {0, -1, -2, -3, -4}) {
        auto r = record(0x02, 0x80);
        onCapture([&] { adapter->dataArrive(status == 0 ? r.get() : nullptr, status); });
        const Lines calls = driver->take();
        ASSERT_FALSE(calls.empty()) << status;
        EXPECT_EQ(calls.front(), "StopRec") << status;
    }
}

// A read given up and the next one started at once: the reader's answer to the exit of the first comes while
// the next one listens. It belongs to no read: the next read keeps its capture and ends with its own reply.
TEST_F(AudioCorvaTest, TheExitsAnswerLeavesTheNextReadListening) {
    struct Case {
        const char* name;
        POSType type;
        std::function<void(AudioCorva&)> next;
        // 0x0A is the status that is reported as 用户退出 when it answers a card read. On the answer
        // to an exit it must not end the next read that way.
        uint8_t exitStatus;
    };
    const Case kCases[] = {
        {"type 1 card data after card data", 1, [](AudioCorva& a) { a.getCardData(); }, 0x00},
        {"type 2 card data after card data", 2, [](AudioCorva& a) { a.getCardData(); }, 0x00},
        {"type 3 card number after card data", 3, [](AudioCorva& a) { a.getCardNo(); }, 0x00},
        {"an exit answered with a status", 2, [](AudioCorva& a) { a.getCardData(); }, 0x0A},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        order("1234567890123456", "000123", 100);
        adapter->setCurrentPosType(c.type);
        adapter->getCardData();
        adapter->stopSwipe();
        c.next(*adapter);
        driver->take();
        // Class 09 and code 07 are those of the exit command 00 09 07 04 00 00, which sets this
        // answer apart from a reply to the new read. The earlier calls were taken just above, so a
        // StopRec seen next could come only from this answer.
        onCapture([&] { adapter->dataArrive(record(0x09, 0x07, c.exitStatus).get(), 0); });
        EXPECT_EQ(driver->take(), Lines{}) << "the next read's capture goes on";
        EXPECT_EQ(reports->take(), Lines{});
        // The next read's own reply (here a garbled one) still ends it.
        onCapture([&] { adapter->dataArrive(nullptr, -1); });
        EXPECT_EQ(driver->take(), Lines{"StopRec"});
        EXPECT_EQ(reports->take().size(), 1u);
    }
}

TEST_F(AudioCorvaTest, PrintSendsUpTo1500BytesOfTextAndShowsTheAlertBeyond) {
    struct Case {
        size_t lastLine;  // characters of the last of ten lines after its format characters
        bool sent;
    };
    // Ten lines of 150 characters make 1500 and go out; a last line of 151 makes 1501 and is
    // refused. The two format characters of each line and the commas are not counted. The sent
    // case has to run first, because the alert log is not cleared between the two.
    for (const Case& c : {Case{150, true}, Case{151, false}}) {
        std::string text;
        for (int i = 0; i < 10; ++i) text += (i ? "," : "") + std::string("11") + std::string(i == 9 ? c.lastLine : 150, 'x');
        adapter->print(text, 2);
        settle();
        const Lines calls = driver->take();
        EXPECT_EQ(!calls.empty(), c.sent) << c.lastLine;
        EXPECT_EQ(alerts->shown, c.sent ? Lines{} : Lines{"打印机出错，无法打印//确定"}) << c.lastLine;
    }
}

TEST_F(AudioCorvaTest, PrintLinesKeepTheirFormatCharactersAndLoseControlBytes) {
    struct Case {
        std::string text;
        Lines lines;
    };
    // The first two characters of a line are its format characters and stay even when one is a
    // control byte, as with the line feed ahead of 1. After them control bytes and 0x7F are
    // dropped, so ab, line feed, cd, 0x7F becomes abcd. A line of one character is kept as it is,
    // and a lone comma gives two empty lines.
    const Case kCases[] = {
        {"11金额:12.34元,21流水号", {"11金额:12.34元", "21流水号"}},
        {"\n1ab\ncd\x7f,x", {"\n1abcd", "x"}},
        {"11\r\n\t", {"11"}},
        {",", {"", ""}},
    };
    for (const Case& c : kCases) EXPECT_EQ(AudioCorva::printLines(c.text), c.lines);
}

}  // namespace

namespace {

TEST_F(AudioCorvaTest, TheAdapterServesTypesOneToThree) {
    AudioCorva::install();
    for (POSType type : {1, 2, 3}) EXPECT_EQ(POSAdapterTable::adapterFor(type), adapter) << type;
    // Types 4 and 5 belong to other audio adapters, so this holds only while
    // installAudioReaderAdapters has not run in the same process.
    for (POSType type : {0, 4, 5, 24}) EXPECT_FALSE(POSAdapterTable::adapterFor(type)) << type;
}

}  // namespace
