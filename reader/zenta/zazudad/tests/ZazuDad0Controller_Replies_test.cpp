// Reply intake, acknowledgement replies, replies in pieces, firmware gates and the report rules of the
// ZazuDad engine, against a recording link in virtual time.
#include "platform/foundation/Thread.h"
#include "reader/zenta/engine/GA_Checksums.h"
#include "reader/zenta/zazudad/tests/ZazuDad0TestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;

// The data followed by the check byte that the link engine's special check accepts.
fnd::Bytes withCheckByte(fnd::Bytes data) {
    // The check byte is worked out before it is appended, so it covers the data alone and not
    // itself.
    data.push_back(GA_getSpecialCheckByte(data));
    return data;
}

class ZazuDadReplies : public ZazuDadFixture {
protected:
    // Time moves on by 1 ms so that queued acknowledgements reach the link. takeSent() empties the
    // link's record, so commands sent in the meantime are dropped here and a later call sees just
    // newer frames.
    std::vector<FakeLink::Sent> acks() {
        advance(1ms);
        std::vector<FakeLink::Sent> out;
        for (auto& s : link->takeSent())
            if (s.id == 0xF1) out.push_back(s);
        return out;
    }
};

TEST_F(ZazuDadReplies, FrameWithUnknownIdIsReportedOnTheDecoderThreadWithoutAck) {
    send("kCmdSet_GetDeviceInfo_0x08");
    receive(0x01, {0x00});
    advance(1ms);
    std::vector<std::string> threads;
    {
        // Reports are recorded from other threads, so the names are copied under the delegate's
        // lock, and before calls() collects the reports.
        std::lock_guard g(delegate->lock);
        threads = delegate->threads;
    }
    EXPECT_EQ(calls(), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError: Command not available, please update API."});
    // This error is reported straight from the decoder thread, unlike the reply in
    // ReportsArriveOnTheMainThread.
    EXPECT_EQ(threads, std::vector<std::string>{"sendAndDecodeThread"});
    EXPECT_EQ(link->sentIDs(), std::vector<uint8_t>{}) << "neither the command (reset) nor an acknowledgement";
}

TEST_F(ZazuDadReplies, EveryFrameButAckAndPowerDownIsAcknowledged) {
    struct Case {
        uint8_t id;
        bool acked;
    };
    // 0x08 is a host command echoed back (no handler); 0x29 a handled reply; 0x0F a piece.
    const Case kCases[] = {{0x29, true}, {0x08, true}, {0x0F, true}, {0x21, true}, {0xF1, false}, {0x4E, false}};
    for (const auto& c : kCases) {
        // The content reads as piece 1 of 1 with the byte AA, so an id that comes in pieces is
        // complete at once and waits for no more.
        receive(c.id, {0x01, 0x01, 0xAA});
        const auto sent = acks();
        ASSERT_EQ(sent.size(), c.acked ? 1u : 0u) << int(c.id);
        if (c.acked) {
            // An acknowledgement names the id it answers, followed by the status 0x00.
            EXPECT_EQ(sent[0].data, (fnd::Bytes{c.id, 0x00}));
        }
        // The reset forgets the finished piece and any pending state, and the bare calls() throws
        // away this case's reports, which are not under test.
        engine->ResetTimerAndResetTempData();
        calls();
    }
    // A frame that no handler takes ends in error 57 after its acknowledgement.
    receive(0x08, {0x10});
    EXPECT_EQ(calls(), Calls{"error 57 GlobalEmvEnum_ErrorType_Unknown - Unknown command status 1000 WP1"});
}

TEST_F(ZazuDadReplies, RepeatedFrameIsAcknowledgedAgainAndDropped) {
    // The reader sent the reply, had it acknowledged, and sent it twice more (0x08 stands for any reply: no
    // handler takes it, so an error shows that it was decoded).
    for (uint8_t resendByte : {uint8_t(1), uint8_t(0)}) {
        link->history.clear();
        // The history reads reply, acknowledgement, reply, the trace left when a reader repeats a
        // reply that was already acknowledged.
        for (int id : {0x08, 0xF1, 0x08}) link->history.push_back(fnd::Dictionary{{"cCmdID", id}});
        // The history is the same in both rounds, so the resend byte decides: with 1 the frame is
        // dropped without a report, with 0 it is decoded and ends in an error. Both rounds are
        // acknowledged once, since a reader that missed the first acknowledgement needs another.
        receive(0x08, {0x10}, resendByte);
        EXPECT_EQ(calls().empty(), resendByte != 0) << int(resendByte);
        EXPECT_EQ(acks().size(), 1u);
    }
}

TEST_F(ZazuDadReplies, PowerDownNoticeKeepsTheReplyTimer) {
    NEEDS_VIRTUAL_TIME();
    const auto first = sendOut("kCmdSet_GetDeviceInfo_0x08");
    receive(0x4E, {});
    // An unanswered command goes out nine times, the first send and eight resends, with a wait of
    // 1 s plus the latency after each. The report arriving at the end of the ninth wait shows that
    // the notice neither stopped nor restarted the timer.
    advanceTo(first + 9 * (1s + kLatency));
    EXPECT_EQ(calls(), Calls{kNoRespond});
}

TEST_F(ZazuDadReplies, AcknowledgementStatuses) {
    NEEDS_VIRTUAL_TIME();
    // What follows an acknowledgement of the command in flight: the reports at once, then whether the
    // reader is still being waited for (an outcome `waitedSeconds` after the acknowledgement) or not.
    struct Case {
        const char* sent;
        fnd::Bytes ack;
        Calls reports;
        double waitedSeconds;  // 0: the wait is over; -1: the resend timer runs on
        Calls outcome;
    };
    // The first acknowledgement byte is the command id and the second the status. For 0x78 the
    // statuses 00, F4, F5 and F6 end the wait, while F0, F1, F7 and 99 leave the resend timer
    // running until it gives up; 99 reports an error as well. F5 does not end the wait for 0x48,
    // which still expects its answer. Enable and disable share the id 0x5C, so the name of the
    // command in flight picks the report.
    const Case kCases[] = {
        {"kCmdSet_APDU_Send_0x78", {0x78, 0x00}, {}, 0, {}},
        {"kCmdSet_APDU_Send_0x78", {0x78, 0xF5}, {"batteryLow 31"}, 0, {}},
        {"kCmdSet_APDU_Send_0x78", {0x78, 0xF4}, {}, 0, {}},
        {"kCmdSet_APDU_Send_0x78", {0x78, 0xF6}, {"batteryLow 32"}, 0, {}},
        {"kCmdSet_APDU_Send_0x78", {0x78, 0xF7}, {}, -1, {kNoRespond}},
        {"kCmdSet_APDU_Send_0x78", {0x78, 0xF0}, {}, -1, {kNoRespond}},
        {"kCmdSet_APDU_Send_0x78", {0x78, 0x99}, {"error 57 GlobalEmvEnum_ErrorType_Unknown - Unknown command status 1"}, -1, {kNoRespond}},
        {"kCmdSet_GetDeviceInfo_0x08", {0x08, 0x00}, {}, 10, {kNoRespond}},
        {"kCmdSet_ReadTerminalSetting_0x48", {0x48, 0xF5}, {"batteryLow 31"}, 10, {kNoRespond}},
        {"kCmdSet_EnteringPin_0x0A", {0x0A, 0x00}, {}, 20,
         {"error 55 GlobalEmvEnum_ErrorType_CommError - Do not receive PIN result."}},
        {"kCmdSet_PrintCommand_0x5E", {0x5E, 0x00}, {}, 20, {"error 55 GlobalEmvEnum_ErrorType_CommError - PrinterNoRespond"}},
        {"kCmdSet_GetPhoneNumber_0x72", {0x72, 0x00}, {}, 600, {kNoRespond}},
        {"kCmdSet_getEmvCardData_0x2C", {0x2C, 0x00}, {}, 0, {}},
        // A swipe wait, like a card check, starts the card wait 0.2 s (+1 µs) after the acknowledgement.
        {"kCmdSet_StartSwipe_0xFA", {0xFA, 0x00}, {}, 130.200001, {kNoRespond}},
        {"kCmdSet_CancelCheckCard_0x7E", {0x7E, 0x00}, {"cancelCheckCard YES"}, 0, {}},
        {"kCmdSet_CancelCheckCard_0x7E", {0x7E, 0xF1}, {"cancelCheckCard NO"}, 0, {}},
        {"kCmdSet_EnableInputAmount_0x5C", {0x5C, 0x00}, {"enableInputAmount YES"}, 0, {}},
        {"kCmdSet_DisableInputAmount_0x5C", {0x5C, 0x00}, {"disableInputAmount YES"}, 0, {}},
        {"kCmdSet_CancelGetPhoneNumber_0x74", {0x74, 0x00}, {}, 0, {}},
        {"kCmdSet_CancelGetPhoneNumber_0x74", {0x74, 0xF1}, {"phoneNumber 196 ''"}, 0, {}},
        {"kCmdSet_SetAmount_0x04", {0x04, 0xF1}, {}, 0, {}},
        {"kCmdSet_APDU_Send_0x78", {0x00, 0xF1}, {"error 55 GlobalEmvEnum_ErrorType_CommError - Err00"}, 0, {}},
        {"kCmdSet_APDU_Send_0x78", {0x78, 0xF1}, {}, -1, {kNoRespond}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.sent) + " " + fnd::toHex(c.ack));
        sendOut(c.sent);
        // The first send is taken out here, and whatever the acknowledgement sets off is taken out
        // after it, so that a frame found later can be counted as a resend.
        link->takeSent();
        receive(0xF1, c.ack);
        link->takeSent();
        EXPECT_EQ(calls(), c.reports);
        // The long waits run from the acknowledgement and not from the send, so the clock is read
        // here.
        const auto at = fnd::Clock::now();
        if (c.waitedSeconds > 0) {
            advanceTo(at + fnd::fromSeconds(c.waitedSeconds));
            // Exactly at the deadline nothing has been reported yet; the outcome needs one more
            // latency. For 0x08 that is silence at 10 s and the report just after.
            EXPECT_TRUE(calls().empty());
            advance(kLatency);
            EXPECT_EQ(calls(), c.outcome);
            EXPECT_TRUE(link->takeSent().empty()) << "a long wait does not resend";
        } else {
            // 700 s outlasts the longest wait in the table, 600 s, so silence here proves that no
            // timer was left behind.
            advance(700s);
            EXPECT_EQ(calls(), c.outcome);
            // A finished wait sends nothing more, while a running resend timer must have sent the
            // command again.
            EXPECT_EQ(link->takeSent().empty(), c.waitedSeconds == 0);
        }
        engine->ResetTimerAndResetTempData();
    }
}

