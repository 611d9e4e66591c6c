// The command gate, the parking of a command while the reader is unknown (the init command 0x50 goes
// first) and its replay by selector name once the reader has answered.
#include <mutex>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

namespace {

constexpr char kInit0x50[] = "HostCmd_Init_0x50";
constexpr char kBluetoothStartUp0x55[] = "kCmdSet_BluetoothStartUp_0x55";
constexpr char kGenericCancel[] = "HostCmd_GenericCancel_0x8010";

const fnd::Dictionary& dictionaryArgument(const fnd::Arguments& a) {
    static const fnd::Dictionary kEmpty;
    const fnd::Dictionary* d = a.empty() ? nullptr : a.at(0).dictionary();
    return d ? *d : kEmpty;
}

}  // namespace

void EmvDeviceController::registerClass() {
    using C = EmvDeviceController;
    // Commands that may be parked while the reader is identified, by the selector they give the gate.
    struct DictionaryCommand {
        const char* selector;
        void (C::*call)(const fnd::Dictionary&);
    };
    static constexpr DictionaryCommand kDictionaryCommands[] = {
        {"enableInputAmount_Internal:", &C::enableInputAmount_Internal},
        {"checkCard_Internal:", &C::checkCard_Internal},
        {"startEmv_Internal:", &C::startEmv_Internal},
        {"sendTerminalTime_Internal:", &C::sendTerminalTime_Internal},
        {"selectApplication_Internal:", &C::selectApplication_Internal},
        {"startPinEntry_Internal:", &C::startPinEntry_Internal},
        {"sendPinEntryResult_Internal:", &C::sendPinEntryResult_Internal},
        {"sendFinalConfirmResult_Internal:", &C::sendFinalConfirmResult_Internal},
        {"sendServerConnectivity_Internal:", &C::sendServerConnectivity_Internal},
        {"sendOnlineProcessResult_Internal:", &C::sendOnlineProcessResult_Internal},
        {"sendVerifyIDResult_Internal:", &C::sendVerifyIDResult_Internal},
        {"getEmvCardData_Internal:", &C::getEmvCardData_Internal},
        {"getEmvCardBalance_Internal:", &C::getEmvCardBalance_Internal},
        {"getEmvTransactionLog_Internal:", &C::getEmvTransactionLog_Internal},
        {"getEmvLoadLog_Internal:", &C::getEmvLoadLog_Internal},
        {"encryptPin_Internal:", &C::encryptPin_Internal},
        {"encryptDataWithSettings_Internal:", &C::encryptDataWithSettings_Internal},
        {"injectSessionKey_Internal:", &C::injectSessionKey_Internal},
        {"readTerminalSetting_Internal:", &C::readTerminalSetting_Internal},
        {"updateTerminalSetting_Internal:", &C::updateTerminalSetting_Internal},
        {"sendApdu:", &C::sendApdu},
        {"powerOnNfc_Internal:", &C::powerOnNfc_Internal},
        {"nfcDataExchange_Internal:", &C::nfcDataExchange_Internal},
        {"readFelicaCardData_Internal:", &C::readFelicaCardData_Internal},
        {"tarvoExchangeApdu_Internal:", &C::tarvoExchangeApdu_Internal},
        {"tarvoBatchExchangeApdu:", &C::tarvoBatchExchangeApdu},
        {"startPrinting_Internal:", &C::startPrinting_Internal},
        {"sendPrintData_Internal:", &C::sendPrintData_Internal},
        {"enableBluetoothByAudio_Internal:", &C::enableBluetoothByAudio_Internal},
        {"OTA_Generic_Internal:", &C::OTA_Generic_Internal},
        {"getCAPKList_Internal:", &C::getCAPKList_Internal},
        {"getCAPKDetail_Internal:", &C::getCAPKDetail_Internal},
        {"findCAPKLocation_Internal:", &C::findCAPKLocation_Internal},
        {"updateCAPK_Internal:", &C::updateCAPK_Internal},
        {"getEmvReportList_Internal:", &C::getEmvReportList_Internal},
        {"getEmvReport_Internal:", &C::getEmvReport_Internal},
    };
    struct PlainCommand {
        const char* selector;
        void (C::*call)();
    };
    static constexpr PlainCommand kPlainCommands[] = {
        {"cancelSetAmount", &C::cancelSetAmount},
        {"disableInputAmount", &C::disableInputAmount},
        {"cancelCheckCard", &C::cancelCheckCard},
        {"cancelSelectApplication", &C::cancelSelectApplication},
        {"cancelPinEntry", &C::cancelPinEntry},
        {"bypassPinEntry", &C::bypassPinEntry},
        {"getDeviceInfo_Internal", &C::getDeviceInfo_Internal},
        {"isDeviceHere2", &C::isDeviceHere2},
        {"getKsn", &C::getKsn},
        {"verifySessionToken", &C::verifySessionToken},
        {"powerOnIcc", &C::powerOnIcc},
        {"powerOffIcc", &C::powerOffIcc},
        {"powerOffNfc", &C::powerOffNfc},
        {"startGetPhoneNumber", &C::startGetPhoneNumber},
        {"cancelGetPhoneNumber", &C::cancelGetPhoneNumber},
        {"sendStartUpCommand", &C::sendStartUpCommand},
        // Work queued on the engine's threads by name.
        {"GenerateCommandInSubThread", &C::GenerateCommandInSubThread},
        {"Timer_StartTimerWithMaxResendCount", &C::Timer_StartTimerWithMaxResendCount},
        {"Timer_StopTimer", &C::Timer_StopTimer},
        {"startGA_GenericAudioController", &C::startGA_GenericAudioController},
    };
    auto table = fnd::Registry::define<C>("EmvDeviceController");
    for (const auto& c : kDictionaryCommands)
        table.method(c.selector, [call = c.call](C& core, const fnd::Arguments& a) { (core.*call)(dictionaryArgument(a)); });
    for (const auto& c : kPlainCommands)
        table.method(c.selector, [call = c.call](C& core, const fnd::Arguments&) { (core.*call)(); });
    table.method("setAmount:", [](C& core, const fnd::Arguments& a) { core.setAmount(dictionaryArgument(a)); });
}

