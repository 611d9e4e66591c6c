// The delayed reports the reply decoder schedules, the battery conversion, the command-format
// bookkeeping, and the device-information, presence and KSN commands.
#include <mutex>
#include <utility>

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvcommon/EmvTlvUtility.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/engine/GA_MappingByteCommandFormat.h"
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"

namespace zenta {

// ===== Delayed reports =====

void ChipSwipe0Controller::scheduleDelayedReport(std::string_view wrapper, int delayCode) {
    using Wrapper = void (ChipSwipe0Controller::*)();
    // Ties each report name to the method that runs it. The name is also the key for cancelling,
    // so a new delayed report needs its entry here; a name that is not in the table schedules
    // nothing.
    static constexpr std::pair<std::string_view, Wrapper> kWrappers[]{
        {"performSelector_onDeviceHere", &ChipSwipe0Controller::performSelector_onDeviceHere},
        {"performSelector_onReturnKsn", &ChipSwipe0Controller::performSelector_onReturnKsn},
        {"performSelector_onReturnDeviceInfo", &ChipSwipe0Controller::performSelector_onReturnDeviceInfo},
        {"performSelector_onRequestSetAmount", &ChipSwipe0Controller::performSelector_onRequestSetAmount},
        {"performSelector_onRequestTerminalTime", &ChipSwipe0Controller::performSelector_onRequestTerminalTime},
        {"performSelector_onRequestPinEntry", &ChipSwipe0Controller::performSelector_onRequestPinEntry},
        {"performSelector_onRequestCheckServerConnectivity",
         &ChipSwipe0Controller::performSelector_onRequestCheckServerConnectivity},
        {"performSelector_onRequestFinalConfirm", &ChipSwipe0Controller::performSelector_onRequestFinalConfirm},
        {"performSelector_onReturnCheckCardResult", &ChipSwipe0Controller::performSelector_onReturnCheckCardResult},
        {"performSelector_onRequestSelectApplication",
         &ChipSwipe0Controller::performSelector_onRequestSelectApplication},
        {"performSelector_onRequestOnlineProcess", &ChipSwipe0Controller::performSelector_onRequestOnlineProcess},
        {"performSelector_onRequestVerifyID", &ChipSwipe0Controller::performSelector_onRequestVerifyID},
        {"performSelector_onReturnTransactionResult", &ChipSwipe0Controller::performSelector_onReturnTransactionResult},
        {"performSelector_onReturnEncryptDataResult", &ChipSwipe0Controller::performSelector_onReturnEncryptDataResult},
    };
    for (const auto& [name, call] : kWrappers) {
        if (name != wrapper) continue;
        // Cancelling first leaves one pending call per name, so scheduling twice moves the report
        // instead of doubling it. The key is the table's own literal, which outlives the caller's
        // view.
        fnd::cancelPreviousPerformRequests(target(), name);
        performLater(name, getDelayByReceivedFrequency(link_->receivedFrequency(), delayCode), call);
        return;
    }
}

void ChipSwipe0Controller::performSelector_onDeviceHere() {
    // The result in tempCmdResultDict is not used here: a presence check only tells the delegate
    // that the reader answered. The state is back at 1 before the report goes out.
    scheduleSilentStop();
    updateControllerState(1);
    report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0DeviceHere(true); });
}

void ChipSwipe0Controller::performSelector_onReturnKsn() {
    scheduleSilentStop();
    updateControllerState(1);
    std::optional<fnd::Dictionary> ksn;
    // The result is moved out and the slot emptied in one update, so the same KSN cannot be
    // reported twice. The lambda then owns its own copy and does not depend on this frame.
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { ksn = std::exchange(t.tempCmdResultDict, std::nullopt); });
    // A reply too short to read reports an empty dictionary (the delegate learns there is no KSN).
    report([ksn = ksn.value_or(fnd::Dictionary{})](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0ReturnKsn(ksn); });
}

void ChipSwipe0Controller::performSelector_onReturnDeviceInfo() {
    scheduleSilentStop();
    updateControllerState(1);
    std::optional<fnd::Dictionary> info;
    // Same hand-over as for the KSN: handleDeviceInfoReply fills the slot and this call empties
    // it. If nothing is there, the delegate gets an empty dictionary.
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) { info = std::exchange(t.tempCmdResultDict, std::nullopt); });
    report([info = info.value_or(fnd::Dictionary{})](ChipSwipe0ControllerDelegate& d) {
        d.onChipSwipe0ReturnDeviceInfo(info);
    });
}

void ChipSwipe0Controller::performSelector_onRequestSetAmount() {
    // No silent stop is scheduled here, unlike in the three reports above. The same goes for the
    // other request reports down to the final confirmation: each sets the state to 1 and asks the
    // delegate.
    updateControllerState(1);
    report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0RequestSetAmount(); });
}

void ChipSwipe0Controller::performSelector_onRequestTerminalTime() {
    updateControllerState(1);
    report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0RequestTerminalTime(); });
}

void ChipSwipe0Controller::performSelector_onRequestPinEntry() {
    updateControllerState(1);
    report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0RequestPinEntry(); });
}

void ChipSwipe0Controller::performSelector_onRequestCheckServerConnectivity() {
    updateControllerState(1);
    report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0RequestCheckServerConnectivity(); });
}

void ChipSwipe0Controller::performSelector_onRequestFinalConfirm() {
    updateControllerState(1);
    report([](ChipSwipe0ControllerDelegate& d) { d.onChipSwipe0RequestFinalConfirm(); });
}

// ===== Conversions =====

