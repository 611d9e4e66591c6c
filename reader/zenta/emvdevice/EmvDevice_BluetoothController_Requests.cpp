// Scanning, connecting, disconnecting and reconnecting Bluetooth readers, and the engine's link events.
// Reconnects live on the main run loop, where they can be cancelled.
#include <algorithm>
#include <chrono>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvDevice_BluetoothController.h"
#include "reader/zenta/emvdevice/EmvDevice_CommModeController.h"
#include "reader/zenta/emvdevice/EmvDevice_EngineApi.h"

namespace zenta {

namespace {

using B = EmvDevice_BluetoothController;
// The key under which the delayed reconnect is both scheduled and cancelled; the two uses must
// match or a waiting retry could not be cancelled.
constexpr char kReconnect[] = "reconnectBTv4";
constexpr double kReconnectDelay = 2.1;

std::shared_ptr<EmvDevice_EngineApi> engine() { return EmvDevice_EngineApi::shared(); }
std::shared_ptr<EmvDevice_CommModeController> mode() { return EmvDevice_CommModeController::sharedController(); }

}  // namespace

// --- Reports ---

void B::triggerOnError(int errorType, const std::string& errorMessage) {
    // connectBTv4 sets the BTv4 mode before the engine has a link, so a failed start has to put it
    // back. This happens before the report, so a delegate that reads the mode in its callback
    // already sees Unknown.
    if (errorType == GlobalEmvEnum::ErrorType_BTv4FailToStart) mode()->setCommMode(CommunicationMode_Unknown);
    if (auto d = delegate()) d->onBTControllerReturnError(errorType, errorMessage);
}
void B::triggerOnRequestPrintDebugLog(const std::string& text) {
    if (auto d = delegate()) d->onBTControllerRequestPrintDebugLog(text);
}
void B::triggerConnectTimeout(const std::string& /*reason*/) {
    // With no attempt running there is nothing to time out, so a late or repeated time-out stays
    // silent.
    if (!isConnectingBTv4Device()) return;
    if (auto d = delegate()) d->onBTControllerBTv4ConnectTimeout();
}
void B::triggerOnError_CommModeError_BTv4(const std::string& /*callFrom*/) {
    // The three other modes share one error type and differ only in the message; in BTv4 mode
    // nothing is reported.
    switch (mode()->objCommunicationMode()) {
        case CommunicationMode_Unknown:
            triggerOnError(GlobalEmvEnum::ErrorType_InvalidFunctionInBTv4Mode,
                           "EmvDeviceErrorType_InvalidFunctionInBTv4Mode: Not yet connected BTv4 device.");
            return;
        case CommunicationMode_Audio:
            triggerOnError(GlobalEmvEnum::ErrorType_InvalidFunctionInBTv4Mode,
                           "EmvDeviceErrorType_InvalidFunctionInBTv4Mode: Cannot use BTv4 function in audio mode.");
            return;
        case CommunicationMode_BTv2:
            triggerOnError(GlobalEmvEnum::ErrorType_InvalidFunctionInBTv4Mode,
                           "EmvDeviceErrorType_InvalidFunctionInBTv4Mode: Cannot use BTv4 function in BTv2 mode.");
            return;
        default:
            return;
    }
}

// --- Classic Bluetooth ---

bool B::isPassChecking_ScanOrConnect_BTv2() {
    // An existing link yields a debug log entry and no error, so a scan or connect request then
    // ends without an error callback.
    if (!engine()->isConnectedBTv2Device()) return true;
    triggerOnRequestPrintDebugLog("*** Already connected a BTv2 device ***");
    return false;
}

void B::scanBTv2(const std::vector<std::string>& deviceNames, const std::vector<std::string>& protocols, int scanTimeout) {
    if (!mode()->isValidMode_BTv2() || !isPassChecking_ScanOrConnect_BTv2()) return;
    // Set before the engine starts, because the list handler drops any list that arrives while
    // this flag is false.
    setIsMonitoringBTv2(true);
    engine()->scanBTv2Device(deviceNames, protocols, scanTimeout);
}
void B::stopScanBTv2(bool /*isCheckMode*/) {
    setIsMonitoringBTv2(false);
    engine()->stopScanBTv2();
}
void B::connectBTv2(const std::shared_ptr<fnd::Object>& accessory) {
    if (!mode()->isValidMode_BTv2() || !isPassChecking_ScanOrConnect_BTv2()) return;
    engine()->connectBTv2(accessory);
}
void B::disconnectBTv2() {
    if (!mode()->isValidMode_BTv2()) return;
    stopScanBTv2(false);
    // Read before the session is closed, since closing it can change the answer. The delegate is
    // told of a disconnection only if there was a link to lose.
    const bool wasConnected = engine()->isConnectedBTv2Device();
    engine()->closeBTv2SessionAndReset();
    setIsMonitoringBTv2(false);
    mode()->setCommMode(CommunicationMode_Unknown);
    if (!wasConnected) return;
    if (auto d = delegate()) d->onBTControllerBTv2Disconnected();
}

void B::handleGACallback_onBTv2DeviceListRefresh(const fnd::Array& /*devices*/, const fnd::Array& foundDevices) {
    // Drops lists that arrive after the scan was stopped or once a reader is connected.
    if (!isMonitoringBTv2() || engine()->isConnectedBTv2Device()) return;
    if (auto d = delegate()) d->onBTControllerBTv2DeviceListRefresh(foundDevices);
}
void B::handleGACallback_onBTv2DeviceConnected() {
    mode()->setCommMode(CommunicationMode_BTv2);
    if (auto d = delegate()) d->onBTControllerBTv2Connected();
}
void B::handleGACallback_onBTv2DeviceDisconnected() {
    if (auto d = delegate()) d->onBTControllerBTv2Disconnected();
}
void B::handleGACallback_onBTv2ScanTimeout() {
    // Cleared first, so the delegate can start a new scan from its callback without this handler
    // switching monitoring off again.
    setIsMonitoringBTv2(false);
    if (auto d = delegate()) d->onBTControllerBTv2ScanTimeout();
}
// Any other error drops the session a second later; that runs on the main run loop, as the engine's
// event thread may not outlive the wait.
void B::handleGACallback_onBTv2Error(int error) {
    // Both codes mean that the session did not start and are reported at once; they differ only in
    // the message.
    if (error == 0 || error == 1) {
        triggerOnError(GlobalEmvEnum::ErrorType_BTv2FailToStart,
                       error == 0 ? "EmvDeviceErrorType_BTv2FailToStart: Failed to open session."
                                  : "EmvDeviceErrorType_BTv2FailToStart: Device has not yet been connected in iOS Settings.");
        return;
    }
    // Both blocks lock the weak pointer again when they run, and do nothing if the controller has
    // gone by then.
    std::weak_ptr<B> w = sharedSelf<B>();
    fnd::RunLoop::main().perform([w] {
        auto self = w.lock();
        if (!self) return;
        fnd::RunLoop::main().performAfterDelay(self, "disconnectBTv2", {}, fnd::fromSeconds(1.0), [w] {
            if (auto s = w.lock()) s->disconnectBTv2();
        });
    });
}

// --- Bluetooth LE: checks, scan, connect ---

bool B::isPassCommonScanAndConnectChecking_BTv4() {
    // The first failing check returns, so a refused request gives at most one report. A
    // powered-off radio comes first and asks the application to enable Bluetooth, where the other
    // two checks raise errors.
    auto e = engine();
    if (e->isCBCentralManagerStatePoweredOff()) {
        if (auto d = delegate()) d->onBTControllerRequestEnableBluetoothInSettings();
        return false;
    }
    if (e->isBluetoothUnsupported()) {
        triggerOnError(GlobalEmvEnum::ErrorType_BTv4Unsupported, "EmvDeviceErrorType_BTv4Unsupported");
        return false;
    }
    if (e->isConnectedBTv4Device()) {
        triggerOnError(GlobalEmvEnum::ErrorType_BTv4AlreadyConnected, "EmvDeviceErrorType_BTv4AlreadyConnected");
        return false;
    }
    return true;
}

void B::scanBTv4(const std::vector<std::string>& deviceNames) { scanBTv4(deviceNames, 120); }
void B::scanBTv4(const std::vector<std::string>& deviceNames, int scanTimeout) {
    if (!isPassCommonScanAndConnectChecking_BTv4() || !mode()->isValidMode_BTv4("scanBTv4:scanTimeout:")) return;
    // The scan time-out handler reports to the delegate only while this flag is set.
    setIsMonitoringBTv4(true);
    engine()->scanBTv4Devices(deviceNames, scanTimeout, 0, 1.0f);
}

void B::connectBTv4(const std::shared_ptr<fnd::Object>& peripheral) {
    setConnectBTv4TimerDict({{"startConnectionDate", fnd::Clock::date()}, {"connectTimeout", 15}});
    connectBTv4(peripheral, 15);
}

void B::connectBTv4(const std::shared_ptr<fnd::Object>& peripheral, int connectTimeout) {
    if (!isPassCommonScanAndConnectChecking_BTv4() || !mode()->isValidMode_BTv4("connectBTv4:connectTimeout:")) return;
    // Only one attempt may run at a time, since the timer, the retry count and the remembered
    // peripheral exist once and a second attempt would overwrite them.
    if (isConnectingBTv4Device()) {
        triggerOnError(GlobalEmvEnum::ErrorType_IllegalStateException,
                       "EmvDeviceErrorType_IllegalStateException: Can only connect one BTv4 device.");
        return;
    }
    mode()->setCommMode(CommunicationMode_BTv4);
    // Allows up to eight retries after the first try, so nine tries in all if the time-out does
    // not end them sooner.
    updateConnectRetryCountBTv4(8, "connectBTv4:connectTimeout:");
    stopScanAndClearFoundPeripheralsBTv4();
    // Must follow stopScanAndClearFoundPeripheralsBTv4, which clears this same flag. In the
    // reverse order the attempt would count as not running, and a drop would be reported as a
    // disconnection instead of being retried.
    updateIsConnectingBTv4Device(true, "connectBTv4:connectTimeout:");
    setIsRetryingConnectionBTv4(false);
    if (!peripheral) {
        // The attempt never starts, so it must not block the next one.
        updateIsConnectingBTv4Device(false, "connectBTv4:connectTimeout:");
        triggerOnError(GlobalEmvEnum::ErrorType_BTv4FailToStart, "EmvDeviceErrorType_BTv4FailToStart: Peripheral is null.");
        return;
    }
    // A request for 2 seconds becomes 5, while 30 stays 30.
    const int timeout = std::max(connectTimeout, 5);
    // The start date covers the first try and all its retries, because reconnectBTv4 does not
    // renew it. With a time-out of 5, a drop after 3 seconds is retried and a drop after 6 ends
    // the attempt.
    setConnectBTv4TimerDict({{"startConnectionDate", fnd::Clock::date()}, {"connectTimeout", timeout}});
    setConnectBTv4Timeout(timeout);
    setTempConnectingPeripheral({{"peripheral", fnd::Value(peripheral)}});
    // Called last, because the engine's events rely on the flag, the timer and the remembered
    // peripheral set above.
    engine()->connectBTv4(peripheral, timeout, 5);
}

void B::connectBTv4withUUID(const fnd::Value& uuid, int connectTimeout) {
    if (!isPassCommonScanAndConnectChecking_BTv4() || !mode()->isValidMode_BTv4("connectBTv4withUUID:connectTimeout:"))
        return;
    if (uuid.isNilOrNull()) {
        triggerOnError(GlobalEmvEnum::ErrorType_InvalidInput, "EmvDeviceErrorType_InvalidInput: UUID is null.");
        return;
    }
    if (!uuid.text()) {
        triggerOnError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                       "EmvDeviceErrorType_InvalidInput_InvalidDataFormat: UUID need to be NSString data type.");
        return;
    }
    const std::string text = *uuid.text();
    if (text.empty()) {
        triggerOnError(GlobalEmvEnum::ErrorType_InvalidInput, "EmvDeviceErrorType_InvalidInput: UUID is empty.");
        return;
    }
    const int timeout = std::max(connectTimeout, 5);
    // Stored here because the peripherals may arrive later, through a handler that is not given
    // the time-out.
    setConnectBTv4Timeout(timeout);
    const auto peripherals = engine()->retrievePeripheralsWithUUID(text);
    // No list at all means that the lookup failed, unlike an empty list, which is handled below.
    if (!peripherals) {
        triggerOnError(GlobalEmvEnum::ErrorType_BTv4FailToStart,
                       fnd::format("EmvDeviceErrorType_BTv4FailToStart: Do not found peripheral with UUID: '%@'.", {text}));
        return;
    }
    // An empty list is not an error: the flag marks the attempt as running until
    // handleGACallback_onBTv4PeripheralRetrievedByUUID clears it and either connects or reports
    // that nothing was found.
    if (peripherals->empty()) {
        updateIsConnectingBTv4Device(true, "connectBTv4withUUID:connectTimeout:");
        return;
    }
    connectBTv4(peripherals->front(), timeout);
}

