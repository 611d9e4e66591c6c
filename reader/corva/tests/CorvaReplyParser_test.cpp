/*
 * Feeds complete reader replies to the parser and checks four things together: the return code,
 * the fields stored in the record, the callbacks with their threads, and the copy of the raw
 * bytes. Most tests are tables run by runCases, each row on a fresh twin whose owner supplies send
 * mode, communication mode and device kind. Rows can also preset the command context, because the
 * layout of several replies depends on the command sent before. Tests outside the tables cover
 * state that must survive or be reset between calls.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/Settings.h"
#include "reader/corva/CorvaAudioFrame.h"
#include "reader/corva/tests/CorvaReplyBuilder.h"
#include "reader/corva/tests/CorvaSampleReplies.h"
#include "reader/corva/tests/CorvaTwin.h"

namespace corva::testing {
namespace {

// One table row. The trailing members have defaults, so a row lists them only when it departs from
// F2F send mode 0, communication mode 0 and device kind -1.
struct Case {
    const char* name;
    CorvaTransport transport;
    fnd::Bytes reply;
    int result;
    // describe() leaves out fields that are not set, so this text also proves that nothing else
    // was filled in.
    std::string record;               // describe() of the record
    // The order matters: an entry after "return" was delivered only once parse had finished.
    std::vector<std::string> events;  // callbacks and "return", with their threads
    int sendMode = 0;
    int communicationMode = 0;
    int deviceKind = -1;
    // Applied to the command context before parsing, in place of sending the command that would
    // normally set these values.
    std::function<void(CorvaCommandValues&)> context = nullptr;
};

// Runs each row in isolation, so neither context nor events leak from one reply into the next. The
// raw copy is compared for malformed replies too: it must be complete whatever the parser makes of
// the contents.
void runCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CorvaTwin twin(c.transport);
        twin.owner.sendMode = c.sendMode;
        twin.owner.communicationMode = c.communicationMode;
        twin.owner.deviceKind = c.deviceKind;
        // An empty function means that the context keeps its initial values.
        if (c.context) twin.commands->context().update(c.context);
        auto record = std::make_unique<CorvaReplyRecord>();
        EXPECT_EQ(twin.parse(c.reply, *record), c.result);
        EXPECT_EQ(describe(*record), c.record);
        EXPECT_EQ(twin.owner.events(), c.events);
        EXPECT_EQ(record->rawLen, int(c.reply.size()));
        EXPECT_TRUE(std::equal(c.reply.begin(), c.reply.end(), record->raw));
    }
}

// Replies are parsed on a thread named "reply"; this marks the moment parse returns there.
const std::string kReturn = "return @reply";
const std::string kStop = "StopRec @reply";


// Covers replies whose meaning does not depend on an earlier command. Byte 0 is 0x6D, bytes 1 and
// 2 the frame length, then 00, class, code, status, two bytes of payload length and the payload
// from byte 9. Only replies too short to hold a status byte give -1; an unknown class or status
// still gives 0.
TEST(CorvaReplyParser, CommonStartAndSimpleReplies) {
    // Some fields are split by position. In the DES result 01 to 0a the last 8 bytes become pan
    // and the remaining 0102 trackEncryption. Plain tracks are cut at ff ff into trackA and
    // trackB, while trackPlaintext keeps the whole payload. In the pass-through row the length is
    // 2 and the data starts at byte 10, so it takes aa and the check byte 35.
    runCases({
        {"five bytes", A, {0x6D, 0x00, 0x02, 0x00, 0x03}, -1, "0000/00", {kReturn}},
        {"no status byte", B, {0x6D, 0x00, 0x03, 0x00, 0x03, 0x00}, -1, "0300/00", {kReturn}},
        {"status outside the table", A, corvaReply(0x03, 0x00, 0x10, Payload().text("12")), 0, "0300/10", {kReturn}},
        {"reader time-out", B, corvaReply(0x02, 0x93, 0x01), -3, "0293/01", {kReturn}},
        {"class and code outside the table", B, corvaReply(0x0D, 0x00, 0x00, counting(3)), 0, "0d00/00", {kReturn}},
        {"extended KSN", B, corvaReply(0x02, 0x80, 0x00, ksnAndSerial()), 0,
         "0280/00 psamNo=0102030405060708 hardSerialNo=2122232425262728292a", {kReturn}},
        {"card number, audio", A, corvaReply(0x03, 0x00, 0x00, Payload().text("6212")), 0, "0300/00 cardNo=36323132",
         {kStop, kReturn}},
        {"card number, Bluetooth", B, corvaReply(0x03, 0x00, 0x00, Payload().text("6212")), 0,
         "0300/00 cardPlaintext=36323132", {kReturn}},
        {"card number still waiting", A, corvaReply(0x03, 0x00, 0x80), 0, "0300/80", {kReturn}},
        {"plain tracks", A,
         corvaReply(0x03, 0x01, 0x00, Payload().text("1234").u8({0xFF, 0xFF}).text("56").u8({0xFF, 0x07}).raw(counting(8))),
         0,
         "0301/00 pan=0102030405060708 trackPlaintext=31323334ffff3536ff070102030405060708 trackA=31323334 trackB=3536",
         {kReturn}},
        {"plain tracks without a separator", B, corvaReply(0x03, 0x01, 0x00, Payload().text("1234")), 0,
         "0301/00 trackPlaintext=31323334 trackA=31323334", {kReturn}},
        {"user input", A, corvaReply(0x02, 0x87, 0x00, Payload().text("88")), 0, "0287/00 userInput=3838", {kReturn}},
        {"DES result", B, corvaReply(0x02, 0x07, 0x00, counting(10)), 0,
         "0207/00 pan=030405060708090a trackEncryption=0102", {kReturn}},
        {"vendor and terminal", A, corvaReply(0x02, 0x12, 0x00, Payload().lv("V").lv("T1")), 0,
         "0212/00 vendor=56 terminalId=5431", {kReturn}},
        {"data encryption", B, corvaReply(0x02, 0x04, 0x00, counting(3)), 0, "0204/00 encData=010203", {kReturn}},
        {"PIN block", A, corvaReply(0x02, 0x05, 0x00, counting(8)), 0, "0205/00 pin=0102030405060708", {kReturn}},
        // The pass-through data runs from byte 10 for the payload length, so it takes the check byte too.
        {"pass-through", B, corvaReply(0x02, 0xFF, 0x00, Payload().u8({0x05, 0xAA})), 0,
         "02ff/00 throughIndex=5 throughData=aa" + fnd::toHex(fnd::Bytes{uint8_t(0x6D ^ 0x00 ^ 0x08 ^ 0x02 ^ 0xFF ^ 0x02 ^ 0x05 ^ 0xAA)}, false),
         {kReturn}},
        {"pass-through failed", B, corvaReply(0x02, 0xFF, 0xFC, Payload().u8({0x05, 0xAA})), 0, "02ff/fc", {kReturn}},
    });
}

// The return code stays 0 in all these rows, so a caller has to look at macOk. Without an expected
// MAC the status alone decides; with one, the received bytes must match it.
TEST(CorvaReplyParser, MacCheck) {
    const fnd::Bytes mac{0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 0};
    auto expect = [](std::array<uint8_t, 8> expected) {
        // The expected value is captured by copy because the table keeps the function after this
        // call returns. Bytes not listed are zero, which matches the zero second half of mac.
        return [expected](CorvaCommandValues& v) { v.ac_check_mac = expected; };
    };
    runCases({
        {"no expected MAC, success", A, corvaReply(0x02, 0x06, 0x00, mac), 0, "0206/00 macOk=1 mac=aabbccdd00000000",
         {kReturn}},
        {"no expected MAC, failed", B, corvaReply(0x02, 0x06, 0xFC, mac), 0, "0206/fc mac=aabbccdd00000000", {kReturn}},
        {"expected MAC matches", B, corvaReply(0x02, 0x06, 0x00, mac), 0, "0206/00 macOk=1 mac=aabbccdd00000000",
         {kReturn}, 0, 0, -1, expect({0xAA, 0xBB, 0xCC, 0xDD})},
        {"expected MAC differs", A, corvaReply(0x02, 0x06, 0x00, mac), 0, "0206/00 mac=aabbccdd00000000", {kReturn}, 0,
         0, -1, expect({0xAA, 0xBB, 0xCC, 0xDE})},
    });
}

TEST(CorvaReplyParser, MacCheckAgainstTheLastMacCheckCommand) {
    CorvaTwin twin(B);
    auto data = counting(8);
    const fnd::Bytes readerMac{0xAA, 0xBB, 0xCC, 0xDD, 0x11, 0x22, 0x33, 0x44};
    data.insert(data.end(), readerMac.begin(), readerMac.end());
    // Here the expected MAC comes from the command itself: the last 8 of the 16 data bytes are the
    // reader's MAC, and its first half is what later replies are compared with.
    ASSERT_TRUE(twin.commands->Request_CheckMac(1, 2, {}, data));
    CorvaReplyRecord record;
    // The expected MAC holds the first 4 bytes of the reader's MAC and zeros.
    twin.parse(corvaReply(0x02, 0x06, 0x00, fnd::Bytes{0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 0}), record);
    EXPECT_TRUE(record.macOk);
    twin.parse(corvaReply(0x02, 0x06, 0x00, readerMac), record);
    // The full MAC fails because its last bytes 11 22 33 44 are compared with zeros. The same
    // record held true before, so this also shows that parsing resets the flag.
    EXPECT_FALSE(record.macOk);
    // A request for a new MAC drops the expectation, and the reply that just failed is accepted on
    // its status.
    ASSERT_TRUE(twin.commands->Request_GetMac(1, 2, {}, data));
    twin.parse(corvaReply(0x02, 0x06, 0x00, readerMac), record);
    EXPECT_TRUE(record.macOk);
}

TEST(CorvaReplyParser, SwipeResult) {
    // The header gives three track lengths, then the lengths of random, ksn and card number. Here
    // 2 + 1 + 0 = 3 bytes of tracks, 2 of random, 3 of ksn and 4 of card number, followed by 4
    // bytes of expiry.
    const auto layout0 = Payload()
                             .u8({2, 1, 0, 2, 3, 4})
                             .u8({0xE1, 0xE2, 0xE3})
                             .u8({0xA1, 0xA2})
                             .u8({0x11, 0x22, 0x33})
                             .text("6212")
                             .text("2512")
                             .bytes();
    const auto layout11 = swipeWithMac();
    // A card number length of 0 still leaves four expiry bytes in the payload. They have to be
    // skipped, or the MAC would be read four bytes too early, but they are not reported.
    const auto noCard = Payload().u8({1, 0, 0, 0, 1, 0, 0xE1, 0x11}).fill(4, 0).raw(counting(8, 0xF1)).bytes();
    // The control mode of the last swipe command decides how the reply is read: modes 2 and 11
    // expect a MAC at the end, mode 0 does not.
    auto ctrl = [](int mode) { return [mode](CorvaCommandValues& v) { v.ctrlmode = mode; }; };
    // The result reaches the main thread before recording stops and before parse returns, so the
    // reply thread waits for the listener.
    const std::vector<std::string> delivered = {"onDecodeCompleted @main", kStop, kReturn};
    // Swipe results are taken only from audio in F2F send mode. With FSK send mode or Bluetooth
    // the same bytes give 0 and an empty record, which the return code alone does not tell apart
    // from an uninteresting status.
    runCases({
        {"control mode 0", A, corvaReply(0x02, 0x03, 0x00, layout0), -8,
         "0203/00 cardPlaintext=36323132 random=a1a2 cdmw=e1e2e3 track1Len=2 track2Len=1 ksn=112233 expiry=32353132",
         delivered},
        {"control mode 11: track lengths after the header, MAC", A, corvaReply(0x02, 0x03, 0x00, layout11), -8,
         "0203/00 cardPlaintext=3632 random=a1 cdmw=e1e2e3 track1Len=5 track2Len=6 track3Len=7 ksn=11 "
         "mac=f1f2f3f4f5f6f7f8 expiry=32353132",
         delivered, 0, 0, -1, ctrl(11)},
        {"no card number: no expiry", A, corvaReply(0x02, 0x03, 0x00, noCard), -8,
         "0203/00 cdmw=e1 track1Len=1 ksn=11 mac=f1f2f3f4f5f6f7f8", delivered, 0, 0, -1, ctrl(2)},
        {"waiting for the card", A, corvaReply(0x02, 0x03, 0x80), -4, "0203/80", {kReturn}},
        {"tracks unreadable", A, corvaReply(0x02, 0x03, 0x81), -10, "0203/81", {kReturn}},
        {"unknown subcommand", A, corvaReply(0x02, 0x03, 0xF2), -11, "0203/f2", {kStop, kReturn}},
        {"other status", A, corvaReply(0x02, 0x03, 0x87), 0, "0203/87", {kReturn}},
        {"FSK send mode ignores it", A, corvaReply(0x02, 0x03, 0x00, layout0), 0, "0203/00", {kReturn}, 1},
        {"Bluetooth ignores it", B, corvaReply(0x02, 0x03, 0x00, layout0), 0, "0203/00", {kReturn}},
    });

    CorvaTwin twin(A);
    CorvaReplyRecord record;
    const auto reply = corvaReply(0x02, 0x03, 0x00, layout0);
    twin.parse(reply, record);
    // The listener gets text where the record has bytes: upper-case hex for ksn, tracks and
    // random, the plain characters for card number and expiry, and the entire reply as hex.
    const CorvaDecodeResult expected{"d", "112233", "E1E2E3", 2, 1, 0, "A1A2", "6212", "", "2512", "", "",
                                     BinToHex(reply), -1, "", "", ""};
    EXPECT_EQ(twin.owner.decoded(), expected);
}

// Two layouts share class 02 and code 00. F2F audio and Bluetooth kind 5 read KSN and version,
// return -100 and inform the listener; FSK audio and other Bluetooth devices read KSN and serial
// number, return 0 and stay silent. Parsing the wrong layout would put serial bytes into the
// version.
TEST(CorvaReplyParser, Ksn) {
    const std::string ksnText = "0102030405060708";
    // Both callbacks come after "return": they are queued to the main thread, unlike a swipe
    // result, for which parse waits. The reply thread must not count on the listener having heard
    // the KSN yet.
    const std::vector<std::string> versionDelivered = {
        kReturn, "onGetKsnCompleted " + ksnText + " @main", "onGetKsnAndVersionCompleted " + ksnText + " V1.2.3a @main"};
    auto withStop = versionDelivered;
    // Audio additionally stops the recording, and does so before parse returns.
    withStop.insert(withStop.begin(), kStop);
    runCases({
        {"F2F: KSN and version", A, corvaReply(0x02, 0x00, 0x00, ksnAndVersion()), -100,
         "0200/00 ksn=0102030405060708 version=56312e322e3361", withStop},
        {"F2F: other status", A, corvaReply(0x02, 0x00, 0x87, ksnAndVersion()), 0, "0200/87", {kReturn}},
        {"FSK: KSN and serial", A, corvaReply(0x02, 0x00, 0x00, ksnAndSerial()), 0,
         "0200/00 hardSerialNo=2122232425262728292a ksn=0102030405060708", {kStop, kReturn}, 1},
        {"Bluetooth kind 5: KSN and version", B, corvaReply(0x02, 0x00, 0x00, ksnAndVersion()), -100,
         "0200/00 ksn=0102030405060708 version=56312e322e3361", versionDelivered, 0, 0, 5},
        {"Bluetooth: KSN and serial", B, corvaReply(0x02, 0x00, 0x00, ksnAndSerial()), 0,
         "0200/00 hardSerialNo=2122232425262728292a ksn=0102030405060708", {kReturn}},
    });

    CorvaTwin twin(A);
    twin.commands->Request_GetKsn();
    // Checked first, since the flag being clear after the reply proves nothing unless the request
    // had set it.
    ASSERT_TRUE(twin.commands->context().snapshot().corva_getksn);
    CorvaReplyRecord record;
    twin.parse(corvaReply(0x02, 0x00, 0x00, ksnAndVersion()), record);
    EXPECT_FALSE(twin.commands->context().snapshot().corva_getksn);
}

TEST(CorvaReplyParser, CardRead) {
    const auto full = cardRead();
    // The reply ends with an empty PSAM number and holds no serial number after it. That is valid:
    // the fields read so far are kept and the rest stays unset.
    const auto plainNoSerial =
        Payload().u8({0x20}).lv(fnd::Bytes{0xD1}).lv(counting(8, 0x31)).lv(fnd::Bytes{}).bytes();
    // The mode of the request selects the layout. Mode 0 reads nothing, even from a reply that
    // holds every field.
    auto mode = [](int m) { return [m](CorvaCommandValues& v) { v.mode0293 = m; }; };
    // A reply with status 80 gives -4 but is recorded as 00, so waiting can be recognised only by
    // the return code. Status 81 gives -3 and stays in the record. The plain-track rows store the
    // bytes in trackPlaintext, the full mode 1 row in trackEncryption.
    runCases({
        {"tracks unreadable", A, corvaReply(0x02, 0x93, 0x81), -3, "0293/81", {kReturn}},
        {"waiting for the card", B, corvaReply(0x02, 0x93, 0x80), -4, "0293/00", {kReturn}},
        {"mode 1, every field", A, corvaReply(0x02, 0x93, 0x00, full), 0,
         "0293/00 psamNo=0102030405060708 hardSerialNo=2122232425262728292a cardEncryption=c1c2 "
         "trackEncryption=d1d2d3 pin=3132333435363738 mac=f1f2f3f4f5f6f7f8",
         {kReturn}, 0, 0, -1, mode(1)},
        {"mode 2, plain tracks, nothing after the PSAM number", B, corvaReply(0x02, 0x93, 0x00, plainNoSerial), 0,
         "0293/00 trackPlaintext=d1 pin=3132333435363738", {kReturn}, 0, 0, -1, mode(2)},
        {"mode 3", A, corvaReply(0x02, 0x93, 0x00, Payload().u8({0x08}).lv("6212").lv(fnd::Bytes{0xD1})), 0,
         "0293/00 trackPlaintext=d1 cardNo=36323132", {kReturn}, 0, 0, -1, mode(3)},
        {"mode 0", A, corvaReply(0x02, 0x93, 0x00, full), 0, "0293/00", {kReturn}},
    });
}

// Status and transport together choose return code, callback and thread. Bluetooth always gives -9
// here and calls the listener directly on the reply thread; audio uses the main thread and several
// codes.
TEST(CorvaReplyParser, SecondIssuance) {
    // Result 0, script length 2 (the script field keeps its length byte first), 3 response bytes.
    const auto success = Payload().u8({0x00, 0x02, 0xAA, 0xBB, 0x71, 0x72, 0x73}).bytes();
    // The script field takes 2 bytes counted from its own length byte, giving 02aa, and the bb
    // after it is in neither field. The response is what remains: 7 - 2 - 2 = 3 bytes.
    const std::string successRecord = "0923/00 script=02aa icResp=717273";
    auto mode2 = 2;
    // On audio the timing differs by outcome: a success is queued and heard after parse returns, a
    // card failure is heard before recording stops. Audio calls no listener for an unknown
    // subcommand or another status, where Bluetooth reports -2 and -3.
    runCases({
        {"success, audio", A, corvaReply(0x09, 0x23, 0x00, success), -200, successRecord,
         {kStop, kReturn, "onICResponse 0 [02aa] [717273] @main"}},
        {"success, Bluetooth", B, corvaReply(0x09, 0x23, 0x00, success), -9, successRecord,
         {"onICResponse 0 [02aa] [717273] @reply", kReturn}},
        {"card failed, audio", A, corvaReply(0x09, 0x23, 0x86), -200, "0923/86",
         {"onICResponse -1 [] [] @main", kStop, kReturn}},
        {"card failed, Bluetooth", B, corvaReply(0x09, 0x23, 0x86), -9, "0923/86", {"onICResponse -1 [] [] @reply", kReturn}},
        {"unknown subcommand, audio", A, corvaReply(0x09, 0x23, 0xF2), -11, "0923/f2", {kStop, kReturn}},
        {"unknown subcommand, Bluetooth", B, corvaReply(0x09, 0x23, 0xF2), -9, "0923/f2",
         {"onICResponse -2 [] [] @reply", kReturn}},
        {"other status, audio mode 2", A, corvaReply(0x09, 0x23, 0x87), -12, "0923/87", {kStop, kReturn}, 0, mode2},
        {"other status, audio mode 0", A, corvaReply(0x09, 0x23, 0x87), 0, "0923/87", {kReturn}},
        {"other status, Bluetooth", B, corvaReply(0x09, 0x23, 0xFC), -9, "0923/fc", {"onICResponse -3 [] [] @reply", kReturn}},
    });
}

// One reply code serves two purposes. Normally the payload is handed over as parameter text, but
// while a key repair is running the same reply acknowledges a page, and icNewUpdate tells the two
// apart.
TEST(CorvaReplyParser, TerminalParameters) {
    const auto param = Payload().u8({0x01, 0x02}).bytes();
    // Stands for a repair of two pages under way. The acknowledgement 02 reaches pggNum and so
    // ends the repair.
    auto repairing = [](CorvaCommandValues& v) {
        v.icNewUpdate = true;
        v.pggNum = 2;
    };
    const auto done = Payload().u8({0x02}).bytes();
    // Errors travel over Bluetooth as text in the parameter callback, -2 for an unknown subcommand
    // and -1 otherwise, while audio uses return codes, and only in communication mode 2. A refused
    // repair page is not reported to the listener at all.
    runCases({
        {"parameters, audio", A, corvaReply(0x09, 0x22, 0x00, param), -8, "0922/00 param=0102",
         {"onLoadParam [0102] @main", kStop, kReturn}},
        {"parameters, Bluetooth", B, corvaReply(0x09, 0x22, 0x00, param), -200, "0922/00 param=0102",
         {"onLoadParam [0102] @reply", kReturn}},
        {"unknown subcommand, audio mode 2", A, corvaReply(0x09, 0x22, 0xF2), -11, "0922/f2", {kStop, kReturn}, 0, 2},
        {"unknown subcommand, audio mode 1", A, corvaReply(0x09, 0x22, 0xF2), 0, "0922/f2", {kReturn}, 0, 1},
        {"other status, audio mode 2", A, corvaReply(0x09, 0x22, 0x87), -12, "0922/87", {kStop, kReturn}, 0, 2},
        {"unknown subcommand, Bluetooth", B, corvaReply(0x09, 0x22, 0xF2), -200, "0922/f2",
         {"onLoadParam [-2] @reply", kReturn}},
        {"other status, Bluetooth", B, corvaReply(0x09, 0x22, 0x87), -200, "0922/87", {"onLoadParam [-1] @reply", kReturn}},
        {"repair done, audio", A, corvaReply(0x09, 0x22, 0x00, done), -200, "0922/00 param=02",
         {"didfinishICUpdate @main", kStop, kReturn}, 0, 0, -1, repairing},
        {"repair done, Bluetooth", B, corvaReply(0x09, 0x22, 0x00, done), -200, "0922/00 param=02",
         {"didfinishICUpdate @main", kReturn}, 0, 0, -1, repairing},
        {"repair page refused", B, corvaReply(0x09, 0x22, 0xFC, done), -200, "0922/fc", {kReturn}, 0, 0, -1, repairing},
    });

    // A listener without the repair callback hears an empty parameter text instead; the repair state resets.
    CorvaTwin twin(A);
    // Makes didfinishICUpdate return false, which sends the parser to its fallback.
    twin.owner.implementsFinish = false;
    twin.commands->context().update(repairing);
    CorvaReplyRecord record;
    EXPECT_EQ(twin.parse(corvaReply(0x09, 0x22, 0x00, done), record), -200);
    EXPECT_EQ(twin.owner.events(), (std::vector<std::string>{"onLoadParam [] @main", kStop, kReturn}));
    const auto after = twin.commands->context().snapshot();
    // Both values must be cleared, or the next ordinary parameter reply would be taken for a
    // repair page.
    EXPECT_FALSE(after.icNewUpdate);
    EXPECT_EQ(after.pggNum, 0);
}

TEST(CorvaReplyParser, DeviceKind) {
    // The kind byte is read by its hex digits, so 0x10 is reported as kind 10 and not 16. With
    // 0x7F in the third byte six length-prefixed fields come first and then the PSAM block, whose
    // length 10 counts the status 90 00 and the 8-byte number. The first field fills both ksn and
    // hardSerialNo.
    const auto identity = Payload()
                              .u8({0x10, 0x00, 0x7F, 0x00})
                              .lv(counting(4, 0x21))
                              .lv("1.0")
                              .lv("CV")
                              .lv("2")
                              .lv(counting(6, 0xB1))
                              .lv("20240101")
                              .u8({10, 0x90, 0x00})
                              .raw(counting(8))
                              .u8({0x0D})
                              .bytes();
    // Bit 0x40 alone announces just the PSAM block. Its status 6A 82 means there is no number, yet
    // parsing goes on to the closing byte: 01 sets only initMasterKey, while 0D in the full
    // identity sets three flags.
    const auto psamFailed = Payload().u8({0x05, 0x00, 0x40, 0x00}).u8({2, 0x6A, 0x82, 0x00, 0x01}).bytes();
    // Audio takes the kind alone and reports it on the main thread with -8; Bluetooth reads the
    // whole identity, reports on the reply thread and returns 0. An unknown subcommand in audio
    // mode 2 is passed on as kind -1.
    runCases({
        {"audio kind 10", A, corvaReply(0x09, 0x1B, 0x00, Payload().u8({0x10})), -8, "091b/00 deviceKind=10",
         {"onDeviceKind 10 @main", kReturn}},
        {"audio kind 5", A, corvaReply(0x09, 0x1B, 0x00, Payload().u8({0x05})), -8, "091b/00 deviceKind=05",
         {"onDeviceKind 5 @main", kReturn}},
        {"audio unknown subcommand, mode 2", A, corvaReply(0x09, 0x1B, 0xF2), 0, "091b/f2",
         {"onDeviceKind -1 @main", kReturn}, 0, 2},
        {"audio other status, mode 2", A, corvaReply(0x09, 0x1B, 0x87), -12, "091b/87", {kStop, kReturn}, 0, 2},
        {"audio other status, mode 0", A, corvaReply(0x09, 0x1B, 0x87), 0, "091b/87", {kReturn}},
        {"Bluetooth identity", B, corvaReply(0x09, 0x1B, 0x00, identity), 0,
         "091b/00 psamNo=0102030405060708 hardSerialNo=21222324 ksn=21222324 version=312e30 deviceKind=10 "
         "bleName=4356 bleMac=b1b2b3b4b5b6 bleVer=32 verDate=3230323430313031 initMasterKey=1 initMacKey=1 "
         "initDataKey=1",
         {"onDeviceKind 10 @reply", kReturn}},
        {"Bluetooth PSAM block without 90 00", B, corvaReply(0x09, 0x1B, 0x00, psamFailed), 0,
         "091b/00 deviceKind=05 initMasterKey=1", {"onDeviceKind 5 @reply", kReturn}},
    });
}

// The same reply code has two layouts. Audio mode 1 and Bluetooth devices other than kind 5 use
// layout A, which fills the record and returns 0 without a callback. Audio mode 2 and Bluetooth
// kind 5 use layout B, which returns -5 and delivers a decode result. Audio modes 0 and 3 ignore
// the reply.
TEST(CorvaReplyParser, EmvResult) {
    // Both values belong to the request. The mode chooses the fields of layout A, and randLen
    // tells where the random number of layout B ends.
    auto context = [](int mode, int randLen) {
        return [mode, randLen](CorvaCommandValues& v) {
            v.mode02A0 = mode;
            v.randLen = randLen;
        };
    };
    const std::string recordA =
        "02a0/00 psamNo=0102030405060708 pan=4142434445464748 hardSerialNo=2122232425262728292a "
        "cardPlaintext=36323132 trackEncryption=d1d2d3d4 pin=3132333435363738 mac=f1f2f3f4f5f6f7f8 expiry=32353132 "
        "icData=9f2601 cardSeq=01 cvm=c1c2c3 cardType=01";
    // With randLen 3 the random number has four bytes, a1 to a4. The track lengths 16 and 32 are
    // passed on as received and do not give the size of cdmw, which has 6 bytes here.
    const std::string recordB =
        "02a0/00 pan=4142434445464748 cardPlaintext=36323132 random=a1a2a3a4 cdmw=b1b2b3b4b5b6 track1Len=16 "
        "track2Len=32 ksn=0102030405060708090a mac=f1f2f3f4f5f6f7f8 expiry=32353132 icData=aabb cardSeq=01 cvm=c1c2c3 "
        "cardType=01";
    // Status codes depend on the layout as well: 84 gives -18 in audio mode 1 and -8 in the other
    // rows, 86 gives -200 or -9, and 81 gives 0 or -10. The waiting callback appears only in audio
    // mode 2. A random length of 9 exceeds the limit of 7, and the reply then keeps just its
    // status.
    runCases({
        {"audio mode 0 ignores it", A, corvaReply(0x02, 0xA0, 0x00, layoutA()), 0, "02a0/00", {kReturn}},
        {"audio mode 3 ignores it", A, corvaReply(0x02, 0xA0, 0x00, layoutA()), 0, "02a0/00", {kReturn}, 0, 3},
        {"layout A, audio mode 1", A, corvaReply(0x02, 0xA0, 0x00, layoutA()), 0, recordA, {kReturn}, 0, 1, -1,
         context(1, 0)},
        {"layout A, Bluetooth", B, corvaReply(0x02, 0xA0, 0x00, layoutA()), 0, recordA, {kReturn}, 0, 0, -1,
         context(1, 0)},
        {"layout A, Bluetooth card number mode with the encrypted card number", B,
         corvaReply(0x02, 0xA0, 0x00, layoutABluetooth()), 0,
         "02a0/00 cardPlaintext=36323132 cardEncryption=e1e2 trackEncryption=d1d2d3 cardNo=36323132 cardType=00",
         {kReturn}, 0, 0, -1, context(2, 0)},
        {"layout B, audio mode 2", A, corvaReply(0x02, 0xA0, 0x00, layoutB()), -5, recordB,
         {"onDecodeCompleted @main", kStop, kReturn}, 0, 2, -1, context(1, 3)},
        {"layout B, Bluetooth kind 5", B, corvaReply(0x02, 0xA0, 0x00, layoutB()), -5, recordB,
         {"onDecodeCompleted @main", kReturn}, 0, 0, 5, context(1, 3)},
        {"layout B with a random length over 7 is malformed", A, corvaReply(0x02, 0xA0, 0x00, layoutB()), 0, "02a0/00",
         {kReturn}, 0, 2, -1, context(1, 9)},
        {"waiting for the user, audio mode 1", A, corvaReply(0x02, 0xA0, 0x84), -18, "02a0/84", {kReturn}, 0, 1},
        {"waiting for the user, audio mode 2", A, corvaReply(0x02, 0xA0, 0x84), -8, "02a0/84",
         {"EmvOperationWaitiing @main", kReturn}, 0, 2},
        {"waiting for the user, Bluetooth", B, corvaReply(0x02, 0xA0, 0x84), -8, "02a0/84", {kReturn}},
        {"waiting for the user, Bluetooth kind 5", B, corvaReply(0x02, 0xA0, 0x84), -8, "02a0/84", {kReturn}, 0, 0, 5},
        {"waiting for the card, layout A", B, corvaReply(0x02, 0xA0, 0x80), -4, "02a0/80", {kReturn}},
        {"card failed, layout A", A, corvaReply(0x02, 0xA0, 0x86), -200, "02a0/86", {kReturn}, 0, 1},
        {"card failed, layout B", A, corvaReply(0x02, 0xA0, 0x86), -9, "02a0/86", {kReturn}, 0, 2},
        {"tracks unreadable, layout B", B, corvaReply(0x02, 0xA0, 0x81), -10, "02a0/81", {kReturn}, 0, 0, 5},
        {"tracks unreadable, layout A", B, corvaReply(0x02, 0xA0, 0x81), 0, "02a0/81", {kReturn}},
        {"unknown subcommand, layout B", A, corvaReply(0x02, 0xA0, 0xF2), -11, "02a0/f2", {kStop, kReturn}, 0, 2},
    });

    CorvaTwin twin(B);
    twin.owner.deviceKind = 5;
    twin.commands->context().update(context(1, 3));
    CorvaReplyRecord record;
    const auto reply = corvaReply(0x02, 0xA0, 0x00, layoutB());
    twin.parse(reply, record);
    // Hex is upper case for ksn, tracks and random but lower case for the MAC and the card data,
    // and the comparison is exact. A listener that compares these strings has to allow for both.
    const CorvaDecodeResult expected{"d", "0102030405060708090A", "B1B2B3B4B5B6", 16, 32, 0, "A1A2A3A4", "6212",
                                     "4142434445464748", "2512", "", "f1f2f3f4f5f6f7f8", BinToHex(reply), 1, "01",
                                     "aabb", "c1c2c3"};
    EXPECT_EQ(twin.owner.decoded(), expected);
}

TEST(CorvaReplyParser, PrintAcknowledgements) {
    // Three pages of two bytes each, page 1 being the first entry of prtList.
    auto threePages = [](CorvaCommandValues& v) {
        v.prtList = {fnd::Bytes{0x01, 0xA1}, fnd::Bytes{0x01, 0xA2}, fnd::Bytes{0x01, 0xA3}};
        v.PCnt = 2;
    };
    // The single payload byte holds the page wanted next in its high half and the total in its low
    // half: 0x23 asks for page 2 of 3.
    auto ack = [](uint8_t pages) { return corvaReply(0x0B, 0x01, 0x00, Payload().u8({pages})); };
    // For 0x23 the answer carries 23, 02 and the second page 01 a2, four bytes in all, hence the
    // length 0004. The result is 1 while further pages remain and 0 once the last has been sent.
    // Page 4 of 3 means the job is done. A total other than 3, page 0 or a failed status must send
    // nothing, as the page could not be taken from the list.
    runCases({
        {"page 2 of 3", A, ack(0x23), 1, "0b01/00", {"send 000b01190004230201a2 @reply", kReturn}, 0, 0, -1, threePages},
        {"page 3 of 3", B, ack(0x33), 0, "0b01/00", {"send 000b01190004330201a3 @reply", kReturn}, 0, 0, -1, threePages},
        {"all printed", A, ack(0x43), 0, "0b01/00", {kReturn}, 0, 0, -1, threePages},
        {"page 0", A, ack(0x03), 0, "0b01/00", {kReturn}, 0, 0, -1, threePages},
        {"a page the job does not have", B, ack(0x45), 0, "0b01/00", {kReturn}, 0, 0, -1, threePages},
        {"a total the job does not have", B, ack(0x44), 0, "0b01/00", {kReturn}, 0, 0, -1, threePages},
        {"printer failed", A, corvaReply(0x0B, 0x01, 0xFC, Payload().u8({0x23})), 0, "0b01/fc", {kReturn}, 0, 0, -1,
         threePages},
    });
}

// A length that does not fit leaves class, code and status in the record and nothing else: no
// partial field, no callback, no StopRec. The return code is 0, so the caller has to look at the
// fields to notice.
TEST(CorvaReplyParser, MalformedRepliesKeepOnlyTheirStatus) {
    // The payload length says 50, the reply holds 2 bytes.
    auto longer = replyFrame(fnd::Bytes{0x00, 0x03, 0x00, 0x00, 0x00, 50, 0x31, 0x32});
    // Lengths are checked against the received bytes and also against the size of the target
    // field: 41 card digits or 3 x 255 = 765 track bytes are all present and still rejected. In
    // the response case 3 - 2 - 5 = -4 bytes would remain, which must not be used as a copy
    // length.
    runCases({
        {"card number over its field", A, corvaReply(0x03, 0x00, 0x00, fnd::Bytes(41, 0x31)), 0, "0300/00", {kReturn}},
        {"payload past the reply", B, longer, 0, "0300/00", {kReturn}},
        {"encrypted tracks over their field", A,
         corvaReply(0x02, 0x03, 0x00, Payload().u8({255, 255, 255, 0, 0, 0}).fill(765, 0).bytes()), 0, "0203/00",
         {kReturn}},
        {"script over its field", B, corvaReply(0x09, 0x23, 0x00, Payload().u8({0, 20}).fill(30, 0).bytes()), 0,
         "0923/00", {kReturn}},
        {"response length below zero", A, corvaReply(0x09, 0x23, 0x00, Payload().u8({0, 5, 1}).bytes()), 0, "0923/00",
         {kReturn}},
        {"KSN shorter than its version", A, corvaReply(0x02, 0x00, 0x00, counting(6)), 0, "0200/00", {kReturn}},
        {"LV past the reply", B, corvaReply(0x02, 0x12, 0x00, Payload().u8({40, 1})), 0, "0212/00", {kReturn}},
        {"PSAM block shorter than its status", B,
         corvaReply(0x09, 0x1B, 0x00, Payload().u8({0x05, 0x00, 0x40, 0x00, 1, 0x90, 0x00}).bytes()), 0, "091b/00",
         {kReturn}},
    });
}

TEST(CorvaReplyParser, ReplyOverTheRawBufferIsReadAsItsFirst1024Bytes) {
    CorvaTwin twin(A);
    // The header announces 1500 payload bytes, but only 1024 bytes of the frame fit into the
    // record. The payload then runs past what was kept, so no user input is stored.
    auto reply = corvaReply(0x02, 0x87, 0x00, fnd::Bytes(1500, 0x33));
    CorvaReplyRecord record;
    EXPECT_EQ(twin.parse(reply, record), 0);
    EXPECT_EQ(record.rawLen, 1024);
    EXPECT_EQ(describe(record), "0287/00");
}

TEST(CorvaReplyParser, RepairGoesOnWithTheNextPageInTheBackground) {
    // The repair needs both key moduli; they are set before it starts.
    fnd::Settings::current().set("corva.caPublicKey03Modulus", fnd::toHex(counting(176)));
    fnd::Settings::current().set("corva.caPublicKey02Modulus", fnd::toHex(counting(144)));
    CorvaTwin twin(B);
    twin.commands->publickeyRepair();
    // Only the first page goes out at once. Each further page waits for the reader's
    // acknowledgement, so one page is in flight at a time.
    ASSERT_EQ(twin.owner.sent().size(), 1u);
    CorvaReplyRecord record;
    // The payload 01 names the page to send next; -200 is returned although the repair is not
    // finished.
    EXPECT_EQ(twin.parse(corvaReply(0x09, 0x22, 0x00, Payload().u8({0x01})), record), -200);
    const auto sent = twin.owner.sent();
    ASSERT_EQ(sent.size(), 2u);
    // The length 00cd is 205: two bytes of page number and the 203 that follow.
    EXPECT_EQ(sent[1].substr(0, 16), "0009220a00cd0001");  // page 1 (key index 02): 203 bytes after the page number
    const auto events = twin.owner.events();
    // Events end with the thread name, so the page is found by its beginning.
    const auto page = std::find_if(events.begin(), events.end(), [&](const std::string& e) { return e.starts_with("send " + sent[1]); });
    ASSERT_NE(page, events.end());
    // Sending a page must keep neither the user interface nor the reply thread busy, so it has to
    // run on a third thread.
    EXPECT_FALSE(page->ends_with("@main") || page->ends_with("@reply")) << *page;
    // The acknowledgement 02 is past the last page, numbered 1, so it ends the repair instead of
    // sending again.
    EXPECT_EQ(twin.parse(corvaReply(0x09, 0x22, 0x00, Payload().u8({0x02})), record), -200);
    EXPECT_EQ(twin.owner.events().back(), kReturn);
    EXPECT_FALSE(twin.commands->context().snapshot().icNewUpdate);
}

}  // namespace
}  // namespace corva::testing