void EmvDeviceController::reportError(int enumValue, std::string_view message) {
    PS_onError(makeErrorRecord(enumValue, message));
}

bool EmvDeviceController::isAllowToSendCommand(const std::string& cmdName, const std::string& functionName,
                                               const fnd::Dictionary& functionInputDict) {
    auto e = engine();
    auto data = cmdTempData();
    if (e->isReleasedAudioResource()) initAllObject();
    if (!commModeController()->isPassCommModeChecking_isAllowToSendCommand()) return false;

    if (!e->isConnectedBTv2Device() && functionName != "sendStartUpCommand") {
        const bool startUpPending =
            data->allCommandData("apiCommandName").stringValue() == kBluetoothStartUp0x55 ||
            data->allCommandData(kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001).boolValue();
        if (startUpPending) {
            reportError(GlobalEmvEnum::ErrorType_CommLinkUninitialized,
                        "ErrorType_CommLinkUninitialized: BTv4 connection process is not yet completed.");
            return false;
        }
    }

    const bool isStartUpCommand = cmdName == kInit0x50 || cmdName == kBluetoothStartUp0x55;
    if (!isStartUpCommand && isUnknownProduct()) {
        data->setDeviceProductDictWithKey(kKey_CmdNameAfterInitCmd, cmdName);
        data->setDeviceProductDictWithKey(kKey_Wrapper_FunctionName, functionName);
        if (!functionInputDict.empty()) data->setDeviceProductDictWithKey(kKey_CmdDataDictAfterInitCmd, functionInputDict);
        init0x50(true, "init0x50 Unknown Product 3");
        return false;
    }

    if (!isStartUpCommand) {
        const int state = getEmvDeviceControllerState();
        if (state == EmvDeviceControllerState_CommLinkUninitialized) {
            forceStopOtaController();
            reportError(GlobalEmvEnum::ErrorType_CommLinkUninitialized, "EmvDeviceErrorType_CommLinkUninitialized");
            return false;
        }
        // The older ZazuDad core keeps this core waiting while its reader waits for the PIN: the answers to
        // that request are what it waits for, so they go through.
        const bool answersPinRequest = getApiCoreFormat() == ApiCoreFormat_ZazuDad0 &&
                                       (functionName == "bypassPinEntry" || functionName == "cancelPinEntry");
        // A command asked while the previous one is still being written would overwrite its record.
        const bool busy = state == EmvDeviceControllerState_WaitingForResponse || isWritingCommand_.load();
        if (busy && !answersPinRequest) {
            // A cancel of the step the reader is just being asked for (the card check, the amount shown, the PIN on
            // its pad) waits for the reader's acknowledgement of that step and goes then: refused, it would leave the
            // reader waiting at a step nobody waits for any more, to take the next card or PIN given into it.
            if (cmdName == kGenericCancel && state == EmvDeviceControllerState_WaitingForResponse &&
                (functionName == "cancelCheckCard" || functionName == "cancelSetAmount" ||
                 functionName == "cancelPinEntry")) {
                std::lock_guard guard(lock_);
                parkedCancel_ = functionName;
                return false;
            }
            // A command asked while the reader still answers a cancel (a read given up a moment before) waits for
            // that answer and goes then: the reader is free as soon as it has answered, and refused, the next read
            // would end as busy in the instant after the last one was cancelled.
            const bool cancelAwaited =
                data->allCommandData("apiCommandName").stringValue() == kGenericCancel || legacyCancelOut_.load();
            if (cmdName != kGenericCancel && cancelAwaited && fnd::Registry::responds(*this, functionName)) {
                std::lock_guard guard(lock_);
                if (parkedCommand_.empty()) {
                    parkedCommand_ = functionName;
                    parkedCommandInput_ = functionInputDict;
                    return false;
                }
            }
            reportError(GlobalEmvEnum::ErrorType_IllegalStateException, "EmvDeviceErrorType_IllegalStateException");
            return false;
        }
    }

    if (!EmvDevice_FormatProtocol::containsCmdName(cmdName)) {
        reportError(GlobalEmvEnum::ErrorType_CommError, "EmvDeviceErrorType_CommError: Err_URCID_1");
        return false;
    }
    // The older ZazuDad core opens no print mode here: its reader pulls the receipts, and the core stays in
    // the printing state until the reader ends the print. A read started meanwhile would cut the print off.
    const bool legacyPrinting = getApiCoreFormat() == ApiCoreFormat_ZazuDad0 &&
                                getEmvDeviceControllerState() == EmvDeviceControllerState_Printing;
    if ((isPrintingMode() || legacyPrinting) && !isValidPrintModeCommand(cmdName)) {
        reportError(GlobalEmvEnum::ErrorType_DeviceBusy,
                    "GlobalEmvEnum_ErrorType_DeviceBusy: Printing operation has not yet completed.");
        return false;
    }
    stopTimerInAllThread();
    // The link goes back to this core only for what it sends itself: a legacy core takes the link in its
    // own send check, and taking it here for a command the legacy core never hears (print mode, say)
    // would cut the legacy core off its reader in the middle of whatever it is doing.
    if (isStartUpCommand || getApiCoreFormat() == ApiCoreFormat_TlvCommandFormat) updateClientSetting();
    return true;
}

