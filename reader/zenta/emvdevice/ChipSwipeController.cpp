/*
 * Puts the ChipSwipe interface on top of the EMV device core. Commands go down: the methods pass
 * their arguments to the core object, some adding fixed settings such as a timeout of 120. Results
 * come back up as callback records through onEmvDeviceGenericCallback, which runs them against a
 * table of handlers; these unpack the record, turn shared enum numbers into this interface's own
 * and call the delegate. setDelegate makes or breaks the link to the core, so it belongs before
 * any command whose result is wanted.
 */
#include "reader/zenta/emvdevice/ChipSwipeController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "reader/zenta/emvcommon/IntegratedAPI_Configuration.h"
#include "reader/zenta/emvcommon/WrapperCallbackRecord.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvWrapperDispatch.h"
#include "reader/zenta/emvdevice/EmvWrapperOperations.h"

namespace zenta {

// Generates the wrapper template's members for this controller and delegate in this source file.
// Their definitions have to be visible here, so the includes that supply them must stay.
template class EmvWrapper<ChipSwipeController, ChipSwipeControllerDelegate>;

namespace {
// The combined version answers ask this shared controller from the program's start.
const IntegratedAPI_Configuration::Registration kChipSwipeVersions(
    "ChipSwipe", [] { return ChipSwipeController::sharedController()->getApiVersion(); },
    [] { return ChipSwipeController::sharedController()->getApiBuildNumber(); });
}  // namespace

using emvwrapper::core;

void ChipSwipeController::setDelegate(std::weak_ptr<ChipSwipeControllerDelegate> delegate) {
    dbg("setDelegate:");
    // When storeDelegate returns true the wrapper attaches to the core and is done. Otherwise the
    // core is reset, its callback type is set to "Generic" and its delegate is replaced by an
    // empty one.
    if (storeDelegate(std::move(delegate))) {
        attachToCore();
        return;
    }
    auto c = core();
    c->resetEmvDeviceController(true);
    c->setCallbackType(fnd::Value("Generic"));
    c->setDelegate(std::weak_ptr<EmvDeviceControllerDelegate>());
}

int ChipSwipeController::getChipSwipeControllerState() {
    dbg("getChipSwipeControllerState");
    // Printing is folded into 2 together with waiting for a response, so callers can't tell the
    // two apart. A state not listed here gives 0, which would also take in a newly added one.
    switch (core()->getEmvDeviceControllerState()) {
        case EmvDeviceControllerState_Idle: return 1;
        case EmvDeviceControllerState_WaitingForResponse:
        case EmvDeviceControllerState_Printing: return 2;
        default: return 0;
    }
}

void ChipSwipeController::resetChipSwipeControllerState() {
    dbg("resetChipSwipeControllerState");
    core()->resetEmvDeviceControllerState();
}
// Runs the same core reset as resetChipSwipeController, with true instead of false, so it reaches
// further than product information alone.
void ChipSwipeController::resetProductInfo() { core()->resetEmvDeviceController(true); }
void ChipSwipeController::resetChipSwipeController() {
    dbg("resetChipSwipeController");
    core()->resetEmvDeviceController(false);
}
void ChipSwipeController::releaseChipSwipeController() {
    dbg("releaseChipSwipeController");
    core()->releaseEmvDeviceController();
}
void ChipSwipeController::setStateChangeDebugLogEnabled(bool enabled) { core()->setStateChangeDebugLogEnabled(enabled); }
void ChipSwipeController::enableRestoreVolumeInBackground(bool enable) {
    dbg("enableRestoreVolumeInBackground:");
    core()->enableRestoreVolumeInBackground(enable);
}
void ChipSwipeController::checkCard() {
    dbg("checkCard");
    // The caller has no say in mode or timeout: mode 0 is the core's number for swipe, and the
    // timeout matches the 120 that both startEmv forms use.
    core()->checkCard({{"checkCardMode", 0}, {"checkCardTimeout", 120}});
}
void ChipSwipeController::startEmv(int emvOption) {
    dbg("startEmv:");
    core()->startEmvWithData(wrapperStartEmvInput(emvOption, 120));
}
void ChipSwipeController::startEmv(int emvOption, const std::string& terminalTime) {
    dbg("startEmv:terminalTime:");
    // Starts from the same input as the shorter form and adds only the time, so a change to the
    // shared defaults reaches both. The time text goes on as given, with no check here.
    fnd::Dictionary input = wrapperStartEmvInput(emvOption, 120);
    input.set("terminalTime", terminalTime);
    core()->startEmvWithData(input);
}
void ChipSwipeController::powerOnNfc(const std::string& pollingData) {
    dbg("powerOnNfc:");
    core()->powerOnNfc(pollingData);
}
void ChipSwipeController::powerOffNfc() {
    dbg("powerOffNfc");
    core()->powerOffNfc();
}
void ChipSwipeController::nfcDataExchange(const std::string& data, int dataLength) {
    dbg("nfcDataExchange:dataLength:");
    core()->nfcDataExchange(data, dataLength);
}
void ChipSwipeController::readFelicaCardData(const std::string& data) {
    dbg("readFelicaCardData:");
    core()->readFelicaCardData(data);
}
std::string ChipSwipeController::getApiBuildNumber() const {
    // Joins this wrapper's own build number to the core's: if the core answers "20", the result is
    // "W147.20".
    return fnd::format("W%@.%@", {"147", core()->getApiBuildNumber()});
}

// --- Callback records ---

int ChipSwipeController::convertGlobalEnumToChipSwipeEnum(int v) {
    struct Pair {
        int global, wrapper;
    };
    // Holds the values that no plain offset covers. Several shared numbers may share one result:
    // 54 and 69 both give 10, and 53 and 63 both give 11. Numbers left out, such as 52, 61 or 78,
    // end in the error line below. The shared numbers don't repeat, within the table or against
    // the ranges, so the order of the search doesn't affect the result.
    static constexpr Pair kPairs[] = {
        // Error types.
        {46, 0}, {47, 1}, {48, 2}, {49, 3}, {50, 4}, {51, 5}, {58, 6}, {55, 7}, {57, 8}, {60, 9}, {69, 10}, {54, 10},
        {53, 11}, {63, 11}, {56, 12}, {70, 13}, {68, 14}, {71, 15}, {59, 16},
        // Transaction results.
        {72, 0}, {73, 1}, {74, 2}, {75, 3}, {76, 4}, {77, 5}, {82, 6}, {83, 7}, {84, 8}, {81, 9}, {85, 10},
        {86, 11}, {87, 12}, {80, 13}, {88, 14},
        // Battery, EMV option, referral result, terminal-setting status, check-card mode.
        {31, 0}, {32, 1}, {33, 0}, {34, 1}, {98, 0}, {99, 1}, {188, 0}, {189, 1}, {190, 2}, {191, 3},
        {198, 0}, {202, 1}, {204, 2}, {199, 3}};
    // The first group stops at 2 here, although the core's own conversion also accepts 3. In this
    // function 3 falls through to the error.
    if (v >= 0 && v <= 2) return v;
    if (v >= 35 && v <= 45) return v - 35;
    if (v >= 89 && v <= 97) return v - 89;
    if (v >= 100 && v <= 135) return v - 100;
    for (const auto& p : kPairs)
        if (p.global == v) return p.wrapper;
    // The fallback 0 is also a proper result, for 46 as an example, so this line is the only sign
    // that the number was unknown.
    fnd::Log::error("ChipSwipeController", fnd::format("ERROR - API Enum Mapping Error C05 (%d)", {v}));
    return 0;
}

int ChipSwipeController::getEnumByPsDataDict(const fnd::Dictionary& record, std::string_view keyName) const {
    // The reader's defaults pass through the conversion as well. An empty record reads as 0 and
    // stays 0 silently; a filled record without the key reads as 4, which has no mapping, so it
    // gives 0 and logs an error.
    return convertGlobalEnumToChipSwipeEnum(WrapperRecord::getDictData_GlobalEmvEnum(record, keyName));
}

fnd::Dictionary ChipSwipeController::convertWrapperEnumToEmvDeviceEnum(const fnd::Dictionary& input) {
    return clampWrapperEnum(clampWrapperEnum(input, "checkCardMode", 3, 3), "transactionType", 8, 0);
}

std::string ChipSwipeController::rewriteErrorMessage(const std::string& message) {
    using fnd::text::replaceAll;
    // The replacements run from the inside out, and the last depends on the one before it:
    // "GlobalEmvEnum_EmvDeviceErrorType" becomes "EmvDeviceErrorType", then "ChipSwipeErrorType",
    // then "ErrorType". Shortening the error type before renaming EmvDevice would leave
    // "ChipSwipeErrorType" in the text.
    return replaceAll(replaceAll(replaceAll(message, "GlobalEmvEnum_", ""), "EmvDevice", "ChipSwipe"),
                      "ChipSwipeErrorType", "ErrorType");
}

void ChipSwipeController::triggerOnReturnDebugModeMessage(const std::string& text, bool isCallback) {
    if (auto message = debugModeMessage(text, isCallback))
        if (auto d = delegate()) d->onReturnDebugModeMessage(*message);
}

namespace {

using namespace wrapper_record;
using W = ChipSwipeController;
using D = ChipSwipeControllerDelegate;
using R = fnd::Dictionary;


// Pairs the core's callback names with handlers that unpack the record for the delegate.
// onWaitingForCard has two handlers, one without and one with the card mode. The delegate's method
// may be named differently: onAudioPlugged arrives as onDevicePlugged.
const WrapperDispatchEntry<W, D> kChipSwipeDispatch[] = {
    {"onBatteryLow", [](W& w, D& d, const R& r) { d.onBatteryLow(e1(w, r)); }},
    {"onWaitingForCard", [](W&, D& d, const R&) { d.onWaitingForCard(); },
     [](W& w, D& d, const R& r) {
         // A record without a mode counts as swipe or insert. The key is tested first because
         // getEnumByPsDataDict would turn its absence into 0, which means swipe, and log a mapping
         // error.
         const int mode = r.contains(kKey_Wrapper_EnumValue1) ? e1(w, r) : CheckCardMode_SwipeOrInsert;
         // The text is built only while debug logging is on, and it goes out before the event it
         // describes.
         if (w.isDebugLogEnabled())
             w.triggerOnReturnDebugModeMessage(fnd::format("%@ - checkCardMode: %d", {"onWaitingForCard", mode}), true);
         d.onWaitingForCard(mode);
     }},
    {"onError",
     [](W& w, D& d, const R& r) {
         const int type = e1(w, r);
         // Rewritten once, before both uses, so the debug text and the delegate show the same
         // wording.
         const std::string message = W::rewriteErrorMessage(s1(r));
         if (w.isDebugLogEnabled())
             w.triggerOnReturnDebugModeMessage(
                 fnd::format("%@ - errorType: %d, errorMessage: %@", {"onError", type, message}), true);
         d.onError(type, message);
     }},
    {"onReturnDeviceHere",
     [](W& w, D& d, const R& r) {
         if (w.isDebugLogEnabled())
             w.triggerOnReturnDebugModeMessage(fnd::format("%@ - isHere: %d", {"onReturnDeviceHere", int(b1(r))}), true);
         d.onDeviceHere(b1(r));
     }},
    {"onReturnDeviceInfo",
     [](W& w, D& d, const R& r) {
         if (w.isDebugLogEnabled())
             w.triggerOnReturnDebugModeMessage(
                 fnd::format("%@ - deviceInfoDict: %@", {"onReturnDeviceInfo", fnd::Value(dd(r))}), true);
         d.onReturnDeviceInfo(dd(r));
     }},
    {"onReturnKsn", [](W&, D& d, const R& r) { d.onReturnKsn(dd(r)); }},
    {"onReturnCheckCardResult",
     [](W& w, D& d, const R& r) {
         const int result = e1(w, r);
         if (w.isDebugLogEnabled())
             w.triggerOnReturnDebugModeMessage(
                 fnd::format("%@ - checkCardResult: %d", {"onReturnCheckCardResult", result}), true);
         d.onReturnCheckCardResult(result, dd(r));
     }},
    {"onReturnCancelCheckCardResult", [](W&, D& d, const R& r) { d.onReturnCancelCheckCardResult(b1(r)); }},
    {"onRequestDisplayText", [](W& w, D& d, const R& r) { d.onRequestDisplayText(e1(w, r)); }},
    // The core names the clear-display event without "Text"; both spellings reach the delegate.
    {"onRequestClearDisplay", [](W&, D& d, const R&) { d.onRequestClearDisplay(); }},
    {"onRequestClearDisplayText", [](W&, D& d, const R&) { d.onRequestClearDisplay(); }},
    {"onRequestTerminalTime", [](W&, D& d, const R&) { d.onRequestTerminalTime(); }},
    {"onRequestSetAmount", [](W&, D& d, const R&) { d.onRequestSetAmount(); }},
    {"onRequestSelectApplication", [](W&, D& d, const R& r) { d.onRequestSelectApplication(aa(r)); }},
    {"onRequestPinEntry", [](W&, D& d, const R&) { d.onRequestPinEntry(); }},
    {"onRequestFinalConfirm", [](W&, D& d, const R&) { d.onRequestFinalConfirm(); }},
    {"onRequestCheckServerConnectivity", [](W&, D& d, const R&) { d.onRequestCheckServerConnectivity(); }},
    {"onRequestOnlineProcess", [](W&, D& d, const R& r) { d.onRequestOnlineProcess(s1(r)); }},
    {"onReturnBatchData", [](W&, D& d, const R& r) { d.onReturnBatchData(s1(r)); }},
    {"onReturnReversalData", [](W&, D& d, const R& r) { d.onReturnReversalData(s1(r)); }},
    {"onRequestVerifyID", [](W&, D& d, const R& r) { d.onRequestVerifyID(s1(r)); }},
    {"onReturnTransactionResult",
     [](W& w, D& d, const R& r) {
         const int result = e1(w, r);
         if (w.isDebugLogEnabled())
             w.triggerOnReturnDebugModeMessage(
                 fnd::format("%@ - transactionResult: %d", {"onReturnTransactionResult", result}), true);
         d.onReturnTransactionResult(result, dd(r));
     }},
    {"onReturnEmvCardDataResult", [](W&, D& d, const R& r) { d.onReturnEmvCardDataResult(s1(r)); }},
    {"onReturnEmvCardNumber", [](W&, D& d, const R& r) { d.onReturnEmvCardNumber(s1(r)); }},
    {"onReturnEmvCardBalance", [](W&, D& d, const R& r) { d.onReturnEmvCardBalance(s1(r)); }},
    {"onReturnEmvTransactionLog", [](W&, D& d, const R& r) { d.onReturnEmvTransactionLog(aa(r)); }},
    {"onReturnEmvLoadLog", [](W&, D& d, const R& r) { d.onReturnEmvLoadLog(aa(r)); }},
    {"onReturnPowerOnIccResult", [](W&, D& d, const R& r) { d.onReturnPowerOnIccResult(b1(r), s1(r), s2(r), i1(r)); }},
    {"onReturnPowerOffIccResult", [](W&, D& d, const R& r) { d.onReturnPowerOffIccResult(b1(r)); }},
    {"onReturnApduResult",
     [](W&, D& d, const R& r) {
         // The marker is compared as the raw number 6, since the enum conversion has no mapping
         // for 6 and would give 0. Padded results go to their own method, which takes one argument
         // fewer; a record with no marker, or with another number, takes the ordinary path.
         const fnd::Value* marker = r.find(kKey_Wrapper_EnumValue1);
         if (marker && marker->intValue() == 6) d.onReturnApduResultWithPkcs7Padding(b1(r), s1(r));
         else d.onReturnApduResult(b1(r), s1(r), i1(r));
     }},
    {"onReturnTarvoExchangeApduResult", [](W&, D& d, const R& r) { d.onReturnTarvoExchangeApduResult(s1(r)); }},
    {"onReturnTarvoBatchExchangeApduResult", [](W&, D& d, const R& r) { d.onReturnTarvoBatchExchangeApduResult(dd(r)); }},
    {"onReturnEncryptPinResult",
     [](W&, D& d, const R& r) {
         // One result is reported in both forms, so a delegate that implements the two methods is
         // called twice and must not count them as two results. The data result below does the
         // same, but with the text form first.
         d.onReturnEncryptPinResult(dd(r));
         d.onReturnEncryptPinResult(s1(r), s2(r));
     }},
    {"onReturnEncryptDataResult",
     [](W&, D& d, const R& r) {
         d.onReturnEncryptDataResult(s1(r), s2(r));
         d.onReturnEncryptDataResult(dd(r));
     }},
    {"onReturnReadTerminalSettingResult", [](W& w, D& d, const R& r) { d.onReturnReadTerminalSettingResult(e1(w, r), s1(r)); }},
    {"onReturnUpdateTerminalSettingResult", [](W& w, D& d, const R& r) { d.onReturnUpdateTerminalSettingResult(e1(w, r)); }},
    {"onReturnCAPKList", [](W&, D& d, const R& r) { d.onReturnCAPKList(aa(r)); }},
    {"onReturnCAPKDetail", [](W&, D& d, const R& r) { d.onReturnCAPKDetail(WrapperRecord::getDictData_NSObject(r)); }},
    {"onReturnCAPKLocation", [](W&, D& d, const R& r) { d.onReturnCAPKLocation(s1(r)); }},
    {"onReturnUpdateCAPKResult", [](W&, D& d, const R& r) { d.onReturnUpdateCAPKResult(b1(r)); }},
    {"onReturnEmvReportList", [](W&, D& d, const R& r) { d.onReturnEmvReportList(dd(r)); }},
    {"onReturnEmvReport", [](W&, D& d, const R& r) { d.onReturnEmvReport(s1(r)); }},
    {"onReturnInjectSessionKeyResult", [](W&, D& d, const R& r) { d.onReturnInjectSessionKeyResult(b1(r), dd(r)); }},
    {"onReturnInjectMasterKeyResult", [](W&, D& d, const R& r) { d.onReturnInjectMasterKeyResult(b1(r), dd(r)); }},
    {"onReturnKeyExchangeResult", [](W&, D& d, const R& r) { d.onReturnKeyExchangeResult(b1(r), dd(r)); }},
    {"onOnlineProcessDataDetected", [](W&, D& d, const R&) { d.onOnlineProcessDataDetected(); }},
    {"onBatchDataDetected", [](W&, D& d, const R&) { d.onBatchDataDetected(); }},
    {"onReversalDataDetected", [](W&, D& d, const R&) { d.onReversalDataDetected(); }},
    {"onAudioPlugged", [](W&, D& d, const R&) { d.onDevicePlugged(); }},
    {"onAudioUnplugged", [](W&, D& d, const R&) { d.onDeviceUnplugged(); }},
    {"onAudioNoDeviceDetected", [](W&, D& d, const R&) { d.onNoDeviceDetected(); }},
    {"onAudioInterrupted", [](W&, D& d, const R&) { d.onInterrupted(); }},
    {"onReturnEnableBluetoothByAudioResult",
     [](W&, D& d, const R& r) { d.onReturnEnableBluetoothByAudioResult(WrapperRecord::getDictData_BoolValue(r)); }},
};

}  // namespace

void ChipSwipeController::onEmvDeviceGenericCallback(const fnd::Dictionary& record) {
    dispatchWrapperRecord(*this, record, kChipSwipeDispatch);
}

}  // namespace zenta