TEST_F(ZazuDadReplies, AcceptedCommandLeavesTheStateItsAnswerNeeds) {
    // The controller state right after the reader accepts the command in flight: idle once nothing more is
    // waited for, so that the next command is taken; still waiting while an answer is to come.
    struct Case {
        const char* sent;
        uint8_t status;
        int state;
    };
    // State 1 is idle, 2 still waits for an answer and 3 belongs to the two printing commands. The
    // status F5 does not change the outcome: 0x7C becomes idle with it as with 00, while 0x08 goes
    // on waiting.
    const Case kCases[] = {
        {"kCmdSet_ActiveSetAmount_0x7C", 0x00, 1},
        {"kCmdSet_ActiveSetAmount_0x7C", 0xF5, 1},
        {"kCmdSet_SetAmount_0x04", 0x00, 1},
        {"kCmdSet_StartEMV_0x86", 0x00, 1},
        {"kCmdSet_GetDataFromServer_0x12", 0x00, 1},
        {"kCmdSet_APDU_Send_0x78", 0x00, 1},
        {"kCmdSet_TerminalTime_0x80", 0x00, 1},
        {"kCmdSet_SelectApplicationList_0x06", 0x00, 1},
        {"kCmdSet_GetPhoneNumber_0x72", 0x00, 1},
        {"kCmdSet_getEmvCardData_0x2C", 0x00, 1},
        {"kCmdSet_CheckCardStatus_0x7A", 0x00, 2},  // idle once the card wait is armed, 0.2 s later
        {"kCmdSet_GetDeviceInfo_0x08", 0xF5, 2},
        {"kCmdSet_EnteringPin_0x0A", 0x00, 2},
        {"kCmdSet_PrintCommand_0x5E", 0x00, 3},
        {"kCmdSet_StartPrintingMode_0x52", 0x00, 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sent);
        sendOut(c.sent);
        link->takeSent();
        // The id is looked up from the name so that the acknowledgement matches the command in
        // flight. The result is dereferenced unchecked, so a name added to the table must be one
        // the lookup knows.
        const uint8_t id = *ZazuDad0Controller::getCmdIdByCmdName(c.sent);
        receive(0xF1, {id, c.status});
        EXPECT_EQ(host->lastState(), c.state);
        // Commands that still wait would otherwise be in flight when the next one is sent.
        engine->ResetTimerAndResetTempData();
        link->takeSent();
        calls();
    }
}

