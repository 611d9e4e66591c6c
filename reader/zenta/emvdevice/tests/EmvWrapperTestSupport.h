/*
 * Turns the calls an application delegate receives from a public wrapper into comparable text, and
 * provides the means to trigger and await them. A callback record goes into the wrapper through
 * dispatch, the wrapper calls the recording delegate, and each override passes its name and
 * arguments to the shared base, which formats and stores one line. Debug messages take a separate
 * list. Taking lines empties the list, so dispatch, runUntilReceived and direct takes all draw on
 * the same pending calls, and a line taken by one is not seen by the others. The fixture's SetUp
 * must run before dispatch, because it fetches the wrapper and sets the delegate.
 */
#pragma once
// Test support for the public EMV wrappers: application delegates that write every call as one line
// ("onError(7, ErrorType_CommError - DeviceNoRespond)") and count calls made off the main thread, a record
// builder, a wait for a call, and the fixture of a wrapper over the command-test core.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Format.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/testing/TestWorld.h"
#include "reader/zenta/emvdevice/ChipSwipeController.h"
#include "reader/zenta/emvdevice/EmvWrapperDispatch.h"
#include "reader/zenta/emvdevice/ZazuDadController.h"
#include "reader/zenta/emvdevice/tests/EmvDeviceCommandTestSupport.h"

namespace zenta::testing {

// The recording half of a delegate. A recorder inherits it next to the delegate interface, so
// runUntilReceived can work with either recorder through a reference to this base.
class WrapperCallLines {
public:
    // Hands over the pending lines and leaves an empty list, so two takes in a row return the
    // calls and then nothing. Debug messages are not touched and need takeDebug.
    std::vector<std::string> takeLines() { return std::exchange(lines_, {}); }
    std::vector<std::string> takeDebug() { return std::exchange(debug_, {}); }
    // Grows over the recorder's whole life, as taking lines does not reset it. A test that expects
    // delivery on the main thread can compare it with 0 at its end. Debug messages are not
    // counted.
    int offMainCalls = 0;

protected:
    // Each override passes its arguments as a braced list, and each element becomes one Value. A
    // call without arguments still gets its brackets, as in "onDevicePlugged()". An array or
    // dictionary counts as one argument, not as several.
    void add(std::string name, std::initializer_list<fnd::Value> args = {}) {
        // The thread is checked here, inside the callback, because by the time a test takes the
        // lines nothing shows where the call was made.
        if (!fnd::isMainThread()) ++offMainCalls;
        std::string line = std::move(name) + "(";
        bool first = true;
        for (const auto& a : args) {
            // Arguments are parted by a comma and a space, entries inside a container by a comma
            // alone, so the two levels stay apart. The int 2 and a list of VISA and MC give
            // "onX(2, [VISA,MC])".
            line += (first ? "" : ", ") + text(a);
            first = false;
        }
        lines_.push_back(line + ")");
    }
    // Skips both the formatting and the thread check, since the message is already text and is not
    // part of the call sequence.
    void addDebug(const std::string& message) { debug_.push_back(message); }

public:
    // "{amount=1.00,transactionType=0}", "[VISA,MC]", "nil", "object", or the value's text.
    static std::string text(const fnd::Value& v) {
        // Tested first, so that an absent value has one spelling wherever it occurs, including
        // inside a dictionary or an array.
        if (v.isNilOrNull()) return "nil";
        if (const auto* d = v.dictionary()) {
            std::string out = "{";
            // The length shows whether an entry already follows the opening brace, so the comma
            // starts with the second entry and an empty dictionary gives "{}". Values go through
            // text again, so nested containers are written out in full. The keys appear in the
            // order in which the dictionary iterates.
            for (const auto& [key, value] : *d) out += (out.size() > 1 ? "," : "") + key + "=" + text(value);
            return out + "}";
        }
        if (const auto* a = v.array()) {
            std::string out = "[";
            // Elements are formatted by the same function, so a list of dictionaries becomes
            // "[{a=1},{a=2}]" and an empty list "[]".
            for (const auto& e : *a) out += (out.size() > 1 ? "," : "") + text(e);
            return out + "]";
        }
        // Objects are written as a fixed word, because an address would change from run to run and
        // no expected line could match it. A test that cares about the object's content has to
        // look at it in another way.
        if (v.handle()) return "object";
        return describe(v);
    }

private:
    // Lines in the order the calls arrived. The order is part of what tests compare, so entries
    // are only appended.
    std::vector<std::string> lines_;
    std::vector<std::string> debug_;
};

// Keeps a null pointer apart from a real object: null becomes an empty Value and is written as
// "nil", anything else as "object".
inline fnd::Value obj(const std::shared_ptr<fnd::Object>& o) { return o ? fnd::Value(o) : fnd::Value(); }

// The reader's product ID as the core recorded it (empty while the reader is unknown).
inline std::string recordedProductID() {
    return EmvDeviceController::cmdTempData()->getDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID).stringValue();
}

