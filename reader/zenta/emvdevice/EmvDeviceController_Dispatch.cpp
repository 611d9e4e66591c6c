// The "PS_" callback family: each member stamps its name into the callback record, runs the side effects
// of its kind of callback, posts the record to the delegate's generic callback on the main queue and then
// queues the matching typed call there, so the generic callback always arrives first.
#include <functional>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Text.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

namespace {

using C = EmvDeviceController;
using D = EmvDeviceControllerDelegate;
using R = fnd::Dictionary;
using Typed = std::function<void(C&, D&, const R&)>;

// Steps after the generic hand-over: S stops audio in the background, H clears the command history, P
// clears the preset amount.
enum After : unsigned { None = 0, S = 1, H = 2, P = 4 };

// Gives queued blocks a weak handle, so a block still waiting on the main queue does not keep the
// core alive. The core must already be owned by a shared_ptr when this runs, so none of these
// members can be used from its constructor.
std::weak_ptr<C> weakCore(C& core) { return std::static_pointer_cast<C>(core.shared_from_this()); }

// Queues one typed call; the delegate is read when it runs.
void queueTyped(C& core, const R& record, Typed typed) {
    // The record is captured by value, so the block has its own copy and the caller's may go out
    // of scope. If the core or its delegate is gone by the time the block runs, the call is
    // dropped without a report.
    fnd::DispatchQueue::main().async([w = weakCore(core), record, typed = std::move(typed)] {
        auto self = w.lock();
        if (!self) return;
        if (auto d = self->delegate()) typed(*self, *d, record);
    });
}

// Common path of the family. The record is changed in place, which the members allow by taking
// theirs by value. Both deliveries are asynchronous, so the side effects picked by the flags do
// not wait for the delegate to have seen the callback. With S | H the order is: set name, post
// generic, stop audio, clear history, queue typed.
void handOver(C& core, R& record, const char* name, unsigned after, Typed typed) {
    // The name has to be in place before the post, which reads it for the last-callback entry and
    // copies the record for the delegate.
    record.set(kKey_Wrapper_CallbackName, name);
    core.TriggerCallback_onEmvDeviceGenericCallback(record);
    if (after & S) core.stopAudioAutomaticallyInBackground();
    if (after & H) C::cmdTempData()->clearCommandHistory();
    if (after & P) C::cmdTempData()->clearPresetAmountData();
    // This test comes after the flags, so the audio stop and the clearing happen in every callback
    // format. Here a typed call needs format 1, and an empty function marks a callback that exists
    // in generic form alone.
    if (core.getApiCallbackFormat() != 1 || !typed) return;
    queueTyped(core, record, std::move(typed));
}

// Reads the record's first enum value and converts it from the global enumeration to the one used
// by the delegate's typed methods.
int e1(const C& c, const R& r) { return c.convertGlobalEmvEnumToEmvDeviceEnum(r, kKey_Wrapper_EnumValue1); }
std::string sd(const C& c, const R& r, const char* key) { return c.getDictData_StringData(r, key); }

}  // namespace

// Stores the callback name at once on the calling thread and posts the delivery for later, so the
// last-callback entry changes even when no delegate is set. Members that call this directly must
// put the name into the record themselves.
void C::TriggerCallback_onEmvDeviceGenericCallback(const fnd::Dictionary& record) {
    cmdTempData()->setAllCommandData(kKey_AllCommandData_LastCallbackName, record[kKey_Wrapper_CallbackName]);
    // The block holds the record as it is now; changes made to it after this post do not reach the
    // generic callback.
    fnd::DispatchQueue::main().async([w = weakCore(*this), record] {
        auto self = w.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->onEmvDeviceGenericCallback(record);
    });
}

// --- Members with steps of their own ---

void C::PS_onBatteryLow(fnd::Dictionary record) {
    // For an unknown product the warning is dropped whole, with neither a generic nor a typed
    // call.
    if (isUnknownProduct()) return;
    // While the command data names this OTA command, the typed function is left empty, so handOver
    // ends after the generic callback and the delegate gets no typed battery warning.
    const bool isOta = cmdTempData()->allCommandData("apiCommandName").stringValue() == "HostCmd_OTA_GenericCmd_0x8300";
    handOver(*this, record, "PS_onBatteryLow:", None,
             isOta ? Typed() : Typed([](C& c, D& d, const R& r) { d.onEmvDeviceBatteryLow(e1(c, r)); }));
}