TEST_F(ZazuDadReplies, PhoneNumberAcknowledgementIdlesAndWaitsTenMinutes) {
    sendOut("kCmdSet_GetPhoneNumber_0x72");
    receive(0xF1, {0x72, 0x00});
    EXPECT_EQ(host->lastState(), 1);
    const auto t = engine->cmdTempData();
    // The timer is read right after this, so the test has to stop here if none was armed.
    ASSERT_TRUE(t.timerInfoDict);
    EXPECT_EQ(t.timerInfoDict->TimerDict_maxSecondToWait, 600.0f);
    // With no resends allowed, the request is not repeated while the phone number is being
    // entered; the wait just runs out.
    EXPECT_EQ(t.timerInfoDict->TimerDict_maxResendCount, 0);
}

TEST_F(ZazuDadReplies, CardCheckAcknowledgementArmsTheCardWait) {
    NEEDS_VIRTUAL_TIME();
    sendOut("kCmdSet_CheckCardStatus_0x7A");
    receive(0xF1, {0x7A, 0x00});
    link->takeSent();
    const auto acked = fnd::Clock::now();
    // The acknowledgement alone does not make the engine idle. Arming is put off by 0.2 s, and the
    // state changes one latency after that.
    advanceTo(acked + 200ms);
    EXPECT_NE(host->lastState(), 1) << "not yet armed";
    advance(kLatency);
    EXPECT_EQ(host->lastState(), 1);
    // The 130 s count from the arming, not from the acknowledgement, which is why the swipe row in
    // AcknowledgementStatuses expects about 130.2 s.
    const auto armed = fnd::Clock::now();
    advanceTo(armed + 130s);
    EXPECT_TRUE(calls().empty());
    advance(kLatency);
    EXPECT_EQ(calls(), Calls{kNoRespond});
    EXPECT_TRUE(link->takeSent().empty()) << "no resend during the card wait";
}