void B::handleGACallback_onBTv4PeripheralRetrievedByUUID(const std::vector<dev::BlePeripheralPtr>& peripherals) {
    // Cleared before connectBTv4 is called, which would otherwise refuse the peripheral because an
    // attempt is already running.
    updateIsConnectingBTv4Device(false, "handleGACallback_onBTv4PeripheralRetrievedByUUID:");
    if (peripherals.empty()) {
        triggerOnError(GlobalEmvEnum::ErrorType_BTv4FailToStart,
                       "EmvDeviceErrorType_BTv4FailToStart: Do not found peripheral. Error 01.");
        return;
    }
    // If several peripherals come back, the first one is used, with the time-out that
    // connectBTv4withUUID stored.
    connectBTv4(peripherals.front(), connectBTv4Timeout());
}

std::string B::getPeripheralUUID(const std::shared_ptr<fnd::Object>& peripheral) {
    return engine()->convertPeripheralUUIDToNSString(peripheral);
}

// --- Bluetooth LE: stop, disconnect, reconnect ---

void B::stopScanAndClearFoundPeripheralsBTv4() {
    setIsMonitoringBTv4(false);
    updateIsConnectingBTv4Device(false, "stopScanAndClearFoundPeripheralsBTv4");
    engine()->stopScanBTv4();
    engine()->clearFoundPeripherals();
}

