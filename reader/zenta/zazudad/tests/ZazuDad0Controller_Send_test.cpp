// Sending, resending and time-outs of the ZazuDad engine against a recording link, in virtual time.
#include "reader/zenta/zazudad/tests/ZazuDad0TestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;

class ZazuDadSend : public ZazuDadFixture {};

// Each row of the resend table: n resends of wait w (single precision), so n + 1 sends with check k at
// k × (w + 1 µs) after the first frame went out, the outcome at check n + 1 and nothing before it.
TEST_F(ZazuDadSend, ResendTableCountsSpacingAndOutcome) {
    // Frame times are compared for equality further down, which only a clock moved by the test
    // itself can satisfy.
    NEEDS_VIRTUAL_TIME();
    struct Case {
        const char* name;
        int resends;
        float wait;
        // State the host shows once the first frame is out: 1 for the power-off, 3 for the two
        // printing rows and 2 for the rest. After the time-out it is 1 in every row.
        int state;
        Calls outcome;
    };
    const std::string noRespond = "error 55 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond";
    // Waits are kept as float because the comparison is exact: float(0.1 + 1.0) is about
    // 1.10000002 s, some 24 ns more than 1.1 s, and that excess grows with each resend.
    const Case kCases[] = {
        {"kCmdSet_CheckCardStatus_0x7A", 8, 1.0f, 2, {noRespond}},
        {"kCmdSet_StartSwipe_0xFA", 8, 1.0f, 2, {noRespond}},
        {"kCmdSet_GetDeviceInfo_0x08", 8, 1.0f, 2, {noRespond}},
        {"kCmdSet_APDU_Send_0x78", 7, float(0.1 + 1.0), 2, {noRespond}},
        {"kCmdSet_PowerOff_0x34", 3, float(0.1 + 1.0), 1, {}},
        {"kCmdSet_StartUp_0x55", 2, 1.0f, 2,
         {"error 62 GlobalEmvEnum_ErrorType_BTv4FailToStart: Startup command no response"}},
        {"kCmdSet_KeyInjection_0x90", 5, 2.0f, 2, {noRespond}},
        {"kCmdSet_encryptData_0x42", 5, 2.0f, 2, {noRespond}},
        {"kCmdSet_PrintCommand_0x5E", 2, 3.5f, 3, {"error 55 GlobalEmvEnum_ErrorType_CommError - PrinterNoRespond"}},
        {"kCmdSet_StartPrintingMode_0x52", 7, float(0.1 + 1.0), 3, {noRespond}},
        {"kCmdSet_CancelCheckCard_0x7E", 7, float(0.1 + 1.0), 2, {"cancelCheckCard NO"}},
        {"kCmdSet_CancelGetPhoneNumber_0x74", 7, float(0.1 + 1.0), 2, {"phoneNumber 196 ''"}},
        {"kCmdSet_EnableInputAmount_0x5C", 7, float(0.1 + 1.0), 2, {"enableInputAmount NO"}},
        {"kCmdSet_DisableInputAmount_0x5C", 7, float(0.1 + 1.0), 2, {"disableInputAmount NO"}},
        {"kCmdSet_EnteringPin_0x0A", 7, float(0.1 + 1.0), 2,
         {"error 55 GlobalEmvEnum_ErrorType_CommError - Do not receive PIN result."}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // sendOut() expects exactly one recorded frame, so each pass has to start with an empty
        // list; the takeSent() calls below see to that.
        const fnd::TimePoint first = sendOut(c.name);
        EXPECT_EQ(host->lastState(), c.state);
        const fnd::Duration period = fnd::fromSeconds(double(c.wait)) + kLatency;
        // Stops one latency short of the last check. With 8 resends of 1 s the period is 1.000001
        // s and the outcome falls at 9 periods, 9.000009 s after the first frame; at 9.000008 s
        // all nine frames are out and nothing may be reported yet.
        advanceTo(first + (c.resends + 1) * period - kLatency);
        EXPECT_TRUE(calls().empty());
        const auto sent = link->takeSent();
        ASSERT_EQ(sent.size(), size_t(c.resends + 1));
        for (int k = 1; k <= c.resends; ++k) {
            EXPECT_TRUE(sent[size_t(k)].isResend);
            // Check k only decides to resend; the frame itself then waits the 0.12 s send delay, a
            // second deadline with a latency of its own. For k = 1 and a wait of 1 s that gives
            // 1.120002 s.
            EXPECT_EQ(sent[size_t(k)].at - first, k * period + fnd::fromSeconds(0.12) + kLatency);
        }
        advance(kLatency);
        EXPECT_EQ(calls(), c.outcome);
        EXPECT_EQ(engine->cmdTempData().currCmdID, 0);
        EXPECT_EQ(host->lastState(), 1);
        // Far longer than the largest wait in the table, 3.5 s, so a timer still armed after the
        // time-out would show up as another frame or report.
        advance(30s);
        EXPECT_TRUE(link->takeSent().empty());
        EXPECT_TRUE(calls().empty());
    }
}

TEST_F(ZazuDadSend, SendDelayAndTransportFollowTheMode) {
    NEEDS_VIRTUAL_TIME();
    struct Case {
        int mode;
        // Delay before the first frame and before a resend. LE sends the first frame at once but
        // still holds a resend back by 0.05 s.
        fnd::Duration first, resend;
    };
    const Case kCases[] = {{1, fnd::fromSeconds(0.12), fnd::fromSeconds(0.12)},
                           {2, fnd::fromSeconds(0.12), fnd::fromSeconds(0.12)},
                           {3, fnd::Duration::zero(), fnd::fromSeconds(0.05)}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        host->mode = c.mode;
        const auto start = fnd::Clock::now();
        send("kCmdSet_CheckCardStatus_0x7A", {0x10, 0x20});
        advance(c.first + kLatency);
        ASSERT_EQ(link->sent.size(), 1u);
        EXPECT_EQ(link->sent[0].mode, c.mode);
        // A zero delay sets no deadline, so no latency is added: the LE frame carries the very
        // start time, while the other two modes show 0.120001 s.
        EXPECT_EQ(link->sent[0].at - start, c.first == fnd::Duration::zero() ? fnd::Duration::zero() : c.first + kLatency);
        EXPECT_EQ(link->sent[0].data, (fnd::Bytes{0x10, 0x20}));
        advance(1s + kLatency + c.resend + kLatency);
        ASSERT_EQ(link->sent.size(), 2u);
        // The wait of 1 s and the resend delay are two deadlines in a row, each with its latency:
        // 1.120002 s for modes 1 and 2, 1.050002 s for LE.
        EXPECT_EQ(link->sent[1].at - link->sent[0].at, 1s + kLatency + c.resend + (c.resend.count() ? kLatency : 0ns));
        // Ends the resend timer before the mode changes; otherwise a late resend would be counted
        // in the next row, which expects exactly one frame.
        engine->ResetTimerAndResetTempData();
        link->takeSent();
    }
    // The classic Bluetooth request names the defaults and leaves out an empty payload.
    ASSERT_GE(link->btv2Requests.size(), 1u);
    // The mode 2 row left two requests here, since takeSent() does not empty this list. The front
    // one is the first send, the other its resend.
    const auto& request = link->btv2Requests.front();
    EXPECT_EQ(request["cCmdID"].intValue(), 0x7A);
    EXPECT_EQ(request["blockSize"].intValue(), -1);
    EXPECT_EQ(request["sendNextBlockDelay"].doubleValue(), -1.0);
    host->mode = 2;
    link->btv2Requests.clear();
    send("kCmdSet_PowerOff_0x34", {});
    // Long enough for the 0.12 s delay and short of the first check, which a power-off makes 1.1 s
    // after its frame, so a single request is expected.
    advance(1s);
    ASSERT_EQ(link->btv2Requests.size(), 1u);
    EXPECT_FALSE(link->btv2Requests[0].contains("data"));
}

// Both commands carry the id 0x90, so the choice has to rest on the command's name: the OTA one
// drops the response when the characteristic is there, the key injection keeps it. On LE the first
// frame goes out at once, so the second command does not replace it.
TEST_F(ZazuDadSend, FirmwareUpdateWritesWithoutResponseWhenTheReaderOffersIt) {
    host->mode = 3;
    for (bool offered : {false, true}) {
        link->writeWithoutResponse = offered;
        send("kCmdSet_OTA_0x90", {0x01});
        send("kCmdSet_KeyInjection_0x90", {0x01});
        advance(1ms);
        const auto sent = link->takeSent();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].isWithResponse, !offered);
        EXPECT_TRUE(sent[1].isWithResponse);
        engine->ResetTimerAndResetTempData();
    }
}

