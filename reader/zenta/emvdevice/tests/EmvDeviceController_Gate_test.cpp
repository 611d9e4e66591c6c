// The command gate: its refusals in their order, the parking of a command while the reader is unknown
// (the init command 0x50 goes first) and the replay of the parked call by name.
#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/Log.h"
#include "reader/zenta/emvdevice/tests/EmvDeviceTestSupport.h"

namespace zenta::testing {
namespace {

// Adds no members; the type is what the set-up functions in the table take to reach the core, the
// engine and the stored data.
class GateTest : public EmvCoreTest {};

// Each row starts from the same cleared state, puts its own condition in place and asks the gate
// about one command. The rows pair a refusal with the commands that are exempt from it, so a
// change to one check should be tried against both. The reports are compared as a whole list,
// which means that a second error after the first refusal fails the row as surely as a missing
// one.
TEST_F(GateTest, RefusalsComeInOrderAndOnlyTheFirstIsReported) {
    struct Case {
        const char* name;
        std::function<void(GateTest&)> setUp;
        std::string cmd;
        std::string function;
        bool allowed;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"mode unknown", [](GateTest&) {}, "HostCmd_CheckCardMode_0x8100", "checkCard_Internal:", false,
         {"PS_onError: 54 EmvDeviceErrorType_CommLinkUninitialized"}},
        {"no microphone", [](GateTest& t) { t.identifiedReaderOnAudio(); t.engine->micAllowed = false; },
         "HostCmd_CheckCardMode_0x8100", "checkCard_Internal:", false,
         {"PS_onError: 70 ErrorType_AudioRecordingPermissionDenied"}},
        {"start-up 0x55 in flight", [](GateTest& t) {
             // The reader is already identified, so the refusal comes from the link alone: in BTv4
             // mode, a start-up command recorded as the current one holds back other commands.
             t.identifiedReaderOnAudio();
             t.setMode(CommunicationMode_BTv4);
             t.data()->setAllCommandData("apiCommandName", "kCmdSet_BluetoothStartUp_0x55");
         },
         "HostCmd_CheckCardMode_0x8100", "checkCard_Internal:", false,
         {"PS_onError: 54 ErrorType_CommLinkUninitialized: BTv4 connection process is not yet completed."}},
        {"waiting for 0x51 after 0x66", [](GateTest& t) {
             // The flag is enough by itself, with the link still on audio and no start-up command
             // recorded. It holds back even 0x50, which is let through in state 0 further down.
             t.identifiedReaderOnAudio();
             t.data()->setAllCommandData(kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001, true);
         },
         "HostCmd_Init_0x50", "init0x50:callFrom:", false,
         {"PS_onError: 54 ErrorType_CommLinkUninitialized: BTv4 connection process is not yet completed."}},
        {"hand-shake skipped for the start-up command itself", [](GateTest& t) {
             // Same flag as in the row above, but the start-up command is part of the connection
             // process and must not be blocked by it.
             t.identifiedReaderOnAudio();
             t.data()->setAllCommandData(kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001, true);
         },
         "kCmdSet_BluetoothStartUp_0x55", "sendStartUpCommand", true, {}},
        {"hand-shake skipped with a classic Bluetooth reader", [](GateTest& t) {
             // The recorded start-up command is the same as in the BTv4 row; what lifts the
             // refusal is the connected classic Bluetooth reader together with its mode.
             t.identifiedReaderOnAudio();
             t.engine->btv2Connected = true;
             t.setMode(CommunicationMode_BTv2);
             t.data()->setAllCommandData("apiCommandName", "kCmdSet_BluetoothStartUp_0x55");
         },
         "HostCmd_CheckCardMode_0x8100", "checkCard_Internal:", true, {}},
        {"state 0", [](GateTest& t) {
             // State 0 gives the same error number, 54, as the unfinished BTv4 connection; only
             // the text tells the two apart.
             t.identifiedReaderOnAudio();
             t.core->updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
         },
         "HostCmd_CheckCardMode_0x8100", "checkCard_Internal:", false,
         {"PS_onError: 54 EmvDeviceErrorType_CommLinkUninitialized"}},
        {"state 2", [](GateTest& t) {
             t.identifiedReaderOnAudio();
             t.core->updateControllerState(EmvDeviceControllerState_WaitingForResponse);
         },
         "HostCmd_CheckCardMode_0x8100", "checkCard_Internal:", false,
         {"PS_onError: 53 EmvDeviceErrorType_IllegalStateException"}},
        {"0x50 passes state 0", [](GateTest& t) {
             // The init command has to pass here, since it is what goes out first when the reader
             // is not yet known.
             t.identifiedReaderOnAudio();
             t.core->updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
         },
         "HostCmd_Init_0x50", "init0x50:callFrom:", true, {}},
        {"0x55 passes state 2", [](GateTest& t) {
             // The start-up command passes although the core waits for a response, the state that
             // refuses the card check with error 53.
             t.identifiedReaderOnAudio();
             t.core->updateControllerState(EmvDeviceControllerState_WaitingForResponse);
         },
         "kCmdSet_BluetoothStartUp_0x55", "sendStartUpCommand", true, {}},
        {"name not in the table", [](GateTest& t) { t.identifiedReaderOnAudio(); }, "HostCmd_Unknown_0x8FFF",
         "checkCard_Internal:", false, {"PS_onError: 55 EmvDeviceErrorType_CommError: Err_URCID_1"}},
        {"printing refuses other commands", [](GateTest& t) {
             // The state stays idle in this row, so the refusal hangs on the print flag alone.
             t.identifiedReaderOnAudio();
             t.data()->setPrintModeData("isCalledStartPrinting", true);
         },
         "HostCmd_CheckCardMode_0x8100", "checkCard_Internal:", false,
         {"PS_onError: 59 GlobalEmvEnum_ErrorType_DeviceBusy: Printing operation has not yet completed."}},
        {"printing lets print data through", [](GateTest& t) {
             // The print data must pass the very flag that refuses the card check, or a print job
             // that was started could not be carried on.
             t.identifiedReaderOnAudio();
             t.data()->setPrintModeData("isCalledStartPrinting", true);
         },
         "HostCmd_SendPrintData_0x8116", "sendPrintData_Internal:", true, {}},
        {"state 3 passes", [](GateTest& t) {
             // State 3 without the print flag refuses nothing on this core. The legacy bridge
             // tests expect otherwise of the ZazuDad0 core, where a read asked in this state is
             // refused as busy.
             t.identifiedReaderOnAudio();
             t.core->updateControllerState(EmvDeviceControllerState_Printing);
         },
         "HostCmd_CheckCardMode_0x8100", "checkCard_Internal:", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes whatever the previous row set up: the link, the microphone, the recorded command
        // with its flags, and the print flag. The mode is left unknown, which is why the first row
        // needs no set-up. The idle state is set after the other resets, so that they cannot leave
        // a different one behind.
        core->resetEmvDeviceController(true);
        setMode(CommunicationMode_Unknown);
        engine->micAllowed = true;
        engine->btv2Connected = false;
        data()->setAllCommandDataDict({});
        core->clearPrintModeDict();
        core->updateControllerState(EmvDeviceControllerState_Idle);
        // A value that is not the core's own code, so that the check below proves the gate has set
        // it.
        engine->clientCode = -1;
        c.setUp(*this);
        EXPECT_EQ(core->isAllowToSendCommand(c.cmd, c.function, {}), c.allowed);
        settle();
        EXPECT_EQ(delegate->takeLines(), c.reports);
        if (c.allowed) {
            EXPECT_EQ(engine->clientCode, GA_ClientCode_EmvDevice) << "the core takes the engine back";
        }
        EXPECT_TRUE(engine->takeSends().empty()) << "the gate itself sends nothing";
    }
}

// The state becomes WaitingForResponse only once the frame is out; until then the command's record is still
// being written, and a second command would overwrite it.
TEST_F(GateTest, ACommandAskedWhileAnotherIsBeingWrittenIsRefusedAsBusy) {
    // Two commands are asked without a settle() between them, which puts the second one in the gap
    // where the first is queued but the state is still idle. A gate that looked at the state alone
    // would let it through. It is refused with error 53, and the only frame sent is the one for
    // the KSN.
    identifiedReaderOnAudio();
    core->getKsn();
    EXPECT_TRUE(engine->sends().empty()) << "queued for the send thread, not yet written";
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
    core->getDeviceInfo_Internal();
    settle();
    EXPECT_EQ(delegate->takeLines(), (std::vector<std::string>{"PS_onError: 53 EmvDeviceErrorType_IllegalStateException"}));
    auto sends = engine->takeSends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].record["apiCommandName"].stringValue(), "HostCmd_GetKsn_0x8238");
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_WaitingForResponse);

    // Once the core is idle again the next command goes.
    core->ResetTimerAndResetTempData();
    core->getDeviceInfo_Internal();
    settle();
    EXPECT_TRUE(delegate->takeLines().empty());
    // The earlier takeSends() emptied the list, so the one entry here is the new command.
    sends = engine->takeSends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].record["apiCommandName"].stringValue(), "HostCmd_GetDeviceInfo_0x8000");
}

