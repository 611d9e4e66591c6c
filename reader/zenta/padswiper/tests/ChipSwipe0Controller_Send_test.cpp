// The command table, the delay table, the send check, output frequencies, waits with resends and the
// time-out outcomes of the older ChipSwipe core, against a recording link in virtual time.
#include "reader/zenta/padswiper/tests/ChipSwipe0TestSupport.h"

namespace zenta::testing {
namespace {

using namespace std::chrono_literals;
const std::string kNoRespond = "error 55 GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond";

TEST(ChipSwipe0FormatProtocol, TableNamesAndLookups) {
    const fnd::Dictionary table = ChipSwipe0_FormatProtocol::GetCmdSetDict();
    EXPECT_EQ(table.size(), 82u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    for (const auto& key : table.keys()) EXPECT_EQ(key.rfind("kCmdSet_", 0), 0u) << key;
    for (const auto& [name, id] : ChipSwipe0_FormatProtocol::entries()) {
        // The hex digits at the end of a name repeat its id.
        const auto digits = name.substr(name.size() - 2);
        // Taking the last two characters also covers names written without 0x, such as the one
        // ending in _23.
        EXPECT_EQ(std::stoi(std::string(digits), nullptr, 16), id) << name;
    }
    struct Case {
        const char* name;
        std::optional<uint8_t> id;
    };
    // Two names share 0x87, so looking up a name by id is not the inverse of looking up an id by
    // name: 0x87 gives only the StartEMVResult name. Failed lookups differ too: an unknown name
    // gives no value, an unknown id an empty string.
    const Case kNames[] = {{"kCmdSet_StartEmvWithOtherData_0x87", 0x87},
                           {"kCmdSet_StartEMVResult_0x87", 0x87},
                           {"kCmdSet_ClearDisplayMessage_23", 0x23},
                           {"kCmdSet_GetNewDeviceInfo_0x50", std::nullopt},
                           {"kCmdSet_Ack_0xF1", 0xF1}};
    for (const auto& c : kNames) EXPECT_EQ(ChipSwipe0_FormatProtocol::getCmdIdByCmdName(c.name), c.id) << c.name;
    EXPECT_EQ(ChipSwipe0_FormatProtocol::getCmdNameByCmdID(0x87), "kCmdSet_StartEMVResult_0x87");
    EXPECT_EQ(ChipSwipe0_FormatProtocol::getCmdNameByCmdID(0x51), "kCmdSet_CheckFirmwareVersion_0x51");
    EXPECT_EQ(ChipSwipe0_FormatProtocol::getCmdNameByCmdID(0x01), "");
}

TEST(ChipSwipe0Delays, ByReceivedFrequencyAndCode) {
    struct Case {
        double hz;
        int code;
        double seconds;
    };
    // The first two rows pin the border of the 7350 Hz group: 7350.9 still belongs to it, 7351.0
    // does not, so the frequency is not rounded to the nearest whole number. Codes 999 and 1009,
    // just outside the other codes used here, give no delay.
    const Case kCases[] = {{7350.9, 1006, 0.15}, {7351.0, 1006, 0.18}, {11025, 1008, 0},   {7350, 999, 0},
                           {11025, 1009, 0},     {7350, 1000, 0},      {3000, 1000, 0.03}, {7350, 1004, 0},
                           {11025, 1004, 0.25},  {7350, 1007, 0.10},   {4000, 1007, 0.20}, {7350, 1001, 0.12}};
    for (const auto& c : kCases)
        EXPECT_EQ(ChipSwipe0Controller::getDelayByReceivedFrequency(c.hz, c.code), c.seconds) << c.hz << " " << c.code;
}

class ChipSwipeSend : public ChipSwipeFixture {};

TEST_F(ChipSwipeSend, CheckBeforeSendRefusesWithTheCause) {
    struct Case {
        bool released, microphone;
        const char* name;
        bool passes;
        Calls reports;
    };
    // Each refused row has a single cause, so the table does not settle which report wins when
    // several apply.
    const Case kCases[] = {
        {true, true, "kCmdSet_getKsn_0x2A", false, {"error 69 GlobalEmvEnum_ErrorType_AudioNotYetStarted 1"}},
        {false, false, "kCmdSet_getKsn_0x2A", false,
         {"error 70 GlobalEmvEnum_ErrorType_AudioRecordingPermissionDenied"}},
        {false, true, "kCmdSet_Nothing_0x01", false, {"error 55 GlobalEmvEnum_ErrorType_CommError: Err_URCID_1"}},
        {false, true, "kCmdSet_getKsn_0x2A", true, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        link->released = c.released;
        link->microphone = c.microphone;
        // A leftover name is planted so that the unknown-command row can show that it is cleared.
        engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.currCmdName = "previous"; });
        EXPECT_EQ(engine->isPassedCheckingBeforeSendCommand(c.name), c.passes);
        EXPECT_EQ(calls(), c.reports);
        if (c.passes) {
            EXPECT_EQ(link->clientCode, 4);
        }
        if (std::string(c.name) == "kCmdSet_Nothing_0x01") {
            EXPECT_EQ(engine->cmdTempData().currCmdName, "");
        }
    }
    link->released = false;
    link->microphone = true;
}

// A 7350 Hz reader gets 11025 Hz until its first resend and 3000 Hz from then on; any other reader gets
// 3000 Hz, except the Felica read and the fast contactless exchange on a first send.
TEST_F(ChipSwipeSend, OutputFrequencyPerSendAndResend) {
    struct Case {
        double received;
        const char* name;
        uint8_t id;
        int first, resend, firstAfterResend;
    };
    const Case kCases[] = {
        {7350.9, "kCmdSet_getKsn_0x2A", 0x2A, 11025, 3000, 3000},
        {4000, "kCmdSet_getKsn_0x2A", 0x2A, 3000, 3000, 3000},
        {4000, "kCmdSet_ReadFelicaCardData_0x3C", 0x3C, 11025, 3000, 11025},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        link->frequency = c.received;
        // This flag outlasts ResetTimerAndResetTempData: after one resend even the next command's
        // first frame goes out at 3000 Hz, as the first row expects. It must therefore be cleared
        // by hand before each row.
        engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isDeviceRequireLowOutputFreq = false; });
        sendOut(c.name, c.id);
        advance(3s);
        auto sent = link->takeSent();
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[0].hz, c.first);
        EXPECT_FALSE(sent[0].isResend);
        EXPECT_EQ(sent[1].hz, c.resend);
        EXPECT_TRUE(sent[1].isResend);
        engine->ResetTimerAndResetTempData();
        calls();
        // A fresh command after the reset shows what the earlier resend left behind. The Felica
        // read returns to 11025 Hz here, while the 7350 Hz reader stays at 3000 Hz.
        sendOut(c.name, c.id);
        EXPECT_EQ(link->takeSent()[0].hz, c.firstAfterResend);
        engine->ResetTimerAndResetTempData();
        calls();
    }
}

