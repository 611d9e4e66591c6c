// The core's link glue: the engine's event table, audio start keeping a busy state, the Bluetooth start-up
// after a connection, Bluetooth on by audio, and the disconnect of a Bluetooth LE reader.
#include <gtest/gtest.h>

#include "platform/foundation/DeviceInfo.h"

#include "reader/zenta/emvdevice/tests/EmvDeviceCommandTestSupport.h"

namespace zenta::testing {
namespace {

using Lines = std::vector<std::string>;

// Drives the core through its public entry points and a fake engine, then compares what the app
// was told, what went to the reader and which mode or state the core ended in. The tests set the
// communication mode and the engine's connection flags first, because the core picks its behaviour
// from them. `reports()` and `sent()` hand out only what is new since they were last called, so
// each check covers just the step before it.
class LinkGlueTest : public EmvCommandTest {};

TEST_F(LinkGlueTest, EngineEventsBecomeReportsAndModeChanges) {
    struct Case {
        // An empty list means that the app must hear nothing about the event.
        int event;
        Lines reports;
        int modeAfter;
    };
    // Events 1, 2 and 11 drop the mode to Unknown because audio did not start; the other rows keep
    // the audio mode even when they report an error, as 6 and 7 do with error 54. The -1 row shows
    // that a number outside the table is ignored silently.
    const Case kCases[] = {
        {0, {"PS_onAudioNoDeviceDetected:"}, CommunicationMode_Audio},
        {1, {"PS_onError: 60 EmvDeviceErrorType_AudioFailToStart: Initialization fail"}, CommunicationMode_Unknown},
        {2, {"PS_onError: 60 EmvDeviceErrorType_AudioFailToStart: Err_FTS_1"}, CommunicationMode_Unknown},
        {3, {}, CommunicationMode_Audio},
        {4, {}, CommunicationMode_Audio},
        {5, {"PS_onAudioInterrupted:"}, CommunicationMode_Audio},
        {6, {"PS_onError: 54 EmvDeviceErrorType_AudioNotYetStarted: Err_FTS_2"}, CommunicationMode_Audio},
        {7, {"PS_onError: 54 EmvDeviceErrorType_AudioNotYetStarted: Err_FTS_3"}, CommunicationMode_Audio},
        {8, {}, CommunicationMode_Audio},
        {9, {}, CommunicationMode_Audio},
        {10, {"PS_onError: 57 EmvDeviceErrorType_Unknown: Err_UKN_4"}, CommunicationMode_Audio},
        {11, {"PS_onError: 71 ErrorType_AudioFailToStart_OtherAudioIsPlaying"}, CommunicationMode_Unknown},
        {12, {"PS_onError: 55 EmvDeviceErrorType_CommError: CRC"}, CommunicationMode_Audio},
        {13, {"PS_onError: 55 EmvDeviceErrorType_CommError: Command format error 1."}, CommunicationMode_Audio},
        {14, {"PS_onError: 55 EmvDeviceErrorType_CommError: Command format error 2."}, CommunicationMode_Audio},
        {15, {}, CommunicationMode_Audio},
        {-1, {}, CommunicationMode_Audio},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.event);
        // Set again for each row, since rows 1, 2 and 11 leave the mode Unknown and would spoil
        // the row after them.
        setMode(CommunicationMode_Audio);
        // The engine's counter runs on across rows, so only the difference belongs to this event.
        const int stops = engine->stopCount;
        core->onEvent(c.event);
        EXPECT_EQ(reports(), c.reports);
        EXPECT_EQ(EmvDeviceController::commModeController()->objCommunicationMode(), c.modeAfter);
        EXPECT_EQ(engine->stopCount - stops, c.event == 11 ? 1 : 0);  // other audio playing stops ours
    }
    // On a Bluetooth link the no-device event only resets.
    setMode(CommunicationMode_BTv4);
    core->onEvent(0);
    EXPECT_EQ(reports(), Lines{});
}

TEST_F(LinkGlueTest, AudioStartKeepsACommandInFlightOrPrinting) {
    // Pairs of state before and state after. An uninitialized link (0) becomes idle (1), while
    // waiting for a response (2) and printing (3) must survive, or a running command would look
    // finished.
    const int kStates[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}};
    for (const auto& s : kStates) {
        // Leaving audio mode first makes the mode check below prove that `startAudio()` set it.
        setMode(CommunicationMode_Unknown);
        core->updateControllerState(s[0]);
        EXPECT_TRUE(core->startAudio());
        EXPECT_EQ(core->getEmvDeviceControllerState(), s[1]) << s[0];
        EXPECT_EQ(EmvDeviceController::commModeController()->objCommunicationMode(), CommunicationMode_Audio);
    }
}