TEST_F(GateTest, TheStateZeroRefusalAlsoStopsAFirmwareUpdate) {
    auto ota = fnd::make<RecordingOtaController>();
    core->setOTAController(ota);
    identifiedReaderOnAudio();
    // No settle() follows, so the update must have been stopped by the time the gate returns, and
    // stopped just once.
    core->updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
    EXPECT_FALSE(core->isAllowToSendCommand("HostCmd_CheckCardMode_0x8100", "checkCard_Internal:", {}));
    EXPECT_EQ(ota->stops, 1);
}

// A false result here means "not now" and not "refused": the command's name, the function to call
// and its input are stored, and the delegate hears nothing. The link is known but no reader has
// been identified, which is what sets this case apart from the "mode unknown" row above.
TEST_F(GateTest, AnUnknownReaderParksTheCommandAndSendsOnlyTheInitCommandWithoutAnError) {
    setMode(CommunicationMode_Audio);
    core->updateControllerState(EmvDeviceControllerState_Idle);
    const fnd::Dictionary input{{"checkCardMode", 3}};
    EXPECT_FALSE(core->isAllowToSendCommand("HostCmd_CheckCardMode_0x8100", "checkCard_Internal:", input));
    settle();
    EXPECT_TRUE(delegate->takeLines().empty());
    EXPECT_EQ(data()->getDeviceProductDictWithKey(kKey_CmdNameAfterInitCmd).stringValue(), "HostCmd_CheckCardMode_0x8100");
    EXPECT_EQ(data()->getDeviceProductDictWithKey(kKey_Wrapper_FunctionName).stringValue(), "checkCard_Internal:");
    // The input is stored as a whole, because the replay has only the function's name and this
    // value to make the call again.
    EXPECT_EQ(data()->getDeviceProductDictWithKey(kKey_CmdDataDictAfterInitCmd), fnd::Value(input));
    const auto sends = engine->takeSends();
    ASSERT_EQ(sends.size(), 1u);
    // The init command has its own transport and frequency; the replayed command in the next test
    // goes out as "audio" at 11025.
    EXPECT_EQ(sends[0].transport, "audioInit");
    EXPECT_EQ(sends[0].frequency, 3000);
    EXPECT_EQ(sends[0].thread, "sendAndDecodeThread");
    EXPECT_EQ(fnd::toHex(sends[0].data), "1003E8");
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle) << "0x50 going out leaves the core idle";

    // Without input no input is parked.
    EXPECT_FALSE(core->isAllowToSendCommand("HostCmd_GetKsn_0x8238", "getKsn", {}));
    EXPECT_TRUE(data()->getDeviceProductDictWithKey(kKey_CmdDataDictAfterInitCmd).isNil() ||
                data()->getDeviceProductDictWithKey(kKey_CmdNameAfterInitCmd).stringValue() == "HostCmd_GetKsn_0x8238");
}