// Each row: n resends spaced by w (single precision) measured from the frame that armed the wait, each
// resend played after the 0.12 s resend delay; the audio restarted before resend n − 2 and on giving up.
TEST_F(ChipSwipeSend, WaitTableResendsRestartsAndGivesUp) {
    struct Case {
        const char* name;
        uint8_t id;
        bool probing;
        int resends;
        double wait;  // p = 0.1
        Calls outcome;
    };
    // The two 0x08 rows differ only in the probing flag, which cuts the resends from six to two
    // and turns the communication error into a "deviceHere NO". The 0x50 request gives up without
    // a report.
    const Case kCases[] = {
        {"kCmdSet_getKsn_0x2A", 0x2A, false, 2, 0.1 + 0.4, {kNoRespond}},
        {"kCmdSet_GetDeviceInfo_0x08", 0x08, false, 6, 0.1 + 0.5, {kNoRespond}},
        {"kCmdSet_GetDeviceInfo_0x08", 0x08, true, 2, 0.1 + 0.5, {"deviceHere NO"}},
        {"kCmdSet_StartEmvWithOtherData_0x87", 0x87, false, 6, 0.1 + 0.4, {kNoRespond}},
        {"kCmdSet_getEmvCardData_0x2C", 0x2C, false, 6, 0.8, {kNoRespond}},
        {"kCmdSet_encryptData_0x42", 0x42, false, 6, 0.1 + 1.6, {kNoRespond}},
        {"kCmdSet_NfcDataExchange_Fast_0x3E", 0x3E, false, 2, 2.0, {kNoRespond}},
        {"kCmdSet_PowerOnIcc_0x26", 0x26, false, 6, 0.1 + 0.9, {kNoRespond}},
        {"kCmdSet_CancelCheckCard_0x7E", 0x7E, false, 6, 0.1 + 0.9, {"cancelCheckCard NO"}},
        {"kCmdSet_GetNewDeviceInfo_0x50", 0x50, false, 1, 0.5, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        link->frequency = 7350;
        engine->updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
            t.isDeviceRequireLowOutputFreq = false;
            t.isGettingProductInfo = c.probing;
        });
        link->restarts = 0;
        const fnd::TimePoint first = sendOut(c.name, c.id);
        EXPECT_EQ(host->lastState(), 2);
        // The wait goes through float because the expected times are compared exactly and a double
        // would differ in the last digits. kLatency is added since each timer fires that much
        // late, and the lateness adds up with every period.
        const fnd::Duration period = fnd::fromSeconds(double(float(c.wait))) + kLatency;
        // Stops one latency before the last wait runs out. For the KSN command, with two resends,
        // that is just short of three periods, about 1.5 s: all three frames are out, but nothing
        // has been reported.
        advanceTo(first + (c.resends + 1) * period - kLatency);
        EXPECT_TRUE(calls().empty());
        const auto sent = link->takeSent();
        ASSERT_EQ(sent.size(), size_t(c.resends + 1));
        for (int k = 1; k <= c.resends; ++k) {
            EXPECT_TRUE(sent[size_t(k)].isResend);
            // The 0.12 s delay is added once and does not accumulate, because the next wait runs
            // from the decision to resend and not from its playing. Resend 2 of the KSN command
            // thus comes near 1.12 s, not 1.24 s.
            EXPECT_EQ(sent[size_t(k)].at - first, k * period + fnd::fromSeconds(0.12) + kLatency) << k;
        }
        // With six resends the audio restarts once before the fourth. With one or two there is no
        // resend n − 2, so the only restart is the one on giving up, counted below.
        EXPECT_EQ(link->restarts, c.resends >= 3 ? 1 : 0);
        advance(kLatency);
        EXPECT_EQ(calls(), c.outcome);
        EXPECT_EQ(link->restarts, c.resends >= 3 ? 2 : 1);
        EXPECT_EQ(host->lastState(), 1);
        // After giving up, neither another resend nor a second report may follow.
        advance(30s);
        EXPECT_TRUE(link->takeSent().empty());
        EXPECT_TRUE(calls().empty());
        engine->ResetTimerAndResetTempData();
    }
}

