// The command builders of the older ChipSwipe core: every payload, every input refusal with the core set
// Idle before the report, the transaction resets, the stored online answer sent again, and the piece
// transfer paced by the piece counter. Against a recording link in virtual time.
#include <functional>

#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/padswiper/tests/ChipSwipe0TestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;
using Command = std::function<void(ChipSwipe0Controller&)>;

// Runs one command at a time against the recording link and compares the frame, the reports and
// the state changes. Tests that need to see the record right after the command, or to step through
// a delay, call the engine directly.
class ChipSwipeCommands : public ChipSwipeFixture {
protected:
    struct Outcome {
        std::vector<FakeChipSwipeLink::Sent> sent;
        Calls reports;
        std::vector<int> states;
    };
    // Runs the command from a clean record and lets its frame go out; the state changes are those the
    // command made itself (the send path's WaitingForResponse left out).
    Outcome run(const Command& command) {
        // The order matters: the reset drops the wait left by the previous command, settle() lets
        // pending work finish, and then the link, delegate and host are emptied, so the outcome
        // holds nothing older than the command.
        engine->ResetTimerAndResetTempData();
        settle();
        link->takeSent();
        delegate->take();
        host->takeStates();
        command(*engine);
        Outcome out;
        // Taken before time is advanced, which is what keeps the send path's own state change out.
        out.states = host->takeStates();
        advance(fnd::fromSeconds(0.12) + kLatency);
        out.sent = link->takeSent();
        out.reports = calls();
        // Nothing answers the frame, so the record is reset to keep a response wait from running
        // into the next command. A test that reads the record after run() sees it as this reset
        // leaves it.
        engine->ResetTimerAndResetTempData();
        settle();
        return out;
    }
};

// The time-outs have different bytes, so a swapped pair shows up in the frame: setAmountTimeout 01
// 02 comes first, then the 60 of checkCardTimeout as 00 3C, then 03 04, 05 06 and 07 08. The time
// is read as pairs of decimal digits: 151209103000 becomes 0F 0C 09 0A 1E 00.
const fnd::Dictionary kStartData{{"terminalTime", "151209103000"},  {"checkCardTimeout", 60},
                                 {"setAmountTimeout", 0x0102},      {"selectApplicationTimeout", 0x0304},
                                 {"onlineProcessTimeout", 0x0506},  {"finalConfirmTimeout", 0x0708}};

// Copies the valid start data and changes single fields, so a refusal case breaks one rule unless
// it names two. A nil value, written {}, removes the key.
fnd::Dictionary startDataWith(std::initializer_list<std::pair<const char*, fnd::Value>> changes) {
    fnd::Dictionary input = kStartData;
    for (const auto& [key, value] : changes) {
        if (value.isNil()) input.remove(key);
        else input.set(key, value);
    }
    return input;
}