TEST_F(GateTest, TheParkedCallIsReplayedByNameThroughTheLoopOnceTheReaderIsKnown) {
    setMode(CommunicationMode_Audio);
    core->updateControllerState(EmvDeviceControllerState_Idle);
    const fnd::Bytes image = {0xAA, 0xBB, 0xCC};
    // The gate parks this call, so the one send that follows is the init command and the image has
    // not gone out yet.
    core->sendOTACommand({{"otaData_EmvDevice", image}, {"otaData_resendCount", 2}, {"otaData_resendTimeout", 5}});
    settle();
    auto sends = engine->takeSends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].transport, "audioInit");

    // Storing a product ID is what makes the reader count as known; it stands in for the reader's
    // answer to the init command.
    data()->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, "0C000001");
    core->continuePreviousCommandAfterInit("test");
    EXPECT_TRUE(engine->sends().empty()) << "the replay waits for the loop, even with delay 0";
    settle();
    sends = engine->takeSends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].transport, "audio");
    EXPECT_EQ(sends[0].frequency, 11025);
    EXPECT_EQ(sends[0].record["apiCommandName"].stringValue(), "HostCmd_OTA_GenericCmd_0x8300");
    // The image went through parking and replay unchanged.
    EXPECT_EQ(sends[0].record["apiCommandData"], fnd::Value(image));
    // The name is removed once used, otherwise the next answer to an init command would run the
    // same call again.
    EXPECT_TRUE(data()->getDeviceProductDictWithKey(kKey_Wrapper_FunctionName).isNil());
    EXPECT_EQ(data()->sendTryLeft(), 2) << "the firmware-update record gives the sends";
}