void C::PS_onError(fnd::Dictionary record) {
    handOver(*this, record, "PS_onError:", None, [](C& c, D& d, const R& r) {
        // The prefix is cut for the typed call alone:
        // "GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric" arrives as
        // "ErrorType_InvalidInput_NotNumeric", while the generic record keeps the full text.
        d.onEmvDeviceError(e1(c, r), fnd::text::replaceAll(sd(c, r, kKey_Wrapper_StringData1), "GlobalEmvEnum_", ""));
    });
}

void C::PS_onWaitingForCard(fnd::Dictionary record) {
    // Worked out before the hand-over and captured by the typed call. A record without the enum
    // value gives mode 3, so the second overload still gets a number; the overload without
    // arguments is called first in either case.
    const int mode = record.contains(kKey_Wrapper_EnumValue1) ? e1(*this, record) : 3;
    handOver(*this, record, "PS_onWaitingForCard:", None, [mode](C&, D& d, const R&) {
        d.onEmvDeviceWaitingForCard();
        d.onEmvDeviceWaitingForCard(mode);
    });
}

// Prefers the masked number and falls back to the plain one when the masked one is empty; if both
// are empty, an empty string is delivered.
void C::PS_onReturnMagStripeCardNumber(fnd::Dictionary record) {
    const R card = getDictData_DictData(record);
    std::string number = card["maskedPAN"].stringValue();
    if (number.empty()) number = card["PAN"].stringValue();
    // Written into the record before the hand-over so that the generic callback carries the same
    // choice as the typed one.
    record.set(kKey_Wrapper_StringData1, number);
    handOver(*this, record, "PS_onReturnMagStripeCardNumber:", S | H, [number](C& c, D& d, const R& r) {
        d.onEmvDeviceReturnMagStripeCardNumber(e1(c, r), number);
    });
}

// Serves two requests with one reader answer. getMagStripeCardNumber raises a flag and runs an
// ordinary card check, and that flag sends the result on as a card number instead of a check
// result.
void C::PS_onReturnCheckCardResult(fnd::Dictionary record) {
    auto data = cmdTempData();
    if (data->allCommandData(kKey_AllCommandData_IsGetMagStripeCardNumber).boolValue()) {
        // Lowered before the record is passed on, so the redirect works for one result and the
        // next card check is reported normally.
        data->setAllCommandData(kKey_AllCommandData_IsGetMagStripeCardNumber, false);
        PS_onReturnMagStripeCardNumber(std::move(record));
        return;
    }
    handOver(*this, record, "PS_onReturnCheckCardResult:", S | H, [](C& c, D& d, const R& r) {
        d.onEmvDeviceReturnCheckCardResult(e1(c, r), c.getDictData_DictData(r));
    });
}

// Does not use handOver because the reset belongs between the generic post and the typed call and
// is tied to the format: in formats other than 1 neither the reset nor the typed call takes place.
void C::PS_onAudioInterrupted(fnd::Dictionary record) {
    record.set(kKey_Wrapper_CallbackName, "PS_onAudioInterrupted:");
    TriggerCallback_onEmvDeviceGenericCallback(record);
    if (getApiCallbackFormat() != 1) return;
    ResetTimerAndResetTempData();
    queueTyped(*this, record, [](C&, D& d, const R&) { d.onEmvDeviceAudioInterrupted(); });
}

// The reset runs on every plug event, but the delegate hears of it only if detectDeviceChange
// reports true.
void C::PS_onAudioPlugged(fnd::Dictionary record) {
    resetAfterAudioPluggedAndUnplugged();
    if (!detectDeviceChange()) return;
    handOver(*this, record, "PS_onAudioPlugged:", None, [](C&, D& d, const R&) { d.onEmvDeviceDevicePlugged(); });
}

// As with plugging in, the cleanup is unconditional and the callbacks are not. A running OTA
// controller is stopped too, before the check that may end the method early.
void C::PS_onAudioUnplugged(fnd::Dictionary record) {
    resetAfterAudioPluggedAndUnplugged();
    forceStopOtaController();
    if (!detectDeviceChange()) return;
    handOver(*this, record, "PS_onAudioUnplugged:", None, [](C&, D& d, const R&) { d.onEmvDeviceDeviceUnplugged(); });
}

