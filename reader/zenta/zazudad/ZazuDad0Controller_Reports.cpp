// The delayed-report wrappers the reply decoder schedules, the Bluetooth connected notices, the battery
// conversion, and the firmware version with the gates it opens.
#include <array>
#include <mutex>
#include <utility>

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VersionText.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

namespace zenta {
namespace {

// Battery voltages in volts; entry i stands for 5 × i percent.
constexpr std::array<double, 21> VOLTAGE_PERCENTAGE{3.402, 3.561, 3.609, 3.630, 3.653, 3.671, 3.689,
                                                     3.700, 3.713, 3.726, 3.745, 3.762, 3.783, 3.807,
                                                     3.833, 3.864, 3.893, 3.927, 3.963, 4.002, 4.044};

}  // namespace

// ===== Delayed-report wrappers =====

void ZazuDad0Controller::performSelector_onReturnDeviceInfo() {
    // The state changes before the report is queued, and the dictionary is captured by value, so
    // the delegate gets the device info as it was when the delay ran out, even if a later command
    // rewrites the temp data first.
    updateControllerState(1);
    const fnd::Dictionary info = cmdTempData().deviceInfo;
    report([info](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnDeviceInfo(info); });
}

// Reports the transaction result held in the temp data. Unlike the other three wrappers it does
// not set the controller state itself, and it resets the timer and temp data only when no print
// command is current.
void ZazuDad0Controller::performSelector_onReturnTransactionResult() {
    // The reader asks for its receipt as soon as it has told the result: a print job begun since keeps its
    // chunk in flight, its reply timer and its pending sends.
    if (cmdTempData().currCmdName != "kCmdSet_PrintCommand_0x5E") ResetTimerAndResetTempData();
    // Filled inside the update, so dropping the preset amount and reading the result happen as one
    // step on the temp data. The report then needs only the captured int.
    int result = 0;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.clearPresetAmountData();
        result = std::as_const(t.tempTransactionResultData)["TransactionResult"].intValue();
    });
    report([result](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnTransactionResult(result, {}); });
}

void ZazuDad0Controller::performSelector_onReturnEncryptDataResult() {
    updateControllerState(1);
    std::string result, ksn;
    {
        // Result and KSN are copied under one lock, so the pair reported belongs together and the
        // lock is released before the delegate is involved.
        std::lock_guard guard(lock_);
        result = temp_.tempEncryptDataResult;
        ksn = temp_.tempEncryptDataKsn;
    }
    report([result, ksn](ZazuDad0ControllerDelegate& d) { d.onZazuDad0ReturnEncryptDataResult(result, ksn); });
}

void ZazuDad0Controller::performSelector_onRequestVerifyID() {
    updateControllerState(1);
    const std::string tlv = cmdTempData().tlvHexString;
    // The TLV is cleared in the same main-thread block, after the delegate call, and also when
    // there is no delegate. The delegate receives the captured copy, so the clearing cannot empty
    // what it was given.
    postToMain([tlv](ZazuDad0Controller& self) {
        if (auto d = self.delegate()) d->onZazuDad0RequestVerifyID(tlv);
        self.updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.tlvHexString.clear(); });
    });
}

// Turns a wrapper's name into a member function and runs it after the given seconds. A new wrapper
// must be added to this chain, because a name it does not list is dropped without a report.
void ZazuDad0Controller::scheduleDelayedReport(std::string_view wrapper, double seconds) {
    using Wrapper = void (ZazuDad0Controller::*)();
    Wrapper call = nullptr;
    if (wrapper == "performSelector_onReturnDeviceInfo") call = &ZazuDad0Controller::performSelector_onReturnDeviceInfo;
    else if (wrapper == "performSelector_onReturnTransactionResult")
        call = &ZazuDad0Controller::performSelector_onReturnTransactionResult;
    else if (wrapper == "performSelector_onReturnEncryptDataResult")
        call = &ZazuDad0Controller::performSelector_onReturnEncryptDataResult;
    else if (wrapper == "performSelector_onRequestVerifyID") call = &ZazuDad0Controller::performSelector_onRequestVerifyID;
    if (!call) return;
    // Scheduling the same wrapper again replaces the pending one, so two quick replies lead to one
    // report. The name is the key, so other pending wrappers are untouched.
    fnd::cancelPreviousPerformRequests(target(), wrapper);
    fnd::performAfterDelay(sharedSelf<fnd::Object>(), std::string(wrapper), nullptr, fnd::fromSeconds(seconds),
                           [w = weakSelf<ZazuDad0Controller>(), call] {
                               if (auto self = w.lock()) ((*self).*call)();
                           });
}