TEST_F(GateTest, ReplayEdgeCases) {
    identifiedReaderOnAudio();
    // A presence query answered by the init reply reports the reader there instead of replaying.
    data()->setDeviceProductDictWithKey(kKey_Wrapper_FunctionName, "getDeviceInfo_Internal");
    // The parked call alone would be an ordinary device info request; this mark turns it into a
    // presence query, which the init reply has already answered. It is cleared afterwards, so that
    // a later device info request is not taken for a presence query.
    data()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "isDeviceHere");
    core->continuePreviousCommandAfterInit("test");
    settle();
    EXPECT_EQ(delegate->takeLines(), (std::vector<std::string>{"PS_onReturnDeviceHere: YES"}));
    EXPECT_EQ(data()->allCommandData(kKey_AllCommandData_getDeviceInfoType).stringValue(), "");

    // A name the core does not answer is logged and dropped.
    fnd::LogCapture log;
    // The log capture is created before this call, since the message is the only sign that the
    // name was not found.
    data()->setDeviceProductDictWithKey(kKey_Wrapper_FunctionName, "formatDisk:");
    core->continuePreviousCommandAfterInit("test");
    settle();
    EXPECT_TRUE(log.contains("ERROR - API Selector Error 1"));
    EXPECT_TRUE(data()->getDeviceProductDictWithKey(kKey_Wrapper_FunctionName).isNil());
    // Nothing has been taken from the engine in this test, so this covers the presence query as
    // well: neither case sent a command.
    EXPECT_TRUE(engine->sends().empty());

    // Nothing parked: nothing happens.
    core->continuePreviousCommandAfterInit("test");
    settle();
    // Also shows that the unknown name above raised no error to the delegate, as its lines were
    // not taken until now.
    EXPECT_TRUE(delegate->takeLines().empty());
}

// Parked commands are called by these strings, so the compiler cannot notice a method that was
// renamed or left out of the registry. At run time such a call is just logged and dropped, which
// makes this list the place where the mistake shows.
TEST_F(GateTest, TheCoreIsRegisteredUnderEveryNameItMayBeCalledBy) {
    for (const char* selector : {"checkCard_Internal:", "startEmv_Internal:", "getDeviceInfo_Internal", "isDeviceHere2",
                                 "sendPrintData_Internal:", "OTA_Generic_Internal:", "setAmount:",
                                 "GenerateCommandInSubThread", "Timer_StartTimerWithMaxResendCount", "Timer_StopTimer"})
        EXPECT_TRUE(fnd::Registry::responds(*core, selector)) << selector;
    // The name has one colon and so needs one argument; with none given the call yields no value.
    EXPECT_FALSE(fnd::Registry::call(*core, "checkCard_Internal:", {}).has_value())
        << "a call with fewer arguments than colons is refused";
}

}  // namespace
}  // namespace zenta::testing