// Runs (virtual time, at most `limit`) until the application has received this call; every call on the way,
// that one included, is appended to `seen`.
inline bool runUntilReceived(WrapperCallLines& app, std::vector<std::string>& seen, const std::string& line,
                             fnd::Duration limit) {
    // The condition takes the pending lines whenever the world evaluates it, so the application's
    // list is used up while waiting and the caller must read the history from seen. Calls already
    // pending when the wait begins are examined too. If the limit passes first, seen still holds
    // what arrived, which helps to explain the failure.
    return ::fnd::testing::world().runUntil(
        [&] {
            for (const auto& l : app.takeLines()) {
                seen.push_back(l);
                // The whole line must be equal, arguments included: waiting for "onError(7, x)"
                // does not stop at "onError(8, x)". Stopping here ends the walk through the batch
                // just taken, so lines behind the match in that batch are not added to seen.
                if (l == line) return true;
            }
            return false;
        },
        limit);
}

// Application delegate for ChipSwipeController. The overrides only record and never answer a
// request, so a test that wants the flow to go on after, say, onRequestSetAmount has to make the
// next call on the wrapper itself.
class RecordingChipSwipeDelegate : public ChipSwipeControllerDelegate, public WrapperCallLines {
public:
    void onBatteryLow(int v) override { add("onBatteryLow", {v}); }
    void onWaitingForCard() override { add("onWaitingForCard"); }
    // Overloads share one name in the record and differ by their arguments alone:
    // "onWaitingForCard()" against "onWaitingForCard(2)". An expected line therefore also settles
    // which overload the wrapper chose.
    void onWaitingForCard(int v) override { add("onWaitingForCard", {v}); }
    void onError(int t, const std::string& m) override { add("onError", {t, m}); }
    void onDeviceHere(bool b) override { add("onDeviceHere", {b}); }
    void onReturnDeviceInfo(const fnd::Dictionary& d) override { add("onReturnDeviceInfo", {d}); }
    void onReturnKsn(const fnd::Dictionary& d) override { add("onReturnKsn", {d}); }
    void onReturnCheckCardResult(int v, const fnd::Dictionary& d) override { add("onReturnCheckCardResult", {v, d}); }
    void onReturnCancelCheckCardResult(bool b) override { add("onReturnCancelCheckCardResult", {b}); }
    void onRequestDisplayText(int v) override { add("onRequestDisplayText", {v}); }
    void onRequestClearDisplay() override { add("onRequestClearDisplay"); }
    void onRequestTerminalTime() override { add("onRequestTerminalTime"); }
    void onRequestSetAmount() override { add("onRequestSetAmount"); }
    void onRequestSelectApplication(const fnd::Array& a) override { add("onRequestSelectApplication", {a}); }
    void onRequestPinEntry() override { add("onRequestPinEntry"); }
    void onRequestFinalConfirm() override { add("onRequestFinalConfirm"); }
    void onRequestCheckServerConnectivity() override { add("onRequestCheckServerConnectivity"); }
    void onRequestOnlineProcess(const std::string& s) override { add("onRequestOnlineProcess", {s}); }
    void onReturnBatchData(const std::string& s) override { add("onReturnBatchData", {s}); }
    void onReturnReversalData(const std::string& s) override { add("onReturnReversalData", {s}); }
    void onRequestVerifyID(const std::string& s) override { add("onRequestVerifyID", {s}); }
    void onReturnTransactionResult(int v, const fnd::Dictionary& d) override { add("onReturnTransactionResult", {v, d}); }
    void onReturnEmvCardDataResult(const std::string& s) override { add("onReturnEmvCardDataResult", {s}); }
    void onReturnEmvCardNumber(const std::string& s) override { add("onReturnEmvCardNumber", {s}); }
    void onReturnEmvCardBalance(const std::string& s) override { add("onReturnEmvCardBalance", {s}); }
    void onReturnEmvTransactionLog(const fnd::Array& a) override { add("onReturnEmvTransactionLog", {a}); }
    void onReturnEmvLoadLog(const fnd::Array& a) override { add("onReturnEmvLoadLog", {a}); }
    // The values are written in parameter order. An expected line has to list all four, even when
    // a string is empty, in which case its place stays between the commas.
    void onReturnPowerOnIccResult(bool b, const std::string& ksn, const std::string& atr, int n) override {
        add("onReturnPowerOnIccResult", {b, ksn, atr, n});
    }
    void onReturnPowerOffIccResult(bool b) override { add("onReturnPowerOffIccResult", {b}); }
    void onReturnApduResult(bool b, const std::string& s, int n) override { add("onReturnApduResult", {b, s, n}); }
    void onReturnApduResultWithPkcs7Padding(bool b, const std::string& s) override {
        add("onReturnApduResultWithPkcs7Padding", {b, s});
    }
    void onReturnTarvoExchangeApduResult(const std::string& s) override { add("onReturnTarvoExchangeApduResult", {s}); }
    void onReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& d) override {
        add("onReturnTarvoBatchExchangeApduResult", {d});
    }
    // The dictionary form is written in braces as one argument, the string form below as two plain
    // arguments. That makes it visible which of the two the wrapper called.
    void onReturnEncryptPinResult(const fnd::Dictionary& d) override { add("onReturnEncryptPinResult", {d}); }
    void onReturnEncryptPinResult(const std::string& e, const std::string& k) override {
        add("onReturnEncryptPinResult", {e, k});
    }
    void onReturnEncryptDataResult(const std::string& e, const std::string& k) override {
        add("onReturnEncryptDataResult", {e, k});
    }
    void onReturnEncryptDataResult(const fnd::Dictionary& d) override { add("onReturnEncryptDataResult", {d}); }
    void onReturnReadTerminalSettingResult(int v, const std::string& s) override {
        add("onReturnReadTerminalSettingResult", {v, s});
    }
    void onReturnUpdateTerminalSettingResult(int v) override { add("onReturnUpdateTerminalSettingResult", {v}); }
    void onReturnCAPKList(const fnd::Array& a) override { add("onReturnCAPKList", {a}); }
    // Goes through obj because the pointer may be null: the line is then
    // "onReturnCAPKDetail(nil)", otherwise "onReturnCAPKDetail(object)".
    void onReturnCAPKDetail(const std::shared_ptr<fnd::Object>& o) override { add("onReturnCAPKDetail", {obj(o)}); }
    void onReturnCAPKLocation(const std::string& s) override { add("onReturnCAPKLocation", {s}); }
    void onReturnUpdateCAPKResult(bool b) override { add("onReturnUpdateCAPKResult", {b}); }
    void onReturnEmvReportList(const fnd::Dictionary& d) override { add("onReturnEmvReportList", {d}); }
    void onReturnEmvReport(const std::string& s) override { add("onReturnEmvReport", {s}); }
    void onReturnInjectSessionKeyResult(bool b, const fnd::Dictionary& d) override {
        add("onReturnInjectSessionKeyResult", {b, d});
    }
    void onReturnInjectMasterKeyResult(bool b, const fnd::Dictionary& d) override {
        add("onReturnInjectMasterKeyResult", {b, d});
    }
    void onReturnKeyExchangeResult(bool b, const fnd::Dictionary& d) override { add("onReturnKeyExchangeResult", {b, d}); }
    void onOnlineProcessDataDetected() override { add("onOnlineProcessDataDetected"); }
    void onBatchDataDetected() override { add("onBatchDataDetected"); }
    void onReversalDataDetected() override { add("onReversalDataDetected"); }
    void onDevicePlugged() override { add("onDevicePlugged"); }
    void onDeviceUnplugged() override { add("onDeviceUnplugged"); }
    void onNoDeviceDetected() override { add("onNoDeviceDetected"); }
    void onInterrupted() override { add("onInterrupted"); }
    void onReturnEnableBluetoothByAudioResult(bool b) override { add("onReturnEnableBluetoothByAudioResult", {b}); }
    void onReturnPowerOnNfcResult(bool b, const std::string& s, int n) override { add("onReturnPowerOnNfcResult", {b, s, n}); }
    void onReturnPowerOffNfcResult(bool b) override { add("onReturnPowerOffNfcResult", {b}); }
    void onReturnNfcDataResult(int v, const std::string& s, int n) override { add("onReturnNfcDataResult", {v, s, n}); }
    void onReturnFelicaCardDataResult(int v, const std::string& s) override { add("onReturnFelicaCardDataResult", {v, s}); }
    // Kept out of the call lines, so that a test comparing the exact list from takeLines does not
    // depend on how many debug messages were sent in between.
    void onReturnDebugModeMessage(const std::string& m) override { addDebug(m); }
};