void B::stopScanBTv4(bool isCheckMode) {
    // disconnectBTv4 passes false so that the scan stops whatever the mode is.
    if (isCheckMode && !mode()->isValidMode_BTv4("stopScanBTv4:")) return;
    setIsMonitoringBTv4(false);
    stopScanAndClearFoundPeripheralsBTv4();
}

void B::resetConnectingFlagAndSelectorBTv4() {
    // The block holds a strong pointer, so the address used as the cancel key still belongs to
    // this object when the main run loop gets to it.
    fnd::RunLoop::main().perform([self = sharedSelf<B>()] { fnd::RunLoop::main().cancelPerform(self.get(), kReconnect); });
    updateIsConnectingBTv4Device(false, "resetConnectingFlagAndSelectorBTv4");
    setIsRetryingConnectionBTv4(false);
    setIsMonitoringBTv4(false);
}

bool B::disconnectBTv4() {
    stopScanBTv4(false);
    updateIsConnectingBTv4Device(false, "disconnectBTv4");
    // With no retries left, the drop that follows from closing the link is treated as final and
    // does not start a reconnect.
    updateConnectRetryCountBTv4(0, "disconnectBTv4");
    setTempConnectingPeripheral({});
    auto e = engine();
    // All three must be false to leave early. A link or a pending attempt in the engine is still
    // closed even if the mode is no longer BTv4.
    if (!mode()->isBTv4Mode() && !e->isConnectingPeripheral() && !e->isConnectedBTv4Device()) return false;
    resetConnectingFlagAndSelectorBTv4();
    mode()->setCommMode(CommunicationMode_Unknown);
    e->stopScanBTv4();
    e->disconnectBTv4();
    return true;
}