void EmvDeviceController::init0x50() { init0x50(true, "viewController"); }

void EmvDeviceController::init0x50(bool isCheck, const std::string& /*callFrom*/) {
    if (isCheck && !isAllowToSendCommand(kInit0x50, "init0x50:callFrom:", {})) return;
    resetAllCommandDataDict();
    auto data = cmdTempData();
    data->setAllCommandData("apiCommandID", EmvDevice_FormatProtocol::getCmdIdByName(kInit0x50).value_or(""));
    data->setAllCommandData("apiCommandName", kInit0x50);
    data->setAllCommandData("apiCommandData", fnd::Bytes{0x10, 0x03, 0xE8});
    handleSendHugeData();
}

void EmvDeviceController::continuePreviousCommandAfterInit(const std::string& /*callFrom*/) {
    auto data = cmdTempData();
    if (data->getDeviceProductDictWithKey(kKey_Wrapper_FunctionName).isNil()) return;
    if (data->allCommandData(kKey_AllCommandData_getDeviceInfoType).stringValue() == "isDeviceHere") {
        data->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "");
        fnd::Dictionary record;
        record.set(kKey_Wrapper_BoolStatus1, true);
        PS_onReturnDeviceHere(std::move(record));
        return;
    }
    const fnd::Value input = data->getDeviceProductDictWithKey(kKey_CmdDataDictAfterInitCmd);
    const std::string selector = data->getDeviceProductDictWithKey(kKey_Wrapper_FunctionName).stringValue();
    data->removeObjectFromDeviceProductDictWithKey(kKey_Wrapper_FunctionName);
    if (selector.empty()) return;
    if (!fnd::Registry::responds(*this, selector)) {
        fnd::Log::error("EmvDevice", "ERROR - API Selector Error 1");
        return;
    }
    fnd::Arguments args;
    if (selector.find(':') != std::string::npos) args.push_back(input.dictionary() ? input : fnd::Value(fnd::Dictionary()));
    std::weak_ptr<EmvDeviceController> w = sharedSelf<EmvDeviceController>();
    fnd::performAfterDelay(std::static_pointer_cast<const void>(sharedSelf<EmvDeviceController>()), selector, {},
                           fnd::Duration::zero(), [w, selector, args] {
                               if (auto self = w.lock()) fnd::Registry::call(*self, selector, args);
                           });
}

