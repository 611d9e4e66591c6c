// The sender: one frame or blocks, the output frequency, the send table, the presence probe, the transport
// of each communication mode, the state after a send, and every branch of the give-up on time-out.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "reader/zenta/emvdevice/tests/EmvDeviceTestSupport.h"

namespace zenta::testing {
namespace {

// Adds no members of its own. The separate type names the suite and lets the case lambdas below
// take a SendTest& to prepare the running test.
class SendTest : public EmvCoreTest {};

// The channel payload of a command is its two id bytes, status, two length bytes, the data and a CRC-8.
constexpr size_t kChannelOverhead = 6;

TEST_F(SendTest, ACommandLongerThanTheBlockSizeGoesInBlocks) {
    // The lengths count the whole channel payload, overhead included, because that is what gets
    // compared with the block size.
    struct Case {
        const char* name;
        int blockSize;
        size_t channelLength;
        std::vector<size_t> blocks;  // payload bytes of each send; one entry for a whole frame
        int maxBlockIndex;
    };
    // Splitting starts only above the block size: 300 over 300 goes whole, 301 gives 300 and 1. A
    // block size of 0 means no limit is known, so 650 bytes go in one frame. Sixteen blocks, with
    // highest index 15, is the largest split allowed.
    const Case cases[] = {
        {"650 over 300", 300, 650, {300, 300, 50}, 2},
        {"exactly the block size", 300, 300, {300}, 0},
        {"one byte longer", 300, 301, {300, 1}, 1},
        {"no block size known", 0, 650, {650}, 0},
        {"sixteen blocks", 10, 160, std::vector<size_t>(16, 10), 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh core for each row keeps blocks and send state of the row before from leaking
        // into this one.
        core->resetEmvDeviceController(true);
        identifiedReaderOnAudio(c.blockSize);
        // The overhead is taken off so that the finished payload has exactly channelLength bytes:
        // 650 needs 644 bytes of data.
        prepare("HostCmd_StartEmv_0x8200", filled(c.channelLength - kChannelOverhead));
        core->handleSendHugeData();
        settle();
        // Starts at 1 because handleSendHugeData has already sent block 0. For a whole frame the
        // loop does not run.
        for (size_t i = 1; i < c.blocks.size(); ++i) {  // the receive path asks for each next block
            core->genericSendBlockCommand(int(i));
            settle();
        }
        const auto sends = engine->takeSends();
        ASSERT_EQ(sends.size(), c.blocks.size());
        if (c.blocks.size() == 1) {
            // A whole frame is handed over as bare data, 294 bytes for a 300-byte payload, whereas
            // a block is a slice of the complete payload with its header and CRC.
            EXPECT_EQ(sends[0].record["apiCommandData"].bytes()->size(), c.channelLength - kChannelOverhead)
                << "a whole frame carries the command's own data";
            EXPECT_EQ(sends[0].record["maxBlockIndex"].intValue(), 0);
            continue;
        }
        const fnd::Bytes all = data()->allBlockData();
        EXPECT_EQ(all.size(), c.channelLength);
        size_t offset = 0;
        // The blocks must follow one another without gap or overlap. For 650 bytes, block 2 starts
        // at offset 600 and holds the last 50.
        for (size_t i = 0; i < sends.size(); ++i) {
            const fnd::Bytes expected(all.begin() + long(offset), all.begin() + long(offset + c.blocks[i]));
            EXPECT_EQ(sends[i].record["apiCommandData"], fnd::Value(expected)) << "block " << i;
            EXPECT_EQ(sends[i].record["currentBlockIndex"].intValue(), int(i));
            EXPECT_EQ(sends[i].record["maxBlockIndex"].intValue(), c.maxBlockIndex);
            offset += c.blocks[i];
        }
        // The index equals the number of blocks, for example 3 when the last valid one is 2.
        core->genericSendBlockCommand(int(c.blocks.size()));
        settle();
        EXPECT_TRUE(engine->takeSends().empty()) << "a block past the end sends nothing";
    }
}

TEST_F(SendTest, SeventeenBlocksAreRefusedBecauseTheBlockByteHoldsOnlySixteen) {
    identifiedReaderOnAudio(10);
    // A payload of 161 bytes at ten per block needs 17 blocks, one more than the sixteen accepted
    // above. It is refused before anything is sent, not cut off.
    prepare("HostCmd_StartEmv_0x8200", filled(161 - kChannelOverhead));
    // Set to waiting first, so that the idle state checked at the end must come from the refusal
    // itself.
    core->updateControllerState(EmvDeviceControllerState_WaitingForResponse);
    core->handleSendHugeData();
    settle();
    EXPECT_TRUE(engine->takeSends().empty());
    EXPECT_EQ(delegate->takeLines(),
              (std::vector<std::string>{"PS_onError: 49 EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Data is too long."}));
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
}

TEST_F(SendTest, TheStartUpCommandsAreNeverSplit) {
    for (const char* name : {"HostCmd_Init_0x50", "kCmdSet_BluetoothStartUp_0x55"}) {
        SCOPED_TRACE(name);
        // With a block size of 1 the 46-byte payload of any other command would have to be split,
        // and would even be refused for needing too many blocks.
        identifiedReaderOnAudio(1);
        prepare(name, filled(40));
        core->handleSendHugeData();
        settle();
        EXPECT_EQ(engine->takeSends().size(), 1u);
        EXPECT_TRUE(data()->allBlockData().empty());
    }
}

TEST_F(SendTest, OutputFrequency) {
    // The frequency depends on the command, on whether the reader is an old product, on the rate
    // it was last heard at, and on the low-output flag or a resend.
    struct Case {
        const char* name;
        std::string cmd;
        std::string productID;
        double receivedHz;
        bool lowFlag;
        bool resend;
        int expected;
    };
    // Init goes out at 3000 whatever the product. A reader on the core's own protocol gets 11025
    // even after a resend. An old reader gets 11025 only when heard at 7350 with neither the low
    // flag nor a resend; any of those differences drops it to 3000.
    const Case cases[] = {
        {"init on the core's protocol", "HostCmd_Init_0x50", "0C000001", 0, false, false, 3000},
        {"init on an old reader", "HostCmd_Init_0x50", "ProductID_OldFW_ChipSwipe", 7350, false, false, 3000},
        {"own protocol", "HostCmd_CheckCardMode_0x8100", "0C000001", 0, false, false, 11025},
        {"own protocol after a resend", "HostCmd_CheckCardMode_0x8100", "0C000001", 7350, false, true, 11025},
        {"old reader answering at 7350", "HostCmd_CheckCardMode_0x8100", "ProductID_OldFW_ChipSwipe", 7350, false, false, 11025},
        {"old reader at 7350 after a resend", "HostCmd_CheckCardMode_0x8100", "ProductID_OldFW_ChipSwipe", 7350, true, false, 3000},
        {"the resend itself drops to 3000", "HostCmd_CheckCardMode_0x8100", "ProductID_OldFW_ZazuDad", 7350.9, false, true, 3000},
        {"old reader at another rate", "HostCmd_CheckCardMode_0x8100", "ProductID_OldFW_ChipSwipe", 4000, false, false, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core->resetEmvDeviceController(true);
        identifiedReaderOnAudio(0, c.productID);
        data()->setIsDeviceRequireLowOutputFreq(c.lowFlag);
        engine->receivedFreq = c.receivedHz;
        prepare(c.cmd, {0x01});
        // A resend with only one send left transmits nothing, so the rows that resend need some in
        // hand.
        data()->setSendTryLeft(4);
        core->GenerateCommand(c.resend, false, true);
        settle();
        const auto sends = engine->takeSends();
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ(sends[0].frequency, c.expected);
    }
}

TEST_F(SendTest, SendsAndTimeOutPerCommand) {
    // The two numbers are the total of sends, the first one included, and the seconds to wait for
    // an answer before the signal's playing time is added.
    struct Case {
        std::string cmd;
        std::function<void(SendTest&)> extra;
        int sends;
        double seconds;
    };
    // The same command can appear with different limits, because the command data may override
    // them. GetDeviceInfo waits 2.0 seconds when asked for information but 0.45 when it only
    // checks presence.
    const Case cases[] = {
        {"HostCmd_CheckCardMode_0x8100", {}, 4, 2.0},
        {"HostCmd_StartEmv_0x8200", {}, 3, 3.0},
        {"HostCmd_HostRequestEnableBluetooth_0x8032", {}, 12, 1.0},
        {"HostCmd_ForceDisconnectBT_0x802A", {}, 2, 0.3},
        {"kCmdSet_BluetoothStartUp_0x55", {}, 4, 1.0},
        {"HostCmd_Init_0x50", {}, 4, 1.0},
        {"HostCmd_OTA_GenericCmd_0x8300", {}, 4, 6.0},
        {"HostCmd_OTA_GenericCmd_0x8300",
         [](SendTest& t) {
             // These two entries replace the usual 4 sends and 6.0 seconds of an OTA command with
             // 1 send and 9.0 seconds.
             t.data()->setAllCommandData(kKey_AllCommandData_OTA_resendCount, 1);
             t.data()->setAllCommandData(kKey_AllCommandData_OTA_resendTimeout, 9);
         },
         1, 9.0},
        {"HostCmd_GetDeviceInfo_0x8000",
         [](SendTest& t) { t.data()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "isDeviceHere"); }, 4, 0.45},
        {"HostCmd_Init_0x50",
         [](SendTest& t) { t.data()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "isDeviceHere"); }, 4, 0.45},
        {"HostCmd_GetDeviceInfo_0x8000",
         [](SendTest& t) { t.data()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "getDeviceInfo"); }, 4, 2.0},
    };
    // A value other than zero makes the addition visible: a wait of 2.0 seconds must appear in the
    // timer as 2.25.
    engine->playingTime = 0.25;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        identifiedReaderOnAudio();
        // Emptied for each row, since a leftover presence type would shorten the plain init wait
        // from 1.0 to 0.45 seconds.
        data()->setAllCommandDataDict({});
        prepare(c.cmd, {0x01});
        // Runs after prepare() and before the send, because the limits are worked out from the
        // command data when the command goes out.
        if (c.extra) c.extra(*this);
        core->handleSendHugeData();
        settle();
        ASSERT_EQ(engine->takeSends().size(), 1u);
        const fnd::Dictionary timer = data()->timerInfoDict();
        EXPECT_EQ(timer["TimerDict_maxResendCount"].intValue(), c.sends);
        // The first send does not lower the count. With 3 sends the count reads 3 after the first,
        // 2 after one resend and 1 after the next, where resending ends.
        EXPECT_EQ(data()->sendTryLeft(), c.sends);
        EXPECT_NEAR(timer["TimerDict_maxSecondToWait"].doubleValue(), c.seconds + 0.25, 1e-6)
            << "the wait adds the signal's playing time";
        EXPECT_FALSE(timer["isSendNackAfterTimeout"].boolValue());
    }
}