// One further attempt 2.1 s after a failed one, replacing any that is already waiting.
static void scheduleReconnect(const std::shared_ptr<B>& self) {
    std::weak_ptr<B> w = self;
    fnd::RunLoop::main().perform([w] {
        auto s = w.lock();
        if (!s) return;
        auto& loop = fnd::RunLoop::main();
        // Cancelling and scheduling in one main-loop task leaves at most one retry waiting. If an
        // error and a disconnection both arrive for one failed try, they lead to a single
        // reconnect and cost one retry, not two.
        loop.cancelPerform(s.get(), kReconnect);
        loop.performAfterDelay(s, kReconnect, {}, fnd::fromSeconds(kReconnectDelay), [w] {
            if (auto b = w.lock()) b->reconnectBTv4();
        });
    });
}

void B::reconnectBTv4() {
    fnd::RunLoop::main().perform([self = sharedSelf<B>()] { fnd::RunLoop::main().cancelPerform(self.get(), kReconnect); });
    triggerOnRequestPrintDebugLog(fnd::format("*** 🚨 Reconnecting peripheral %d ***", {connectRetryCountBTv4()}));
    // The link came up while the retry was waiting, so no retry is used up.
    if (engine()->isConnectedBTv4Device()) return;
    // The log above shows the count before this step: the first retry logs 8 and leaves 7, the
    // eighth logs 1 and leaves 0.
    updateConnectRetryCountBTv4(connectRetryCountBTv4() - 1, "reconnectBTv4");
    setIsRetryingConnectionBTv4(true);
    engine()->connectBTv4(tempConnectingPeripheral()["peripheral"].handle(), 10, 10);
    // No further retry can follow, so the peripheral is let go once the engine has been given it
    // for the last time.
    if (connectRetryCountBTv4() <= 0) setTempConnectingPeripheral({});
}