// Four frames are the first send and the three resends of the power-off row; with waits of 1.1 s
// the whole run ends within 5 s. The disconnect counter is not reset between the passes, so audio
// has to come first for the expected 0 and then 1.
TEST_F(ZazuDadSend, PowerOffTimeOutIsSilentOnAudioAndDisconnectsOnLe) {
    NEEDS_VIRTUAL_TIME();
    for (int mode : {1, 3}) {
        host->mode = mode;
        engine->BTv4PowerOff();
        advance(20s);
        EXPECT_EQ(link->takeSent().size(), 4u);
        EXPECT_TRUE(calls().empty());
        EXPECT_EQ(link->disconnects, mode == 3 ? 1 : 0);
    }
}

TEST_F(ZazuDadSend, NothingIsSentAfterAReset) {
    NEEDS_VIRTUAL_TIME();
    // A first send still waiting for its delay.
    send("kCmdSet_GetDeviceInfo_0x08");
    engine->ResetTimerAndResetTempData();
    advance(1s);
    EXPECT_TRUE(link->takeSent().empty());
    // Resends of a command reset between two checks.
    sendOut("kCmdSet_GetDeviceInfo_0x08");
    // The first check comes 1.000001 s after the frame and its resend at 1.120002 s; the second
    // check is due only after 2 s. At 1.5 s two frames are out and the reset falls between two
    // checks.
    advance(1500ms);
    EXPECT_EQ(link->takeSent().size(), 2u);
    engine->ResetTimerAndResetTempData();
    // Undisturbed, the nine sends and the time-out would be over about 9 s after the first frame,
    // so 60 s would reveal any timer that survived the reset.
    advance(60s);
    EXPECT_TRUE(link->takeSent().empty());
    EXPECT_TRUE(calls().empty());
}