// Ignores the record it is given and builds a new one, which holds the connected accessory if
// there is one. The timer is stopped and the state set to Idle before the callbacks are queued, so
// the state has already changed when the delegate is told.
void C::PS_onBTv2Connected(fnd::Dictionary /*record*/) {
    stopTimerInAllThread();
    updateControllerState(EmvDeviceControllerState_Idle);
    R record;
    if (auto accessory = engine()->getConnectedEAAccessory()) record.set(kKey_Wrapper_NSObject, accessory);
    handOver(*this, record, "PS_onBTv2Connected:", None, [](C&, D& d, const R&) {
        d.onEmvDeviceBTv2Connected();
        // The accessory is asked for again when the block runs, so it reflects the link at that
        // moment and may differ from the object in the generic record.
        d.onEmvDeviceBTv2Connected(C::engine()->getConnectedEAAccessory());
    });
}

// Takes the link down first (temporary data, scan, communication mode, controller state) and posts
// afterwards, so a delegate that reacts by reconnecting does not have its new state overwritten by
// this cleanup.
void C::PS_onBTv2Disconnected(fnd::Dictionary record) {
    ResetTimerAndResetTempData();
    stopScanBTv2();
    commModeController()->setCommMode(CommunicationMode_Unknown);
    updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
    record.set(kKey_Wrapper_CallbackName, "PS_onBTv2Disconnected:");
    TriggerCallback_onEmvDeviceGenericCallback(record);
    // Queued directly and not through handOver, so this typed call does not depend on the callback
    // format.
    queueTyped(*this, record, [](C&, D& d, const R&) { d.onEmvDeviceBTv2Disconnected(); });
}

void C::PS_onBTv4Connected(fnd::Dictionary record) {
    stopTimerInAllThread();
    updateControllerState(EmvDeviceControllerState_Idle);
    // The connection attempt is over, so the peripheral being connected and the list of found ones
    // are dropped. The delegate receives the connected object from the record, not from these.
    EmvDevice_BluetoothController::sharedController()->setTempConnectingPeripheral({});
    engine()->clearFoundPeripherals();
    handOver(*this, record, "PS_onBTv4Connected:", None, [](C& c, D& d, const R& r) {
        d.onEmvDeviceBTv4Connected();
        d.onEmvDeviceBTv4Connected(c.getDictData_NSObject(r));
    });
}

// With isReset false this only notifies the delegate. With true it first clears the timers, the
// found peripherals, the communication mode, the product data and any OTA run, then notifies, so
// the delegate is told after the cleanup and not during it.
void C::PS_onBTv4Disconnected(fnd::Dictionary record, bool isReset, const std::string& /*callFrom*/) {
    record.set(kKey_Wrapper_CallbackName, "PS_onBTv4Disconnected:isReset:callFrom:");
    if (isReset) {
        ResetTimerAndResetTempData();
        // The older core's command of the lost link would be sent again on the next one, ahead of its start-up.
        if (auto core = zazuDad0Controller()) core->resetZazuDad0Controller();
        engine()->clearFoundPeripherals();
        commModeController()->setCommMode(CommunicationMode_Unknown);
        updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
        switchToEmvDevice();
        cmdTempData()->clearDeviceProductDict();
        forceStopOtaController();
    }
    handOver(*this, record, "PS_onBTv4Disconnected:isReset:callFrom:", None,
             [](C&, D& d, const R&) { d.onEmvDeviceBTv4Disconnected(); });
}

// --- The family ---