TEST_F(ChipSwipeCommands, PayloadOfEveryCommand) {
    struct Case {
        const char* what;
        Command command;
        uint8_t id;
        std::string payload;
    };
    // Exactly one full piece of 240 bytes; it must not produce an empty second one, so the header
    // stays 10 01 01.
    const std::string piece(480, 'A');
    // Time-outs go out in two bytes, high byte first: an empty dictionary means 120 (00 78), and
    // -2 becomes FF FE. A text field follows its length in bytes, as in 03 AA BB CC. PIN digits
    // take a byte each, and the x in 9x becomes 00. encryptPin writes the PAN's digit count, 16 as
    // 10, and pads a short PAN to 10 bytes and the PIN to 6. sendApdu writes the length it is
    // given, while the padded variant writes 00 00.
    const Case kCases[] = {
        {"checkCard", [](auto& e) { e.checkCard(); }, 0x7A, "10"},
        {"checkCard:{}", [](auto& e) { e.checkCard(fnd::Dictionary{}); }, 0x7A, "1000780000"},
        {"checkCard: all fields",
         [](auto& e) { e.checkCard({{"checkCardTimeout", 65535}, {"orderID", "AABBCC"}, {"randomNumber", "01"}}); },
         0x7A, "10FFFF03AABBCC0101"},
        {"checkCard: negative time-out", [](auto& e) { e.checkCard({{"checkCardTimeout", -2}}); }, 0x7A, "10FFFE0000"},
        {"cancelCheckCard", [](auto& e) { e.cancelCheckCard(); }, 0x7E, "10"},
        {"startEmv: 34", [](auto& e) { e.startEmv(34); }, 0x86, "1001"},
        {"startEmv: 33", [](auto& e) { e.startEmv(33); }, 0x86, "1000"},
        {"startEmv: other", [](auto& e) { e.startEmv(7); }, 0x86, "1000"},
        {"startEmv:terminalTime:", [](auto& e) { e.startEmv(34, "151209103000"); }, 0x87, "10010F0C090A1E0000"},
        {"startEmvWithData: 22 bytes", [](auto& e) { e.startEmvWithData(kStartData); }, 0x87,
         "10000F0C090A1E0000010102003C030405060708" "0000"},
        {"startEmvWithData: option and fields",
         [](auto& e) {
             // An orderID of one byte gives 01 A1 and a randomNumber of two bytes 02 B2 C3. Both
             // come after the time-outs, and each leaves a single 00 when missing.
             e.startEmvWithData(startDataWith({{"emvOption", 3}, {"orderID", "A1"}, {"randomNumber", "B2C3"}}));
         },
         0x87, "10030F0C090A1E0000010102003C030405060708" "01A1" "02B2C3"},
        {"selectApplication: 0 of two names", [](auto& e) {
             // run() resets the record first, so the count is set inside the command. A count of 3
             // stands for two names; the index goes out plus one, as 00 is taken by the cancel.
             e.updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.numOfApplicationList = 3; });
             e.selectApplication(0);
         }, 0x06, "01"},
        {"selectApplication: the last name", [](auto& e) {
             e.updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.numOfApplicationList = 3; });
             e.selectApplication(1);
         }, 0x06, "02"},
        {"cancelSelectApplication", [](auto& e) { e.cancelSelectApplication(); }, 0x06, "00"},
        {"sendPinEntryResult: digits", [](auto& e) { e.sendPinEntryResult("1234"); }, 0x0A, "01020304"},
        {"sendPinEntryResult: a non-digit", [](auto& e) { e.sendPinEntryResult("9x"); }, 0x0A, "0900"},
        {"sendPinEntryResult: empty", [](auto& e) { e.sendPinEntryResult(""); }, 0x0A, ""},
        {"bypassPinEntry", [](auto& e) { e.bypassPinEntry(); }, 0x0A, "FF"},
        {"cancelPinEntry", [](auto& e) { e.cancelPinEntry(); }, 0x0A, "FE"},
        {"sendServerConnectivity: YES", [](auto& e) { e.sendServerConnectivity(true); }, 0x0C, "00"},
        {"sendServerConnectivity: NO", [](auto& e) { e.sendServerConnectivity(false); }, 0x0C, "01"},
        {"sendOnlineProcessResult:", [](auto& e) { e.sendOnlineProcessResult("8A023030"); }, 0x12, "8A023030"},
        {"sendOnlineProcessResult: empty", [](auto& e) { e.sendOnlineProcessResult(""); }, 0x12, ""},
        {"sendReferProcessResult: 99", [](auto& e) { e.sendReferProcessResult(99); }, 0x1C, "01"},
        {"sendReferProcessResult: 98", [](auto& e) { e.sendReferProcessResult(98); }, 0x1C, "00"},
        {"cancelReferProcess", [](auto& e) { e.cancelReferProcess(); }, 0x1C, "02"},
        {"sendFinalConfirmResult: YES", [](auto& e) { e.sendFinalConfirmResult(true); }, 0x24, "00"},
        {"sendFinalConfirmResult: NO", [](auto& e) { e.sendFinalConfirmResult(false); }, 0x24, "01"},
        {"sendVerifyIDResult: YES", [](auto& e) { e.sendVerifyIDResult(true); }, 0x44, "00"},
        {"sendVerifyIDResult: NO", [](auto& e) { e.sendVerifyIDResult(false); }, 0x44, "01"},
        {"sendTerminalTime:", [](auto& e) { e.sendTerminalTime("991231235959"); }, 0x80, "630C1F173B3B"},
        {"sendTerminalTime: empty", [](auto& e) { e.sendTerminalTime(""); }, 0x80, ""},
        {"getEmvCardData", [](auto& e) { e.getEmvCardData(); }, 0x2C, "10"},
        {"getEmvCardData: time-out", [](auto& e) { e.getEmvCardData(fnd::Dictionary{{"checkCardTimeout", 30}}); },
         0x2C, "10"},
        {"getEmvCardNumber", [](auto& e) { e.getEmvCardNumber(); }, 0x2C, "10"},
        {"readTerminalSetting:", [](auto& e) { e.readTerminalSetting("9F1A5F2A"); }, 0x48, "109F1A5F2A"},
        {"updateTerminalSetting:", [](auto& e) { e.updateTerminalSetting("9F1A020840"); }, 0x46, "109F1A020840"},
        {"powerOnIcc", [](auto& e) { e.powerOnIcc(); }, 0x26, "10"},
        {"powerOffIcc", [](auto& e) { e.powerOffIcc(); }, 0x28, "10"},
        {"sendApdu:apduLength:", [](auto& e) { e.sendApdu("00A4040007", 5); }, 0x78, "000500A4040007"},
        {"sendApdu: length written unchanged", [](auto& e) { e.sendApdu("00B0", 65535); }, 0x78, "FFFF00B0"},
        {"sendApduWithPkcs7Padding:", [](auto& e) { e.sendApduWithPkcs7Padding("00B0"); }, 0x78, "000000B0"},
        {"sendApduWithPkcs7Padding: odd", [](auto& e) { e.sendApduWithPkcs7Padding("ABC"); }, 0x78, "00000ABC"},
        {"encryptPin:pan:", [](auto& e) { e.encryptPin("1234", "4761739001010010"); }, 0x40,
         "10" "10" "47617390010100100000" "04" "123400000000"},
        {"encryptPin: a long PAN goes whole", [](auto& e) { e.encryptPin("123456", "4761739001010010123456"); }, 0x40,
         "10" "16" "4761739001010010123456" "06" "123456000000"},
        {"encryptData: empty", [](auto& e) { e.encryptData(""); }, 0x42, "100101"},
        {"encryptData: one piece", [&](auto& e) { e.encryptData(piece); }, 0x42, "100101" + piece},
        {"getCAPKList", [](auto& e) { e.getCAPKList(); }, 0x60, "10"},
        {"getCAPKDetail:", [](auto& e) { e.getCAPKDetail({0x9F, 0x06, 0x01, 0xA0}); }, 0x64, "109F0601A0"},
        {"findCAPKLocation:", [](auto& e) { e.findCAPKLocation({0x9F, 0x22}); }, 0x66, "109F22"},
        {"updateCAPK: one piece", [](auto& e) { e.updateCAPK({0xDF, 0x01}); }, 0x68, "100101DF01"},
        {"getEmvReportList", [](auto& e) { e.getEmvReportList(); }, 0x6A, "10"},
        {"getEmvReport:", [](auto& e) { e.getEmvReport({0x01}); }, 0x6C, "1001"},
        {"powerOnNfc:", [](auto& e) { e.powerOnNfc("0102"); }, 0x36, "100102"},
        {"powerOffNfc", [](auto& e) { e.powerOffNfc(); }, 0x38, "10"},
        {"nfcDataExchange:dataLength:", [](auto& e) { e.nfcDataExchange("AABBCC", 0x1003); }, 0x3E, "101003AABBCC"},
        {"readFelicaCardData:", [](auto& e) { e.readFelicaCardData("0A0B"); }, 0x3C, "100A0B"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const Outcome out = run(c.command);
        EXPECT_EQ(out.reports, Calls{});
        // An accepted command changes no state by itself before the send path runs.
        EXPECT_EQ(out.states, std::vector<int>{});
        ASSERT_EQ(out.sent.size(), 1u);
        EXPECT_EQ(out.sent[0].id, c.id);
        EXPECT_FALSE(out.sent[0].isResend);
        EXPECT_EQ(out.sent[0].format, 0);
        EXPECT_EQ(hexText(out.sent[0].data), c.payload);
    }
}