TEST_F(ZazuDadSend, ACommandGivenBeforeTheLastOneWentOutReplacesIt) {
    NEEDS_VIRTUAL_TIME();
    // The amount set ahead, then a card check at once: the scratch record holds the card check only, so
    // it goes once; the amount stays kept for the reader's request.
    for (int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        host->mode = mode;
        ASSERT_TRUE(engine->setAmount("12.50", "", "156", 89, fnd::Array{136}));
        // Nothing settles between the two calls, and that is needed on LE: without a send delay,
        // the first command would go out before the second could replace it.
        engine->checkCard();
        // Covers the 0.12 s delay but ends before the card check's first wait of 1 s, so no resend
        // mixes in.
        advance(500ms);
        const auto sent = link->takeSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].id, 0x7A);
        EXPECT_EQ(sent[0].data, fnd::Bytes{0x10});
        EXPECT_EQ(host->lastState(), 2);
        EXPECT_FALSE(engine->cmdTempData().presetAmountCmdData.empty());
        engine->resetZazuDad0Controller();
    }
}

TEST_F(ZazuDadSend, AcknowledgementFramesArmNoTimer) {
    NEEDS_VIRTUAL_TIME();
    receive(0x21, {0x01});  // a display request: acknowledged, no command in flight
    // In this same default mode a command waits 0.12 s for its first send; the acknowledgement is
    // out within 1 ms, so it skips that delay. Its payload is the id being answered followed by a
    // status byte of 0x00.
    advance(1ms);
    auto sent = link->takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0xF1);
    EXPECT_EQ(sent[0].data, (fnd::Bytes{0x21, 0x00}));
    EXPECT_FALSE(sent[0].isResend);
    advance(60s);
    EXPECT_TRUE(link->takeSent().empty());
    // The mark belongs to the one frame just sent and must not linger in the scratch record for
    // the next command.
    EXPECT_FALSE(engine->cmdTempData().isJustSendAck);
}

