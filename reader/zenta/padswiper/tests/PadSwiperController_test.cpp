// The controller against the simulated swipe reader on the simulated jack, in virtual time.
#include "reader/zenta/padswiper/PadSwiperController.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/Log.h"
#include "reader/zenta/emvcommon/IntegratedAPI_Configuration.h"

#include "reader/zenta/padswiper/tests/PadSwiperTestSupport.h"

namespace zenta {
namespace {

using testing::PadSwiperFixture;
using Format = sim::zenta::ZentaCommand::Format;
using Keys = std::vector<std::string>;

// Adds nothing to the fixture but gives the suite its own name; the controller, the simulated
// reader and the recorded calls come from PadSwiperFixture.
class PadSwiperControllerTest : public PadSwiperFixture {};

// Each case sends one command and compares the last frame the simulated reader parsed with the
// expected format, id, data and CRC state, so the whole path over the jack is covered and not just
// the payload builder.
TEST_F(PadSwiperControllerTest, EveryCommandReachesTheReaderAsSent) {
    NEEDS_VIRTUAL_TIME();
    // Static, so that the lambdas in the table can use the lists without a capture and the
    // pointers handed to the controller stay valid.
    static const Keys key1 = {"00112233445566778899AABBCCDDEEFF"}, kcv1 = {"A1B2C3"};
    static const Keys keys2 = {"00112233445566778899AABBCCDDEEFF", "FFEEDDCCBBAA99887766554433221100"};
    // The first check value has four bytes on purpose: the expected frame carries just its first
    // three, A1B2C3.
    static const Keys kcvs2 = {"A1B2C3D4", "C1C2C3"};
    struct Case {
        const char* name;
        // Takes the controller as an argument, so the static-looking table needs no capture of the
        // fixture's own object.
        std::function<void(PadSwiperController&)> send;
        Format format;
        int id;           // or the tone in Hz
        // Amounts go as eight packed digits filled with F on the left: 12.34 becomes FFFF1234 and
        // 999999.99 becomes 99999999. An APDU is preceded by its length in bytes, 0004 for
        // 00A40400. Key location 4 is sent as 05 and 12 as 00, and setKey(0x1234) keeps the low
        // byte, 34. In the master key frame with two working keys, 10 is the key length 16, 02 the
        // count, and each key follows its index 00 or 01.
        std::string data;  // hex as the reader parsed it
        // Whether the reader hears a lead-in before the command; the two key location cases expect
        // none.
        bool leadIn;
    } cases[] = {
        {"startPadSwiper", [](auto& s) { s.startPadSwiper(); }, Format::C04, 0x07, "000000", true},
        {"swipe with one working key", [](auto& s) { s.startPadSwiper(1, &key1, &kcv1); }, Format::C04, 0x07,
         "00000100" + key1[0] + "A1B2C3", true},
        {"swipe with PIN, tone", [](auto& s) { s.startPadSwiperWithPinEntry(); }, Format::Tone, 5000, "", true},
        {"swipe with PIN, keys", [](auto& s) { s.startPadSwiperWithPinEntry(0, 0, nullptr, nullptr); }, Format::C04, 0x1D,
         "00000000", true},
        {"swipe with amount 12.34", [](auto& s) { s.startPadSwiper("12.34", 0, 8, nullptr, nullptr); }, Format::C04, 0x1E,
         "0000FFFF12340800", true},
        {"swipe with amount 999999.99", [](auto& s) { s.startPadSwiper("999999.99", 0, 0, nullptr, nullptr); }, Format::C04,
         0x1E, "0000999999990000", true},
        {"swipe with random number", [](auto& s) { s.startPadSwiperWithRandomNumber("0A0B0C"); }, Format::C04, 0x1C,
         "00000A0B0C", true},
        {"swipe with random number and data", [](auto& s) { s.startPadSwiper(std::string("0A0B0C"), "DD"); }, Format::C04,
         0x1C, "00000A0B0CDD", true},
        {"PIN entry", [](auto& s) { s.startPINEntry(); }, Format::C04, 0x10, "0000", true},
        {"PIN entry mode 2", [](auto& s) { s.startPINEntry(2); }, Format::C04, 0x10, "000002", true},
        {"PIN entry mode 7 is 0", [](auto& s) { s.startPINEntry(7); }, Format::C04, 0x10, "000000", true},
        {"PIN key location 4", [](auto& s) { s.sendPINKeyLocation(4); }, Format::C04, 0x20, "000005", false},
        {"PIN key location 12", [](auto& s) { s.sendPINKeyLocation(12); }, Format::C04, 0x20, "000000", false},
        {"set key", [](auto& s) { s.setKey(0x1234); }, Format::C04, 0x23, "000034", true},
        {"master key", [](auto& s) { s.setMasterKey("00112233445566778899AABBCCDDEEFF0011223344556677", 24); },
         Format::C04, 0x1F, "000000112233445566778899AABBCCDDEEFF0011223344556677", true},
        {"master key with working keys", [](auto& s) { s.setMasterKey(2, 16, &keys2, &kcvs2); }, Format::PadSwiperGeneric,
         0x22, "00040110020000112233445566778899AABBCCDDEEFFA1B2C301FFEEDDCCBBAA99887766554433221100C1C2C3", true},
        {"KSN", [](auto& s) { s.getPadSwiperKsn(); }, Format::C04, 0x02, "0000", true},
        {"firmware", [](auto& s) { s.getFirmwareVersion(); }, Format::C04, 0x00, "0000", true},
        {"battery", [](auto& s) { s.getBatteryVoltage(); }, Format::C04, 0x09, "0000", true},
        {"encrypt data", [](auto& s) { s.encryptData(std::string("0102")); }, Format::C04, 0x1A, "00000102", true},
        {"encrypt data with random number",
         [](auto& s) { s.encryptData("00112233445566778899AABBCCDDEEFF", "ABCDEF"); }, Format::C04, 0x1A,
         "0000ABCDEF00112233445566778899AABBCCDDEEFF", true},
        {"APDU", [](auto& s) { s.exchangeAPDU(std::string("00A40400")); }, Format::C04, 0x1B, "0000000400A40400", true},
        {"batch item, key index 5",
         [](auto& s) {
             // The length 000A counts the key index (1 byte), the date-time (7) and the APDU (2);
             // the index "5" is widened to 05.
             s.batchExchangeAPDU(fnd::Dictionary{{"k", fnd::Array{"5", "20261212123456", "00B0"}}});
         },
         Format::C04, 0x21, "0000000A052026121212345600B0", true},
        // Variant 2 as deciphered by the reader: set id, then TLV 01 (M S P MAC), 02, 04.
        {"encrypt with settings",
         [](auto& s) {
             // Method 0, key source 2 and padding 0 each go out one higher, as 01 03 01, and the
             // MAC length not given here goes out as 08. So the frame reads 0002, then 01 04
             // 01030108, 02 04 11223344 and 04 02 0011.
             s.encryptDataWithSettings(fnd::Dictionary{{"encryptionMethod", 0}, {"encryptionKeySource", 2},
                                                       {"encryptionPaddingMethod", 0}, {"randomNumber", "11223344"},
                                                       {"data", "0011"}});
         },
         Format::PadSwiperGeneric, 0x22, "00020104010301080204112233440402" "0011", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader keeps what it heard in earlier cases, so new frames and lead-ins are measured
        // against the counts before the send.
        const size_t heardBefore = brain->heard().size();
        const size_t leadInsBefore = brain->leadInsHeard();
        c.send(*swiper);
        // Long enough for the frame to be heard, and well below the 2 s after which the shortest
        // waits in the time-out test end.
        advance(0.6);
        const auto heard = brain->heard();
        // An assertion and not an expectation, because without a new frame back() would show the
        // previous case's command or read an empty list.
        ASSERT_GT(heard.size(), heardBefore);
        const auto& command = heard.back();
        EXPECT_EQ(command.format, c.format);
        if (c.format == Format::Tone) {
            // A tone is measured, not parsed, so 5 percent either way is accepted: 250 Hz around
            // 5000.
            EXPECT_NEAR(command.toneHz, c.id, c.id * 0.05);
        } else {
            EXPECT_EQ(command.cmdID, c.id);
            EXPECT_EQ(fnd::toHex(command.data), c.data);
            EXPECT_TRUE(command.crcOk);
        }
        // The difference must be exactly one or none, so a doubled lead-in fails too.
        EXPECT_EQ(brain->leadInsHeard() - leadInsBefore, c.leadIn ? 1u : 0u);
        // Ends the pending operation, as the next command would otherwise be refused as busy; the
        // calls() after it throws away the reports of this case.
        swiper->stopPadSwiper();
        calls();
    }
}


// A silent reader: each command's wait ends strictly after its length with that command's report.
TEST_F(PadSwiperControllerTest, SilentReaderTimeOutsByCommand) {
    // Nothing is queued for the reader to answer, so the time-out is what ends each command.
    NEEDS_VIRTUAL_TIME();
    static const Keys keys = {"00112233445566778899AABBCCDDEEFF"}, kcvs = {"A1B2C3"};
    // The text at the end depends on the command and not just on the wait: the 0x1F master key
    // ends with error -10, while the 0x22 variant reports "setMasterKey NO". The presence probe
    // expects an empty list, as it ends without a report.
    struct Case {
        const char* name;
        std::function<void(PadSwiperController&)> send;
        // In seconds. Most commands wait 2 s, but encryption with settings waits 15, a batch of
        // one item 3, and the swipe started by a tone 17.5.
        double wait;
        std::vector<std::string> atStart, atEnd;
    } cases[] = {
        {"swipe 0x07", [](auto& s) { s.startPadSwiper(); }, 2.0, {"waitingForDevice"},
         {"error -7 ERROR_WORKING_KEYS_RECEIVE_FAILED"}},
        {"swipe 0x1D", [](auto& s) { s.startPadSwiperWithPinEntry(0, 0, nullptr, nullptr); }, 2.0, {"waitingForDevice"},
         {"error -7 ERROR_WORKING_KEYS_RECEIVE_FAILED"}},
        {"swipe 0x1C", [](auto& s) { s.startPadSwiperWithRandomNumber("0A0B"); }, 2.0, {"waitingForDevice"},
         {"error -13 ERROR_FAIL_TO_START_CARD_SWIPE"}},
        {"battery", [](auto& s) { s.getBatteryVoltage(); }, 2.0, {"waitingForDevice"},
         {"error -5 ERROR_FAIL_TO_GET_BATTERY_VOLTAGE"}},
        {"KSN", [](auto& s) { s.getPadSwiperKsn(); }, 2.0, {"waitingForDevice"}, {"error -3 ERROR_FAIL_TO_GET_KSN"}},
        {"firmware", [](auto& s) { s.getFirmwareVersion(); }, 2.0, {"waitingForDevice"},
         {"error -4 ERROR_FAIL_TO_GET_FIRMWARE_VERSION"}},
        {"presence probe", [](auto& s) { s.isDeviceHere(); }, 2.0, {"waitingForDevice"}, {}},
        {"master key", [](auto& s) { s.setMasterKey("00112233445566778899AABBCCDDEEFF0011223344556677", 24); }, 2.0,
         {"waitingForDevice"}, {"error -10 ERROR_FAIL_TO_SET_MASTER_KEY"}},
        {"master key 0x22", [](auto& s) { s.setMasterKey(1, 16, &keys, &kcvs); }, 2.0, {"waitingForDevice"},
         {"setMasterKey NO"}},
        {"encrypt", [](auto& s) { s.encryptData(std::string("01")); }, 2.0, {"waitingForDevice"},
         {"error -15 ERROR_FAIL_TO_ENCRYPT_DATA"}},
        {"encrypt with settings",
         [](auto& s) {
             // Key source 0 needs neither a random number nor a working key, so these few entries
             // are enough to pass the checks.
             s.encryptDataWithSettings(fnd::Dictionary{{"encryptionMethod", 0}, {"encryptionKeySource", 0},
                                                       {"encryptionPaddingMethod", 0}, {"data", "01"}});
         },
         15.0, {"waitingForDevice"}, {"error -15 ERROR_FAIL_TO_ENCRYPT_DATA"}},
        {"APDU", [](auto& s) { s.exchangeAPDU(std::string("00A4")); }, 2.0, {"waitingForDevice"},
         {"error -14 ERROR_FAIL_TO_RECEIVE_APDU_RESPONSE"}},
        {"batch", [](auto& s) { s.batchExchangeAPDU(fnd::Dictionary{{"a", fnd::Array{"1", "", "00"}}}); }, 3.0,
         {"waitingForDevice"}, {"error -14 ERROR_FAIL_TO_RECEIVE_APDU_RESPONSE"}},
        {"PIN entry 0x10", [](auto& s) { s.startPINEntry(); }, 2.0, {"waitingForDevice"}, {"timeout"}},
        {"swipe tone", [](auto& s) { s.startPadSwiperWithPinEntry(); }, 17.5,
         {"waitingForDevice", "waitingForCardSwipe"}, {"timeout"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.send(*swiper);
        // Reading the calls also empties the list, so the checks below see just what came after
        // the start.
        EXPECT_EQ(calls(), c.atStart);
        // Stops exactly at the deadline. Deadlines fire kDeadlineLatency after they are due, so
        // nothing may be reported yet and the controller must still be busy.
        advance(c.wait);
        EXPECT_EQ(calls(), std::vector<std::string>{}) << "the wait is not over at its length";
        EXPECT_NE(swiper->getPadSwiperControllerState(), 0);
        // Adds the missing latency and no more, which pins the wait to its exact length from both
        // sides.
        fnd::testing::world().advance(fnd::kDeadlineLatency);
        EXPECT_EQ(calls(), c.atEnd);
        // The time-out itself leads back to idle, so the next case can start without a stop.
        EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
    }
}

TEST_F(PadSwiperControllerTest, SetKeyArmsNoTimerAndWaitsUntilStopped) {
    NEEDS_VIRTUAL_TIME();
    swiper->setKey(1);
    // Far beyond the longest wait in the time-out table, 17.5 s.
    advance(60);
    EXPECT_EQ(calls(), std::vector<std::string>{"waitingForDevice"});
    // State 1 is WaitingForDevice: the command is still pending after the minute.
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 1);
    // With no timer armed, the stop is what ends this command, and it reports the end as an
    // interruption.
    swiper->stopPadSwiper();
    EXPECT_EQ(calls(), std::vector<std::string>{"interrupted"});
    swiper->stopPadSwiper();
    EXPECT_EQ(calls(), std::vector<std::string>{}) << "stopping an idle controller reports nothing";

    swiper->setKey(2);
    // This stop is delayed, so the controller keeps waiting after the call returns.
    swiper->performSelector_stopPadSwiper();
    swiper->performSelector_stopPadSwiper();  // replaces the first
    // Brings time exactly to the moment the stop is due. Just the command's own start has been
    // reported; "interrupted" follows one latency later.
    advance(0.1);
    EXPECT_EQ(calls(), std::vector<std::string>{"waitingForDevice"});
    fnd::testing::world().advance(fnd::kDeadlineLatency);
    EXPECT_EQ(calls(), std::vector<std::string>{"interrupted"});
}

// A probe refused while another command waits keeps its flag, so that command's time-out ends silently.
TEST_F(PadSwiperControllerTest, ProbeRefusedWhileBusySilencesThePendingTimeOut) {
    NEEDS_VIRTUAL_TIME();
    // Left alone, this command would end after 2 s with error -5, as the time-out table shows.
    swiper->getBatteryVoltage();
    // The probe is refused with "illegalState", but its isGettingProductInfo flag stays set and
    // now applies to the battery command's wait.
    swiper->isDeviceHere();
    EXPECT_EQ(calls(), (std::vector<std::string>{"waitingForDevice", "illegalState"}));
    // Slightly more than the 2 s wait, so that the deadline has fired.
    advance(2.0 + 1e-6);
    EXPECT_EQ(calls(), std::vector<std::string>{});
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
    // The time-out consumed the flag, so the next command is not silenced as well.
    EXPECT_FALSE(swiper->objCmdTempData().isGettingProductInfo);
}

TEST_F(PadSwiperControllerTest, PinKeyLocationGoesWhilePendingOnceUntilItsAck) {
    NEEDS_VIRTUAL_TIME();
    // The key location is meant to be sent during a pending PIN entry, so it has to pass although
    // the controller is busy.
    swiper->startPINEntry();
    advance(0.6);
    // Counted after the PIN entry's own frame has arrived, so that just the key locations add to
    // it.
    const size_t heard = brain->heard().size();
    swiper->sendPINKeyLocation(0);
    swiper->sendPINKeyLocation(1);  // the first one's acknowledgement is still awaited
    advance(0.6);
    EXPECT_EQ(brain->heard().size(), heard + 1);
    // Location 0 goes out as 01. The second call would have sent 02, so the data also proves which
    // of the two got through.
    EXPECT_EQ(fnd::toHex(brain->heard().back().data), "000001");
    // The flag is still set because the simulated reader has acknowledged nothing; it is what held
    // back the second location.
    EXPECT_TRUE(swiper->isWaitingKeyPinAck());
    EXPECT_EQ(calls(), std::vector<std::string>{"waitingForDevice"});
    // In the time-out test a PIN entry left alone reports "timeout" after 2 s. Once a key location
    // has been sent, even 120 s pass without a report.
    advance(120);
    EXPECT_EQ(calls(), std::vector<std::string>{}) << "the key location arms no timer of its own";
}

// Provokes two refusals at once and looks at which one is reported, which fixes the order of the
// checks.
TEST_F(PadSwiperControllerTest, PreSendCheckOrder) {
    NEEDS_VIRTUAL_TIME();
    swiper->getFirmwareVersion();
    EXPECT_EQ(calls(), std::vector<std::string>{"waitingForDevice"});
    // The firmware request is still waiting. A refusal as busy must not touch its record, because
    // its reply or time-out is still to be matched by name.
    swiper->getBatteryVoltage();
    EXPECT_EQ(calls(), std::vector<std::string>{"illegalState"}) << "busy";
    EXPECT_EQ(swiper->objCmdTempData().currCmdName, "kCmdSet_PadSwiper_GetFirmwareVersion_0x00") << "left as it was";

    // The controller is still busy here, so the same call now has two reasons to fail.
    dev::AudioSession::shared()->setRecordPermission(dev::RecordPermission::Denied);
    swiper->getBatteryVoltage();
    EXPECT_EQ(calls(), std::vector<std::string>{"error -16 ERROR_AUDIO_RECORDING_PERMISSION_DENIED"})
        << "the permission comes before the busy state";
    // The audio session is shared, so the permission is given back before the checks that follow
    // and the tests after this one.
    dev::AudioSession::shared()->setRecordPermission(dev::RecordPermission::Granted);

    // The name check below is to be seen alone, so the controller must be idle first.
    swiper->stopPadSwiper();
    calls();
    // A command name the controller does not know is refused with an error, and unlike the busy
    // refusal this one leaves the current command name empty.
    EXPECT_FALSE(swiper->isPassedCheckingBeforeSendCommand("kCmdSet_Unknown"));
    EXPECT_EQ(calls(), std::vector<std::string>{"error -1 ERROR: Err_URCID_1"});
    EXPECT_EQ(swiper->objCmdTempData().currCmdName, "");
}

// Input errors end the pending operation and report their text; nothing reaches the reader.
TEST_F(PadSwiperControllerTest, InputErrors) {
    NEEDS_VIRTUAL_TIME();
    // "none" is a list without entries, not a null pointer; the controller answers it with the
    // same "is null" text.
    static const Keys one = {"00112233445566778899AABBCCDDEEFF"}, kcv = {"A1B2C3"}, none;
    // The odd key has 33 digits, one more than the 32 of a 16-byte key.
    static const Keys odd = {"00112233445566778899AABBCCDDEEFF0"}, twoKcv = {"A1B2C3", "A1B2C3"};
    struct Case {
        const char* name;
        std::function<void(PadSwiperController&)> send;
        // The full text shows which check refused the input. "123456789" and "0" fail as out of
        // range 1 and 2, "12a" as not numerical. For working keys, a count of 4 is refused by its
        // range, while a count of 0 is refused because it does not match the one key supplied. The
        // batch date-time is refused at 15 digits; other tests send it with 14 or empty.
        std::string error;
    } cases[] = {
        {"amount with a comma", [](auto& s) { s.startPadSwiper("1,00", 0, 0, nullptr, nullptr); },
         "error -12 ERROR_INVALID_INPUT_DATA - Invalid amount format 1."},
        {"two points", [](auto& s) { s.startPadSwiper("1.0.0", 0, 0, nullptr, nullptr); },
         "error -12 ERROR_INVALID_INPUT_DATA - Invalid amount format 1."},
        {"amount 0", [](auto& s) { s.startPadSwiper("0", 0, 0, nullptr, nullptr); },
         "error -12 ERROR_INVALID_INPUT_DATA - Amount out of range 2."},
        {"amount too long", [](auto& s) { s.startPadSwiper("123456789", 0, 0, nullptr, nullptr); },
         "error -12 ERROR_INVALID_INPUT_DATA - Amount out of range 1."},
        {"amount not numeric", [](auto& s) { s.startPadSwiper("12a", 0, 0, nullptr, nullptr); },
         "error -12 ERROR_INVALID_INPUT_DATA - Amount is not numerical."},
        {"key length 12", [](auto& s) { s.startPadSwiperWithPinEntry(0, 12, nullptr, nullptr); },
         "error -8 ERROR_WORKING_KEYS_INPUT_ERROR"},
        {"four keys", [](auto& s) { s.startPadSwiperWithPinEntry(4, 16, nullptr, nullptr); },
         "error -8 ERROR_WORKING_KEYS_INPUT_ERROR"},
        {"fewer keys than announced", [](auto& s) { s.startPadSwiper(2, &one, &kcv); },
         "error -8 ERROR_WORKING_KEYS_INPUT_ERROR"},
        {"random number missing", [](auto& s) { s.startPadSwiperWithRandomNumber(std::nullopt); },
         "error -12 ERROR_INVALID_INPUT_DATA: Random number is null."},
        {"random number odd", [](auto& s) { s.startPadSwiperWithRandomNumber("ABC"); },
         "error -12 ERROR_INVALID_INPUT_DATA: Invalid hex format."},
        {"master key length 23", [](auto& s) { s.setMasterKey("00", 23); }, "error -12 ERROR_INVALID_INPUT_DATA"},
        {"master key length 41", [](auto& s) { s.setMasterKey("00", 41); }, "error -12 ERROR_INVALID_INPUT_DATA"},
        {"working keys: count 4", [](auto& s) { s.setMasterKey(4, 16, &one, &kcv); },
         "error -12 ERROR_INVALID_INPUT_DATA: Number of working keys must be between 1 to 3"},
        {"working keys: none", [](auto& s) { s.setMasterKey(1, 16, &none, &kcv); },
         "error -12 ERROR_INVALID_INPUT_DATA: encWorkingKeys is null"},
        {"working keys: count 0", [](auto& s) { s.setMasterKey(0, 16, &one, &kcv); },
         "error -12 ERROR_INVALID_INPUT_DATA: The length of working keys not match"},
        {"working keys: key length", [](auto& s) { s.setMasterKey(1, 8, &one, &kcv); },
         "error -12 ERROR_INVALID_INPUT_DATA: The length of encWorkingKeys[0] not match keyLength=8"},
        // 33 digits would reach the reader with every nibble shifted.
        {"working keys: odd length", [](auto& s) { s.setMasterKey(1, 16, &odd, &kcv); },
         "error -12 ERROR_INVALID_INPUT_DATA: Invalid encWorkingKeys[0], must be 8/16/24 bytes"},
        {"working keys: kcv count", [](auto& s) { s.setMasterKey(1, 16, &one, &twoKcv); },
         "error -12 ERROR_INVALID_INPUT_DATA: The length of working keys not match"},
        {"encrypt: empty", [](auto& s) { s.encryptData(std::string()); }, "error -12 ERROR_INVALID_INPUT_DATA: Data is null."},
        {"encrypt: odd", [](auto& s) { s.encryptData(std::string("012")); },
         "error -12 ERROR_INVALID_INPUT_DATA: Invalid hex format."},
        {"encrypt: 33 digits", [](auto& s) { s.encryptData(std::string(33, '0'), "ABCDEF"); },
         "error -12 ERROR_INVALID_INPUT_DATA: Wrong data length."},
        {"encrypt: random number", [](auto& s) { s.encryptData(std::string(32, '0'), "ABCD"); },
         "error -12 ERROR_INVALID_INPUT_DATA: Wrong random number length."},
        {"APDU empty", [](auto& s) { s.exchangeAPDU(std::string()); }, "error -12 ERROR_INVALID_INPUT_DATA"},
        {"batch empty", [](auto& s) { s.batchExchangeAPDU({}); }, "error -12 ERROR_INVALID_INPUT_DATA"},
        {"batch item of two", [](auto& s) { s.batchExchangeAPDU({{"a", fnd::Array{"1", "00"}}}); },
         "error -12 ERROR_INVALID_INPUT_DATA: Array of dataDict count is not 3."},
        {"batch key index", [](auto& s) { s.batchExchangeAPDU({{"a", fnd::Array{"123", "", "00"}}}); },
         "error -12 ERROR_INVALID_INPUT_DATA: Length of encryptKeyIdex is larger than 2."},
        {"batch date-time", [](auto& s) { s.batchExchangeAPDU({{"a", fnd::Array{"1", std::string(15, '0'), "00"}}}); },
         "error -12 ERROR_INVALID_INPUT_DATA: Length of dateTimeField is invalid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared again after 0.6 s, the time in which a valid command is heard, so an unchanged
        // count means that nothing was sent.
        const size_t heard = brain->heard().size();
        c.send(*swiper);
        advance(0.6);
        // Exactly one report: "waitingForDevice" is missing because the input is refused before
        // the wait begins.
        EXPECT_EQ(calls(), std::vector<std::string>{c.error});
        EXPECT_EQ(brain->heard().size(), heard);
        // A refused input leaves the controller idle, so the cases need no stop between them.
        EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
    }
}

TEST_F(PadSwiperControllerTest, EncryptionSettingsErrors) {
    NEEDS_VIRTUAL_TIME();
    // Builds settings that would pass for method 0 and key source 0, so that each case breaks just
    // the one thing it names.
    auto settings = [](std::initializer_list<std::pair<std::string, fnd::Value>> extra, int method = 0, int source = 0) {
        fnd::Dictionary d{{"encryptionMethod", method}, {"encryptionKeySource", source}, {"encryptionPaddingMethod", 0},
                          {"data", "00"}};
        // The extras are set last and replace a default of the same name: "data" with "000" takes
        // the place of "00".
        for (const auto& [k, v] : extra) d.set(k, v);
        return d;
    };
    // An entry can be added or replaced through the helper but not left out, so the two
    // missing-entry cases remove theirs afterwards.
    fnd::Dictionary noMethod = settings({});
    noMethod.remove("encryptionMethod");
    fnd::Dictionary noData = settings({});
    noData.remove("data");
    struct Case {
        const char* name;
        fnd::Dictionary settings;
        // The part after the common prefix. The same short key "00" gives two texts, since key
        // source 3 requires 16 bytes and source 4 requires 8. In the check value case the key has
        // 16 digits, the full 8 bytes, so the test gets past the key and reaches the two-digit
        // check value. MAC length 5 is refused even for method 0, while method 4 also refuses a
        // missing one.
        std::string message;
    } cases[] = {
        {"no method", noMethod, "Require encryptionMethod."},
        {"MAC length 5", settings({{"macLength", 5}}), "Invalid macLength, must be 3, 4 or 8 bytes"},
        {"MAC method without MAC length", settings({}, 4), "Invalid macLength 1."},
        {"random number", settings({{"randomNumber", "11"}}, 0, 2), "Invalid randomNumber 03"},
        {"working key 16", settings({{"encWorkingKey", "00"}, {"kcvOfWorkingKey", "000000"}}, 0, 3),
         "Invalid encWorkingKey length, must be 16 bytes"},
        {"working key 8", settings({{"encWorkingKey", "00"}, {"kcvOfWorkingKey", "000000"}}, 0, 4),
         "Invalid encWorkingKey length, must be 8 bytes"},
        {"check value", settings({{"encWorkingKey", std::string(16, '0')}, {"kcvOfWorkingKey", "00"}}, 0, 4),
         "Invalid kcvOfWorkingKey length, must be 3 bytes"},
        {"no data", noData, "Data is null."},
        {"odd data", settings({{"data", "000"}}), "Data is not a valid hex string."},
        {"vector of 16 for method 2", settings({{"initialVector", std::string(16, '0')}}, 2), "Invalid initialVector 2"},
        {"vector of 10 for method 0", settings({{"initialVector", std::string(10, '0')}}, 0), "Invalid initialVector 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No time is advanced: the refusal is reported before the call returns.
        swiper->encryptDataWithSettings(c.settings);
        EXPECT_EQ(calls(), std::vector<std::string>{"error -12 ERROR_INVALID_INPUT_DATA: " + c.message});
    }
}

TEST_F(PadSwiperControllerTest, EncryptionTlvPayloads) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        fnd::Dictionary settings;
        // In the first case method 4, source 0 and padding 1 go out as 05 01 02, followed by the
        // MAC length 08; the data AA becomes 04 01 AA. Key usage 2 becomes 08 01 03 and comes
        // last, whatever its place in the dictionary. A working key of 8 bytes and its check value
        // of 3 share one entry of length 0B, that is 11. For method 4 the vector is left out, so
        // even the one-byte "00" raises no error.
        std::string tlv;  // after the set id 0002
    } cases[] = {
        {"MAC length 8 for method 4",
         {{"encryptionMethod", 4}, {"encryptionKeySource", 0}, {"encryptionPaddingMethod", 1}, {"macLength", 8}, {"data", "AA"}},
         "01040501020804" "01AA"},
        {"vector of 16 for method 1, key usage last",
         {{"encryptionMethod", 1}, {"encryptionKeySource", 5}, {"encryptionPaddingMethod", 0}, {"keyUsage", 2},
          {"data", "AA"}, {"initialVector", "0001020304050607"}},
         "01040206010804" "01AA" "05080001020304050607" "080103"},
        {"vector ignored for method 4",
         {{"encryptionMethod", 4}, {"encryptionKeySource", 0}, {"encryptionPaddingMethod", 0}, {"macLength", 3},
          {"data", "AA"}, {"initialVector", "00"}},
         "01040501010304" "01AA"},
        {"working key and check value",
         {{"encryptionMethod", 0}, {"encryptionKeySource", 4}, {"encryptionPaddingMethod", 0},
          {"encWorkingKey", "0011223344556677"}, {"kcvOfWorkingKey", "ABCDEF"}, {"data", "AA"}},
         "0104010501080" "3" "0B0011223344556677ABCDEF" "0401AA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        swiper->encryptDataWithSettings(c.settings);
        advance(0.6);
        EXPECT_EQ(calls(), std::vector<std::string>{"waitingForDevice"});
        // The payload begins with the set id 0002, so the table can list the entries alone.
        EXPECT_EQ(fnd::toHex(brain->heard().back().data), "0002" + c.tlv);
        // The reader does not answer, so the command has to be stopped before the next case may
        // start.
        swiper->stopPadSwiper();
        calls();
    }
    // Lengths of 128 bytes and more take 81 n; from 256 bytes 82 hh ll.
    EXPECT_EQ(fnd::toHex(PadSwiperController::getGenericCommandTlv("04", std::string(400, 'A'))).substr(0, 6), "0481C8");
    // The text is hex, two digits a byte: 512 digits are 256 bytes, hence 82 01 00, while the 400
    // digits before are 200 bytes, hence 81 C8.
    EXPECT_EQ(fnd::toHex(PadSwiperController::getGenericCommandTlv("04", std::string(512, 'A'))).substr(0, 8), "04820100");
    // 254 digits are 127 bytes, the last length that fits in a single byte, 7F.
    EXPECT_EQ(fnd::toHex(PadSwiperController::getGenericCommandTlv("04", std::string(254, 'A'))).substr(0, 4), "047F");
}


// Events are passed straight to the controller, without the audio path, so each case checks the
// reaction to one event number alone.
TEST_F(PadSwiperControllerTest, EngineEvents) {
    NEEDS_VIRTUAL_TIME();
    fnd::LogCapture log;
    struct Case {
        int event;
        // The name decides the outcome of event 12: both KSN commands turn it into error -3 with
        // "CRC", while the battery command reports "decodeError 1".
        std::string pending;
        std::vector<std::string> calls;
        // Whether the event takes the controller back to idle and clears the command name. Events
        // 4, 9 and 15 do not; event 8 does, without a report.
        bool ends;
        // A null pointer means that the log is not checked for this case.
        const char* logLine;
    } cases[] = {
        {0, "kCmdSet_PadSwiper_GetKsn_0x02", {"noDevice"}, true, nullptr},
        {1, "kCmdSet_PadSwiper_GetKsn_0x02", {"error -2 ERROR_FAIL_TO_START: Initialization fail"}, true, nullptr},
        {2, "kCmdSet_PadSwiper_GetKsn_0x02", {"error -2 ERROR_FAIL_TO_START: Err_FTS_1"}, true, "PadSwiperLog_FTS_1"},
        {3, "kCmdSet_PadSwiper_GetKsn_0x02", {"error -1 ERROR_FAIL_TO_START: Err_FTS_2"}, true, "PadSwiperLog_FTS_2"},
        {4, "kCmdSet_PadSwiper_GetKsn_0x02", {}, false, nullptr},
        {5, "kCmdSet_PadSwiper_GetKsn_0x02", {"interrupted"}, true, "PadSwiperLog_ITP_1"},
        {6, "kCmdSet_PadSwiper_GetKsn_0x02", {"error -2 ERROR_FAIL_TO_START: Err_FTS_2"}, true, nullptr},
        {7, "kCmdSet_PadSwiper_GetKsn_0x02", {"error -2 ERROR_FAIL_TO_START: Err_FTS_3"}, true, nullptr},
        {8, "kCmdSet_PadSwiper_GetKsn_0x02", {}, true, nullptr},
        {9, "kCmdSet_PadSwiper_GetKsn_0x02", {}, false, "PadSwiperLog_RPWR_1"},
        {10, "kCmdSet_PadSwiper_GetKsn_0x02", {"error -1 ERROR: Err_UKN_4"}, true, nullptr},
        {11, "kCmdSet_PadSwiper_GetKsn_0x02", {"error -17 ERROR_OTHER_AUDIO_IS_PLAYING"}, true, nullptr},
        {12, "kCmdSet_PadSwiper_GetKsn_0x02", {"error -3 ERROR_FAIL_TO_GET_KSN: CRC"}, true, nullptr},
        {12, "kCmdSet_PadSwiper_GetKsn_2k", {"error -3 ERROR_FAIL_TO_GET_KSN: CRC"}, true, nullptr},
        {12, "kCmdSet_PadSwiper_GetBatteryVoltage_0x09", {"decodeError 1"}, true, nullptr},
        {13, "kCmdSet_PadSwiper_GetKsn_0x02", {"decodeError 2"}, true, "PadSwiperLog_COM_1"},
        {14, "kCmdSet_PadSwiper_GetKsn_0x02", {"decodeError 2"}, true, "PadSwiperLog_COM_1"},
        {15, "kCmdSet_PadSwiper_GetKsn_0x02", {}, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // Events 13 and 14 expect the same log line, so without the clear the second could pass on
        // the line of the first.
        log.clear();
        // Name and state are set by hand to look like a command in flight; nothing is sent and no
        // timer runs.
        swiper->mutableCmdTempData().currCmdName = c.pending;
        swiper->updateControllerState(PadSwiperControllerState_WaitingForDevice);
        swiper->onEvent(c.event);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(swiper->getPadSwiperControllerState(), c.ends ? 0 : 1);
        // The name has to agree with the state: kept while the command goes on, empty once it has
        // ended.
        EXPECT_EQ(swiper->objCmdTempData().currCmdName, c.ends ? "" : c.pending);
        if (c.logLine) {
            EXPECT_TRUE(log.contains(c.logLine));
        }
        // Clears what the events that do not end the command leave behind, so the next case starts
        // from the same point.
        swiper->ResetTimerAndResetTempData();
    }
}

TEST_F(PadSwiperControllerTest, RepliesWhileIdleAreDropped) {
    NEEDS_VIRTUAL_TIME();
    // No command is pending, so the reply has nothing to belong to and must leave no report.
    swiper->onDataReceived(0x45, {}, {});
    EXPECT_EQ(calls(), std::vector<std::string>{});
    swiper->getBatteryVoltage();
    // The same reply again, now during a wait: here it ends in an error, so it was the idle state
    // that dropped it before and not its content.
    swiper->onDataReceived(0x45, {}, {});
    EXPECT_EQ(calls(), (std::vector<std::string>{"waitingForDevice", "error -1 ERROR: NRC"}));
}

TEST_F(PadSwiperControllerTest, ReleaseAndRecreation) {
    NEEDS_VIRTUAL_TIME();
    // The shared engine is the one the controller works on, so its own release flag and delegate
    // can be checked from outside.
    auto engine = GA_GenericAudioController::sharedController();
    // Leaves a wait pending, so that the release has a timer to take with it.
    swiper->getFirmwareVersion();
    calls();
    swiper->releaseAudioResource();
    EXPECT_TRUE(swiper->isReleasedAudioResource());
    EXPECT_TRUE(engine->isReleasedAudioResource());
    EXPECT_EQ(swiper->getPadSwiperControllerState(), 0);
    // More than the 2 s after which the firmware request would have reported error -4.
    advance(5);
    EXPECT_EQ(calls(), std::vector<std::string>{}) << "the pending wait went with the release";

    // Queued before the command is sent, so that the reader can answer at once. The bytes 0E 10
    // are 3600, reported as "battery 3.600".
    brain->push({reply(sim::zenta::replyFrameC04(0x09, fnd::Bytes{0x0E, 0x10}))});
    swiper->setDelegate(delegate);  // sets the engine up again
    EXPECT_FALSE(swiper->isReleasedAudioResource());
    swiper->getBatteryVoltage();
    // Enough for command and reply, yet shorter than the 2 s wait, so a time-out cannot stand in
    // for the answer.
    advance(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"waitingForDevice", "battery 3.600"}));

    // An empty delegate also detaches the controller from the engine, which then has no one to
    // report to.
    swiper->setDelegate({});
    EXPECT_EQ(engine->delegate(), nullptr);
}

TEST_F(PadSwiperControllerTest, VersionsAndStateTexts) {
    auto engine = GA_GenericAudioController::sharedController();
    EXPECT_EQ(swiper->getApiVersion(), "2.21.0");
    // The build number starts with three versions asked from the engine, so the expected text is
    // put together from the same calls and only the tail is fixed.
    EXPECT_EQ(swiper->getApiBuildNumber(), engine->getAudioEngineVersion() + "." + engine->getAudioDecoderVersion() + "." +
                                              engine->getGA_GenericAudioControllerVersion() + ".1139.T0.ELV1");
    // The combined answers are the library's: an entry for each of the three controllers (the two EMV
    // controllers are not part of this program), the swipe reader's its own.
    const fnd::Dictionary versions = swiper->getIntegratedApiVersion();
    EXPECT_EQ(versions, IntegratedAPI_Configuration::getIntegratedApiVersion());
    // All three names are present even where there is no version; the other two controllers have
    // an empty text, not a missing entry.
    EXPECT_EQ(versions, (fnd::Dictionary{{"PadSwiper", "2.21.0"}, {"ChipSwipe", ""}, {"ZazuDad", ""}}));
    const fnd::Dictionary builds = swiper->getIntegratedApiBuildNumber();
    EXPECT_EQ(builds, IntegratedAPI_Configuration::getIntegratedApiBuildNumber());
    EXPECT_EQ(builds.size(), 3u);
    // Compared with the controller's own answer, because that text changes with the engine's
    // versions.
    EXPECT_EQ(builds["PadSwiper"].stringValue(), swiper->getApiBuildNumber());
    EXPECT_TRUE(swiper->getUnimplementedCallbackName().empty());
    // The values 4 and -1 lie just outside the four known states on either side and share one
    // fallback text, so any int is accepted.
    const std::pair<int, const char*> texts[] = {{0, "Idle"}, {1, "WaitingForDevice"}, {2, "Recording"}, {3, "Decoding"},
                                                 {4, "Uncatched State"}, {-1, "Uncatched State"}};
    for (auto [state, text] : texts) EXPECT_EQ(PadSwiperController::getControllerStateString(state), text);
}

}  // namespace
}  // namespace zenta