TEST_F(SendTest, AResendWithoutANewTimerKeepsTheTimerAndSpendsOneSend) {
    identifiedReaderOnAudio();
    prepare("HostCmd_StartEmv_0x8200", {0x01});
    core->handleSendHugeData();
    settle();
    // A copy of the timer as the first send armed it, to compare with after the resend.
    const fnd::Dictionary armed = data()->timerInfoDict();
    core->GenerateCommand(true, true, false);
    settle();
    const auto sends = engine->takeSends();
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_TRUE(sends[1].record["isResend"].boolValue());
    EXPECT_EQ(data()->sendTryLeft(), 2);
    EXPECT_EQ(data()->timerInfoDict(), armed);
    // The resend also sets the low-output flag, which is what moves an old reader from 11025 to
    // 3000 in the frequency table above.
    EXPECT_TRUE(data()->isDeviceRequireLowOutputFreq());

    // With one send left a further resend sends nothing and leaves the core idle.
    data()->setSendTryLeft(1);
    // Put back to waiting so that the idle state below is known to come from the refused resend.
    core->updateControllerState(EmvDeviceControllerState_WaitingForResponse);
    core->GenerateCommand(true, true, false);
    settle();
    EXPECT_TRUE(engine->takeSends().empty());
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
}

TEST_F(SendTest, ThePresenceProbePlaysTwoTonesInsteadOfTheInitCommand) {
    setMode(CommunicationMode_Audio);
    core->updateControllerState(EmvDeviceControllerState_Idle);
    // False tells the caller not to send the command itself: the core has already taken over and
    // queued the probe.
    EXPECT_FALSE(core->isAllowToSendCommand("HostCmd_IsDeviceHere_Freq_9000and5000", "isDeviceHere2", {}));
    settle();
    const auto sends = engine->takeSends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].transport, "tone");
    // The list holds pairs of frequency and duration: 9000 for 0.8, then 5000 for 0.1.
    EXPECT_EQ(sends[0].tone, (std::vector<double>{9000, 0.8, 5000, 0.1}));
    EXPECT_EQ(sends[0].thread, "sendAndDecodeThread");
    // No sends are left, so the probe is played once and a missing answer goes straight to the
    // time-out.
    EXPECT_EQ(data()->sendTryLeft(), 0);
    EXPECT_NEAR(data()->timerInfoDict()["TimerDict_maxSecondToWait"].doubleValue(), 1.9, 1e-6);
    EXPECT_EQ(engine->clientCode, GA_ClientCode_EmvDevice);
    EXPECT_EQ(engine->clientOptions, (fnd::Dictionary{{"decoderDataRate2", 2000}}))
        << "the second decoder's rate is set only while the probe is parked";
}