TEST_F(ZazuDadReplies, RefusalOfAnOrdinaryCommandReportsOnlyAfterItsLastResend) {
    NEEDS_VIRTUAL_TIME();
    const auto first = sendOut("kCmdSet_CheckCardStatus_0x7A");
    // Resends are still left at this point, so the refusal is passed over in silence and the timer
    // carries on.
    receive(0xF1, {0x7A, 0xF1});
    EXPECT_TRUE(calls().empty());
    // The eighth resend leaves 8 waits after the first send, and half a second more falls inside
    // the ninth wait. All nine sends are then out, but the timer has not yet given up with its own
    // report.
    advanceTo(first + 8 * (1s + kLatency) + 500ms);  // after the last resend
    EXPECT_EQ(countSent(0x7A), 9u);
    receive(0xF1, {0x7A, 0xF1});
    EXPECT_EQ(calls(), Calls{"error 56 GlobalEmvEnum_ErrorType_CommandNotAvailable 7A"});
    // The refusal ends the command, so the no-response report must not follow it.
    advance(60s);
    EXPECT_TRUE(calls().empty());
}

TEST_F(ZazuDadReplies, RefusedFirmwareQueryMeansThePlainFormat) {
    link->btv4Connected = true;
    // A peripheral is set because the second connected notice carries it; without one that notice
    // says nil, as in the firmware version test below.
    link->peripheral = std::make_shared<fnd::Object>();
    host->mode = 3;
    send("kCmdSet_CheckFirmwareVersion_0x50");
    // For this command F1 is an answer and not an error: the engine fills in command format 0 and
    // a product name itself, then reports the connection as though a version had arrived.
    receive(0xF1, {0x50, 0xF1});
    EXPECT_EQ(calls(), (Calls{"BTv4Connected", "BTv4Connected: peripheral"}));
    const auto info = engine->cmdTempData().unifiedDeviceInfoDict;
    EXPECT_EQ(info["commandFormat"].stringValue(), "0");
    EXPECT_EQ(info["productName"].stringValue(), "ZazuDad0");
}

