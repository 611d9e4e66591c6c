// The command road after the gate: one frame or blocks, the sends on "sendAndDecodeThread" with their
// audio frequency, send count, time-out and transport, the state after a send, and the give-up when no
// reply came.
#include <cmath>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

namespace {

constexpr char kInit0x50[] = "HostCmd_Init_0x50";
constexpr char kBluetoothStartUp0x55[] = "kCmdSet_BluetoothStartUp_0x55";
constexpr char kPresenceProbe[] = "HostCmd_IsDeviceHere_Freq_9000and5000";
constexpr char kSendAndDecodeThread[] = "sendAndDecodeThread";
// A channel frame's block byte holds the highest and the current block index in four bits each.
constexpr int kMaxBlockIndex = 15;
constexpr int kLowOutputFrequency = 3000;
constexpr int kHighOutputFrequency = 11025;

}  // namespace

// --- Preparing a command ---

void EmvDeviceController::handleSendHugeData() {
    // Splitting depends on the size of the encoded channel frame, not of the raw payload, so the
    // frame is built before the comparison. A frame exactly as large as the reader's block still
    // goes whole. Only block 0 is sent from here; each later block needs its own call to
    // genericSendBlockCommand.
    auto data = cmdTempData();
    const fnd::Dictionary record = data->allCommandDataDict();
    const std::string name = record["apiCommandName"].stringValue();
    if (name != kInit0x50 && name != kBluetoothStartUp0x55) {
        const int blockSize = data->getDeviceProductDictWithKey(kKey_deviceProductDict_FirmwareMaxReceiveBlockSize).intValue();
        // Without a known positive size the command goes whole.
        if (blockSize > 0) {
            fnd::Bytes channelData = engine()->getChannelData_C11(record);
            if (channelData.size() > size_t(blockSize)) {
                // Rounds the block count up and turns it into a zero-based last index. With 1000
                // bytes and blocks of 256, (1000 + 255) / 256 is 4, so the last index is 3. At
                // that block size 4096 bytes give index 15 and still fit, while 4097 bytes give 16
                // and are refused.
                const int maxBlockIndex = int((channelData.size() + size_t(blockSize) - 1) / size_t(blockSize)) - 1;
                if (maxBlockIndex > kMaxBlockIndex) {
                    updateControllerState(EmvDeviceControllerState_Idle);
                    reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                                "EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Data is too long.");
                    return;
                }
                // The whole frame has to be stored before block 0 is cut, because
                // genericSendBlockCommand takes its slices from here and overwrites apiCommandData
                // with one slice at a time.
                data->setAllBlockData(std::move(channelData));
                data->setAllCommandData("maxBlockIndex", maxBlockIndex);
                genericSendBlockCommand(0);
                return;
            }
        }
    }
    GenerateNewCommandAndStartNewTimer();
}

// Cuts one block out of the stored frame and sends it as a new command, with a fresh try count and
// timer. Only the last block may be shorter: of 1000 bytes in blocks of 256, block 3 starts at 768
// and holds the remaining 232.
void EmvDeviceController::genericSendBlockCommand(int blockIndex) {
    auto data = cmdTempData();
    data->setAllCommandData("currentBlockIndex", blockIndex);
    const int blockSize = data->getDeviceProductDictWithKey(kKey_deviceProductDict_FirmwareMaxReceiveBlockSize).intValue();
    const fnd::Bytes all = data->allBlockData();
    const long long total = static_cast<long long>(all.size());
    long long start = 0;
    long long length = total;
    // Without a positive size the slice stays the whole frame. The products are computed in long
    // long so that a large index cannot overflow int.
    if (blockSize > 0) {
        start = static_cast<long long>(blockIndex) * blockSize;
        length = (static_cast<long long>(blockIndex) + 1) * blockSize <= total ? blockSize : total - start;
    }
    // An index past the end, or an empty frame, sends nothing and starts no timer, although
    // currentBlockIndex has already been changed.
    if (length <= 0) return;
    data->setAllCommandData("apiCommandData", fnd::Bytes(all.begin() + start, all.begin() + start + length));
    GenerateNewCommandAndStartNewTimer();
}

// --- Sending ---

void EmvDeviceController::GenerateNewCommandAndStartNewTimer() { GenerateCommand(false, true, true); }