// Application delegate for ZazuDadController. The recorded names keep the interface's own prefix,
// so an expected line written for the other recorder, such as "onError(7, x)", does not match
// here, where it reads "onZazuDadError(7, x)".
class RecordingZazuDadDelegate : public ZazuDadControllerDelegate, public WrapperCallLines {
public:
    void onZazuDadBatteryLow(int v) override { add("onZazuDadBatteryLow", {v}); }
    void onZazuDadWaitingForCard(int v) override { add("onZazuDadWaitingForCard", {v}); }
    void onZazuDadError(int t, const std::string& m) override { add("onZazuDadError", {t, m}); }
    void onZazuDadReturnDeviceInfo(const fnd::Dictionary& d) override { add("onZazuDadReturnDeviceInfo", {d}); }
    void onZazuDadReturnCheckCardResult(int v, const fnd::Dictionary& d) override {
        add("onZazuDadReturnCheckCardResult", {v, d});
    }
    void onZazuDadReturnCancelCheckCardResult(bool b) override { add("onZazuDadReturnCancelCheckCardResult", {b}); }
    void onZazuDadRequestDisplayText(int v) override { add("onZazuDadRequestDisplayText", {v}); }
    void onZazuDadRequestClearDisplay() override { add("onZazuDadRequestClearDisplay"); }
    void onZazuDadRequestTerminalTime() override { add("onZazuDadRequestTerminalTime"); }
    void onZazuDadRequestSetAmount() override { add("onZazuDadRequestSetAmount"); }
    // Amount and currency arrive either as two strings or, in the overload below, as one
    // dictionary. "onZazuDadReturnAmount(1.00, 840)" and "onZazuDadReturnAmount({amount=1.00})"
    // show the difference.
    void onZazuDadReturnAmount(const std::string& a, const std::string& c) override { add("onZazuDadReturnAmount", {a, c}); }
    void onZazuDadReturnAmount(const fnd::Dictionary& d) override { add("onZazuDadReturnAmount", {d}); }
    void onZazuDadReturnAmountConfirmResult(bool b) override { add("onZazuDadReturnAmountConfirmResult", {b}); }
    void onZazuDadRequestSelectApplication(const fnd::Array& a) override { add("onZazuDadRequestSelectApplication", {a}); }
    void onZazuDadRequestPinEntry() override { add("onZazuDadRequestPinEntry"); }
    // Recorded with its value, so a request that reaches the application through the overload
    // without an argument gives a different line, "onZazuDadRequestPinEntry()".
    void onZazuDadRequestPinEntry(int v) override { add("onZazuDadRequestPinEntry", {v}); }
    void onZazuDadRequestFinalConfirm() override { add("onZazuDadRequestFinalConfirm"); }
    void onZazuDadRequestCheckServerConnectivity() override { add("onZazuDadRequestCheckServerConnectivity"); }
    void onZazuDadRequestOnlineProcess(const std::string& s) override { add("onZazuDadRequestOnlineProcess", {s}); }
    void onZazuDadReturnBatchData(const std::string& s) override { add("onZazuDadReturnBatchData", {s}); }
    void onZazuDadReturnReversalData(const std::string& s) override { add("onZazuDadReturnReversalData", {s}); }
    void onZazuDadRequestVerifyID(const std::string& s) override { add("onZazuDadRequestVerifyID", {s}); }
    void onZazuDadReturnTransactionResult(int v, const fnd::Dictionary& d) override {
        add("onZazuDadReturnTransactionResult", {v, d});
    }
    void onZazuDadReturnEmvCardDataResult(const std::string& s) override { add("onZazuDadReturnEmvCardDataResult", {s}); }
    void onZazuDadReturnEmvCardNumber(const std::string& s) override { add("onZazuDadReturnEmvCardNumber", {s}); }
    void onZazuDadReturnEmvCardBalance(const std::string& s) override { add("onZazuDadReturnEmvCardBalance", {s}); }
    void onZazuDadReturnEmvTransactionLog(const fnd::Array& a) override { add("onZazuDadReturnEmvTransactionLog", {a}); }
    void onZazuDadReturnEmvLoadLog(const fnd::Array& a) override { add("onZazuDadReturnEmvLoadLog", {a}); }
    void onZazuDadReturnMagStripeCardNumber(int v, const std::string& s) override {
        add("onZazuDadReturnMagStripeCardNumber", {v, s});
    }
    void onZazuDadReturnPowerOnIccResult(bool b, const std::string& ksn, const std::string& atr, int n) override {
        add("onZazuDadReturnPowerOnIccResult", {b, ksn, atr, n});
    }
    void onZazuDadReturnPowerOffIccResult(bool b) override { add("onZazuDadReturnPowerOffIccResult", {b}); }
    void onZazuDadReturnApduResult(bool b, const std::string& s, int n) override { add("onZazuDadReturnApduResult", {b, s, n}); }
    void onZazuDadReturnApduResultWithPkcs7Padding(bool b, const std::string& s) override {
        add("onZazuDadReturnApduResultWithPkcs7Padding", {b, s});
    }
    void onZazuDadReturnTarvoExchangeApduResult(const std::string& s) override {
        add("onZazuDadReturnTarvoExchangeApduResult", {s});
    }
    void onZazuDadReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& d) override {
        add("onZazuDadReturnTarvoBatchExchangeApduResult", {d});
    }
    void onZazuDadReturnEncryptPinResult(const fnd::Dictionary& d) override { add("onZazuDadReturnEncryptPinResult", {d}); }
    void onZazuDadReturnEncryptDataResult(const std::string& e, const std::string& k) override {
        add("onZazuDadReturnEncryptDataResult", {e, k});
    }
    void onZazuDadReturnEncryptDataResult(const fnd::Dictionary& d) override { add("onZazuDadReturnEncryptDataResult", {d}); }
    // Three overloads report this result: the flag alone, the flag with a message and the flag
    // with a dictionary. If the wrapper called more than one of them for a single record, each
    // would leave its own line, in call order.
    void onZazuDadReturnInjectSessionKeyResult(bool b) override { add("onZazuDadReturnInjectSessionKeyResult", {b}); }
    void onZazuDadReturnInjectSessionKeyResult(bool b, const std::string& m) override {
        add("onZazuDadReturnInjectSessionKeyResult", {b, m});
    }
    void onZazuDadReturnInjectSessionKeyResult(bool b, const fnd::Dictionary& d) override {
        add("onZazuDadReturnInjectSessionKeyResult", {b, d});
    }
    void onZazuDadReturnInjectMasterKeyResult(bool b, const fnd::Dictionary& d) override {
        add("onZazuDadReturnInjectMasterKeyResult", {b, d});
    }
    void onZazuDadReturnKeyExchangeResult(bool b, const fnd::Dictionary& d) override {
        add("onZazuDadReturnKeyExchangeResult", {b, d});
    }
    void onZazuDadReturnReadTerminalSettingResult(int v, const std::string& s) override {
        add("onZazuDadReturnReadTerminalSettingResult", {v, s});
    }
    void onZazuDadReturnUpdateTerminalSettingResult(int v) override { add("onZazuDadReturnUpdateTerminalSettingResult", {v}); }
    void onZazuDadDevicePlugged() override { add("onZazuDadDevicePlugged"); }
    void onZazuDadDeviceUnplugged() override { add("onZazuDadDeviceUnplugged"); }
    void onZazuDadNoAudioDeviceDetected() override { add("onZazuDadNoAudioDeviceDetected"); }
    void onZazuDadAudioInterrupted() override { add("onZazuDadAudioInterrupted"); }
    void onZazuDadBTv2ScanTimeout() override { add("onZazuDadBTv2ScanTimeout"); }
    void onZazuDadBTv2DeviceListRefresh(const fnd::Array& a) override { add("onZazuDadBTv2DeviceListRefresh", {a}); }
    void onZazuDadBTv2Connected() override { add("onZazuDadBTv2Connected"); }
    // A null object still leaves an argument, "onZazuDadBTv2Connected(nil)", and so stays distinct
    // from the overload without one, "onZazuDadBTv2Connected()". The same holds for the BTv4 pair.
    void onZazuDadBTv2Connected(const std::shared_ptr<fnd::Object>& o) override { add("onZazuDadBTv2Connected", {obj(o)}); }
    void onZazuDadBTv2Disconnected() override { add("onZazuDadBTv2Disconnected"); }
    void onZazuDadBTv4DeviceListRefresh(const fnd::Array& a) override { add("onZazuDadBTv4DeviceListRefresh", {a}); }
    void onZazuDadBTv4Connected() override { add("onZazuDadBTv4Connected"); }
    void onZazuDadBTv4Connected(const std::shared_ptr<fnd::Object>& o) override { add("onZazuDadBTv4Connected", {obj(o)}); }
    void onZazuDadBTv4Disconnected() override { add("onZazuDadBTv4Disconnected"); }
    void onZazuDadBTv4ScanTimeout() override { add("onZazuDadBTv4ScanTimeout"); }
    void onZazuDadBTv4ConnectTimeout() override { add("onZazuDadBTv4ConnectTimeout"); }
    void onZazuDadRequestEnableBluetoothInSettings() override { add("onZazuDadRequestEnableBluetoothInSettings"); }
    // The result code comes first in both overloads, followed either by one dictionary or by the
    // two strings.
    void onZazuDadReturnPinEntryResult(int v, const fnd::Dictionary& d) override { add("onZazuDadReturnPinEntryResult", {v, d}); }
    void onZazuDadReturnPinEntryResult(int v, const std::string& e, const std::string& k) override {
        add("onZazuDadReturnPinEntryResult", {v, e, k});
    }
    void onZazuDadReturnEnableInputAmountResult(bool b) override { add("onZazuDadReturnEnableInputAmountResult", {b}); }
    void onZazuDadReturnDisableInputAmountResult(bool b) override { add("onZazuDadReturnDisableInputAmountResult", {b}); }
    void onZazuDadReturnPhoneNumber(int v, const std::string& s) override { add("onZazuDadReturnPhoneNumber", {v, s}); }
    void onZazuDadRequestPrintData(int n, bool b) override { add("onZazuDadRequestPrintData", {n, b}); }
    void onZazuDadWaitingReprintOrPrintNext() override { add("onZazuDadWaitingReprintOrPrintNext"); }
    void onZazuDadReturnPrintResult(int v) override { add("onZazuDadReturnPrintResult", {v}); }
    void onZazuDadPrintDataEnd() override { add("onZazuDadPrintDataEnd"); }
    void onZazuDadPrintDataCancelled() override { add("onZazuDadPrintDataCancelled"); }
    void onZazuDadReturnCAPKList(const fnd::Array& a) override { add("onZazuDadReturnCAPKList", {a}); }
    void onZazuDadReturnCAPKDetail(const std::shared_ptr<fnd::Object>& o) override { add("onZazuDadReturnCAPKDetail", {obj(o)}); }
    void onZazuDadReturnCAPKLocation(const std::string& s) override { add("onZazuDadReturnCAPKLocation", {s}); }
    void onZazuDadReturnUpdateCAPKResult(bool b) override { add("onZazuDadReturnUpdateCAPKResult", {b}); }
    void onZazuDadReturnEmvReportList(const fnd::Dictionary& d) override { add("onZazuDadReturnEmvReportList", {d}); }
    void onZazuDadReturnEmvReport(const std::string& s) override { add("onZazuDadReturnEmvReport", {s}); }
    void onZazuDadReturnEnableBluetoothByAudioResult(bool b) override {
        add("onZazuDadReturnEnableBluetoothByAudioResult", {b});
    }
    // Read these with takeDebug; takeLines and runUntilReceived do not see them.
    void onZazuDadReturnDebugModeMessage(const std::string& m) override { addDebug(m); }
};