TEST_F(ZazuDadSend, ForcedDisconnectGoesWithoutTimerOrStateChange) {
    NEEDS_VIRTUAL_TIME();
    // The number of recorded states is compared, not the last one, so that setting the same state
    // again would be noticed too.
    const auto statesBefore = host->states.size();
    engine->forceDisconnectBTv2_OldCmdFormat();
    advance(60s);
    const auto sent = link->takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x60);
    EXPECT_EQ(sent[0].data, fnd::Bytes{0x10});
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(host->states.size(), statesBefore);
}

TEST_F(ZazuDadSend, ForcedDisconnectEndsTheTimerOfTheCommandInFlight) {
    NEEDS_VIRTUAL_TIME();
    sendOut("kCmdSet_GetDeviceInfo_0x08");
    engine->forceDisconnectBTv2_OldCmdFormat();
    advance(60s);
    // One 0x08 and no more: its eight resends and its time-out report are both gone once the
    // disconnect is sent.
    EXPECT_EQ(link->sentIDs(), (std::vector<uint8_t>{0x08, 0x60}));
    EXPECT_TRUE(calls().empty());
}

TEST_F(ZazuDadSend, SendCheckRefusals) {
    EXPECT_FALSE(engine->isPassedCheckingBeforeSendCommand("kCmdSet_NoSuchCommand_0x00"));
    EXPECT_EQ(calls(), Calls{"error 55 GlobalEmvEnum_ErrorType_CommError: Err_URCID_1"});
    // A refused name must not get into the scratch record, which still describes no command.
    EXPECT_EQ(engine->cmdTempData().currCmdName, "");

    host->mode = 3;
    link->bluetoothOff = true;
    EXPECT_FALSE(engine->isPassedCheckingBeforeSendCommand("kCmdSet_GetDeviceInfo_0x08"));
    EXPECT_EQ(calls(), Calls{"enableBluetooth"});
    link->bluetoothOff = false;

    // A released link is claimed again.
    link->released = true;
    link->clientCode = 0;
    EXPECT_TRUE(engine->isPassedCheckingBeforeSendCommand("kCmdSet_GetDeviceInfo_0x08"));
    EXPECT_EQ(link->clientCode, 7);
    EXPECT_TRUE(link->hasDelegate());
}