// The decrement comes before the reset to 4, so a new command starts with 4 tries whatever the
// last one left, and only a resend really spends one. A resend with 2 tries left goes out and
// leaves 1; with 1 left it drops to 0 and ends in Idle without sending.
void EmvDeviceController::GenerateCommand(bool isResend, bool isDecreaseSendTryLeft, bool isStartNewTimer) {
    auto data = cmdTempData();
    if (isDecreaseSendTryLeft) data->setSendTryLeft(data->sendTryLeft() - 1);
    if (!isResend) data->setSendTryLeft(4);
    if (data->sendTryLeft() < 1) {
        isWritingCommand_ = false;
        updateControllerState(EmvDeviceControllerState_Idle);
        return;
    }
    isWritingCommand_ = true;
    // The queued call carries no arguments, so these flags reach GenerateCommandInSubThread
    // through the shared command data and must be set before it is queued.
    data->setAllCommandData("isResend", isResend);
    data->setAllCommandData("isStartNewTimer", isStartNewTimer);
    data->setAllCommandData("isAudioCommand", commModeController()->isAudioMode());
    engine()->addToThread(sharedSelf(), kSendAndDecodeThread, "GenerateCommandInSubThread", {});
}

void EmvDeviceController::GenerateCommandInSubThread() { GenerateCommandInSubThreadWithDelay(); }

// The first match wins. The received frequency is cut to a whole number before the comparison, so
// 7350.6 also matches. In that case a command goes out at 11025 until the low-frequency flag is
// set, which a resend does, and at 3000 from then on.
int EmvDeviceController::outputFrequencyForCommand(const std::string& cmdName) const {
    if (cmdName == kInit0x50) return kLowOutputFrequency;
    if (getApiCoreFormat() == ApiCoreFormat_TlvCommandFormat) return kHighOutputFrequency;
    if (int(engine()->receivedFrequency()) == 7350)
        return cmdTempData()->isDeviceRequireLowOutputFreq() ? kLowOutputFrequency : kHighOutputFrequency;
    return kLowOutputFrequency;
}

// sendTryLeft comes in with the current count and keeps it when no row matches, while timeout
// falls back to 2 seconds. Later rows override earlier ones, so a presence check sent as the init
// command ends with 0.45 seconds, not 1.0. The count is of waits, not of resends: 3 means the
// first send and two resends, each followed by one wait.
void EmvDeviceController::applySendTable(const std::string& cmdName, const fnd::Dictionary& record, int& sendTryLeft,
                                         double& timeout) const {
    timeout = 2.0;
    if (cmdName == "HostCmd_HostRequestEnableBluetooth_0x8032") sendTryLeft = 12, timeout = 1.0;
    if (cmdName == "HostCmd_ForceDisconnectBT_0x802A") sendTryLeft = 2, timeout = 0.3;
    if (cmdName == kBluetoothStartUp0x55) sendTryLeft = 4, timeout = 1.0;
    if (cmdName == kInit0x50) sendTryLeft = 4, timeout = 1.0;
    if (cmdName == "HostCmd_StartEmv_0x8200") sendTryLeft = 3, timeout = 3.0;
    if (cmdName == "HostCmd_OTA_GenericCmd_0x8300") {
        const fnd::Value* count = record.find(kKey_AllCommandData_OTA_resendCount);
        // A count that is present but null is treated like a missing one. When it is given, the
        // time-out is read from the same record in whole seconds.
        if (count && !count->isNilOrNull()) {
            sendTryLeft = count->intValue();
            timeout = double(record[kKey_AllCommandData_OTA_resendTimeout].intValue());
        } else {
            sendTryLeft = 4, timeout = 6.0;
        }
    }
    if ((cmdName == "HostCmd_GetDeviceInfo_0x8000" || cmdName == kInit0x50) &&
        record[kKey_AllCommandData_getDeviceInfoType].stringValue() == "isDeviceHere")
        sendTryLeft = 4, timeout = 0.45;
}

void EmvDeviceController::GenerateCommandInSubThreadWithDelay() {
    auto data = cmdTempData();
    auto e = engine();
    // The presence probe plays a tone instead of sending a frame. With no tries left its timer
    // ends at the first expiry without a resend, and handleTimeout, which looks for the same
    // parked name, then reports the device as not here.
    if (data->getDeviceProductDictWithKey(kKey_CmdNameAfterInitCmd).stringValue() == kPresenceProbe) {
        data->setSendTryLeft(0);
        startNewTimer(1.9, 0, false, "GenerateCommandInSubThreadWithDelay - IsDeviceHere_Freq");
        e->GenerateTone_Frequency(9000, 0.8, 5000, 0.1);
        return;
    }
    fnd::Dictionary record = data->allCommandDataDict();
    const std::string name = record["apiCommandName"].stringValue();
    // Must come before the frequency is chosen, because outputFrequencyForCommand reads this flag.
    if (record["isResend"].boolValue()) data->setIsDeviceRequireLowOutputFreq(true);
    e->setOutputFrequency(outputFrequencyForCommand(name));

    const fnd::Value logChannel = data->getDeviceProductDictWithKey(kKey_deviceProductDict_IsLogChannelCommand);
    const bool isLog = logChannel.isNil() ? true : logChannel.boolValue();
    // The record was read before this point, so the flag is written to both the shared data and
    // the record that is sent. A missing setting counts as true.
    data->setAllCommandData(kKey_deviceProductDict_IsLogChannelCommand, isLog);
    record.set(kKey_deviceProductDict_IsLogChannelCommand, isLog);

    // Resends from Timer_isTimeout come with this flag false, because the running timer goes on
    // counting their tries. Arming it again here would refill the count on each resend, and a
    // silent reader would never reach its time-out.
    if (record["isStartNewTimer"].boolValue()) {
        int sendTryLeft = data->sendTryLeft();
        double timeout = 2.0;
        applySendTable(name, record, sendTryLeft, timeout);
        data->setSendTryLeft(sendTryLeft);
        startNewTimer(timeout, sendTryLeft, false, "GenerateCommandInSubThreadWithDelay");
    }
    sendOnTransport(name, std::move(record));
}