// A callback record named "PS_<name>:" with the given values.
inline fnd::Dictionary psRecord(const std::string& name, fnd::Dictionary values = {}) {
    // The name is set after the caller's values, so it replaces a callback name already among
    // them. Passing "X" stores "PS_X:", so give the name without prefix or colon. The dictionary
    // is taken by value, and setting the name works on that parameter.
    values.set(kKey_Wrapper_CallbackName, "PS_" + name + ":");
    return values;
}

// A public wrapper over the command-test core, with a recording application delegate set; dispatch hands
// the wrapper one callback record and returns the application's lines for it.
template <class Wrapper, class AppDelegate>
class EmvWrapperTest : public EmvCommandTest {
public:
    // The base sets up the core first, and only then is the wrapper fetched, because the wrapper
    // works over that core. The delegate is set last and again for every test: the wrapper comes
    // from sharedController, while the recorder belongs to this one fixture.
    void SetUp() override {
        EmvCommandTest::SetUp();
        wrapper = Wrapper::sharedController();
        wrapper->setDelegate(app);
    }
    // Calls the wrapper's generic callback directly, without a reply from a reader.
    std::vector<std::string> dispatch(const fnd::Dictionary& record) {
        wrapper->onEmvDeviceGenericCallback(record);
        // Lets queued work finish before the lines are taken, so that calls the wrapper passes on
        // later are part of the result. Calls still pending from before the dispatch are returned
        // too, so take them first when only this record's lines matter. An empty result means that
        // the record led to no recorded call.
        settle();
        return app->takeLines();
    }

    // Null until SetUp has run, whereas app exists from construction. A derived fixture must
    // therefore call this SetUp before it uses the wrapper.
    std::shared_ptr<Wrapper> wrapper;
    std::shared_ptr<AppDelegate> app = std::make_shared<AppDelegate>();
};

}  // namespace zenta::testing