TEST_F(ZazuDadReplies, AcceptedPowerOffResetsAndSendsItAgain) {
    host->mode = 3;
    send("kCmdSet_PowerOff_0x34", {});
    advance(1ms);
    // The first power-off is taken out here, so the single 0x34 found at the end is the one sent
    // after the reset.
    link->takeSent();
    receive(0xF1, {0x34, 0x00});
    advance(1ms);
    EXPECT_EQ(link->sentIDs(), std::vector<uint8_t>{0x34});
}

TEST_F(ZazuDadReplies, StartUpReplyReportsTheClassicConnection) {
    link->btv2Connected = true;
    receive(0x66, {});
    EXPECT_EQ(calls(), Calls{"BTv2Connected"});
    // Handling the start-up reply also clears the link's peripherals, once.
    EXPECT_EQ(link->clearedPeripherals, 1);
    link->btv2Connected = false;
    receive(0x66, {});
    // Without the classic connection no handler takes 0x66, and it ends in the same error as the
    // echoed host command above.
    EXPECT_EQ(calls(), Calls{"error 57 GlobalEmvEnum_ErrorType_Unknown - Unknown command status 1000 WP1"});
}

// ----- Pieces -----

TEST_F(ZazuDadReplies, PiecesAreJoinedInOrderAndReportedOnce) {
    engine->updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.currCmdName = "kCmdSet_StartEMV_0x86"; });
    // A piece starts with the total and its own number, counted from 1, and the content follows.
    receive(0x0F, {0x03, 0x01, 0xA1, 0xA2});
    receive(0x0F, {0x03, 0x01, 0xA1, 0xA2});  // repeated piece
    receive(0x0F, {0x03, 0x02, 0xB1});
    EXPECT_TRUE(calls().empty());
    // The third of three pieces completes the reply. The repeated first piece must not be joined
    // twice, so the text is A1A2, B1, C1C2.
    receive(0x0F, {0x03, 0x03, 0xC1, 0xC2});
    EXPECT_EQ(calls(), Calls{"onlineProcess A1A2B1C1C2"});
    // A finished reply leaves its id negated as the piece number, here -0x0F. This mark is what
    // lets a late copy of the same reply be recognised and dropped.
    EXPECT_EQ(engine->cmdTempData().currCmdPieceNum, -15);
    EXPECT_EQ(acks().size(), 4u) << "every piece is acknowledged, the repeat too";
    receive(0x0F, {0x01, 0x01, 0xD1});
    EXPECT_TRUE(calls().empty()) << "the same reply again is dropped until a reset";
}

TEST_F(ZazuDadReplies, GapInPiecesEndsTheCommandFourSecondsAfterTheLastPiece) {
    NEEDS_VIRTUAL_TIME();
    sendOut("kCmdSet_StartEMV_0x86");
    receive(0x0F, {0x03, 0x01, 0xA1});
    const auto last = fnd::Clock::now();
    // Piece 3 is not joined to piece 1, so no partial content is reported as an online request.
    receive(0x0F, {0x03, 0x03, 0xC1});  // skips piece 2
    advanceTo(last + 4s);
    EXPECT_TRUE(calls().empty());
    // The wait between pieces is 4 s and ends with the no-response report, well before the nine
    // sends of an unanswered command would have run out.
    advance(kLatency);
    EXPECT_EQ(calls(), Calls{kNoRespond});
}