TEST_F(ChipSwipeCommands, InputRefusalsSetIdleThenReportAndSendNothing) {
    // Used bare for a wrong application index and with a reason for a wrong time-out.
    constexpr char kRange[] = "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange";
    constexpr char kInput[] = "error 46 GlobalEmvEnum_ErrorType_InvalidInput: ";
    struct Case {
        const char* what;
        Command command;
        std::string report;
        // Defaults to true; the two sendApdu cases at the end turn it off, since that check
        // reports without setting Idle.
        bool setsIdle = true;
    };
    // The size limits are tested just past what the field holds: 65536 for two bytes, 256 bytes
    // for a one-byte length, 256 pieces for a one-byte count. Where randomNumber and orderID are
    // both odd, report 1 shows that randomNumber is checked first.
    const Case kCases[] = {
        {"checkCard: time-out 65536", [](auto& e) { e.checkCard({{"checkCardTimeout", 65536}}); },
         std::string(kRange) + ": timeout is out of range."},
        {"checkCard: odd randomNumber and orderID",
         [](auto& e) { e.checkCard({{"randomNumber", "ABC"}, {"orderID", "A"}}); },
         std::string(kInput) + "Invalid hex format 1"},
        {"checkCard: odd orderID", [](auto& e) { e.checkCard({{"orderID", "ABC"}}); },
         std::string(kInput) + "Invalid hex format 2"},
        // 256 bytes do not fit the one length byte: refused, never sent with the length 00.
        {"checkCard: randomNumber of 256 bytes",
         [](auto& e) { e.checkCard({{"randomNumber", std::string(512, 'A')}}); },
         std::string(kInput) + "Invalid hex format 1"},
        {"checkCard: orderID of 256 bytes", [](auto& e) { e.checkCard({{"orderID", std::string(512, '1')}}); },
         std::string(kInput) + "Invalid hex format 2"},
        {"startEmv:terminalTime: eleven digits", [](auto& e) { e.startEmv(33, "15120910300"); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time."},
        {"startEmv:terminalTime: not digits", [](auto& e) { e.startEmv(33, "1512091030.0"); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time."},
        {"startEmvWithData: no terminalTime",
         [](auto& e) { e.startEmvWithData(startDataWith({{"terminalTime", {}}})); },
         std::string(kInput) + "Invalid terminalTime"},
        {"startEmvWithData: no checkCardTimeout",
         [](auto& e) { e.startEmvWithData(startDataWith({{"checkCardTimeout", {}}})); },
         std::string(kInput) + "Invalid checkCardTimeout"},
        {"startEmvWithData: setAmountTimeout 65536",
         [](auto& e) { e.startEmvWithData(startDataWith({{"setAmountTimeout", 65536}})); },
         std::string(kInput) + "Invalid setAmountTimeout"},
        {"startEmvWithData: no selectApplicationTimeout",
         [](auto& e) { e.startEmvWithData(startDataWith({{"selectApplicationTimeout", {}}})); },
         std::string(kInput) + "Invalid selectApplicationTimeout"},
        {"startEmvWithData: onlineProcessTimeout 70000",
         [](auto& e) { e.startEmvWithData(startDataWith({{"onlineProcessTimeout", 70000}})); },
         std::string(kInput) + "Invalid onlineProcessTimeout"},
        {"startEmvWithData: no finalConfirmTimeout",
         [](auto& e) { e.startEmvWithData(startDataWith({{"finalConfirmTimeout", {}}})); },
         std::string(kInput) + "Invalid finalConfirmTimeout"},
        {"startEmvWithData: odd randomNumber",
         [](auto& e) { e.startEmvWithData(startDataWith({{"randomNumber", "1"}, {"orderID", "2"}})); },
         std::string(kInput) + "Invalid hex format 1"},
        {"startEmvWithData: odd orderID", [](auto& e) { e.startEmvWithData(startDataWith({{"orderID", "2"}})); },
         std::string(kInput) + "Invalid hex format 2"},
        {"startEmvWithData: randomNumber of 300 bytes",
         [](auto& e) { e.startEmvWithData(startDataWith({{"randomNumber", std::string(600, 'B')}})); },
         std::string(kInput) + "Invalid hex format 1"},
        {"startEmvWithData: orderID of 256 bytes",
         [](auto& e) { e.startEmvWithData(startDataWith({{"orderID", std::string(512, '0')}})); },
         std::string(kInput) + "Invalid hex format 2"},
        {"startEmvWithData: emvOption 4", [](auto& e) { e.startEmvWithData(startDataWith({{"emvOption", 4}})); },
         std::string(kInput) + "Invalid emvOption"},
        {"startEmvWithData: emvOption -1", [](auto& e) { e.startEmvWithData(startDataWith({{"emvOption", -1}})); },
         std::string(kInput) + "Invalid emvOption"},
        {"selectApplication: index of the count", [](auto& e) {
             e.updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.numOfApplicationList = 3; });
             e.selectApplication(3);
         }, kRange},
        // The count includes the nameless first piece: index 2 of a count of 3 was never offered.
        {"selectApplication: one past the names", [](auto& e) {
             e.updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.numOfApplicationList = 3; });
             e.selectApplication(2);
         }, kRange},
        {"selectApplication: no list", [](auto& e) { e.selectApplication(0); }, kRange},
        {"selectApplication: negative", [](auto& e) {
             e.updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.numOfApplicationList = 3; });
             e.selectApplication(-1);
         }, kRange},
        {"getEmvCardData: time-out 65536",
         [](auto& e) { e.getEmvCardData(fnd::Dictionary{{"checkCardTimeout", 65536}}); },
         std::string(kRange) + ": timeout is out of range."},
        {"encryptData: 255 pieces and one character",
         [](auto& e) { e.encryptData(std::string(255 * 480 + 1, '0')); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long."},
        {"updateCAPK: 256 pieces", [](auto& e) { e.updateCAPK(fnd::Bytes(255 * 240 + 1, 0x00)); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long."},
        {"readFelicaCardData: odd", [](auto& e) { e.readFelicaCardData("ABC"); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid byte length."},
        {"sendApdu: odd APDU", [](auto& e) { e.sendApdu("00A", 2); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.", false},
        {"sendApdu: length 65536", [](auto& e) { e.sendApdu("00A4", 65536); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const Outcome out = run(c.command);
        // A refused command must leave no frame behind; run() has already let the send delay pass.
        EXPECT_EQ(out.sent.size(), 0u);
        EXPECT_EQ(out.reports, Calls{c.report});
        EXPECT_EQ(out.states, c.setsIdle ? std::vector<int>{1} : std::vector<int>{});
    }
}

// The APDU's own check comes before the link's; FeliCa's comes after it.
TEST_F(ChipSwipeCommands, WhichCheckSpeaksFirst) {
    // With the link released, both inputs below break two rules at once, the odd hex text and the
    // unusable link, so the report tells which check ran first.
    link->released = true;
    EXPECT_EQ(run([](auto& e) { e.sendApdu("00A", 2); }).reports,
              Calls{"error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length."});
    EXPECT_EQ(run([](auto& e) { e.readFelicaCardData("ABC"); }).reports,
              Calls{"error 69 GlobalEmvEnum_ErrorType_AudioNotYetStarted 1"});
    link->released = false;
}

// 255 bytes is the longest field its length byte can carry: it goes out whole, behind the length FF.
TEST_F(ChipSwipeCommands, LongestOrderIdAndRandomNumberGoOutWithTheirLength) {
    // 510 characters are 255 bytes, length FF; two characters more are refused above.
    const std::string order(510, '1'), random(510, 'A');
    const Outcome check = run([&](auto& e) { e.checkCard({{"orderID", order}, {"randomNumber", random}}); });
    ASSERT_EQ(check.sent.size(), 1u);
    // orderID goes out before randomNumber, the reverse of the order in which they are checked.
    EXPECT_EQ(hexText(check.sent[0].data), "100078FF" + order + "FF" + random);
    const Outcome start =
        run([&](auto& e) { e.startEmvWithData(startDataWith({{"orderID", order}, {"randomNumber", random}})); });
    ASSERT_EQ(start.sent.size(), 1u);
    // Compares the tail alone: the time and time-outs in front are covered by the payload cases.
    EXPECT_TRUE(hexText(start.sent[0].data).ends_with("FF" + order + "FF" + random));
}

// A choice belongs to one list: with the count at 0, even index 0 is out of range.
TEST_F(ChipSwipeCommands, ApplicationChoiceResetsTheCount) {
    EXPECT_EQ(run([](auto& e) {
                  e.updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.numOfApplicationList = 3; });
                  e.selectApplication(0);
              }).sent.size(),
              1u);
    EXPECT_EQ(engine->cmdTempData().numOfApplicationList, 0);
    EXPECT_EQ(run([](auto& e) { e.selectApplication(0); }).reports,
              Calls{"error 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange"});
}

TEST_F(ChipSwipeCommands, TransactionStartsResetTheirState) {
    // Fills the record with values that a reset would visibly change. The card time-out of 1 is
    // passed by no case, so a 1 read afterwards means the start left it alone.
    auto dirty = [this] {
        engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) {
            t.ignoreCmdArray = {"kCmdSet_onRequestOnlineProcess_0x0F"};
            t.tempOnlineProcessResult = "8A023030";
            t.isCalledSendOnlineProcessResult = true;
            t.isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck = true;
            t.isDeviceRequireLowOutputFreq = true;
            t.isUsingNewCommandFormat = true;
            t.tempCheckCardTimeout = 1;
        });
        link->setHistory({0x86, 0xF1});
    };
    struct Case {
        const char* what;
        Command command;
        // Expected values after the start. A flag is true where the value set by dirty() must
        // survive.
        bool sentFlag, autoAnswer, lowFreq;
        int checkCardTimeout;
        bool historyCleared;
    };
    // checkCard clears the link's command history and keeps all three flags. The EMV starts leave
    // the history alone: startEmv: drops the first two flags, the form with a time drops the first
    // and third, and startEmvWithData drops all three.
    const Case kCases[] = {
        {"checkCard", [](auto& e) { e.checkCard(); }, true, true, true, 1, true},
        {"checkCard:", [](auto& e) { e.checkCard({{"checkCardTimeout", 30}}); }, true, true, true, 30, true},
        {"startEmv:", [](auto& e) { e.startEmv(33); }, false, false, true, 1, false},
        {"startEmv:terminalTime:", [](auto& e) { e.startEmv(34, "151209103000"); }, false, true, false, 1, false},
        {"startEmvWithData:", [](auto& e) { e.startEmvWithData(kStartData); }, false, false, false, 60, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        engine->ResetTimerAndResetTempData();
        settle();
        dirty();
        // Called directly and not through run(), which resets the record before and after the
        // command and would blur which change the start itself made.
        c.command(*engine);
        const auto t = engine->cmdTempData();
        EXPECT_TRUE(t.ignoreCmdArray.empty());
        EXPECT_EQ(t.tempOnlineProcessResult, "");
        EXPECT_EQ(t.isCalledSendOnlineProcessResult, c.sentFlag);
        EXPECT_EQ(t.isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck, c.autoAnswer);
        EXPECT_EQ(t.isDeviceRequireLowOutputFreq, c.lowFreq);
        EXPECT_EQ(t.tempCheckCardTimeout, c.checkCardTimeout);
        EXPECT_EQ(link->commandHistory().empty(), c.historyCleared);
        settle();
        link->takeSent();
    }
    // Read after the last case, whose data has no emvOption, so the 34 is left from
    // startEmv:terminalTime: and was not overwritten.
    const auto t = engine->cmdTempData();
    EXPECT_EQ(t.tempTerminalTime, "151209103000");
    EXPECT_EQ(t.tempEmvOption, 34);
    EXPECT_FALSE(t.isUsingNewCommandFormat);
}

// Refused starts keep the resets made before the failing check, and the card-wait time-out once its
// own check has passed.
TEST_F(ChipSwipeCommands, RefusedStartsKeepEarlierResets) {
    engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) {
        t.isCalledSendOnlineProcessResult = true;
        t.tempEmvOption = 33;
    });
    // "bad" fails the time check, yet the flag is already cleared and option 34 already stored,
    // because both happen before it.
    run([](auto& e) { e.startEmv(34, "bad"); });
    EXPECT_FALSE(engine->cmdTempData().isCalledSendOnlineProcessResult);
    EXPECT_EQ(engine->cmdTempData().tempEmvOption, 34);
    EXPECT_TRUE(engine->cmdTempData().isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck);
    // The card time-out is checked before the missing setAmountTimeout, so 45 is stored although
    // the start is then refused.
    run([](auto& e) { e.startEmvWithData(startDataWith({{"checkCardTimeout", 45}, {"setAmountTimeout", {}}})); });
    EXPECT_EQ(engine->cmdTempData().tempCheckCardTimeout, 45);
}

TEST_F(ChipSwipeCommands, PresetAmountRidesInTheStart) {
    const fnd::Dictionary amount{{"amount", "12.34"}, {"currencyCode", "840"}, {"transactionType", 89}};
    const std::string block = "000000001234" "000000000000" "0840" "04";
    // No request is pending, so the amount is kept and not sent; it then outlives the resets in
    // run() and is still there for two starts in a row.
    EXPECT_TRUE(engine->setAmount(amount));
    settle();
    EXPECT_TRUE(link->takeSent().empty());
    auto out = run([](auto& e) { e.startEmvWithData(kStartData); });
    ASSERT_EQ(out.sent.size(), 1u);
    // The 22 bytes of a start without extras plus the 15-byte block.
    EXPECT_EQ(out.sent[0].data.size(), 37u);
    // The flag byte after the time turns from 00 to 01 and the block follows it, ahead of the
    // time-outs. The shorter start below has the same layout and ends with the block.
    EXPECT_EQ(hexText(out.sent[0].data), "10000F0C090A1E00" "01" + block + "010102003C030405060708" "0000");
    out = run([](auto& e) { e.startEmv(33, "151209103000"); });
    ASSERT_EQ(out.sent.size(), 1u);
    EXPECT_EQ(hexText(out.sent[0].data), "10000F0C090A1E00" "01" + block);
    // Once cleared, the start carries the flag 00 alone.
    engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.clearPresetAmountData(); });
    out = run([](auto& e) { e.startEmv(33, "151209103000"); });
    ASSERT_EQ(out.sent.size(), 1u);
    EXPECT_EQ(hexText(out.sent[0].data), "10000F0C090A1E0000");
}

TEST_F(ChipSwipeCommands, OnlineAnswerSentAgainOnlyAfterTheFirst) {
    // Nothing stored in this transaction: nothing goes out.
    engine->sendOnlineProcessResultAgain();
    settle();
    advance(1s);
    EXPECT_TRUE(link->takeSent().empty());

    // The first sending stores the answer, and the stored copy outlives the reset at the end of
    // run().
    run([](auto& e) { e.sendOnlineProcessResult("8A023030"); });
    engine->performSelector_sendOnlineProcessResultAgain();
    // At 300 ms the repeat is due but has not run; the empty command name shows this. One kLatency
    // later the command has begun, and its frame is given another 0.12 s.
    advance(300ms);
    EXPECT_EQ(engine->cmdTempData().currCmdName, "");
    advance(kLatency);
    EXPECT_EQ(engine->cmdTempData().currCmdName, "kCmdSet_GetDataFromServer_0x12");
    advance(fnd::fromSeconds(0.12) + kLatency);
    const auto sent = link->takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x12);
    EXPECT_EQ(hexText(sent[0].data), "8A023030");
}