// --- Print mode, as the gate sees it ---

bool EmvDeviceController::isPrintingMode() const {
    return cmdTempData()->printModeData("isCalledStartPrinting").boolValue();
}

bool EmvDeviceController::isValidPrintModeCommand(const std::string& cmdName) const {
    return cmdName == "HostCmd_StartPrintMode_0x8108" || cmdName == "HostCmd_SendPrintData_0x8116";
}

void EmvDeviceController::clearPrintModeDict() { cmdTempData()->setPrintModeDict({}); }

void EmvDeviceController::sendParkedCancelLater() {
    {
        std::lock_guard guard(lock_);
        if (parkedCancel_.empty()) return;
    }
    std::weak_ptr<EmvDeviceController> w = sharedSelf<EmvDeviceController>();
    fnd::RunLoop::main().perform([w] {
        auto self = w.lock();
        if (!self) return;
        std::string cancel;
        {
            std::lock_guard guard(self->lock_);
            cancel = std::exchange(self->parkedCancel_, {});
        }
        if (cancel == "cancelCheckCard") self->cancelCheckCard();
        else if (cancel == "cancelSetAmount") self->cancelSetAmount();
        else if (cancel == "cancelPinEntry") self->cancelPinEntry();
    });
}

void EmvDeviceController::sendParkedCommandLater() {
    {
        std::lock_guard guard(lock_);
        if (parkedCommand_.empty()) return;
    }
    std::weak_ptr<EmvDeviceController> w = sharedSelf<EmvDeviceController>();
    fnd::RunLoop::main().perform([w] {
        auto self = w.lock();
        if (!self) return;
        std::string selector;
        fnd::Dictionary input;
        {
            std::lock_guard guard(self->lock_);
            selector = std::exchange(self->parkedCommand_, {});
            input = std::exchange(self->parkedCommandInput_, {});
        }
        if (selector.empty()) return;
        fnd::Arguments args;
        if (selector.find(':') != std::string::npos) args.push_back(fnd::Value(std::move(input)));
        fnd::Registry::call(*self, selector, args);
    });
}

}  // namespace zenta