void C::PS_onReturnDeviceHere(fnd::Dictionary r) { handOver(*this, r, "PS_onReturnDeviceHere:", S, {}); }
// Return callbacks with S stop the automatic audio once the generic callback is posted; the typed
// call then passes the record's dictionary on.
void C::PS_onReturnDeviceInfo(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnDeviceInfo:", S,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnDeviceInfo(c.getDictData_DictData(x)); });
}
// No typed function, so the delegate receives this one through the generic callback in every
// format, as with the other members that pass {}.
void C::PS_onReturnKsn(fnd::Dictionary r) { handOver(*this, r, "PS_onReturnKsn:", S, {}); }
// The one member that uses P. The preset amount is cleared whichever boolean the record holds, so
// a later startEmv_Internal does not pick up the amount left from the cancelled check.
void C::PS_onReturnCancelCheckCardResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnCancelCheckCardResult:", S | P,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnCancelCheckCardResult(c.getDictData_BoolValue(x)); });
}
// This and the other request callbacks pass None: audio and command history stay as they are while
// the flow goes on.
void C::PS_onRequestDisplayText(fnd::Dictionary r) {
    handOver(*this, r, "PS_onRequestDisplayText:", None, [](C& c, D& d, const R& x) { d.onEmvDeviceRequestDisplayText(e1(c, x)); });
}
void C::PS_onRequestClearDisplay(fnd::Dictionary r) {
    handOver(*this, r, "PS_onRequestClearDisplay:", None, [](C&, D& d, const R&) { d.onEmvDeviceRequestClearDisplay(); });
}
// The application answers with sendTerminalTime, which wants twelve digits.
void C::PS_onRequestTerminalTime(fnd::Dictionary r) {
    handOver(*this, r, "PS_onRequestTerminalTime:", None, [](C&, D& d, const R&) { d.onEmvDeviceRequestTerminalTime(); });
}
void C::PS_onRequestSetAmount(fnd::Dictionary r) {
    handOver(*this, r, "PS_onRequestSetAmount:", None, [](C&, D& d, const R&) { d.onEmvDeviceRequestSetAmount(); });
}
void C::PS_onRequestConfirmAmount(fnd::Dictionary r) {
    handOver(*this, r, "PS_onRequestConfirmAmount:", None, [](C&, D& d, const R&) { d.onEmvDeviceRequestConfirmAmount(); });
}
void C::PS_onReturnAmountConfirmResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnAmountConfirmResult:", None,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnAmountConfirmResult(c.getDictData_BoolValue(x)); });
}
// Two overloads are called in turn. The first gets amount and currency alone; the cashback from
// the third string reaches the typed interface only through the dictionary of the second.
void C::PS_onReturnAmount(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnAmount:", None, [](C& c, D& d, const R& x) {
        const std::string amount = sd(c, x, kKey_Wrapper_StringData1), currency = sd(c, x, kKey_Wrapper_StringData2);
        d.onEmvDeviceReturnAmount(amount, currency);
        d.onEmvDeviceReturnAmount(
            R{{"amount", amount}, {"currencyCode", currency}, {"cashback", sd(c, x, kKey_Wrapper_StringData3)}});
    });
}
void C::PS_onReturnEnableInputAmountResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnEnableInputAmountResult:", None,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnEnableInputAmountResult(c.getDictData_BoolValue(x)); });
}
void C::PS_onReturnDisableInputAmountResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnDisableInputAmountResult:", None,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnDisableInputAmountResult(c.getDictData_BoolValue(x)); });
}
// The choice goes back through selectApplication as a zero-based index: with three applications, 0
// to 2.
void C::PS_onRequestSelectApplication(fnd::Dictionary r) {
    handOver(*this, r, "PS_onRequestSelectApplication:", None,
             [](C& c, D& d, const R& x) { d.onEmvDeviceRequestSelectApplication(c.getDictData_ArrayData(x)); });
}
// Answered with sendPinEntryResult, bypassPinEntry or cancelPinEntry.
void C::PS_onRequestPinEntry(fnd::Dictionary r) {
    handOver(*this, r, "PS_onRequestPinEntry:", None, [](C& c, D& d, const R& x) { d.onEmvDeviceRequestPinEntry(e1(c, x)); });
}
// Both overloads carry the same enum value. The first adds the record's dictionary, the second two
// strings read from the record itself, so whoever fills the record has to supply both forms.
void C::PS_onReturnPinEntryResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnPinEntryResult:", None, [](C& c, D& d, const R& x) {
        d.onEmvDeviceReturnPinEntryResult(e1(c, x), c.getDictData_DictData(x));
        d.onEmvDeviceReturnPinEntryResult(e1(c, x), sd(c, x, kKey_Wrapper_StringData1), sd(c, x, kKey_Wrapper_StringData2));
    });
}
void C::PS_onRequestFinalConfirm(fnd::Dictionary r) {
    handOver(*this, r, "PS_onRequestFinalConfirm:", None, [](C&, D& d, const R&) { d.onEmvDeviceRequestFinalConfirm(); });
}
void C::PS_onRequestVerifyID(fnd::Dictionary r) {
    handOver(*this, r, "PS_onRequestVerifyID:", None,
             [](C& c, D& d, const R& x) { d.onEmvDeviceRequestVerifyID(sd(c, x, kKey_Wrapper_StringData1)); });
}
// Answered with sendServerConnectivity, which has an effect on the two older cores alone.
void C::PS_onRequestCheckServerConnectivity(fnd::Dictionary r) {
    handOver(*this, r, "PS_onRequestCheckServerConnectivity:", None,
             [](C&, D& d, const R&) { d.onEmvDeviceRequestCheckServerConnectivity(); });
}
// Hands over the request text from the first string; the host's answer returns through
// sendOnlineProcessResult.
void C::PS_onRequestOnlineProcess(fnd::Dictionary r) {
    handOver(*this, r, "PS_onRequestOnlineProcess:", None,
             [](C& c, D& d, const R& x) { d.onEmvDeviceRequestOnlineProcess(sd(c, x, kKey_Wrapper_StringData1)); });
}
void C::PS_onReturnReversalData(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnReversalData:", None,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnReversalData(sd(c, x, kKey_Wrapper_StringData1)); });
}
void C::PS_onReturnBatchData(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnBatchData:", None,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnBatchData(sd(c, x, kKey_Wrapper_StringData1)); });
}
// startEmv_Internal sets a one-time mark with this name, and those of the next two members, to
// false. The marks are not tested here, so each call of these members notifies the delegate again.
void C::PS_onOnlineProcessDataDetected(fnd::Dictionary r) {
    handOver(*this, r, "PS_onOnlineProcessDataDetected:", None, [](C&, D& d, const R&) { d.onEmvDeviceOnlineProcessDataDetected(); });
}
void C::PS_onBatchDataDetected(fnd::Dictionary r) {
    handOver(*this, r, "PS_onBatchDataDetected:", None, [](C&, D& d, const R&) { d.onEmvDeviceBatchDataDetected(); });
}
void C::PS_onReversalDataDetected(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReversalDataDetected:", None, [](C&, D& d, const R&) { d.onEmvDeviceReversalDataDetected(); });
}
// Ends the transaction's bookkeeping by clearing the history. The typed call's second argument is
// an empty dictionary, so further content of the record is available through the generic callback
// alone.
void C::PS_onReturnTransactionResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnTransactionResult:", S | H,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnTransactionResult(e1(c, x), R()); });
}
void C::PS_onAudioNoDeviceDetected(fnd::Dictionary r) {
    handOver(*this, r, "PS_onAudioNoDeviceDetected:", None, [](C&, D& d, const R&) { d.onEmvDeviceNoDeviceDetected(); });
}
void C::PS_onBTv2DeviceListRefresh(fnd::Dictionary r) {
    handOver(*this, r, "PS_onBTv2DeviceListRefresh:", None,
             [](C& c, D& d, const R& x) { d.onEmvDeviceBTv2DeviceListRefresh(c.getDictData_ArrayData(x)); });
}
// The scan and connect time-outs only notify. They leave the timer, the controller state and the
// found peripherals alone, unlike the connect and disconnect members above.
void C::PS_onBTv2ScanTimeout(fnd::Dictionary r) {
    handOver(*this, r, "PS_onBTv2ScanTimeout:", None, [](C&, D& d, const R&) { d.onEmvDeviceBTv2ScanTimeout(); });
}
void C::PS_onBTv4DeviceListRefresh(fnd::Dictionary r) {
    handOver(*this, r, "PS_onBTv4DeviceListRefresh:", None,
             [](C& c, D& d, const R& x) { d.onEmvDeviceBTv4DeviceListRefresh(c.getDictData_ArrayData(x)); });
}
void C::PS_onBTv4ScanTimeout(fnd::Dictionary r) {
    handOver(*this, r, "PS_onBTv4ScanTimeout:", None, [](C&, D& d, const R&) { d.onEmvDeviceBTv4ScanTimeout(); });
}
void C::PS_onBTv4ConnectTimeout(fnd::Dictionary r) {
    handOver(*this, r, "PS_onBTv4ConnectTimeout:", None, [](C&, D& d, const R&) { d.onEmvDeviceBTv4ConnectTimeout(); });
}
void C::PS_onRequestEnableBluetoothInSettings(fnd::Dictionary r) {
    handOver(*this, r, "PS_onRequestEnableBluetoothInSettings:", None,
             [](C&, D& d, const R&) { d.onEmvDeviceRequestEnableBluetoothInSettings(); });
}
// Generic only, while the power-off result below also has a typed call with the record's boolean.
void C::PS_onReturnPowerOnIccResult(fnd::Dictionary r) { handOver(*this, r, "PS_onReturnPowerOnIccResult:", S, {}); }
void C::PS_onReturnPowerOffIccResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnPowerOffIccResult:", S,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnPowerOffIccResult(c.getDictData_BoolValue(x)); });
}
void C::PS_onReturnApduResult(fnd::Dictionary r) { handOver(*this, r, "PS_onReturnApduResult:", S, {}); }
void C::PS_onReturnTarvoExchangeApduResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnTarvoExchangeApduResult:", S,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnTarvoExchangeApduResult(sd(c, x, kKey_Wrapper_StringData1)); });
}
// The batch form delivers a dictionary, where the single exchange above delivers one string.
void C::PS_onReturnTarvoBatchExchangeApduResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnTarvoBatchExchangeApduResult:", S,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnTarvoBatchExchangeApduResult(c.getDictData_DictData(x)); });
}
// The string overload reads its two values from the record's own string keys, not from the
// dictionary given to the first overload, so both have to be filled.
void C::PS_onReturnEncryptPinResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnEncryptPinResult:", S, [](C& c, D& d, const R& x) {
        d.onEmvDeviceReturnEncryptPinResult(c.getDictData_DictData(x));
        d.onEmvDeviceReturnEncryptPinResult(sd(c, x, kKey_Wrapper_StringData1), sd(c, x, kKey_Wrapper_StringData2));
    });
}
void C::PS_onReturnEncryptDataResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnEncryptDataResult:", S,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnEncryptDataResult(c.getDictData_DictData(x)); });
}
// The four NFC results have no typed call, yet S | H still takes effect, because handOver runs the
// flags before it looks at the typed function.
void C::PS_onReturnPowerOnNfcResult(fnd::Dictionary r) { handOver(*this, r, "PS_onReturnPowerOnNfcResult:", S | H, {}); }
void C::PS_onReturnPowerOffNfcResult(fnd::Dictionary r) { handOver(*this, r, "PS_onReturnPowerOffNfcResult:", S | H, {}); }
void C::PS_onReturnNfcDataResult(fnd::Dictionary r) { handOver(*this, r, "PS_onReturnNfcDataResult:", S | H, {}); }
void C::PS_onReturnNfcFelicaDataResult(fnd::Dictionary r) { handOver(*this, r, "PS_onReturnNfcFelicaDataResult:", S | H, {}); }
// This and the card number, balance and log results below clear the command history as well as
// stopping audio.
void C::PS_onReturnEmvCardDataResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnEmvCardDataResult:", S | H,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnEmvCardDataResult(sd(c, x, kKey_Wrapper_StringData1)); });
}
void C::PS_onReturnEmvCardNumber(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnEmvCardNumber:", S | H,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnEmvCardNumber(sd(c, x, kKey_Wrapper_StringData1)); });
}
void C::PS_onReturnEmvCardBalance(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnEmvCardBalance:", S | H,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnEmvCardBalance(sd(c, x, kKey_Wrapper_StringData1)); });
}
void C::PS_onReturnEmvTransactionLog(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnEmvTransactionLog:", S | H,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnEmvTransactionLog(c.getDictData_ArrayData(x)); });
}
void C::PS_onReturnEmvLoadLog(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnEmvLoadLog:", S | H,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnEmvLoadLog(c.getDictData_ArrayData(x)); });
}
void C::PS_onReturnReadTerminalSettingResult(fnd::Dictionary r) { handOver(*this, r, "PS_onReturnReadTerminalSettingResult:", S, {}); }
void C::PS_onReturnUpdateTerminalSettingResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnUpdateTerminalSettingResult:", S, {});
}
// Printing runs through several callbacks. This request, the print result and the reprint question
// leave audio running; S is applied only when the data end or are cancelled.
void C::PS_onRequestPrintData(fnd::Dictionary r) {
    handOver(*this, r, "PS_onRequestPrintData:", None, [](C& c, D& d, const R& x) {
        d.onEmvDeviceRequestPrintData(c.getDictData_IntValue(x, kKey_Wrapper_IntValue1), c.getDictData_BoolValue(x));
    });
}
void C::PS_onReturnPrintResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnPrintResult:", None, [](C& c, D& d, const R& x) { d.onEmvDeviceReturnPrintResult(e1(c, x)); });
}
void C::PS_onWaitingReprintOrPrintNext(fnd::Dictionary r) {
    handOver(*this, r, "PS_onWaitingReprintOrPrintNext:", None, [](C&, D& d, const R&) { d.onEmvDeviceWaitingReprintOrPrintNext(); });
}
void C::PS_onPrintDataEnd(fnd::Dictionary r) {
    handOver(*this, r, "PS_onPrintDataEnd:", S, [](C&, D& d, const R&) { d.onEmvDevicePrintDataEnd(); });
}
void C::PS_onPrintDataCancelled(fnd::Dictionary r) {
    handOver(*this, r, "PS_onPrintDataCancelled:", S, [](C&, D& d, const R&) { d.onEmvDevicePrintDataCancelled(); });
}
// Enum value and string are both passed whatever the enum says, so the delegate should look at the
// enum before it uses the number.
void C::PS_onReturnPhoneNumber(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnPhoneNumber:", S, [](C& c, D& d, const R& x) {
        d.onEmvDeviceReturnPhoneNumber(e1(c, x), sd(c, x, kKey_Wrapper_StringData1));
    });
}
// Success flag and dictionary go out together; the master key result below has the generic form
// alone.
void C::PS_onReturnInjectSessionKeyResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnInjectSessionKeyResult:", S, [](C& c, D& d, const R& x) {
        d.onEmvDeviceReturnInjectSessionKeyResult(c.getDictData_BoolValue(x), c.getDictData_DictData(x));
    });
}
void C::PS_onReturnInjectMasterKeyResult(fnd::Dictionary r) { handOver(*this, r, "PS_onReturnInjectMasterKeyResult:", S, {}); }
void C::PS_onReturnKeyExchangeResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnKeyExchangeResult:", S,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnKeyExchangeResult(c.getDictData_DictData(x)); });
}
void C::PS_onReturnCAPKList(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnCAPKList:", S, [](C& c, D& d, const R& x) { d.onEmvDeviceReturnCAPKList(c.getDictData_ArrayData(x)); });
}
// The detail travels as an object in the record, unlike the list above (an array) and the location
// below (a string).
void C::PS_onReturnCAPKDetail(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnCAPKDetail:", S,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnCAPKDetail(c.getDictData_NSObject(x)); });
}
void C::PS_onReturnCAPKLocation(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnCAPKLocation:", S,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnCAPKLocation(sd(c, x, kKey_Wrapper_StringData1)); });
}
void C::PS_onReturnUpdateCAPKResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnUpdateCAPKResult:", S,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnUpdateCAPKResult(c.getDictData_BoolValue(x)); });
}
// Despite its name the list is delivered as a dictionary, not as an array.
void C::PS_onReturnEmvReportList(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnEmvReportList:", S,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnEmvReportList(c.getDictData_DictData(x)); });
}
void C::PS_onReturnEmvReport(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnEmvReport:", S,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnEmvReport(sd(c, x, kKey_Wrapper_StringData1)); });
}
void C::PS_onReturnEnableBluetoothByAudioResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnEnableBluetoothByAudioResult:", S,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnEnableBluetoothByAudioResult(c.getDictData_BoolValue(x)); });
}
void C::PS_onReturnDisableBluetoothByAudioResult(fnd::Dictionary r) {
    handOver(*this, r, "PS_onReturnDisableBluetoothByAudioResult:", S,
             [](C& c, D& d, const R& x) { d.onEmvDeviceReturnDisableBluetoothByAudioResult(c.getDictData_BoolValue(x)); });
}

}  // namespace zenta