// An unanswered command-format request records the plain format and resumes the parked command.
TEST_F(ChipSwipeSend, UnansweredFormatRequestResumesTheParkedCommand) {
    // A false result means that the format is not known yet: the command is parked and a 0x50
    // request is sent in its place.
    EXPECT_FALSE(engine->isCheckedDeviceCommandFormat("kCmdSet_GetDeviceInfo_0x08"));
    advance(fnd::fromSeconds(0.12) + kLatency);
    auto sent = link->takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0x50);
    EXPECT_EQ(sent[0].data, (fnd::Bytes{0x10, 0x01, 0x00}));
    // The request gives up after two waits of 0.5 s, so 2 s cover its resend and the start of the
    // parked command. That command may itself be resent by then, hence the check for at least two
    // frames.
    advance(2s);
    sent = link->takeSent();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, 0x50);  // its one resend
    EXPECT_EQ(sent[1].id, 0x08);
    EXPECT_EQ(sent[1].data, fnd::Bytes{0x10});
    EXPECT_TRUE(calls().empty());
    const auto temp = engine->cmdTempData();
    EXPECT_EQ(std::as_const(temp.unifiedDeviceInfoDict)["commandFormat"].intValue(), 0);
    EXPECT_EQ(std::as_const(temp.unifiedDeviceInfoDict)["productName"].stringValue(), "ChipSwipe");
    // The recorded format lets the same check pass at once, without another request.
    EXPECT_TRUE(engine->isCheckedDeviceCommandFormat("kCmdSet_GetDeviceInfo_0x08"));
}