TEST_F(SendTest, TransportPerCommunicationMode) {
    struct Case {
        int mode;
        std::string cmd;
        std::string transport;
        bool withResponse;
    };
    // Init has a transport call of its own in each known mode, and an unknown mode falls back to
    // audio. Over BTv4 most commands are written with response, but print data and OTA blocks are
    // not.
    const Case cases[] = {
        {CommunicationMode_Audio, "HostCmd_Init_0x50", "audioInit", false},
        {CommunicationMode_Audio, "HostCmd_CheckCardMode_0x8100", "audio", false},
        {CommunicationMode_BTv2, "HostCmd_Init_0x50", "btv2Init", false},
        {CommunicationMode_BTv2, "HostCmd_CheckCardMode_0x8100", "btv2", false},
        {CommunicationMode_BTv4, "HostCmd_Init_0x50", "btv4Init", true},
        {CommunicationMode_BTv4, "HostCmd_StartEmv_0x8200", "btv4", true},
        {CommunicationMode_BTv4, "HostCmd_SendPrintData_0x8116", "btv4", false},
        {CommunicationMode_BTv4, "HostCmd_OTA_GenericCmd_0x8300", "btv4", false},
        {CommunicationMode_Unknown, "HostCmd_CheckCardMode_0x8100", "audio", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd + " in mode " + std::to_string(c.mode));
        identifiedReaderOnAudio();
        // Has to follow identifiedReaderOnAudio(), which would otherwise put the mode back to
        // audio.
        setMode(c.mode);
        prepare(c.cmd, {0x10, 0x03, 0xE8});
        core->handleSendHugeData();
        settle();
        const auto sends = engine->takeSends();
        ASSERT_EQ(sends.size(), 1u);
        const auto& s = sends[0];
        EXPECT_EQ(s.transport, c.transport);
        EXPECT_EQ(s.thread, "sendAndDecodeThread");
        EXPECT_EQ(s.isWithResponse, c.withResponse);
        if (s.transport == "audio") {
            EXPECT_EQ(s.record["isFSK"], fnd::Value(false));
            // The unknown mode borrows the audio transport but must not be marked as an audio
            // command.
            EXPECT_EQ(s.record["isAudioCommand"].boolValue(), c.mode == CommunicationMode_Audio);
        }
        if (s.transport == "btv2") {
            // Both values are passed as -1 here, so no explicit block size or delay is chosen for
            // the command.
            EXPECT_EQ(s.record["blockSize"].intValue(), -1);
            EXPECT_EQ(s.record["sendNextBlockDelay"].doubleValue(), -1.0);
        }
        if (s.transport == "btv2Init") {
            // The init call takes the command id and its data as separate values, not as a
            // finished frame.
            EXPECT_EQ(s.record["cCmdID"].intValue(), 0x50);
            EXPECT_EQ(s.record["data"], fnd::Value(fnd::Bytes{0x10, 0x03, 0xE8}));
        }
        if (s.transport == "audio" || s.transport == "btv2" || s.transport == "btv4") {
            EXPECT_TRUE(s.record[kKey_deviceProductDict_IsLogChannelCommand].boolValue())
                << "channel commands are logged while the reader says nothing";
        }
    }
}