TEST_F(ZazuDadReplies, SinglePieceReplies) {
    struct Case {
        uint8_t id;
        fnd::Bytes data;
        Calls reports;
        int32_t pieceNum;
    };
    // A completed reply leaves its negated id, so 0x19 gives -25. 0x1B and 0x17 make no report,
    // and the piece number is the one sign that they were taken. Empty content differs by id: 0x2D
    // reports an empty card data text and leaves -10000, while 0x0F is passed over and leaves 0.
    const Case kCases[] = {
        {0x19, {0x01, 0x01, 0x9F, 0x02}, {"reversal 9F02"}, -0x19},
        {0x15, {0x01, 0x01, 0x01}, {"batch 01"}, -0x15},
        {0x93, {0x01, 0x01, 0x02}, {"batch 02"}, -0x93},
        {0x4D, {0x01, 0x01, 0x03}, {"batch 03"}, -0x4D},
        {0x95, {0x01, 0x01, 0x04}, {"onlineProcess 04"}, -0x95},
        {0x97, {0x01, 0x01, 0x05}, {"onlineProcess 05"}, -0x97},
        {0x1B, {0x01, 0x01, 0x06}, {}, -0x1B},
        {0x17, {0x01, 0x01, 0x07}, {}, -0x17},
        {0x2D, {0x01, 0x01, 0x5A, 0x01}, {"emvCardData '5A01'"}, -0x2D},
        {0x2D, {}, {"emvCardData ''"}, -10000},
        {0x0F, {}, {}, 0},
        // A one-byte reply completes at once with no content, not with an earlier reply's text.
        {0x19, {0x01}, {"reversal "}, -0x19},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(int(c.id));
        // An older text is planted before each reply, so a handler that reported leftovers instead
        // of its own content would show it.
        engine->updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.tlvHexString = "5A08476173"; });
        receive(c.id, c.data);
        EXPECT_EQ(calls(), c.reports);
        EXPECT_EQ(engine->cmdTempData().currCmdPieceNum, c.pieceNum);
        // Id 0x19 appears twice in the table; without the reset, the mark of the first would make
        // the engine drop the second.
        engine->ResetTimerAndResetTempData();
    }
}