std::string ChipSwipe0Controller::batteryVoltageToPercentage(const std::string& voltage) {
    return EmvTlvUtility::batteryVoltageToPercentage(voltage);
}

// ===== Command format =====

bool ChipSwipe0Controller::isSupportNewCommandFormat() const {
    std::lock_guard guard(lock_);
    // The stored format is 1 for new, 0 for old and -1 while it is not yet known. Only 1 answers
    // true, so an unknown format is treated as old here.
    return std::as_const(temp_.unifiedDeviceInfoDict)["commandFormat"].intValue() == 1;
}

bool ChipSwipe0Controller::isReceivedNewCommandFormat() const {
    std::lock_guard guard(lock_);
    // Looks at the resend byte of the latest reply, which ChipSwipe0DecodeCommandData stores
    // before it does anything else with it. The answer can therefore change with the next frame.
    return temp_.currReceivedResendByte == 0x80;
}

void ChipSwipe0Controller::setCommandFormat(int format) {
    updateCmdTempData([format](ChipSwipe0_CmdTempData& t) {
        t.unifiedDeviceInfoDict.set("commandFormat", format);
        t.unifiedDeviceInfoDict.set("productName", "ChipSwipe");
    });
}

bool ChipSwipe0Controller::isCheckedDeviceCommandFormat(const std::string& cmdName) {
    bool known = false;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        // The test and the parking of the name share one update, so the format cannot become known
        // between them and leave a name parked for nothing.
        known = std::as_const(t.unifiedDeviceInfoDict)["commandFormat"].intValue() != -1;
        if (!known) t.tempCmdNameAfterCheckedDeviceCommandFormat = cmdName;
    });
    if (known) return true;
    // State 2 holds while the probe is out. Returning false tells the caller not to send now: the
    // parked name is taken up when reply 0x51 arrives or the reader refuses the probe.
    updateControllerState(2);
    getNewDeviceInfo();
    return false;
}

void ChipSwipe0Controller::getNewDeviceInfo() {
    // Sent without asking isCheckedDeviceCommandFormat, since that method calls this one when the
    // format is unknown and the two would go round in a circle.
    sendCommandUsingTempData("kCmdSet_GetNewDeviceInfo_0x50", 0x50,
                             GA_MappingByteCommandFormat::buildMappingByteCommandFormat({}, false));
}

void ChipSwipe0Controller::sendCommandAfterCheckedDeviceCommandFormat() {
    // Undoes state 2 and the probe's timer before the parked command starts, because that command
    // goes through the usual checks again.
    stopTimerInAllThread();
    updateControllerState(1);
    std::string parked;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        // Taking the name out makes it good for one use. A second probe reply finds an empty
        // string and sends nothing.
        parked = std::exchange(t.tempCmdNameAfterCheckedDeviceCommandFormat, std::string());
    });
    if (parked == "kCmdSet_GetDeviceInfo_0x08") getDeviceInfo();
}

void ChipSwipe0Controller::appendAdditionalDataByte(fnd::Bytes& data, uint8_t mappingByte,
                                                    const std::string& cmdName) const {
    data.push_back(0x10);
    bool newFormat = false;
    {
        std::lock_guard guard(lock_);
        newFormat = temp_.isUsingNewCommandFormat;
    }
    // Two commands carry the mapping byte, and only in the new format. With mapping byte 0x03 they
    // end in 10 11 03; in all other cases just 10 is added.
    if (newFormat && isOneOf(cmdName, {"kCmdSet_CheckCardStatus_0x7A", "kCmdSet_StartEmvWithOtherData_0x87"})) {
        data.push_back(0x11);
        data.push_back(mappingByte);
    }
}

bool ChipSwipe0Controller::isCurrCmdSendByNewCommandFormat() const {
    std::lock_guard guard(lock_);
    // The two names must stay the same as in appendAdditionalDataByte. Otherwise this answer would
    // no longer agree with the bytes that were put in the payload.
    return temp_.isUsingNewCommandFormat &&
           isOneOf(temp_.currCmdName, {"kCmdSet_CheckCardStatus_0x7A", "kCmdSet_StartEmvWithOtherData_0x87"});
}

// ===== Device information, presence, KSN =====

void ChipSwipe0Controller::getDeviceInfo() {
    testStateWithTimer();
    constexpr char kName[] = "kCmdSet_GetDeviceInfo_0x08";
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    // The history is cleared only once the check has passed, so a refused call leaves it as it
    // was.
    link_->clearCommandHistory();
    fnd::Bytes payload;
    // The mapping byte 0 is not written for this name, so the payload is the single byte 0x10.
    appendAdditionalDataByte(payload, 0, kName);
    sendCommandUsingTempData(kName, 0x08, std::move(payload));
}

void ChipSwipe0Controller::isDeviceHere() {
    // Set before sending, because the reply is decoded on another thread and may look at the flag
    // soon after. It steers that reply to performSelector_onDeviceHere.
    updateCmdTempData([](ChipSwipe0_CmdTempData& t) { t.isGettingProductInfo = true; });
    getDeviceInfo();
}

void ChipSwipe0Controller::getKsn() {
    constexpr char kName[] = "kCmdSet_getKsn_0x2A";
    // A refused check ends the call before anything is built or sent. Otherwise reply 0x2B is
    // stored by handleKsnReply and reaches the delegate through the delayed report.
    if (!isPassedCheckingBeforeSendCommand(kName)) return;
    fnd::Bytes payload;
    appendAdditionalDataByte(payload, 0, kName);
    sendCommandUsingTempData(kName, 0x2A, std::move(payload));
}

}  // namespace zenta