bool B::Reconnect_isBTv4ConnectTimeout() {
    const fnd::Dictionary timer = connectBTv4TimerDict();
    const auto start = timer["startConnectionDate"].date();
    // Without a start date there is nothing to measure, so the attempt does not count as timed
    // out.
    if (!start) return false;
    // The comparison is strict: with a time-out of 15, exactly 15 seconds is still in time and
    // 15.5 is not.
    return fnd::Clock::date().secondsSince1970 - start->secondsSince1970 > timer["connectTimeout"].doubleValue();
}

// --- Bluetooth LE events ---

void B::handleGACallback_onBTv4DeviceListRefreshWithDict(const fnd::Dictionary& dict) {
    if (engine()->isConnectedBTv4Device()) return;
    const fnd::Array* found = dict["foundPeripherals"].array();
    // A missing entry, one that is not an array and an empty array are all ignored, so the
    // delegate does not see an empty list from here.
    if (!found || found->empty()) return;
    if (auto d = delegate()) d->onBTControllerBTv4DeviceListRefresh(*found);
}
// Does nothing; the delegate gets its list through the dictionary form of this event.
void B::handleGACallback_onBTv4DeviceListRefresh(const dev::BlePeripheralPtr& /*connected*/,
                                                 const std::vector<dev::BlePeripheralPtr>& /*foundDevices*/,
                                                 const std::vector<int>& /*rssi*/) {}
void B::handleGACallback_onBTv4WillRestoreState(const fnd::Dictionary& /*dict*/) {
    // A restored session may already have a link, in which case the mode has to follow it.
    if (engine()->isConnectedBTv4Device()) mode()->setCommMode(CommunicationMode_BTv4);
}
void B::handleGACallback_onBTv4DeviceConnected() {
    mode()->setCommMode(CommunicationMode_BTv4);
    // The retry count may still be above 0 here. Clearing this flag is what makes a later drop
    // count as a disconnection, since a retry needs both.
    updateIsConnectingBTv4Device(false, "handleGACallback_onBTv4DeviceConnected");
    setIsRetryingConnectionBTv4(false);
    engine()->clearFoundPeripherals();
    if (auto d = delegate()) d->onBTControllerBTv4Connected();
}
void B::handleGACallback_onBTv4ScanTimeout(const std::vector<dev::BlePeripheralPtr>& /*peripherals*/,
                                           const std::vector<int>& /*rssi*/) {
    // The mode is reset even if monitoring was already off; only the report below depends on the
    // flag.
    if (!engine()->isConnectedBTv4Device()) mode()->setCommMode(CommunicationMode_Unknown);
    if (!isMonitoringBTv4()) return;
    // Cleared before the report, so a second time-out event for the same scan is not passed on.
    setIsMonitoringBTv4(false);
    if (engine()->isConnectedBTv4Device()) return;
    if (auto d = delegate()) d->onBTControllerBTv4ScanTimeout();
}