TEST_F(ZazuDadReplies, ApduResponses) {
    struct Case {
        bool sentWithPkcs7;
        std::vector<fnd::Bytes> pieces;
        Calls reports;
    };
    // The second byte counts the content: 02 stands for the bytes 90 00, and the report repeats
    // that length.
    const fnd::Bytes plain = withCheckByte({0x00, 0x02, 0x90, 0x00});
    // The leading 0x80 sends the reply to the PKCS7 report even when the command went out without
    // padding. A command sent with padding gets that report for a plain reply too.
    const fnd::Bytes padded = withCheckByte({0x80, 0x10, 0x6A, 0x82});
    auto piece = [](uint8_t total, uint8_t n, fnd::ByteView part) {
        fnd::Bytes p(2 + part.size());
        p[0] = total;
        p[1] = n;
        std::copy(part.begin(), part.end(), p.begin() + 2);
        return p;
    };
    fnd::Bytes wrong = plain;
    // Flipping the last byte spoils the check byte and leaves the length and content intact, so
    // the error can come from the check alone.
    wrong.back() ^= 0xFF;
    // With its check byte the plain reply has five bytes. The split case cuts it into two and
    // three, so the check can only pass on the joined content. Empty content, whether a bare frame
    // or a piece with nothing in it, is reported as a failed exchange and not as an error. Content
    // with no length byte is an error, even with a valid check byte.
    const Case kCases[] = {
        {false, {piece(1, 1, plain)}, {"apdu YES '9000' 2"}},
        {true, {piece(1, 1, plain)}, {"apduPkcs7 YES '9000'"}},
        {false, {piece(1, 1, padded)}, {"apduPkcs7 YES '6A82'"}},
        {false, {piece(2, 1, fnd::ByteView(plain).first(2)), piece(2, 2, fnd::ByteView(plain).subspan(2))},
         {"apdu YES '9000' 2"}},
        {false, {piece(1, 1, wrong)}, {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 7"}},
        {false, {piece(1, 1, withCheckByte({0x00}))}, {"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 7"}},
        {false, {fnd::Bytes{}}, {"apdu NO '' 0"}},
        {true, {fnd::Bytes{}}, {"apduPkcs7 NO ''"}},
        {false, {piece(1, 1, {})}, {"apdu NO '' 0"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.reports.front());
        if (c.sentWithPkcs7) engine->sendApduWithPkcs7Padding("00A4040000");
        else engine->sendApdu("00A4040000", 5);
        settle();
        for (const auto& p : c.pieces) receive(0x79, p);
        EXPECT_EQ(calls(), c.reports);
        if (c.reports.front().starts_with("apdu")) {
            // A reported exchange leaves -10000 and not the negated id that other replies leave.
            // The prefix test matches both APDU reports and skips the error cases.
            EXPECT_EQ(engine->cmdTempData().currCmdPieceNum, -10000);
        }
        engine->ResetTimerAndResetTempData();
    }
}

TEST_F(ZazuDadReplies, ApplicationList) {
    NEEDS_VIRTUAL_TIME();
    sendOut("kCmdSet_StartEMV_0x86");
    // The four leading bytes are piece 1 of 1, then three records in total and record number 3;
    // the name follows them.
    fnd::Bytes longName{0x01, 0x01, 0x03, 0x03};
    for (int i = 0; i < 45; ++i) longName.push_back(uint8_t('A' + i % 26));
    // Record 1 has no name and is left out of the list, though it still counts towards the three.
    receive(0x07, {0x01, 0x01, 0x03, 0x01});
    // The name ends at the zero byte, so the X after it is not shown.
    receive(0x07, {0x01, 0x01, 0x03, 0x02, 'V', 'I', 'S', 'A', 0x00, 'X'});
    // Record 2 has already been taken, so this name must not replace VISA or complete the list.
    receive(0x07, {0x01, 0x01, 0x03, 0x02, 'D', 'U', 'P'});  // a repeated record
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(engine->cmdTempData().timerInfoDict.has_value());
    // Between records the engine waits 2 s for the next one, shorter than the 4 s between pieces.
    EXPECT_EQ(engine->cmdTempData().timerInfoDict->TimerDict_maxSecondToWait, 2.0f);
    receive(0x07, longName);
    // The 45 letters are cut to 40: the alphabet once, then A to N.
    EXPECT_EQ(calls(), Calls{"selectApplication [VISA] [ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN]"});
    // The list keeps its own piece number, and the finished mark is again the negated id.
    EXPECT_EQ(engine->cmdTempData().currCmdPieceNumForSelectApplication, -7);

    // The length is checked even after the list is complete, so this frame is reported and not
    // dropped as a repeat.
    receive(0x07, {0x01, 0x01, 0x05});  // too short to hold a record
    EXPECT_EQ(calls(), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError - DataLengthNotMatch 07"});
}

// ----- Firmware version and gates -----

TEST_F(ZazuDadReplies, FirmwareVersionOpensTheGates) {
    struct Case {
        fnd::Bytes data;
        const char* version;
        bool gate334, gate356, gate358;
    };
    // Bytes 6 and 7 hold the major and minor parts, written with at least two digits: 03 22 is 3
    // and 34, hence "03.34". A ninth byte is ignored. Minor 57 opens the 3.56 gate but not the
    // 3.58 one. Seven bytes are too few to hold a version.
    const Case kCases[] = {
        {{0, 0, 0, 0, 0, 0, 0x03, 0x22}, "03.34", true, false, false},
        {{0, 0, 0, 0, 0, 0, 0x03, 0x3A, 0xFF}, "03.58", true, true, true},
        // Minor 100 is after minor 58: the parts compare as numbers, not the text as the decimal 3.1.
        {{0, 0, 0, 0, 0, 0, 0x03, 0x64}, "03.100", true, true, true},
        {{0, 0, 0, 0, 0, 0, 0x0A, 0x00}, "10.00", true, true, true},
        {{0, 0, 0, 0, 0, 0, 0x03, 0x39}, "03.57", true, true, false},
        {{0, 0, 0, 0, 0, 0, 0x03}, "0", false, false, false},
    };
    for (const auto& c : kCases) {
        // There is no reset between the cases, so the short reply at the end also shows that a
        // known version falls back to "0" and closes gates that were open.
        receive(0x51, c.data);
        EXPECT_EQ(engine->cmdTempData().unifiedDeviceInfoDict["firmwareVersion"].stringValue(), c.version);
        EXPECT_EQ(engine->isZazuDad0FirmwareSupportMoreParameter("3.34", "amount type"), c.gate334) << c.version;
        EXPECT_EQ(engine->isZazuDad0FirmwareSupportMoreParameter("3.56", "timeoutTlvData"), c.gate356) << c.version;
        EXPECT_EQ(engine->isZazuDad0FirmwareSupportMoreParameter("3.58", "amountTlvData"), c.gate358) << c.version;
    }
    EXPECT_TRUE(calls().empty()) << "no connected notice on audio";
}

TEST_F(ZazuDadReplies, FirmwareVersionBringsTheConnectedNoticeOfTheLink) {
    const fnd::Bytes data{0, 0, 0, 0, 0, 0, 0x03, 0x22};
    link->btv2Connected = true;
    receive(0x51, data);
    EXPECT_EQ(calls(), Calls{"BTv2Connected"});
    link->btv2Connected = false;
    link->btv4Connected = true;
    receive(0x51, data);
    // No peripheral was set on the link, so the second notice carries nil.
    EXPECT_EQ(calls(), (Calls{"BTv4Connected", "BTv4Connected: nil"}));
}

// ----- Reports -----

TEST(ZazuDad0Battery, VoltageToPercentage) {
    // The scale is not linear: from 3.5 to 3.6 V it rises by 5, and from there to 3.701 V by 30.
    // Text that is not a number counts as 0.
    const std::pair<const char*, const char*> kCases[] = {
        {"3.402", "0"}, {"3.5", "0"}, {"3.6", "5"}, {"4.044", "95"}, {"4.05", "100"}, {"abc", "0"}, {"3.701", "35"}};
    for (const auto& [volts, percent] : kCases)
        EXPECT_EQ(ZazuDad0Controller::batteryVoltageToPercentage(volts), percent) << volts;
}

TEST_F(ZazuDadReplies, DelayedWrappersCoalesceAndCarryTheLastValues) {
    NEEDS_VIRTUAL_TIME();
    auto storeResult = [&](int result) {
        // The result is stored and the report scheduled together on the decoder thread. The report
        // reads the stored value when it fires, not when it is scheduled.
        onDecoder([&, result] {
            engine->updateCmdTempData([result](ZazuDad0_CmdTempData& t) {
                t.tempTransactionResultData.set("TransactionResult", result);
            });
            engine->scheduleDelayedReport("performSelector_onReturnTransactionResult", 0.2);
        });
    };
    storeResult(72);
    advance(100ms);
    // Scheduling the same report again replaces the pending one and starts its 0.2 s afresh. The
    // first would have been due 100 ms after this point; the second is due at 200 ms and carries
    // 75.
    storeResult(75);
    advance(200ms);
    EXPECT_TRUE(calls().empty());
    advance(kLatency);
    EXPECT_EQ(calls(), Calls{"transactionResult 75 0"});

    engine->updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.tlvHexString = "5F2002"; });
    // With a delay of 0 the report arrives without the clock being advanced, and the text it used
    // is emptied afterwards.
    onDecoder([&] { engine->scheduleDelayedReport("performSelector_onRequestVerifyID", 0); });
    EXPECT_EQ(calls(), Calls{"verifyID 5F2002"});
    EXPECT_EQ(engine->cmdTempData().tlvHexString, "");

    engine->updateCmdTempData([](ZazuDad0_CmdTempData& t) {
        t.tempEncryptDataResult = "ABCD";
        t.tempEncryptDataKsn = "FFFF01";
        t.deviceInfo.set("batteryPercentage", "50");
    });
    onDecoder([&] {
        // Reports with different names do not replace each other: both come after the same 0.5 s,
        // in the order in which they were scheduled.
        engine->scheduleDelayedReport("performSelector_onReturnEncryptDataResult", 0.5);
        engine->scheduleDelayedReport("performSelector_onReturnDeviceInfo", 0.5);
    });
    advance(500ms + kLatency);
    EXPECT_EQ(calls(), (Calls{"encryptData ABCD FFFF01", "deviceInfo 1"}));
}

TEST_F(ZazuDadReplies, ReportsArriveOnTheMainThread) {
    receive(0x19, {0x01, 0x01, 0x01});
    // The lock is needed because the delegate's record is also written from outside the test.
    std::lock_guard g(delegate->lock);
    ASSERT_EQ(delegate->threads.size(), 1u);
    // The reply is decoded on another thread, so its report has to be handed over to the main one.
    EXPECT_EQ(delegate->threads[0], fnd::Thread::main().name());
}

TEST_F(ZazuDadReplies, DelegateWithoutMethodsMissesReportsAndTheEngineCarriesOn) {
    // This delegate overrides nothing, so the reports made to it have no effect.
    auto quiet = std::make_shared<ZazuDad0ControllerDelegate>();
    engine->setDelegate(quiet);
    receive(0x19, {0x01, 0x01, 0x01});
    receive(0x01, {});
    EXPECT_TRUE(delegate->take().empty());
    // The first reply would leave -0x19 as its mark. The unknown frame after it resets the engine,
    // so 0 shows that both were processed although no one took the reports.
    EXPECT_EQ(engine->cmdTempData().currCmdPieceNum, 0);
}

}  // namespace
}  // namespace zenta::testing