TEST_F(LinkGlueTest, AudioStartLetsTheEngineRestoreTheVolumeInTheBackground) {
    // Starts from false so that the true below can only come from `startAudio()`.
    engine->restoreVolumeInBackground = false;
    EXPECT_TRUE(core->startAudio());
    EXPECT_TRUE(engine->restoreVolumeInBackground);
    // The app can still switch it off once audio has started.
    core->enableRestoreVolumeInBackground(false);
    EXPECT_FALSE(engine->restoreVolumeInBackground);
}

TEST_F(LinkGlueTest, SystemVersionComparesNumerically) {
    // With system 8.1, "10" tells the two orders apart: compared as text it sorts before "8.1" and
    // would count as reached, compared as numbers it does not.
    fnd::DeviceInfo::setSystemVersion("8.1");
    for (const auto& [version, atLeast] : {std::pair{"7.1", true}, {"8.1", true}, {"8.2", false}, {"10", false}})
        EXPECT_EQ(core->isIosVersionLargerOrEqual(version), atLeast) << version;
}

TEST_F(LinkGlueTest, BluetoothConnectionsSendTheStartUpCommand) {
    setMode(CommunicationMode_BTv2);
    engine->btv2Connected = engine->btv2Zenta = true;
    core->onBTControllerBTv2Connected();
    // The two links end differently: BTv2 is idle after the start-up command, whereas BTv4 below
    // is left waiting for a response.
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
    EXPECT_EQ(sent(), Lines{"kCmdSet_BluetoothStartUp_0x55 5507003F000003E801CE"});
    // Cleared so that the second half runs with BTv4 as the connected link.
    engine->btv2Connected = false;

    setMode(CommunicationMode_BTv4);
    engine->btv4Connected = true;
    core->onBTControllerBTv4Connected();
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_WaitingForResponse);
    EXPECT_EQ(sent(), Lines{"kCmdSet_BluetoothStartUp_0x55 5507003F000003E801CE"});
}

TEST_F(LinkGlueTest, BluetoothByAudioOnlyOnTheOwnProtocol) {
    core->enableBluetoothByAudio();
    EXPECT_EQ(sent(), Lines{"HostCmd_HostRequestEnableBluetooth_0x8032 DF82180101"});
    // The flag follows the request itself; no reply has been fed in yet.
    EXPECT_TRUE(data()->isEnableBluetoothByAudio());
    core->disableBluetoothByAudio();
    EXPECT_EQ(sent(), Lines{"HostCmd_HostRequestEnableBluetooth_0x8032 DF82180100"});
    EXPECT_FALSE(data()->isEnableBluetoothByAudio());

    // On this engine format the same call sends nothing and raises no error either.
    useEngine(ApiCoreFormat_ChipSwipe0);
    core->disableBluetoothByAudio();
    EXPECT_EQ(sent(), Lines{});
    EXPECT_EQ(reports(), Lines{});
}

TEST_F(LinkGlueTest, DisconnectingAnLeReaderAsksItToDropTheLinkFirst) {
    setMode(CommunicationMode_Unknown);
    core->disconnectBTv4();
    // Outside BTv4 mode the app still gets its disconnect callback, so it is not left waiting for
    // one.
    EXPECT_EQ(reports(), Lines{"PS_onBTv4Disconnected:isReset:callFrom:"});

    setMode(CommunicationMode_BTv4);
    engine->btv4Connected = true;
    core->disconnectBTv4();
    // The command carries no data, hence the blank at the end of the expected line.
    EXPECT_EQ(sent(), Lines{"HostCmd_ForceDisconnectBT_0x802A "});
}

}  // namespace
}  // namespace zenta::testing