TEST_F(ChipSwipeSend, AnAnswerStopsTheResendsAndAResetDropsThem) {
    sendOut("kCmdSet_getKsn_0x2A", 0x2A);
    link->takeSent();
    // 42 bytes are the shortest KSN reply that is decoded into fields. Only its acknowledgement
    // may follow in the next 5 s.
    receive(0x2B, fnd::Bytes(42, 0x11));
    advance(5s);
    auto sent = link->takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 0xF1);
    EXPECT_EQ(calls(), Calls{"ksn"});

    sendOut("kCmdSet_getKsn_0x2A", 0x2A);
    link->takeSent();
    advance(fnd::fromSeconds(0.5) + kLatency);  // the first resend is decided, not yet played
    // The reset falls into the 0.12 s between deciding on the resend and playing it, so it has to
    // cancel a frame that is already scheduled, not just the wait.
    engine->resetChipSwipe0Controller();
    advance(10s);
    EXPECT_TRUE(link->takeSent().empty());
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(host->resets, 1);
}

TEST_F(ChipSwipeSend, HistoryChecks) {
    struct Case {
        // The list only refers to its elements. They live as long as kCases because the rows are
        // initialised in place; a Case copied somewhere longer-lived would dangle.
        std::initializer_list<int> history;
        const char* name;
        bool duplicated;
        bool emvStarted;
    };
    // A duplicate is the same id on both sides of an F1, with or without a closing F1. A new
    // request in between, as in 08 09 F1 08 09, makes the second reply a genuine one. Ids 0x43,
    // 0x61, 0x21 and 0x0F are not reported as duplicates even when they repeat like this. EMV
    // counts as started when 0x86 or 0x87 is directly followed by F1, even with later traffic
    // behind it; 87 09 F1 does not count.
    const Case kCases[] = {
        {{0x09, 0xF1, 0x09, 0xF1}, "kCmdSet_GetDeviceInfo_0x09", true, false},
        {{0x08, 0x09, 0xF1, 0x09}, "kCmdSet_GetDeviceInfo_0x09", true, false},
        {{0x08, 0x09, 0xF1, 0x08, 0x09}, "kCmdSet_GetDeviceInfo_0x09", false, false},
        {{0x42, 0x43, 0xF1, 0x43}, "kCmdSet_encryptData_0x43", false, false},
        {{0x60, 0x61, 0xF1, 0x61}, "kCmdSet_CAPK_getCAPKList_0x61", false, false},
        {{0x08, 0x09, 0xF1, 0x09, 0xF1}, "kCmdSet_GetDeviceInfo_0x09", true, false},
        {{0xF1, 0x09, 0xF1}, "kCmdSet_GetDeviceInfo_0x09", false, false},
        {{0x21, 0xF1, 0x21, 0xF1}, "kCmdSet_DisplayMessage_0x21", false, false},
        {{0x0F, 0xF1, 0x0F, 0xF1}, "kCmdSet_onRequestOnlineProcess_0x0F", false, false},
        {{0x86, 0xF1, 0x09, 0xF1, 0x09, 0xF1}, "kCmdSet_GetDeviceInfo_0x09", true, true},
        {{0x87, 0xF1}, "kCmdSet_GetDeviceInfo_0x09", false, true},
        {{0x87, 0x09, 0xF1}, "kCmdSet_GetDeviceInfo_0x09", false, false},
        {{}, "kCmdSet_GetDeviceInfo_0x09", false, false},
    };
    for (const auto& c : kCases) {
        link->setHistory(c.history);
        EXPECT_EQ(engine->isReceivedDuplicatedCmd(c.name), c.duplicated) << c.name << " " << c.history.size();
        EXPECT_EQ(engine->isAlreadyStartEMV(), c.emvStarted) << c.history.size();
    }
}

TEST_F(ChipSwipeSend, AcknowledgementArmsNoWaitAndAckedCheckWaitsForTheCard) {
    engine->updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.tempCheckCardTimeout = 120; });
    sendOut("kCmdSet_CheckCardStatus_0x7A", 0x7A);
    link->takeSent();
    receive(0xF1, {0x7A, 0x00});
    // The card prompt is reported 0.2 s after the acknowledgement, and the state returns to 1
    // although a wait still runs.
    advance(fnd::fromSeconds(0.2) + kLatency);
    EXPECT_EQ(calls(), Calls{"waitingForCard"});
    EXPECT_EQ(host->lastState(), 1);
    // The wait is the 120 s card timeout plus 10 s and starts with the prompt, not with the
    // acknowledgement. Nothing may happen until 0.01 s before its end, and the error must follow
    // within the next second.
    advance(fnd::fromSeconds(130.0) - fnd::fromSeconds(0.01));
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(link->takeSent().empty());
    advance(1s);
    EXPECT_EQ(calls(), Calls{kNoRespond});
}

}  // namespace
}  // namespace zenta::testing