TEST_F(ZazuDadSend, DuplicateCheckReadsTheLastFourHistoryEntries) {
    struct Case {
        const char* name;
        std::vector<int> history;
        uint8_t resendByte;
        bool duplicate;
    };
    // A duplicate needs a non-zero resend byte and the last four ids in the order id, 0xF1, id,
    // id. In the second row the leading 0x33 lies outside those four and is ignored; three entries
    // are too few. The last two rows match the pattern yet give false, as 0x21 and 0x0F are
    // exempt.
    const Case kCases[] = {
        {"kCmdSet_PowerOffIcc_0x29", {0x29, 0xF1, 0x29, 0x29}, 1, true},
        {"kCmdSet_PowerOffIcc_0x29", {0x33, 0x29, 0xF1, 0x29, 0x29}, 2, true},
        {"kCmdSet_PowerOffIcc_0x29", {0x29, 0xF1, 0x29, 0x29}, 0, false},
        {"kCmdSet_PowerOffIcc_0x29", {0xF1, 0x29, 0x29}, 1, false},
        {"kCmdSet_PowerOffIcc_0x29", {0x29, 0x29, 0x29, 0x29}, 1, false},
        {"kCmdSet_PowerOffIcc_0x29", {0x29, 0xF1, 0x27, 0x29}, 1, false},
        {"kCmdSet_DisplayMessage_0x21", {0x21, 0xF1, 0x21, 0x21}, 1, false},
        {"kCmdSet_onRequestOnlineProcess_0x0F", {0x0F, 0xF1, 0x0F, 0x0F}, 1, false},
    };
    for (const auto& c : kCases) {
        link->history.clear();
        // Entries hold the id alone, without the received or acknowledged marks that the recording
        // link adds, so the verdict has to come from the ids.
        for (int id : c.history) link->history.push_back(fnd::Dictionary{{"cCmdID", id}});
        EXPECT_EQ(engine->isReceivedDuplicatedCmd(c.name, c.resendByte), c.duplicate) << c.name;
    }
}

TEST(ZazuDad0FormatProtocol, TableLookups) {
    // An id without an entry gives an empty name and an unknown name gives no id. Going from id to
    // name can lose information, because several commands share an id, such as enabling and
    // disabling the amount input with 0x5C.
    EXPECT_EQ(ZazuDad0_FormatProtocol::GetCmdSetDict().size(), 99u);
    EXPECT_EQ(ZazuDad0_FormatProtocol::getCmdNameByCmdID(0x00), "");
    EXPECT_EQ(ZazuDad0_FormatProtocol::getCmdNameByCmdID(0x99), "");
    EXPECT_EQ(ZazuDad0_FormatProtocol::getCmdNameByCmdID(0x23), "kCmdSet_ClearDisplayMessage_23");
    EXPECT_EQ(ZazuDad0_FormatProtocol::getCmdNameByCmdID(0x66), "kCmdSet_StartUp_0x66");
    EXPECT_EQ(ZazuDad0_FormatProtocol::getCmdIdByCmdName("kCmdSet_DisableInputAmount_0x5C"), 0x5C);
    EXPECT_FALSE(ZazuDad0_FormatProtocol::getCmdIdByCmdName("kCmdSet_Unknown"));
    // Every name's suffix is its id.
    for (const auto& e : ZazuDad0_FormatProtocol::entries()) {
        const std::string name = e.name;
        // Two characters are compared because not every name has the 0x prefix: the one for 0x23
        // ends in plain _23.
        EXPECT_EQ(fnd::toHex(fnd::Bytes{e.id}), name.substr(name.size() - 2)) << name;
    }
}

TEST(ZazuDad0CmdTempData, FreshRecordAndClearing) {
    ZazuDad0_CmdTempData t;
    EXPECT_EQ(t.tempCheckCardTimeout, 120);
    t.currCmdName = "kCmdSet_GetDeviceInfo_0x08";
    t.currCmdID = 0x08;
    t.currCmdPieceNum = -15;
    t.presetAmountCmdData = {1};
    t.unifiedDeviceInfoDict.set("firmwareVersion", "03.58");
    // Clears what describes the current command only. The amount set ahead and the collected
    // device information outlive it, since they are needed across commands; the amount has its own
    // clearing call.
    t.clearCmdTempData();
    EXPECT_EQ(t.currCmdID, 0);
    EXPECT_EQ(t.currCmdName, "");
    EXPECT_EQ(t.currCmdPieceNum, 0);
    EXPECT_EQ(t.presetAmountCmdData, fnd::Bytes{1});
    EXPECT_EQ(t.unifiedDeviceInfoDict["firmwareVersion"].stringValue(), "03.58");
    t.clearPresetAmountData();
    EXPECT_TRUE(t.presetAmountCmdData.empty());
}

}  // namespace
}  // namespace zenta::testing