TEST_F(SendTest, StateAndHistoryAfterTheFrameWentOut) {
    // The before and after values are controller states; core names the API core that holds the
    // link when the send completes.
    struct Case {
        std::string cmd;
        std::string core;
        int before;
        int after;
    };
    // A command waits for its answer, except that starting print mode goes to printing and init
    // goes to idle. An acknowledgement expects no answer and ends idle. Under another core a
    // command does not start the wait, so CheckCardMode stays idle there, yet an acknowledgement
    // still clears the printing state.
    const Case cases[] = {
        {"HostCmd_CheckCardMode_0x8100", "EmvDevice", EmvDeviceControllerState_Idle, EmvDeviceControllerState_WaitingForResponse},
        {"HostCmd_StartPrintMode_0x8108", "EmvDevice", EmvDeviceControllerState_Idle, EmvDeviceControllerState_Printing},
        {"HostAck_ReturnCheckCardResult_0x8103", "EmvDevice", EmvDeviceControllerState_WaitingForResponse,
         EmvDeviceControllerState_Idle},
        {"HostCmd_Init_0x50", "EmvDevice", EmvDeviceControllerState_WaitingForResponse, EmvDeviceControllerState_Idle},
        {"HostCmd_CheckCardMode_0x8100", "ChipSwipe0", EmvDeviceControllerState_Idle, EmvDeviceControllerState_Idle},
        {"HostAck_ReturnCheckCardResult_0x8103", "ZazuDad0", EmvDeviceControllerState_Printing, EmvDeviceControllerState_Idle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd + " under " + c.core);
        // Cleared for each row, because the check below expects the history to hold this one
        // command and nothing else.
        data()->clearCommandHistory();
        data()->setAllCommandData("apiCommandName", c.cmd);
        data()->setCurrApiCore(c.core);
        core->updateControllerState(c.before);
        // The state changes on this notice that the frame went out, not when the command is
        // prepared.
        core->onAudioStateChange(GA_AudioState_Sent);
        EXPECT_EQ(core->getEmvDeviceControllerState(), c.after);
        EXPECT_EQ(data()->commandHistoryArray_Sent(), (fnd::Array{fnd::Value(c.cmd)}));
    }
    // The history still holds the single entry of the last row, so a stop adds nothing.
    core->onAudioStateChange(GA_AudioState_Stopped);
    EXPECT_EQ(data()->commandHistoryArray_Sent().size(), 1u) << "only state 2 means a send went out";
}

