// The card, EMV and printing commands of the ZazuDad engine and the replies of a transaction, the keypad,
// the printer, the device information and the service commands, against a recording link in virtual time.
#include "reader/zenta/zazudad/tests/ZazuDad0TestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;

// The left operand is taken by value, so the sum grows a private copy and the constants used in
// the tables stay unchanged. A bare brace list cannot be an operand of +, which is why the rows
// spell out fnd::Bytes{...} before adding to it.
fnd::Bytes operator+(fnd::Bytes a, const fnd::Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Adds three helpers to the shared fixture: one reads back what a call sent, one sets the firmware
// version the engine believes in, and one feeds a reply and collects the reports. They all move
// the virtual clock, so a test that measures a delay receives its reply directly instead.
class ZazuDadFeatures : public ZazuDadFixture {
protected:
    // The payload of the one command the call sent.
    fnd::Bytes payloadOf(const std::function<void()>& call, uint8_t id) {
        // The 200 ms of virtual time lets the queued command go out before the sent list is
        // drained. Anything left over from earlier steps would be counted too, so callers must
        // start with an empty list and an engine that is free to send.
        call();
        advance(200ms);
        const auto sent = link->takeSent();
        EXPECT_EQ(sent.size(), 1u);
        // EXPECT_EQ does not stop the function, so this guard keeps sent[0] from being read when
        // nothing went out. The empty result cannot hide a failure in rows that expect an empty
        // payload, because the count above has already failed.
        if (sent.size() != 1) return {};
        EXPECT_EQ(sent[0].id, id);
        return sent[0].data;
    }
    void setFirmware(uint8_t major, uint8_t minor) {
        // The version travels in the seventh and eighth bytes of the 0x51 reply; the six before it
        // are zero here.
        receive(0x51, {0, 0, 0, 0, 0, 0, major, minor});
        advance(1s);
        // Drops whatever the engine sent in answer, so that a payloadOf call right after this one
        // still sees exactly one command.
        link->takeSent();
    }
    // A reply after a reset, with the given command in flight.
    std::vector<std::string> replyTo(const std::string& sent, uint8_t id, const fnd::Bytes& data) {
        // The reset comes first so that a command, timer or half-gathered reply of the previous
        // row cannot colour this one. It also wipes temporary data a test has prepared, so state
        // that a reply depends on has to be set up in some other way.
        engine->ResetTimerAndResetTempData();
        if (!sent.empty()) {
            send(sent);
            advance(200ms);
        }
        link->takeSent();
        receive(id, data);
        // One second outlasts the report delays of 200, 300 and 500 ms measured elsewhere in these
        // tests, so delayed reports are in the returned list as well as immediate ones.
        advance(1s);
        link->takeSent();
        return calls();
    }
};

// Runs the calls one after the other on a single engine and compares id and payload byte for byte.
// Sending must not report anything to the application by itself; reports come with the reader's
// replies.
TEST_F(ZazuDadFeatures, CardAndEmvCommandsSendTheirPayloads) {
    struct Case {
        const char* what;
        // The engine is passed in as a parameter, so the table can be a plain constant list and
        // the generic lambdas need no capture.
        std::function<void(ZazuDad0Controller&)> call;
        uint8_t id;
        fnd::Bytes payload;
        int swipeOnly;  // -1: the flag is not looked at
    };
    // Only the integer modes 0 and 1 add a mode byte, 0x02 and 0x01 in that order; mode 2 and the
    // text "0" send the same payload as no mode at all. The time row turns pairs of decimal digits
    // into binary bytes: 14 05 21 09 30 05 becomes 0E 05 15 09 1E 05. Referral results are not
    // passed through either: 99 becomes 0x01, while 98 and 5 both become 0x00.
    const Case kCases[] = {
        {"checkCard no mode", [](auto& e) { e.checkCard(fnd::Dictionary{}); }, 0x7A, {0x10}, -1},
        {"checkCard mode 0", [](auto& e) { e.checkCard(fnd::Dictionary{{"checkCardMode", 0}}); }, 0x7A, {0x10, 0x02}, 1},
        {"checkCard mode 1", [](auto& e) { e.checkCard(fnd::Dictionary{{"checkCardMode", 1}}); }, 0x7A, {0x10, 0x01}, 0},
        {"checkCard mode 2", [](auto& e) { e.checkCard(fnd::Dictionary{{"checkCardMode", 2}}); }, 0x7A, {0x10}, -1},
        {"checkCard mode text", [](auto& e) { e.checkCard(fnd::Dictionary{{"checkCardMode", "0"}}); }, 0x7A, {0x10}, -1},
        {"startSwipe", [](auto& e) { e.startSwipe(); }, 0xFA, {0x10}, 1},
        {"checkCard after swipe", [](auto& e) { e.checkCard(); }, 0x7A, {0x10}, 0},
        {"cancelCheckCard", [](auto& e) { e.cancelCheckCard(); }, 0x7E, {0x10}, -1},
        {"startEmv firmware 0", [](auto& e) {
             // The option 1 becomes the second payload byte. The timeout item 0xAA is handed over
             // but must be missing from the payload, because this test has not reported a firmware
             // version that takes it.
             e.startEmvWithData(fnd::Dictionary{{"emvOption", 1}}, fnd::Dictionary{{"timeoutTlvData", fnd::Bytes{0xAA}}});
         }, 0x86, {0x10, 0x01}, -1},
        {"startPinEntry", [](auto& e) { e.startPinEntry(); }, 0x70, {0x10}, -1},
        {"bypassPinEntry", [](auto& e) { e.bypassPinEntry(); }, 0x0A, {0xFF}, -1},
        {"cancelPinEntry", [](auto& e) { e.cancelPinEntry(); }, 0x0A, {0xFE}, -1},
        {"getEmvCardData", [](auto& e) { e.getEmvCardData(); }, 0x2C, {0x10}, -1},
        {"connected", [](auto& e) { e.sendServerConnectivity(true); }, 0x0C, {0x00}, -1},
        {"not connected", [](auto& e) { e.sendServerConnectivity(false); }, 0x0C, {0x01}, -1},
        {"online result", [](auto& e) { e.sendOnlineProcessResult("8A023030"); }, 0x12, {0x8A, 0x02, 0x30, 0x30}, -1},
        {"online result empty", [](auto& e) { e.sendOnlineProcessResult(""); }, 0x12, {}, -1},
        {"referral 99", [](auto& e) { e.sendReferProcessResult(99); }, 0x1C, {0x01}, -1},
        {"referral 98", [](auto& e) { e.sendReferProcessResult(98); }, 0x1C, {0x00}, -1},
        {"referral 5", [](auto& e) { e.sendReferProcessResult(5); }, 0x1C, {0x00}, -1},
        {"cancelReferProcess", [](auto& e) { e.cancelReferProcess(); }, 0x1C, {0x02}, -1},
        {"final confirm", [](auto& e) { e.sendFinalConfirmResult(true); }, 0x24, {0x00}, -1},
        {"final decline", [](auto& e) { e.sendFinalConfirmResult(false); }, 0x24, {0x01}, -1},
        {"verified", [](auto& e) { e.sendVerifyIDResult(true); }, 0x44, {0x00}, -1},
        {"not verified", [](auto& e) { e.sendVerifyIDResult(false); }, 0x44, {0x01}, -1},
        {"terminal time", [](auto& e) { e.sendTerminalTime("140521093005"); }, 0x80,
         {0x0E, 0x05, 0x15, 0x09, 0x1E, 0x05}, -1},
        {"cancelSelectApplication", [](auto& e) { e.cancelSelectApplication(); }, 0x06, {0x00}, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(payloadOf([&] { c.call(*engine); }, c.id), c.payload);
        // A swipe-only check is remembered in the temporary data, and the later waitingForCard
        // report depends on it. The plain checkCard right after startSwipe must therefore leave
        // the flag off.
        if (c.swipeOnly >= 0) {
            EXPECT_EQ(engine->cmdTempData().isWaitingForCardInSwipeMode, c.swipeOnly == 1);
        }
        EXPECT_TRUE(calls().empty());
        // Frees the engine for the next row: no reply is fed here, so the command would otherwise
        // still be in flight.
        engine->ResetTimerAndResetTempData();
    }
}

TEST_F(ZazuDadFeatures, CardCheckClearsTheHistoryAndAwaitsTheFirstPiece) {
    // The entry is planted so that the clearing can be seen; an empty history would pass without
    // it.
    link->history = {fnd::Dictionary{{"cCmdID", 0x33}}};
    engine->checkCard(fnd::Dictionary{});
    EXPECT_TRUE(link->commandHistory().empty());
    EXPECT_EQ(engine->cmdTempData().currCmdPieceNum, -10000);
}

TEST_F(ZazuDadFeatures, StartEmvAddsTheItemsTheFirmwareTakes) {
    // Each item holds one distinct byte, so the expected payloads show both which items were taken
    // and in what order they were appended.
    const fnd::Dictionary items{{"timeoutTlvData", fnd::Bytes{0x01}},
                                {"voidOrRefundTlvData", fnd::Bytes{0x02}},
                                {"transactionTypeTlvData", fnd::Bytes{0x03}},
                                {"amountTlvData", fnd::Bytes{0x04}}};
    struct Case {
        uint8_t minor;
        fnd::Bytes payload;
    };
    // The version decides how much is appended. At 3.37 (hex minor) no item goes out, at 3.39 the
    // timeout alone, and at 3.3A all four, in the order timeout, void or refund, transaction type,
    // amount. The second byte is 0x00 because the options dictionary is empty.
    const Case kCases[] = {{0x37, {0x10, 0x00}}, {0x39, {0x10, 0x00, 0x01}}, {0x3A, {0x10, 0x00, 0x01, 0x02, 0x03, 0x04}}};
    for (const auto& c : kCases) {
        setFirmware(0x03, c.minor);
        EXPECT_EQ(payloadOf([&] { engine->startEmvWithData({}, items); }, 0x86), c.payload) << int(c.minor);
        engine->ResetTimerAndResetTempData();
    }
}

TEST_F(ZazuDadFeatures, RefusedInputSendsNothing) {
    // With two applications listed the valid indexes are 0 and 1, which makes 2 the first one out
    // of range.
    engine->updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.numOfApplicationList = 2; });
    struct Case {
        const char* what;
        std::function<void(ZazuDad0Controller&)> call;
        std::string error;
        // Tells whether the refusal also puts the host into state 1. The odd-hex row is the
        // exception: it reports its error and leaves the state alone.
        bool idles;
    };
    // The rows sit just outside what is accepted. The first time has 14 digits instead of 12, the
    // second has 12 characters but ends in letters, and 61201 bytes is one more than 255 chunks of
    // 240 can hold (255 * 240 = 61200).
    const Case kCases[] = {
        {"index 2 of 2", [](auto& e) { e.selectApplication(2); },
         "error 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange 06", true},
        {"odd hex", [](auto& e) { e.sendOnlineProcessResult("8A0"); },
         "error 49 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false},
        {"time with century", [](auto& e) { e.sendTerminalTime("20140521093005"); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat", true},
        {"time not numeric", [](auto& e) { e.sendTerminalTime("1405210930ab"); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat", true},
        {"print text", [](auto& e) { e.sendPrintData(fnd::Value("00")); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Not array of NSData.", true},
        {"print empty", [](auto& e) { e.sendPrintData(fnd::Bytes{}); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Receipt data length is zero.", true},
        {"print 61201", [](auto& e) { e.sendPrintData(fnd::Bytes(61201, 0x55)); },
         "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long.", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Without this the state 1 of an earlier row would still be the last one, and the odd-hex
        // row could not show that it sets none.
        host->states.clear();
        c.call(*engine);
        // A full second passes before the sent list is checked, so a command that was merely
        // delayed would be caught as well.
        advance(1s);
        EXPECT_TRUE(link->takeSent().empty());
        EXPECT_EQ(calls(), Calls{c.error});
        EXPECT_EQ(host->lastState() == 1, c.idles);
    }
    EXPECT_EQ(engine->cmdTempData().numOfApplicationList, 2) << "a corrected index can follow";
    // The application counts from zero but the reader from one: index 0 goes out as 0x01. The
    // value 0x00 is taken by cancelSelectApplication, so dropping the shift would turn the first
    // choice into a cancel.
    EXPECT_EQ(payloadOf([&] { engine->selectApplication(0); }, 0x06), fnd::Bytes{0x01});
    // An accepted choice uses up the list, whereas the refused index above left it at 2.
    EXPECT_EQ(engine->cmdTempData().numOfApplicationList, 0);
}

TEST_F(ZazuDadFeatures, CardCheckResults) {
    // Stands in for the track decoder. A packet that starts with 0x60 decodes; anything else gives
    // a dictionary with an Error entry, whose text must reappear in the error report. The engine
    // has to strip the status byte before decoding, since the row 04 60 01 succeeds only if the
    // packet begins at 0x60.
    link->trackDecode = [](fnd::ByteView packet) -> std::optional<fnd::Dictionary> {
        if (packet.empty() || packet[0] != 0x60) return fnd::Dictionary{{"Error", "CRCError"}};
        return fnd::Dictionary{{"formatID", "60"},     {"maskedPAN", "4761XXXXXXXX0010"}, {"cardHolderName", "A B"},
                               {"track1length", "10"}, {"track2length", "20"},            {"track3length", "0"},
                               {"serviceCode", "0201"}};
    };
    struct Case {
        fnd::Bytes content;
        Calls reports;
    };
    // The status byte picks the result, but not in a straight line: 0x05 gives 41 while 0x06 gives
    // 40. Only 0x04 and 0x07 carry card data and go through the decoder, and the service code 0201
    // is expected back as 201. Status 0x0A is reported as a cancelled check, and a reply with no
    // status byte is a length error.
    const Case kCases[] = {
        {{0x00}, {"checkCardResult 35"}},
        {{0x01}, {"checkCardResult 36"}},
        {{0x02}, {"checkCardResult 37"}},
        {{0x03}, {"checkCardResult 38"}},
        {{0x05}, {"checkCardResult 41"}},
        {{0x06}, {"checkCardResult 40"}},
        {{0x04, 0x60, 0x01}, {"checkCardResult 39 formatID=60 maskedPAN=4761XXXXXXXX0010 serviceCode=201"}},
        {{0x07, 0x60}, {"checkCardResult 42 formatID=60 maskedPAN=4761XXXXXXXX0010 serviceCode=201"}},
        {{0x04, 0x61}, {"error 55 GlobalEmvEnum_ErrorType_CommError - CRCError"}},
        {{0x0A}, {"cancelCheckCard YES"}},
        {{0x09}, {"error 57 GlobalEmvEnum_ErrorType_Unknown - Unknown command status 2"}},
        {{}, {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 7B"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(fnd::toHex(c.content));
        engine->ResetTimerAndResetTempData();
        engine->checkCard(fnd::Dictionary{});
        // Planted after checkCard on purpose, because checkCard clears the history itself.
        // Whatever removes this entry later must therefore be the handling of the card result.
        link->history = {fnd::Dictionary{{"cCmdID", 0x32}}};
        EXPECT_EQ(replyTo("", 0x7B, fnd::Bytes{0x01, 0x01} + c.content), c.reports);
        EXPECT_EQ(host->lastState(), 1);
        // The spaces around 39 make this match the decoded 0x04 row alone, not a digit pair inside
        // the masked number.
        if (c.reports[0].find(" 39 ") != std::string::npos) {
            // Other entries may be present by now, so the loop looks for the planted id instead of
            // expecting an empty history.
            for (const auto& entry : link->commandHistory())
                EXPECT_NE(entry.dictionary()->find("cCmdID")->intValue(), 0x32) << "the history was cleared";
        }
    }
}

TEST_F(ZazuDadFeatures, CardWaitsReportTheModeAndRestartTheLongWait) {
    struct Case {
        std::function<void(ZazuDad0Controller&)> call;
        uint8_t request;
        int mode;
    };
    // For request 0x32 the mode follows the command that is waiting: 199 after a plain check, 198
    // after mode 0 or startSwipe, which both set the swipe flag. Request 0x35 gives 202.
    const Case kCases[] = {
        {[](auto& e) { e.checkCard(fnd::Dictionary{}); }, 0x32, 199},
        {[](auto& e) { e.checkCard(fnd::Dictionary{{"checkCardMode", 0}}); }, 0x32, 198},
        {[](auto& e) { e.startSwipe(); }, 0x32, 198},
        {[](auto& e) { e.checkCard(fnd::Dictionary{}); }, 0x35, 202},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        engine->ResetTimerAndResetTempData();
        c.call(*engine);
        advance(200ms);
        // The id is read from the link because startSwipe sends 0xFA and the card checks 0x7A; the
        // acknowledgement below has to name the command that was really sent. If nothing went out,
        // at(0) throws and the test fails instead of reading past the end.
        const uint8_t sentID = link->takeSent().at(0).id;
        receive(0xF1, {sentID, 0x00});
        // The request comes before the acknowledgement's own arming would have run.
        receive(c.request, {});
        // Taken before time moves again, so the 130 s are measured from the card request and not
        // from the command or its acknowledgement.
        const auto waiting = fnd::Clock::now();
        EXPECT_EQ(calls(), Calls{fnd::format("waitingForCard %d", {c.mode})});
        EXPECT_EQ(host->lastState(), 1);
        // Pins the edge of the wait: at exactly 130 s nothing has been reported, and one timer
        // latency later the no-respond error arrives. A wait still counted from an earlier moment
        // would end too soon and fail the first check.
        advanceTo(waiting + 130s);
        EXPECT_TRUE(calls().empty());
        advance(kLatency);
        EXPECT_EQ(calls(), Calls{kNoRespond});
        EXPECT_TRUE(link->takeSent().size() <= 2u) << "acknowledgements only";
    }
}

TEST_F(ZazuDadFeatures, PinReplies) {
    // The encrypted PIN block is 8 bytes and the KSN 10, so a complete 0x71 reply is 1 + 8 + 10 =
    // 19 bytes. The values count upwards, which makes a wrong split between the two visible in the
    // hex text.
    const fnd::Bytes epb{1, 2, 3, 4, 5, 6, 7, 8}, ksn{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
    struct Case {
        uint8_t id;
        fnd::Bytes data;
        Calls reports;
    };
    // An unknown status or an empty reply gives two reports, first the error and then result 176,
    // so that the application's PIN entry still comes to an end. A 0x71 reply with status 0x00
    // that is too short for the KSN keeps its result 175 but hands over two empty strings instead
    // of a partial block.
    const Case kCases[] = {
        {0x33, {0xF8}, {"pinEntryResult 175 '' ''"}},
        {0x33, {0xFC}, {"pinEntryResult 182 '' ''"}},
        {0x33, {0xFD}, {"pinEntryResult 177 '' ''"}},
        {0x33, {0xFE}, {"pinEntryResult 176 '' ''"}},
        {0x33, {0xFF}, {"pinEntryResult 179 '' ''"}},
        {0x33, {0x00}, {"error 57 GlobalEmvEnum_ErrorType_Unknown - Unknown command status 33-00", "pinEntryResult 176 '' ''"}},
        {0x33, {}, {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 33", "pinEntryResult 176 '' ''"}},
        {0x71, fnd::Bytes{0x00} + epb + ksn, {"pinEntryResult 175 '0102030405060708' 'A0A1A2A3A4A5A6A7A8A9'"}},
        {0x71, fnd::Bytes{0x00} + epb + fnd::Bytes{1}, {"pinEntryResult 175 '' ''"}},
        {0x71, {0x01}, {"pinEntryResult 178 '' ''"}},
        {0x71, {0x02}, {"pinEntryResult 181 '' ''"}},
        {0x71, {0xE1}, {"pinEntryResult 177 '' ''"}},
        {0x71, {0xE2}, {"pinEntryResult 181 '' ''"}},
        {0x71, {0xE3}, {"pinEntryResult 176 '' ''"}},
        {0x71, {0xE4}, {"pinEntryResult 180 '' ''"}},
        {0x71, {0x55}, {"error 57 GlobalEmvEnum_ErrorType_Unknown - Unknown command status 71-55", "pinEntryResult 176 '' ''"}},
        {0x71, {}, {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 71", "pinEntryResult 176 '' ''"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(fnd::format("%02X %@", {int(c.id), fnd::toHex(c.data)}));
        EXPECT_EQ(replyTo("kCmdSet_EnteringPin_0x0A", c.id, c.data), c.reports);
        EXPECT_EQ(host->lastState(), 1);
    }
    // A request for the PIN is not a result: it leaves the host in state 2, unlike the replies
    // above, which all return it to state 1.
    EXPECT_EQ(replyTo("", 0x0B, {}), Calls{"requestPinEntry"});
    EXPECT_EQ(host->lastState(), 2) << "the reader waits for the PIN";
}

TEST_F(ZazuDadFeatures, EmvRequestsAndNotices) {
    struct Case {
        uint8_t id;
        fnd::Bytes data;
        Calls reports;
    };
    // Display codes are mapped one by one and not by a fixed offset: 2, 23 and 24 are moved up by
    // 99, but 27 becomes 127 and 31 becomes 126. Codes such as 1, 8, 28 and 34, and a request
    // without a code, are passed over silently. Ids 0x1D, 0x81 and 0x4E are likewise accepted
    // without a report.
    const Case kCases[] = {
        {0x21, {2}, {"displayText 101"}},   {0x21, {23}, {"displayText 122"}}, {0x21, {24}, {"displayText 123"}},
        {0x21, {27}, {"displayText 127"}},  {0x21, {31}, {"displayText 126"}}, {0x21, {33}, {"displayText 128"}},
        {0x21, {1}, {}},                    {0x21, {8}, {}},                   {0x21, {28}, {}},
        {0x21, {34}, {}},                   {0x21, {}, {}},                    {0x23, {}, {"clearDisplay"}},
        {0x25, {}, {"finalConfirm"}},       {0x0D, {}, {"checkServerConnectivity"}},
        {0x87, {}, {"error 57 GlobalEmvEnum_ErrorType_DeviceError 87"}},
        {0x1D, {0x01}, {}},                 {0x81, {}, {}},                    {0x4E, {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(fnd::format("%02X %@", {int(c.id), fnd::toHex(c.data)}));
        // State 1 must be set again in this row, also by the replies that report nothing.
        host->states.clear();
        EXPECT_EQ(replyTo("kCmdSet_StartEMV_0x86", c.id, c.data), c.reports);
        EXPECT_EQ(host->lastState(), 1);
    }
    // Display requests are never taken for repeats.
    engine->ResetTimerAndResetTempData();
    // Both messages are alike in id, data and last argument, so a filter for repeated messages
    // would let just one through. The reader may well want the same text shown twice.
    receive(0x21, {24}, 1);
    receive(0x21, {24}, 1);
    EXPECT_EQ(calls(), (Calls{"displayText 123", "displayText 123"}));
}

TEST_F(ZazuDadFeatures, TransactionResultIsReportedAfterTheDelay) {
    struct Case {
        fnd::Bytes data;
        std::string report;
        bool isNewKernel;
        std::string receipt;
    };
    // After the result code comes a length byte and then the receipt. In the second row 14 03 A1
    // A2 A3 gives a receipt of three bytes; in the third the length says 5 but one byte follows,
    // so the receipt stays empty while the result is still reported. A length byte, even 00, is
    // what marks the new kernel.
    const Case kCases[] = {
        {{0x00}, "transactionResult 72 0", false, ""},
        {{0x14, 0x03, 0xA1, 0xA2, 0xA3}, "transactionResult 88 0", true, "A1A2A3"},
        {{0x02, 0x05, 0xA1}, "transactionResult 74 0", true, ""},
        {{0x08, 0x00}, "transactionResult 73 0", true, ""},
        {{0x0D}, "transactionResult 80 0", false, ""},
        {{0x09}, "error 57 GlobalEmvEnum_ErrorType_Unknown - Unknown transaction result (09)", false, ""},
        {{}, "error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 11", false, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(fnd::toHex(c.data));
        engine->ResetTimerAndResetTempData();
        // Starts from an empty record so that a receipt or kernel flag of the previous row cannot
        // satisfy the checks below.
        engine->updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.tempTransactionResultData = {}; });
        receive(0x11, c.data);
        const auto at = fnd::Clock::now();
        // Searching backwards from position 0 is a test for the prefix. Errors are reported
        // without delay, so the rows that expect one skip the waiting.
        const bool isError = c.report.rfind("error", 0) == 0;
        if (!isError) {
            advanceTo(at + 200ms);
            EXPECT_TRUE(calls().empty());
            // The record is already filled while the report is still pending, so an application
            // that reads it from within the report finds the receipt of this transaction.
            const auto record = engine->cmdTempData().tempTransactionResultData;
            EXPECT_EQ(record["IsNewEmvKernel"].boolValue(), c.isNewKernel);
            EXPECT_EQ(record["ReceiptData"].stringValue(), c.receipt);
            advance(kLatency);
        }
        EXPECT_EQ(calls(), Calls{c.report});
    }
}

TEST_F(ZazuDadFeatures, AmountRequestIsAnsweredFromThePresetOrPassedOn) {
    // Without a preset the application is asked once.
    receive(0x05, {0x01});
    // The second request arrives while the first is unanswered, and the application must still be
    // asked a single time.
    receive(0x05, {0x01}, 1);
    EXPECT_EQ(calls(), Calls{"requestSetAmount"});
    EXPECT_TRUE(engine->cmdTempData().isRequestSetAmountByDevice);
    engine->ResetTimerAndResetTempData();
    // The flag lasts until a reset; if it survived one, the check here would fail.
    EXPECT_FALSE(engine->cmdTempData().isRequestSetAmountByDevice);

    struct Case {
        fnd::Bytes request;
        fnd::Bytes sent;
    };
    // Two prepared versions of the same command, told apart by their last byte, so the test can
    // see which one the engine picked.
    const fnd::Bytes plain{0x10, 0xAA}, withCharacters{0x10, 0xBB};
    // The request byte picks the version: 0x01 and 0x12 take the one with currency characters,
    // 0x0A and a request without a byte take the plain one.
    const Case kCases[] = {{{0x01}, withCharacters}, {{0x12}, withCharacters}, {{0x0A}, plain}, {{}, plain}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(fnd::toHex(c.request));
        engine->ResetTimerAndResetTempData();
        engine->updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
            t.presetAmountCmdData = plain;
            t.presetAmountCmdDataWithCurrencyCharacters = withCharacters;
        });
        receive(0x05, c.request);
        const auto at = fnd::Clock::now();
        advance(200ms);
        // The link may also have sent other messages, such as an acknowledgement, so the amount
        // command is picked out by its id before it is counted.
        std::vector<FakeLink::Sent> amount;
        for (auto& s : link->takeSent())
            if (s.id == 0x04) amount.push_back(s);
        ASSERT_EQ(amount.size(), 1u);
        EXPECT_EQ(amount[0].data, c.sent);
        // The preset is good for one request. If it stayed, a later transaction could be answered
        // with the amount of this one.
        EXPECT_TRUE(engine->cmdTempData().presetAmountCmdData.empty());
        // The amount goes out within 200 ms, but the confirmation request must hold back until 300
        // ms after the reader asked.
        advanceTo(at + 300ms);
        EXPECT_TRUE(calls().empty());
        advance(kLatency);
        EXPECT_EQ(calls(), Calls{"requestConfirmAmount"});
    }
}

TEST_F(ZazuDadFeatures, KeypadReplies) {
    struct Case {
        uint8_t id;
        fnd::Bytes data;
        Calls reports;
    };
    // Reply 0x57 holds the currency in two packed-decimal bytes and the amount in six. 01 56 and
    // 00 00 00 01 23 45 read as currency 156 and 123.45; the same digits under 048 have three
    // decimals and read 12.345. Six more bytes are an optional second amount, so 00 00 00 00 10 05
    // is 10.05. A currency the engine does not know and an amount one byte short are errors. A
    // phone number follows its status as character codes: 31 32 33 is '123'.
    const Case kCases[] = {
        {0x30, {0x00}, {"amountConfirm YES"}},
        {0x30, {0x01}, {"amountConfirm NO"}},
        {0x30, {}, {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 30"}},
        {0x57, {0x01, 0x56, 0, 0, 0, 0x01, 0x23, 0x45}, {"amount 123.45 0.00 156"}},
        {0x57, {0x01, 0x56, 0, 0, 0, 0x01, 0x23, 0x45, 0, 0, 0, 0, 0x10, 0x05}, {"amount 123.45 10.05 156"}},
        {0x57, {0x00, 0x48, 0, 0, 0, 0x01, 0x23, 0x45}, {"amount 12.345 0.000 048"}},
        {0x57, {0x03, 0x92, 0, 0, 0, 0x01, 0x23, 0x45}, {"amount 000000012345. 0 392"}},
        {0x57, {0x09, 0x99, 0, 0, 0, 0x01, 0x23, 0x45},
         {"error 46 GlobalEmvEnum_ErrorType_InvalidInput: Do not support currency code: '999'."}},
        {0x57, {0x01, 0x56, 0, 0, 0, 0x01, 0x23},
         {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 57"}},
        {0x73, {0x00, 0x31, 0x32, 0x33}, {"phoneNumber 193 '123'"}},
        {0x73, {0xE1}, {"phoneNumber 194 ''"}},
        {0x73, {0xE2}, {"phoneNumber 195 ''"}},
        {0x73, {0xE4}, {"phoneNumber 197 ''"}},
        {0x73, {0x07}, {"phoneNumber 196 ''"}},
        {0x73, {}, {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 73-1"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(fnd::format("%02X %@", {int(c.id), fnd::toHex(c.data)}));
        EXPECT_EQ(replyTo("", c.id, c.data), c.reports);
        EXPECT_EQ(host->lastState(), 1);
    }
}

TEST_F(ZazuDadFeatures, ReceiptIsPrintedChunkByChunk) {
    // 481 bytes make two full chunks of 240 and a last one of a single byte, so the split and the
    // remainder are both exercised.
    fnd::Bytes receipt(481, 0);
    // The values wrap at 256 and so do not repeat with the chunk length: the second chunk starts
    // at 0xF0, not 0x00. A chunk cut at the wrong offset would not compare equal.
    for (size_t i = 0; i < receipt.size(); ++i) receipt[i] = uint8_t(i);
    engine->sendPrintData(receipt);
    advance(200ms);
    auto sent = link->takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x5E);
    // Three bytes lead the data: 0x10, the number of chunks and the number of this chunk, counted
    // from one.
    EXPECT_EQ(sent[0].data, fnd::Bytes({0x10, 0x03, 0x01}) + fnd::Bytes(receipt.begin(), receipt.begin() + 240));
    EXPECT_EQ(host->lastState(), 3);

    // The printer's answer repeats count and chunk number and adds a status; status 0x00 is what
    // releases the next chunk. Sending ahead of it would break the lockstep this test checks.
    receive(0x5F, {0x03, 0x01, 0x00});
    advance(200ms);
    sent = link->takeSent();
    std::vector<fnd::Bytes> chunks;
    for (auto& s : sent)
        if (s.id == 0x5E) chunks.push_back(s.data);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0], fnd::Bytes({0x10, 0x03, 0x02}) + fnd::Bytes(receipt.begin() + 240, receipt.begin() + 480));
    // Progress is silent. The application hears nothing until the last chunk has been answered.
    EXPECT_TRUE(calls().empty());
    // Both answers arrive without time passing in between, and together they must still give one
    // single result.
    receive(0x5F, {0x03, 0x02, 0x00});
    receive(0x5F, {0x03, 0x03, 0x00});
    advance(1s);
    EXPECT_EQ(calls(), Calls{"printResult 183"});

    // Status 1 on the last chunk: once for the status and once for the last chunk.
    engine->updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.currSendPrinterSplittedDataIndex = 3; });
    receive(0x5F, {0x03, 0x03, 0x01});
    EXPECT_EQ(calls(), (Calls{"printResult 184", "printResult 184"}));
    // The last chunk puts the chunk number back to 1 even when printing failed, ready for the next
    // attempt.
    EXPECT_EQ(engine->cmdTempData().currSendPrinterSplittedDataIndex, 1);

    struct Case {
        uint8_t id;
        fnd::Bytes data;
        Calls reports;
    };
    // Status 0x02 on a middle chunk is reported at once. A print request 0x59 names a number and a
    // flag, and 02 01 is reported as 2 and YES; any value other than 0 or 1 shown here, such as
    // 05, is an unknown status, and a missing one is a length error.
    const Case kCases[] = {
        {0x5F, {0x03, 0x02, 0x02}, {"printResult 185"}},
        {0x5F, {0x03, 0x02, 0x03}, {"error 57 GlobalEmvEnum_ErrorType_Unknown - Unknown command status 51-03"}},
        {0x5F, {0x03, 0x02}, {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 5F"}},
        {0x59, {0x02, 0x01}, {"requestPrintData 2 YES"}},
        {0x59, {0x02, 0x00}, {"requestPrintData 2 NO"}},
        {0x59, {0x02, 0x05}, {"error 57 GlobalEmvEnum_ErrorType_Unknown - Unknown command status 59-05"}},
        {0x59, {0x02}, {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 59"}},
        {0x5B, {}, {"printDataEnd"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(fnd::format("%02X %@", {int(c.id), fnd::toHex(c.data)}));
        EXPECT_EQ(replyTo("", c.id, c.data), c.reports);
    }
}

TEST_F(ZazuDadFeatures, PrintLimitsAndAnUnansweredChunk) {
    // The largest receipt allowed: 61200 bytes fill 255 chunks of 240, and 255 is the highest
    // count one byte can carry. The first command is therefore 3 + 240 = 243 bytes long.
    EXPECT_EQ(payloadOf([&] { engine->sendPrintData(fnd::Bytes(61200, 0x55)); }, 0x5E).size(), 243u);
    EXPECT_EQ(engine->cmdTempData().tempSplittedReceiptDataArray.size(), 255u);
    engine->ResetTimerAndResetTempData();
    // Chunk number 0 means that no print is running. Asking for that chunk must send nothing
    // rather than reach into the chunk list.
    engine->updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.currSendPrinterSplittedDataIndex = 0; });
    engine->sendCommand_sendPrintData(0);
    advance(1s);
    EXPECT_TRUE(link->takeSent().empty()) << "no print started";

    engine->sendPrintData(fnd::Bytes{0x01});
    advance(120ms + kLatency);
    // The deadline counts from the moment the link recorded the command, not from the call,
    // because the command leaves after a short delay.
    const auto out = link->takeSent().at(0).at;
    // The engine sits through three waits of 3500 ms, each ending one timer latency late, before
    // it gives up: 10.5 s plus three latencies. One latency earlier it must still be silent.
    advanceTo(out + 3 * (3500ms + kLatency) - kLatency);
    EXPECT_TRUE(calls().empty());
    advance(kLatency);
    EXPECT_EQ(calls(), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - PrinterNoRespond"});
}

TEST_F(ZazuDadFeatures, DeviceInformation) {
    // Empties the stored record and reads it back right after the reply, without moving the clock.
    // The fields are thus filled while the reply is handled, and the delayed report is not needed
    // to see them.
    auto infoOf = [&](const fnd::Bytes& data) {
        engine->updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.deviceInfo = {}; });
        receive(0x09, data);
        return engine->cmdTempData().deviceInfo;
    };
    // Twelve bytes are the shortest reply accepted. Bytes 3 to 8 hold three version pairs, so 1, 2
    // is hardware 1.02, then 3, 4 is boot loader 3.04 and 3, 5 is firmware 3.05.
    const fnd::Bytes base{0x00, 0x17, 1, 2, 3, 4, 0x03, 0x05, 0x01, 0x00, 0x42, 0x10};
    auto info = infoOf(base);
    EXPECT_EQ(info["firmwareVersion"].stringValue(), "3.05");
    EXPECT_EQ(info["hardwareVersion"].stringValue(), "1.02");
    EXPECT_EQ(info["bootLoaderVersion"].stringValue(), "3.04");
    EXPECT_EQ(info["batteryLevel"].stringValue(), "4.001");
    EXPECT_EQ(info["batteryPercentage"].stringValue(), "90");
    EXPECT_TRUE(info["isUsbConnected"].boolValue());
    EXPECT_FALSE(info["isSupportedTrack1"].boolValue());
    EXPECT_TRUE(info["isSupportedTrack2"].boolValue() && info["isSupportedTrack3"].boolValue());
    // The optional fields that would follow the twelve bytes exist in the record as empty strings
    // when the reply stops there.
    for (const char* key : {"productID", "coprocessorVersion", "pinKsn", "emvKsn", "trackKsn"})
        EXPECT_EQ(info[key].stringValue(), "") << key;
    const auto at = fnd::Clock::now();
    advanceTo(at + 500ms);
    EXPECT_TRUE(calls().empty());
    advance(kLatency);
    EXPECT_EQ(calls().size(), 1u);

    // Charging, no track code, product id, co-processor, two KSNs, a skipped field and a TLV block whose
    // product id replaces the one above.
    const fnd::Bytes full = base + fnd::Bytes{0xAB, 0xCD, 0x01, 0x02, 0x03, 0x02, 0x11, 0x22, 0x01, 0x33, 0x00,
                                              0x01, 0xEE, 0x04, 0xD3, 0x02, 0x12, 0x34};
    // The bytes added to the base read as follows: product AB CD, co-processor 01 02 03, then
    // fields led by their length: 02 gives 11 22, 01 gives 33, 00 is empty, 01 skips EE, and 04
    // holds the block D3 02 12 34. Inside that block D3 is the tag and 02 the length, so 1234
    // takes the place of ABCD.
    fnd::Bytes charging = full;
    charging[1] = 0x00;
    charging[9] = 0x01;
    info = infoOf(charging);
    EXPECT_EQ(info["firmwareVersion"].stringValue(), "3.05.010203");
    EXPECT_EQ(info["coprocessorVersion"].stringValue(), "010203");
    EXPECT_EQ(info["batteryPercentage"].stringValue(), "");
    // An absent entry differs from a false one: the base reply says that track 1 is not supported,
    // while this one says nothing about tracks.
    EXPECT_FALSE(info.contains("isSupportedTrack1"));
    EXPECT_EQ(info["pinKsn"].stringValue(), "1122");
    EXPECT_EQ(info["emvKsn"].stringValue(), "33");
    EXPECT_EQ(info["trackKsn"].stringValue(), "");
    EXPECT_EQ(info["productID"].stringValue(), "1234");

    // A field that runs past the end empties itself and the fields after it.
    info = infoOf(base + fnd::Bytes{0xAB, 0xCD, 0x01, 0x02, 0x03, 0x0A, 0x01, 0x02});
    // The length 0A asks for ten bytes where two are left. The product id lies before the broken
    // field and keeps its value.
    EXPECT_EQ(info["pinKsn"].stringValue(), "");
    EXPECT_EQ(info["productID"].stringValue(), "ABCD");

    // Eleven bytes are one short of the minimum. The list must hold just this error, so the reset
    // at the start of replyTo also has to drop the delayed reports of the two readings above,
    // which had no time to come out.
    EXPECT_EQ(replyTo("", 0x09, fnd::Bytes(11, 0)),
              Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 09-1"});
}

TEST_F(ZazuDadFeatures, EncryptionOfThreeBlocksReportsOnce) {
    engine->encryptData(std::string(482 * 2, 'A').substr(0, 962));  // three blocks: 480, 480 and 2 digits
    advance(200ms);
    link->takeSent();
    const fnd::Bytes ksn{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9};
    // The first block carries count, number, the ten KSN bytes and then data; the later ones go
    // straight from the number to the data. Reading a KSN from those too would eat the data.
    receive(0x43, fnd::Bytes{0x03, 0x01} + ksn + fnd::Bytes{0xD1});
    advance(200ms);
    receive(0x43, {0x03, 0x07, 0xEE});  // not the block awaited: gathers nothing
    receive(0x43, {0x03, 0x02, 0xD2});
    advance(200ms);
    receive(0x43, {0x03, 0x03, 0xD3});
    // Block 1 was drained before the replies began, so the numbers left are those the replies
    // caused. The stray block 7 must not add a request, which is why exactly 2 and 3 are expected.
    std::vector<uint8_t> blocks;
    for (auto& s : link->takeSent())
        if (s.id == 0x42) blocks.push_back(s.data.at(2));
    EXPECT_EQ(blocks, (std::vector<uint8_t>{2, 3}));
    const auto at = fnd::Clock::now();
    // The report waits 500 ms after the last block, then joins D1, D2 and D3 in order and adds the
    // KSN kept from the first one.
    advanceTo(at + 500ms);
    EXPECT_TRUE(calls().empty());
    advance(kLatency);
    EXPECT_EQ(calls(), Calls{"encryptData D1D2D3 B0B1B2B3B4B5B6B7B8B9"});
}

TEST_F(ZazuDadFeatures, ServiceReplies) {
    const fnd::Bytes ksn{0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9};
    struct Case {
        // Names the command in flight, or is empty for none. Reply 0x91 answers more than one
        // command, and its meaning is taken from this name, so those rows cannot do without it.
        const char* sent;
        uint8_t id;
        fnd::Bytes data;
        Calls reports;
    };
    // The same status can mean different things: 02 gives 189 when settings are read but 191 when
    // they are written. In the key replies, DE holds the outcome and a missing DE counts as
    // success, DF827E the data and DF827F a message as characters, so 41 42 is 'AB'. For the
    // session key over 0x91 the sixth byte must be 00, and a shorter reply counts as failed. A
    // CAPK update succeeds on a single 00; two zeros are a failure. Block 2 of 2 without block 1
    // is a length error.
    const Case kCases[] = {
        {"", 0x61, {0x02, 0x02, 0xAB}, {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 61"}},
        {"", 0x27, ksn + fnd::Bytes{0x00, 0x02}, {"powerOnIcc YES 'B0B1B2B3B4B5B6B7B8B9' '' 2"}},
        {"", 0x27, ksn + fnd::Bytes{0x00, 0x02, 0x3B, 0x00}, {"powerOnIcc YES 'B0B1B2B3B4B5B6B7B8B9' '3B00' 2"}},
        {"", 0x27, {}, {"powerOnIcc NO '' '' 0"}},
        {"", 0x27, {0x01, 0x02}, {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 4"}},
        {"", 0x29, {0x00}, {"powerOffIcc YES"}},
        {"", 0x29, {0x01}, {"powerOffIcc NO"}},
        {"", 0xA1, {0xDF, 0x82, 0x7E, 0x02, 0x12, 0x34}, {"keyExchange YES data='1234'"}},
        {"", 0xA1, {0xDE, 0x01, 0x01, 0xDF, 0x82, 0x7F, 0x02, 0x41, 0x42}, {"keyExchange NO data='' errorMessage='AB'"}},
        {"", 0xA3, {0xDE, 0x01, 0x00, 0xDF, 0x82, 0x7F, 0x00}, {"injectSessionKey YES data=''"}},
        {"kCmdSet_OTA_0x90", 0x91, {0x01, 0x02}, {"ota 0102"}},
        {"kCmdSet_KeyInjection_0x90", 0x91, {0x01}, {}},
        {"kCmdSet_InjectSessionKey_0x90", 0x91, {0xA8, 0, 0, 0, 0, 0x00}, {"injectSessionKey YES"}},
        {"kCmdSet_InjectSessionKey_0x90", 0x91, {0xA8, 0, 0, 0, 0, 0x01}, {"injectSessionKey NO errorMessage='Failed'"}},
        {"kCmdSet_InjectSessionKey_0x90", 0x91, {0xA8}, {"injectSessionKey NO errorMessage='Failed'"}},
        {"", 0x49, {0x00, 0x9F, 0x1A}, {"readTerminalSetting 188 '9F1A'"}},
        {"", 0x49, {0x02}, {"readTerminalSetting 189 ''"}},
        {"", 0x49, {0x03}, {"readTerminalSetting 192 ''"}},
        {"", 0x47, {0x02}, {"updateTerminalSetting 191"}},
        {"", 0x47, {0x03}, {"updateTerminalSetting 189"}},
        {"", 0x47, {0x04}, {"updateTerminalSetting 192"}},
        {"", 0x47, {0x09}, {"updateTerminalSetting 189"}},
        {"", 0x69, {0x00}, {"updateCAPK YES"}},
        {"", 0x69, {0x00, 0x00}, {"updateCAPK NO"}},
        {"", 0x6D, {0x01, 0x01, 0xAB, 0xCD}, {"emvReport ABCD"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(fnd::format("%@ %02X %@", {c.sent, int(c.id), fnd::toHex(c.data)}));
        EXPECT_EQ(replyTo(c.sent, c.id, c.data), c.reports);
    }
}

TEST_F(ZazuDadFeatures, CapkBlocksAreJoinedAndAMissingOneEndsTheCommand) {
    // The read has to be in flight so that the engine waits for the second block instead of
    // treating the first as the whole answer.
    send("kCmdSet_CAPK_getEmvReport_0x6C");
    receive(0x6D, {0x02, 0x01, 0xAB});
    receive(0x6D, {0x02, 0x02, 0xCD});
    EXPECT_EQ(calls(), Calls{"emvReport ABCD"});

    engine->ResetTimerAndResetTempData();
    send("kCmdSet_CAPK_getEmvReport_0x6C");
    receive(0x6D, {0x03, 0x01, 0xAB});
    // The five seconds are counted from the last block that arrived, and the command ends one
    // timer latency after them. The AB already gathered is not reported as a partial result.
    const auto last = fnd::Clock::now();
    advanceTo(last + 5s);
    EXPECT_TRUE(calls().empty());
    advance(kLatency);
    EXPECT_EQ(calls(), Calls{kNoRespond});
}

}  // namespace
}  // namespace zenta::testing

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;

class ZazuDadKeys : public ZazuDadFixture {
protected:
    // Collects what was sent within 300 ms and leaves out the 0xF1 acknowledgements, so the tests
    // can count real commands even when replies have been fed in between.
    std::vector<FakeLink::Sent> commands() {
        advance(300ms);
        std::vector<FakeLink::Sent> out;
        for (auto& s : link->takeSent())
            if (s.id != 0xF1) out.push_back(s);
        return out;
    }
};

TEST_F(ZazuDadKeys, KeyAndCapkCommandsSendTheirPayloads) {
    struct Case {
        const char* what;
        std::function<void(ZazuDad0Controller&)> call;
        uint8_t id;
        fnd::Bytes payload;
        // The name the engine must store for the command. Three of these commands share id 0x90,
        // so the name is what tells their replies apart.
        std::string name;
    };
    // 32 hex digits, that is sixteen bytes of 0xBB in the payload.
    const std::string key16(32, 'B');
    const Case kCases[] = {
        {"ota text", [](auto& e) { e.zazuDad0Ota(fnd::Value("0102")); }, 0x90, {0x10, 0x01, 0x02}, "kCmdSet_OTA_0x90"},
        {"ota bytes", [](auto& e) { e.zazuDad0Ota(fnd::Bytes{0x07}); }, 0x90, {0x10, 0x07}, "kCmdSet_OTA_0x90"},
        {"key injection", [](auto& e) { e.keyInjection("AB"); }, 0x90, {0xAB}, "kCmdSet_KeyInjection_0x90"},
        {"key injection empty", [](auto& e) { e.keyInjection(""); }, 0x90, {}, "kCmdSet_KeyInjection_0x90"},
        {"session key with data",
         [&](auto& e) { e.injectSessionKey(fnd::Dictionary{{"data", "0102"}, {"encSK", key16}, {"kcv", "CCCCCC"}}); }, 0xA2,
         {0x10, 0xDF, 0x82, 0x7D, 0x02, 0x01, 0x02}, "kCmdSet_InjectSessionKeyWithData_0xA2"},
        {"session key",
         [&](auto& e) { e.injectSessionKey(fnd::Dictionary{{"index", 3}, {"encSK", key16}, {"kcv", "CCCCCC"}}); }, 0x90,
         [] {
             // The byte 0x14 is the length of what follows: one index byte (03), sixteen key bytes
             // and three kcv bytes make 20. When the dictionary has a "data" entry the call takes
             // the other route, 0xA2, and neither key nor kcv appears in the payload.
             fnd::Bytes b{0x10, 0xA8, 0x00, 0x01, 0x01, 0x14, 0x03};
             b.resize(b.size() + 16, 0xBB);
             b.insert(b.end(), {0xCC, 0xCC, 0xCC});
             return b;
         }(),
         "kCmdSet_InjectSessionKey_0x90"},
        {"key exchange", [](auto& e) { e.keyExchange({0x01}); }, 0xA0, {0x10, 0x01}, "kCmdSet_keyExchange_0xA0"},
        {"CAPK list", [](auto& e) { e.getCAPKList(); }, 0x60, {0x10}, "kCmdSet_CAPK_getCAPKList_0x60"},
        {"CAPK detail", [](auto& e) { e.getCAPKDetail({0x9F}); }, 0x64, {0x10, 0x9F}, "kCmdSet_CAPK_getCAPKDetail_0x64"},
        {"CAPK location", [](auto& e) { e.findCAPKLocation({0x9F}); }, 0x66, {0x10, 0x9F}, "kCmdSet_CAPK_findCAPKLocation_0x66"},
        {"EMV report list", [](auto& e) { e.getEmvReportList(); }, 0x6A, {0x10}, "kCmdSet_CAPK_getEmvReportList_0x6A"},
        {"EMV report", [](auto& e) { e.getEmvReport({0x01}); }, 0x6C, {0x10, 0x01}, "kCmdSet_CAPK_getEmvReport_0x6C"},
        {"CAPK update", [](auto& e) { e.updateCAPK(fnd::Bytes(240, 0x77)); }, 0x68,
         [] { fnd::Bytes b{0x10, 0x01, 0x01}; b.resize(243, 0x77); return b; }(), "kCmdSet_CAPK_updateCAPK_0x68"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        c.call(*engine);
        // Checked before the clock moves: the name is set by the call itself, not when the command
        // leaves.
        EXPECT_EQ(engine->cmdTempData().currCmdName, c.name);
        const auto sent = commands();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, c.id);
        EXPECT_EQ(sent[0].data, c.payload);
        EXPECT_TRUE(calls().empty());
        engine->ResetTimerAndResetTempData();
    }
    // Odd hex and oversized CAPK data are refused.
    engine->zazuDad0Ota(fnd::Value("012"));
    // The three refused calls follow each other without a reset. None of them may send or block
    // the next, so the errors come in the order of the calls. The CAPK limit is the same 61200
    // bytes as for a receipt.
    engine->keyInjection("ABC");
    engine->updateCAPK(fnd::Bytes(61201, 0));
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(calls(), (Calls{"error 49 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.",
                              "error 49 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.",
                              "error 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is too long."}));
}

TEST_F(ZazuDadKeys, CapkUpdateSendsEachBlockAfterTheLastWasAccepted) {
    engine->updateCAPK(fnd::Bytes(481, 0x11));  // three blocks
    std::vector<uint8_t> blocks;
    // Each round takes the block that went out and then accepts it, which releases the next.
    // Unlike printing, where the 0x5F answer moves things on, here the 0xF1 acknowledgement with
    // status 0x00 does. If a block failed to appear, the inner loop would simply not run, and the
    // list compared afterwards would be too short.
    for (int i = 0; i < 3; ++i) {
        for (const auto& s : commands()) {
            ASSERT_EQ(s.id, 0x68);
            blocks.push_back(s.data.at(2));
            EXPECT_EQ(s.data.at(1), 3);
        }
        receive(0xF1, {0x68, 0x00});
    }
    EXPECT_EQ(blocks, (std::vector<uint8_t>{1, 2, 3}));
    // Accepting the third block must not start a fourth; from here on the engine waits for the
    // result in 0x69.
    EXPECT_TRUE(commands().empty());
    receive(0x69, {0x00});
    EXPECT_EQ(calls(), Calls{"updateCAPK YES"});
    // The last block accepted and no result: the command ends.
    engine->updateCAPK(fnd::Bytes{0x01});
    // Lets the single block go out and drains it, so that the acknowledgement below answers a
    // command that was really sent.
    commands();
    receive(0xF1, {0x68, 0x00});
    // The acknowledgement alone does not finish the update. Without a 0x69 result the command is
    // given up after 10 s plus the timer latency.
    advance(10s + fnd::kDeadlineLatency);
    EXPECT_EQ(calls(), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"});
}

TEST_F(ZazuDadKeys, ANewCapkReadDoesNotReuseBlocksOfTheLastOne) {
    engine->getEmvReport({0x01});
    receive(0x6D, {0x02, 0x01, 0xAB});
    receive(0x6D, {0x02, 0x02, 0xCD});
    EXPECT_EQ(calls(), Calls{"emvReport ABCD"});
    engine->getEmvReport({0x01});
    // The second read gets block 2 of 2 without its first block. If AB had been kept from the read
    // before, the engine would join it to EF and report a mix of two answers; a length error is
    // expected instead.
    receive(0x6D, {0x02, 0x02, 0xEF});
    EXPECT_EQ(calls(), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 6D"});
}

}  // namespace
}  // namespace zenta::testing