// A repeat scheduled by the decoder on its own loop is cancelled there by a new transaction.
TEST_F(ChipSwipeCommands, NewTransactionCancelsAScheduledRepeat) {
    for (const Command& start : {Command([](auto& e) { e.checkCard(); }), Command([](auto& e) { e.startEmv(33); })}) {
        run([](auto& e) { e.sendOnlineProcessResult("8A023030"); });
        // Scheduled on the decoder's thread because a delayed call belongs to the loop that set it
        // up; a start that cancelled on its own loop alone would miss it. The call does not wait
        // for the block to run, so settle() has to let that happen before the start.
        fnd::performOnThread(
            link->sendAndDecodeThread(), [e = engine] { e->performSelector_sendOnlineProcessResultAgain(); }, false);
        settle();
        start(*engine);
        // Well past the 300 ms after which the repeat would have run.
        advance(1s);
        // The start's own frame may be in the list, so the check is for ID 12 and not for an empty
        // list.
        for (const auto& frame : link->takeSent()) EXPECT_NE(frame.id, 0x12);
        engine->ResetTimerAndResetTempData();
        settle();
    }
}

TEST_F(ChipSwipeCommands, PieceTransferPacedByTheCounter) {
    struct Case {
        const char* what;
        Command start;
        // Asks for a piece by number, the step the decoder takes when the next one is due.
        std::function<void(ChipSwipe0Controller&, int)> next;
        uint8_t id;
        size_t pieces;
        std::string lastPiece;
    };
    // 482 characters split into 480 and 2, and 241 bytes into 240 and 1. The 255-piece transfer is
    // the longest the one-byte count allows, and its last piece is a full one.
    const Case kCases[] = {
        {"encryptData: 482 characters", [](auto& e) { e.encryptData(std::string(480, 'A') + "BC"); },
         [](auto& e, int n) { e.sendCommand_encryptData(n); }, 0x42, 2, "BC"},
        {"encryptData: 255 pieces", [](auto& e) { e.encryptData(std::string(255 * 480, '1')); },
         [](auto& e, int n) { e.sendCommand_encryptData(n); }, 0x42, 255, std::string(480, '1')},
        {"updateCAPK: 241 bytes", [](auto& e) { e.updateCAPK(fnd::Bytes(241, 0x5A)); },
         [](auto& e, int n) { e.sendCommand_updateCAPK(n); }, 0x68, 2, "5A"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto out = run(c.start);
        ASSERT_EQ(out.sent.size(), 1u);
        EXPECT_EQ(out.sent[0].id, c.id);
        // The header is 10, the total and the piece number, so 255 pieces open with 10 FF 01.
        EXPECT_EQ(hexText(fnd::ByteView(out.sent[0].data).first(3)), fnd::format("10%02X01", {int(c.pieces)}));
        EXPECT_EQ(out.sent[0].data.size(), 3u + 240u);
        auto t = engine->cmdTempData();
        // The pieces wait in the record, split once at the start; later ones are asked for by
        // number.
        EXPECT_EQ(t.tempEncryptDataInputArray.size(), c.pieces);
        EXPECT_EQ(t.currSendEncryptDataIndex, 1);
        // The decoder moves the counter on and asks for the last piece.
        const int last = int(c.pieces);
        out = run([&](auto& e) {
            // The counter is advanced by hand, since no reply is played in that would make the
            // decoder do it.
            e.updateCmdTempData([last](ChipSwipe0_CmdTempData& t) { t.currSendEncryptDataIndex = last; });
            c.next(e, last);
        });
        ASSERT_EQ(out.sent.size(), 1u);
        EXPECT_EQ(hexText(out.sent[0].data), fnd::format("10%02X%02X", {int(c.pieces), last}) + c.lastPiece);
        // Past the last piece nothing goes out.
        out = run([&](auto& e) {
            e.updateCmdTempData([last](ChipSwipe0_CmdTempData& t) { t.currSendEncryptDataIndex = last + 1; });
            c.next(e, last + 1);
        });
        EXPECT_TRUE(out.sent.empty());
        // Asking past the end is not an error either: no report comes.
        EXPECT_EQ(out.reports, Calls{});
    }
}

TEST_F(ChipSwipeCommands, NewTransferReplacesTheOldOne) {
    // Leftovers of an earlier transfer: the old text must not be joined to the new result, and the
    // counter must start over at 1.
    engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) {
        t.tempEncryptDataResult = "left over";
        t.currSendEncryptDataIndex = 7;
    });
    run([](auto& e) { e.updateCAPK({0x01, 0x02}); });
    const auto t = engine->cmdTempData();
    EXPECT_EQ(t.tempEncryptDataResult, "");
    EXPECT_EQ(t.currSendEncryptDataIndex, 1);
    // The list is replaced, not extended, and the bytes of a CAPK are stored as hex text.
    EXPECT_EQ(t.tempEncryptDataInputArray, std::vector<std::string>{"0102"});
}

TEST_F(ChipSwipeCommands, FlagsTheCommandsSet) {
    // The flag has to be switched off again by a plain sendApdu, because it decides how the answer
    // is read and is not cleared by the record reset.
    run([](auto& e) { e.sendApduWithPkcs7Padding("00B0"); });
    EXPECT_TRUE(engine->cmdTempData().isSendApduWithPkcs7);
    run([](auto& e) { e.sendApdu("00B0", 2); });
    EXPECT_FALSE(engine->cmdTempData().isSendApduWithPkcs7);
    engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.ignoreCmdArray = {"x"}; });
    run([](auto& e) { e.powerOnIcc(); });
    EXPECT_TRUE(engine->cmdTempData().ignoreCmdArray.empty());
    run([](auto& e) { e.getEmvCardNumber(); });
    EXPECT_TRUE(engine->isUsingGetEmvCardNumber());
    // The time-out does not appear in the frame, which is 10 with or without it, but is kept in
    // the record.
    run([](auto& e) { e.getEmvCardData(fnd::Dictionary{{"checkCardTimeout", 30}}); });
    EXPECT_EQ(engine->cmdTempData().tempCheckCardTimeout, 30);
}

}  // namespace
}  // namespace zenta::testing