// A drop during a connection attempt is retried until the attempts or the attempt's time-out run out; a
// time-out is reported as one, so the application learns the connection failed.
void B::handleGACallback_onBTv4DeviceDisconnectedWithDict(const std::optional<fnd::Dictionary>& /*dict*/) {
    // Both conditions are needed: a drop with no attempt running is a lost link, and a drop with
    // no retries left is the end of the attempt.
    if (connectRetryCountBTv4() > 0 && isConnectingBTv4Device()) {
        if (Reconnect_isBTv4ConnectTimeout()) {
            // Must come before the reset, which clears the flag that triggerConnectTimeout checks.
            // disconnectBTv4 comes last and sets the retry count to 0, so the drop it causes is
            // not retried.
            triggerConnectTimeout("handleGACallback_onBTv4DeviceDisconnectedWithDict:");
            resetConnectingFlagAndSelectorBTv4();
            stopScanAndClearFoundPeripheralsBTv4();
            disconnectBTv4();
            return;
        }
        scheduleReconnect(sharedSelf<B>());
        return;
    }
    mode()->setCommMode(CommunicationMode_Unknown);
    auto d = delegate();
    // If the delegate is the device controller itself, its state is updated before it hears of the
    // disconnection. A null delegate gives a null cast, and both steps are skipped.
    if (auto core = std::dynamic_pointer_cast<EmvDeviceController>(d))
        core->updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
    if (d) d->onBTControllerBTv4Disconnected();
}

void B::handleGACallback_onBTv4Error(int error) {
    // Cancels a waiting reconnect, clears the flags and stops the scan; each final error below
    // goes through it.
    auto resetStopAndClear = [this] {
        resetConnectingFlagAndSelectorBTv4();
        stopScanAndClearFoundPeripheralsBTv4();
    };
    switch (error) {
        case 0:
        case 1:
            // While retries remain, the failure is not reported. The application hears of it only
            // when the count has reached 0.
            if (connectRetryCountBTv4() > 0) {
                scheduleReconnect(sharedSelf<B>());
                return;
            }
            resetStopAndClear();
            triggerOnError(GlobalEmvEnum::ErrorType_BTv4FailToStart,
                           error == 0 ? "EmvDeviceErrorType_BTv4FailToStart: Failed to connect (FIL1)."
                                      : "EmvDeviceErrorType_BTv4FailToStart: Failed to connect (SYS1).");
            return;
        case 2:
            // Reported before the reset for the same reason as in the disconnect handler.
            // disconnectBTv4 then closes the link and sets the mode to Unknown.
            triggerConnectTimeout("handleGACallback_onBTv4Error:");
            resetStopAndClear();
            disconnectBTv4();
            return;
        case 3:
            resetStopAndClear();
            triggerOnError(GlobalEmvEnum::ErrorType_BTv4FailToStart, "EmvDeviceErrorType_BTv4FailToStart: 01.");
            return;
        // Ends the attempt without calling the delegate.
        case 4:
            resetStopAndClear();
            return;
        case 5:
            resetStopAndClear();
            triggerOnError(GlobalEmvEnum::ErrorType_BTv4FailToStart,
                           "EmvDeviceErrorType_BTv4FailToStart: NotTheClassOfCBPeripheral.");
            return;
        case 6:
            // Has to precede the reset here too, or the time-out would not reach the delegate.
            triggerConnectTimeout("handleGACallback_onBTv4Error:");
            resetStopAndClear();
            return;
        case 7:
            resetStopAndClear();
            triggerOnError(GlobalEmvEnum::ErrorType_BTv4FailToStart, "EmvDeviceErrorType_BTv4FailToStart: 03.");
            return;
        // Other codes leave the attempt and its flags as they are.
        default:
            return;
    }
}

void B::handleGACallback_onBTv4ReceivedRSSI(int /*rssi*/) {}
void B::handleGACallback_onBTv4DidUpdateState(int /*state*/) {}

}  // namespace zenta