// The init command leaves through a separate call on each transport, with its command byte given
// directly; other commands go as the whole record. The keys a transport adds are set in the shared
// data as well as in the record, so that the two stay alike. A missing payload is sent as empty
// bytes.
void EmvDeviceController::sendOnTransport(const std::string& cmdName, fnd::Dictionary record) {
    auto data = cmdTempData();
    auto e = engine();
    auto mode = commModeController();
    const bool isInit = cmdName == kInit0x50;
    const fnd::Bytes* payload = record["apiCommandData"].bytes();
    const fnd::Bytes commandData = payload ? *payload : fnd::Bytes();
    if (mode->isBTv2Mode()) {
        if (isInit) {
            e->sendBTv2Data_OldCmdFormat(fnd::Dictionary{{"cCmdID", 0x50},
                                                         {"isResend", false},
                                                         {"blockSize", -1},
                                                         {"sendNextBlockDelay", -1.0},
                                                         {"data", commandData}});
            return;
        }
        data->setAllCommandData("blockSize", -1);
        data->setAllCommandData("sendNextBlockDelay", -1.0);
        record.set("blockSize", -1);
        record.set("sendNextBlockDelay", -1.0);
        e->sendBTv2Data(record);
    } else if (mode->isBTv4Mode()) {
        if (isInit) {
            data->setAllCommandData("isWithResponse", true);
            e->sendBTv4Data(0x50, false, commandData, 0, true);
            return;
        }
        const bool isWithResponse = cmdName != "HostCmd_OTA_GenericCmd_0x8300" && cmdName != "HostCmd_SendPrintData_0x8116";
        data->setAllCommandData("isWithResponse", isWithResponse);
        record.set("isWithResponse", isWithResponse);
        e->sendBTv4Data(record);
    } else {
        // A mode that is neither of the two Bluetooth ones is handled as audio. Here the init
        // command carries three fixed bytes, and the payload from the record is not used.
        if (isInit) {
            e->GenerateCommand(0x50, false, fnd::Bytes{0x10, 0x03, 0xE8});
            return;
        }
        data->setAllCommandData("isFSK", false);
        record.set("isFSK", false);
        e->GenerateAudioCommand(record);
    }
}

// --- After the frame went out ---

void EmvDeviceController::onAudioStateChange(int state) {
    if (state == GA_AudioState_Sent) handleWaitingForResultCmd();
}

// Chooses the state from the name of the stored command. An acknowledgement is recognised by "Ack"
// anywhere in the name, so a new command whose name contains it would go to Idle as well. Init
// also goes to Idle, yet its timer keeps running and isWaiting0x50Result stays true while that
// name is stored.
void EmvDeviceController::handleWaitingForResultCmd() {
    isWritingCommand_ = false;
    auto data = cmdTempData();
    const std::string name = data->allCommandData("apiCommandName").stringValue();
    addCommandHistory_Sent(name);
    if (name.find("Ack") != std::string::npos || name == kInit0x50) {
        updateControllerState(EmvDeviceControllerState_Idle);
        return;
    }
    // With another core in charge only the state is left alone; the writing flag and the history
    // are already updated.
    if (data->currApiCore() != "EmvDevice") return;
    updateControllerState(name == "HostCmd_StartPrintMode_0x8108" ? EmvDeviceControllerState_Printing
                                                                  : EmvDeviceControllerState_WaitingForResponse);
}

bool EmvDeviceController::isWaiting0x50Result() const {
    return cmdTempData()->allCommandData("apiCommandName").stringValue() == kInit0x50;
}