TEST_F(SendTest, EveryTimeOutBranch) {
    // Each row sets up the command that got no answer and lists the delegate lines expected.
    // otaStops is 1 just where the general no-response error is reported.
    struct Case {
        const char* name;
        std::function<void(SendTest&)> setUp;
        std::vector<std::string> reports;
        int otaStops;
    };
    const Case cases[] = {
        {"presence probe", [](SendTest& t) {
             // The current command is init, but the one waiting behind it is the presence probe.
             // The time-out must answer that question with NO and not report a communication
             // error.
             t.data()->setDeviceProductDictWithKey(kKey_CmdNameAfterInitCmd, "HostCmd_IsDeviceHere_Freq_9000and5000");
             t.data()->setAllCommandData("apiCommandName", "HostCmd_Init_0x50");
         },
         {"PS_onReturnDeviceHere: NO"}, 0},
        {"forced Bluetooth disconnect", [](SendTest& t) { t.data()->setAllCommandData("apiCommandName", "HostCmd_ForceDisconnectBT_0x802A"); },
         {}, 0},
        {"check card", [](SendTest& t) { t.data()->setAllCommandData("apiCommandName", "HostCmd_CheckCardMode_0x8100"); },
         {"PS_onReturnCheckCardResult: 35"}, 0},
        {"Bluetooth start-up over both links", [](SendTest& t) {
             t.data()->setAllCommandData("apiCommandName", "kCmdSet_BluetoothStartUp_0x55");
             // With both links up, each one is reported with its own error: 61 for BTv2 and 62 for
             // BTv4.
             t.engine->btv2Connected = t.engine->btv2Zenta = t.engine->btv4Connected = true;
         },
         // The classic link's disconnect refuses the audio mode this fixture runs in, and says so.
         {"PS_onError: 63 EmvDeviceErrorType_InvalidFunctionInAudioMode",
          "PS_onError: 61 EmvDeviceErrorType_BTv2FailToStart: Startup command no response",
          "PS_onError: 62 EmvDeviceErrorType_BTv4FailToStart: Startup command no response"},
         0},
        {"Bluetooth start-up without a link", [](SendTest& t) { t.data()->setAllCommandData("apiCommandName", "kCmdSet_BluetoothStartUp_0x55"); },
         {}, 0},
        {"device information for presence", [](SendTest& t) {
             t.data()->setAllCommandData("apiCommandName", "HostCmd_GetDeviceInfo_0x8000");
             // The type decides the branch. For a presence check silence is a valid answer, NO;
             // the later row with getDeviceInfo treats the same silence as an error.
             t.data()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "isDeviceHere");
         },
         {"PS_onReturnDeviceHere: NO"}, 0},
        {"init for presence", [](SendTest& t) {
             t.data()->setAllCommandData("apiCommandName", "HostCmd_Init_0x50");
             t.data()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "isDeviceHere");
         },
         {"PS_onReturnDeviceHere: NO"}, 0},
        {"device information asked for", [](SendTest& t) {
             t.data()->setAllCommandData("apiCommandName", "HostCmd_GetDeviceInfo_0x8000");
             t.data()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "getDeviceInfo");
         },
         {"PS_onError: 55 EmvDeviceErrorType_CommError - DeviceNoRespond"}, 1},
        {"no command", [](SendTest& t) { t.data()->setAllCommandData("apiCommandName", ""); }, {}, 0},
        {"any other command", [](SendTest& t) { t.data()->setAllCommandData("apiCommandName", "HostCmd_StartEmv_0x8200"); },
         {"PS_onError: 55 EmvDeviceErrorType_CommError - DeviceNoRespond"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each row starts its stop count at zero.
        auto ota = fnd::make<RecordingOtaController>();
        core->setOTAController(ota);
        // The row with both links sets these flags on the shared engine. Left set, they would make
        // the following row without a link report errors too.
        engine->btv2Connected = engine->btv2Zenta = engine->btv4Connected = false;
        data()->setAllCommandDataDict({});
        identifiedReaderOnAudio();
        // Another core holds the link at the start, so the check for EmvDevice below proves that
        // the time-out handed it back.
        data()->setCurrApiCore("ZazuDad0");
        core->updateControllerState(EmvDeviceControllerState_WaitingForResponse);
        // Runs after the command data has been emptied, or the row's command name and type would
        // be wiped again.
        c.setUp(*this);
        core->handleTimeout();
        settle();
        EXPECT_EQ(delegate->takeLines(), c.reports);
        EXPECT_EQ(ota->stops, c.otaStops);
        // The reader was identified before the time-out, so this shows that handleTimeout discards
        // the product data in every branch, even those that report nothing.
        EXPECT_TRUE(core->isUnknownProduct()) << "the next command identifies the reader again";
        EXPECT_EQ(data()->currApiCore(), "EmvDevice") << "the link is handed back to the core";
        // A start-up that times out over LE drops the link; every other time-out leaves the core idle.
        const bool dropsLink = std::string(c.name) == "Bluetooth start-up over both links";
        EXPECT_EQ(core->getEmvDeviceControllerState(),
                  dropsLink ? EmvDeviceControllerState_CommLinkUninitialized : EmvDeviceControllerState_Idle)
            << "a time-out never leaves state 2";
    }
}

}  // namespace
}  // namespace zenta::testing