// ===== Connected notices =====

void ZazuDad0Controller::triggerCallback_onZazuDad0BTv2Connected() {
    stopTimerInAllThread();
    updateControllerState(1);
    report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0BTv2Connected(); });
}

// An LE connection is announced twice: first through the plain callback, then through the overload
// that takes the peripheral, which is read from the link only when the main-thread block runs.
void ZazuDad0Controller::triggerCallback_onZazuDad0BTv4Connected() {
    stopTimerInAllThread();
    updateControllerState(1);
    report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0BTv4Connected(); });
    postToMain([](ZazuDad0Controller& self) {
        if (auto d = self.delegate()) d->onZazuDad0BTv4Connected(self.link().getConnectedPeripheral());
    });
}

// ===== Battery =====

std::string ZazuDad0Controller::batteryVoltageToPercentage(const std::string& voltage) {
    const double volts = fnd::Value(voltage).doubleValue();
    int percentage = 0;
    // Keeps the last entry strictly below the voltage, so results move in steps of 5 and round
    // down. For 3.80 V the last entry passed is 3.783 at index 12, giving 60. A voltage equal to
    // an entry counts as the step below; 3.402 or less gives 0, and anything above 4.044 gives
    // 100.
    for (size_t i = 0; i < VOLTAGE_PERCENTAGE.size() && volts > VOLTAGE_PERCENTAGE[i]; ++i) percentage = int(5 * i);
    return fnd::format("%d", {percentage});
}

// ===== Firmware version and gates =====

void ZazuDad0Controller::decodeMappingByteCommandFormatData(const std::string& /*cmdName*/, const fnd::Bytes& data) {
    const std::string hex = GA_DataConversions::nsDataToHexString(data);
    std::string version = "0";
    // Major and minor are bytes 6 and 7, hex digits 12 to 15, so at least 8 bytes are needed; a
    // shorter reply leaves the version at "0". Digits "033A" become 3 and 58, stored as "03.58".
    if (hex.size() >= 16) {
        const auto major = GA_DataConversions::hexStringToInt(hex.substr(12, 2));
        const auto minor = GA_DataConversions::hexStringToInt(hex.substr(14, 2));
        version = fnd::format("%02d.%02d", {int(major), int(minor)});
    }
    // Stored before the connected notice goes out, so a delegate that starts a command from that
    // notice already finds the version the firmware gates read.
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) { t.unifiedDeviceInfoDict.set("firmwareVersion", version); });
    if (link_->isConnectedBTv2Device()) triggerCallback_onZazuDad0BTv2Connected();
    else if (link_->isConnectedBTv4Device()) triggerCallback_onZazuDad0BTv4Connected();
}

bool ZazuDad0Controller::isZazuDad0FirmwareSupportMoreParameter(std::string_view requiredVersion,
                                                                const std::string& /*desc*/) const {
    fnd::Value version;
    {
        // The lock covers only the copy; the comparison works on the local value.
        std::lock_guard guard(lock_);
        version = temp_.unifiedDeviceInfoDict["firmwareVersion"];
    }
    // Part by part: minor 100 ("03.100") is after minor 58, not the decimal 3.1.
    return fnd::versionAtLeast(version.stringValue(), requiredVersion);
}

}  // namespace zenta