void EmvDeviceController::addCommandHistory_Sent(const std::string& name) { cmdTempData()->addCommandHistory_Sent(name); }
void EmvDeviceController::addCommandHistory_Received(const std::string& name) {
    cmdTempData()->addCommandHistory_Received(name);
}

// --- When no reply came ---

void EmvDeviceController::handleTimeout(const std::string& expiredWait) {
    // The parked name has to be read before the product dictionary is cleared. The order of the
    // cases below matters, since the first match decides what is reported and ends the handling.
    auto data = cmdTempData();
    const std::string parkedName = data->getDeviceProductDictWithKey(kKey_CmdNameAfterInitCmd).stringValue();
    switchToEmvDevice();
    data->clearDeviceProductDict();
    const std::string name = data->allCommandData("apiCommandName").stringValue();
    fnd::Log::debug("EmvDevice", fnd::format("HandleTimeout - CurrentCmdName: %@\n", {name}));
    ResetTimerAndResetTempData();

    auto deviceHere = [](bool isHere) {
        fnd::Dictionary record;
        record.set(kKey_Wrapper_BoolStatus1, isHere);
        return record;
    };
    if (parkedName == kPresenceProbe) {
        PS_onReturnDeviceHere(deviceHere(false));
        return;
    }
    // Silence after a disconnect command is not reported as an error.
    if (name == "HostCmd_ForceDisconnectBT_0x802A") return;
    // Tested before the cases for single commands, so a damaged reply to a card check or to a
    // GetDeviceInfo presence check ends as a communication error and not as that command's usual
    // time-out result.
    if (expiredWait == kDamagedReplyWait && !name.empty()) {
        // The reader spoke, but nothing of it could be read: it does not answer, whatever the wait was for.
        forceStopOtaController();
        reportError(GlobalEmvEnum::ErrorType_CommError, "EmvDeviceErrorType_CommError - DeviceNoRespond");
        return;
    }
    if (name == "HostCmd_CheckCardMode_0x8100") {
        fnd::Dictionary record;
        record.set(kKey_Wrapper_EnumValue1, GlobalEmvEnum::CheckCardResult_First);
        record.set(kKey_Wrapper_DictData, fnd::Dictionary());
        PS_onReturnCheckCardResult(std::move(record));
        return;
    }
    if (name == kBluetoothStartUp0x55) {
        // The error depends on which link is still connected, and that link is dropped before the
        // error is reported. With no link left, the time-out ends without a report.
        auto e = engine();
        if (e->isConnectedBTv2Device() && e->isConnectedBTv2DeviceWithProtocolOfZENTA()) {
            disconnectBTv2();
            reportError(GlobalEmvEnum::ErrorType_BTv2FailToStart, "EmvDeviceErrorType_BTv2FailToStart: Startup command no response");
        }
        if (e->isConnectedBTv4Device()) {
            disconnectBTv4AndResetState("handleTimeout");
            reportError(GlobalEmvEnum::ErrorType_BTv4FailToStart, "EmvDeviceErrorType_BTv4FailToStart: Startup command no response");
        }
        return;
    }
    if (name == "HostCmd_GetDeviceInfo_0x8000" || name == kInit0x50) {
        const std::string type = data->allCommandData(kKey_AllCommandData_getDeviceInfoType).stringValue();
        // Cleared so that a later time-out is not taken for a presence check again. Types other
        // than isDeviceHere fall through to the cases below.
        data->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "");
        if (type == "isDeviceHere") {
            std::weak_ptr<EmvDeviceController> w = sharedSelf<EmvDeviceController>();
            // The zero delay puts the report on this thread's run loop, so it runs after
            // handleTimeout has returned.
            fnd::performAfterDelay(std::static_pointer_cast<const void>(sharedSelf<EmvDeviceController>()),
                                   "PS_onReturnDeviceHere:", {}, fnd::Duration::zero(), [w, deviceHere] {
                                       if (auto self = w.lock()) self->PS_onReturnDeviceHere(deviceHere(false));
                                   });
            return;
        }
    }
    if (name.empty()) return;
    if (expiredWait == kKeypadPinWait) {
        // The reader answered every step and waited for the PIN on its keypad until its own wait ran out: the
        // cardholder typed none. That is the PIN entry's time-out, as the reader gives it, not a silent reader.
        PS_onReturnPinEntryResult(fnd::Dictionary{{kKey_Wrapper_EnumValue1, kPinEntryTimedOut}, {kKey_Wrapper_DictData, fnd::Dictionary()}});
        return;
    }
    forceStopOtaController();
    reportError(GlobalEmvEnum::ErrorType_CommError, "EmvDeviceErrorType_CommError - DeviceNoRespond");
}

}  // namespace zenta
