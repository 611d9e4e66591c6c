/*
 * Defines the callback interface through which card, EMV, key, connection and printing events
 * reach an application, along with two sets of integer codes. Control runs one way: the sender
 * calls a virtual function and every one of them returns void, so any answer to a request has to
 * travel by another route. Codes cross the interface as plain int, and structured results as
 * strings, dictionaries, arrays or shared objects. The class holds no state, so a receiver that
 * depends on the order or pairing of events must track it itself.
 */
#pragma once
// What ZazuDadController reports to the application, always on the main thread. Every call has an empty
// default: an application overrides the ones it handles.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace zenta {

// Each value is written out because the sequence has holes: 6 and 17 are not assigned, so the 19
// names span 0 to 20. A text table indexed by this code needs entries or a check for the holes,
// and a new name must not shift the existing numbers.
enum ZazuDadErrorType : int {
    // Zero is a real error here, so a zero-initialised int cannot stand for "no error".
    ZazuDadErrorType_InvalidInput = 0,
    ZazuDadErrorType_InvalidInput_NotNumeric = 1,
    ZazuDadErrorType_InvalidInput_InputValueOutOfRange = 2,
    ZazuDadErrorType_InvalidInput_InvalidDataFormat = 3,
    ZazuDadErrorType_InvalidInput_NoAcceptAmountForThisTransactionType = 4,
    ZazuDadErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType = 5,
    ZazuDadErrorType_CommandNotAvailable = 7,
    ZazuDadErrorType_CommError = 8,
    ZazuDadErrorType_Unknown = 9,
    ZazuDadErrorType_IllegalStateException = 10,
    ZazuDadErrorType_BTv2FailToStart = 11,
    ZazuDadErrorType_BTv4FailToStart = 12,
    ZazuDadErrorType_InvalidFunctionInBTv2Mode = 13,
    ZazuDadErrorType_InvalidFunctionInBTv4Mode = 14,
    ZazuDadErrorType_CommLinkUninitialized = 15,
    ZazuDadErrorType_BTv4Unsupported = 16,
    ZazuDadErrorType_InvalidFunctionInAudioMode = 18,
    ZazuDadErrorType_BTv4AlreadyConnected = 19,
    ZazuDadErrorType_DeviceBusy = 20,
};
// Only the first value is written out; the rest count up from it, so APPROVED is 1, CARD_ERROR is
// 4, ENTER_PIN is 6 and SELECT_ACCOUNT is 26. Inserting or reordering a name renumbers everything
// after it and breaks whoever stores or converts the numbers; append new names at the end.
enum ZazuDadDisplayText : int {
    ZazuDadDisplayText_AMOUNT_OK_OR_NOT = 0, ZazuDadDisplayText_APPROVED, ZazuDadDisplayText_CALL_YOUR_BANK,
    ZazuDadDisplayText_CANCEL_OR_ENTER, ZazuDadDisplayText_CARD_ERROR, ZazuDadDisplayText_DECLINED,
    ZazuDadDisplayText_ENTER_PIN, ZazuDadDisplayText_INCORRECT_PIN, ZazuDadDisplayText_INSERT_CARD,
    ZazuDadDisplayText_NOT_ACCEPTED, ZazuDadDisplayText_PIN_OK, ZazuDadDisplayText_PLEASE_WAIT,
    ZazuDadDisplayText_PROCESSING_ERROR, ZazuDadDisplayText_REMOVE_CARD, ZazuDadDisplayText_USE_CHIP_READER,
    ZazuDadDisplayText_USE_MAG_STRIPE, ZazuDadDisplayText_TRY_AGAIN, ZazuDadDisplayText_REFER_TO_YOUR_PAYMENT_DEVICE,
    ZazuDadDisplayText_TRANSACTION_TERMINATED, ZazuDadDisplayText_TRY_ANOTHER_INTERFACE,
    ZazuDadDisplayText_ONLINE_REQUIRED, ZazuDadDisplayText_PROCESSING, ZazuDadDisplayText_WELCOME,
    ZazuDadDisplayText_PRESENT_ONLY_ONE_CARD, ZazuDadDisplayText_LAST_PIN_TRY, ZazuDadDisplayText_CAPK_LOADING_FAILED,
    ZazuDadDisplayText_SELECT_ACCOUNT,
};

// An override must match the parameter types exactly. Because the base versions have bodies, a
// mismatched function still compiles as a new one and the empty default goes on swallowing the
// event; writing override in the derived class turns that into a compile error. Strings,
// dictionaries and arrays arrive by const reference, so copy whatever is needed after the callback
// returns.
class ZazuDadControllerDelegate {
public:
    // Virtual so that deleting an application's delegate through a pointer to this base also runs
    // the derived destructor.
    virtual ~ZazuDadControllerDelegate() = default;

    virtual void onZazuDadBatteryLow(int /*batteryStatus*/) {}
    virtual void onZazuDadWaitingForCard(int /*checkCardMode*/) {}
    // The code is an int, so the compiler does not check a switch over it against
    // ZazuDadErrorType; keep a default branch for numbers without a name.
    virtual void onZazuDadError(int /*errorType*/, const std::string& /*errorMessage*/) {}
    virtual void onZazuDadReturnDeviceInfo(const fnd::Dictionary& /*deviceInfoDict*/) {}
    virtual void onZazuDadReturnCheckCardResult(int /*result*/, const fnd::Dictionary& /*cardDataDict*/) {}
    virtual void onZazuDadReturnCancelCheckCardResult(bool /*isSuccess*/) {}
    virtual void onZazuDadRequestDisplayText(int /*displayText*/) {}
    virtual void onZazuDadRequestClearDisplay() {}
    virtual void onZazuDadRequestTerminalTime() {}
    virtual void onZazuDadRequestSetAmount() {}
    virtual void onZazuDadReturnAmount(const std::string& /*amount*/, const std::string& /*currencyCode*/) {}
    // Overloads of one name are independent events to the compiler: overriding one leaves the
    // other empty. It also hides the other for calls made through the derived type, unless that
    // class adds a using declaration; calls through this base still find both.
    virtual void onZazuDadReturnAmount(const fnd::Dictionary& /*amountDict*/) {}
    virtual void onZazuDadReturnAmountConfirmResult(bool /*isConfirmed*/) {}
    virtual void onZazuDadRequestSelectApplication(const fnd::Array& /*applicationArray*/) {}
    virtual void onZazuDadRequestPinEntry() {}
    virtual void onZazuDadRequestPinEntry(int /*pinEntrySource*/) {}
    virtual void onZazuDadRequestFinalConfirm() {}
    virtual void onZazuDadRequestCheckServerConnectivity() {}
    virtual void onZazuDadRequestOnlineProcess(const std::string& /*tlv*/) {}
    virtual void onZazuDadReturnBatchData(const std::string& /*tlv*/) {}
    virtual void onZazuDadReturnReversalData(const std::string& /*tlv*/) {}
    virtual void onZazuDadRequestVerifyID(const std::string& /*tlv*/) {}
    virtual void onZazuDadReturnTransactionResult(int /*result*/, const fnd::Dictionary& /*data*/) {}
    virtual void onZazuDadReturnEmvCardDataResult(const std::string& /*tlv*/) {}
    virtual void onZazuDadReturnEmvCardNumber(const std::string& /*cardNumber*/) {}
    virtual void onZazuDadReturnEmvCardBalance(const std::string& /*balance*/) {}
    virtual void onZazuDadReturnEmvTransactionLog(const fnd::Array& /*log*/) {}
    virtual void onZazuDadReturnEmvLoadLog(const fnd::Array& /*log*/) {}
    virtual void onZazuDadReturnMagStripeCardNumber(int /*result*/, const std::string& /*cardNumber*/) {}
    virtual void onZazuDadReturnPowerOnIccResult(bool /*isSuccess*/, const std::string& /*ksn*/,
                                                 const std::string& /*atr*/, int /*atrLength*/) {}
    virtual void onZazuDadReturnPowerOffIccResult(bool /*isSuccess*/) {}
    virtual void onZazuDadReturnApduResult(bool /*isSuccess*/, const std::string& /*apdu*/, int /*apduLength*/) {}
    virtual void onZazuDadReturnApduResultWithPkcs7Padding(bool /*isSuccess*/, const std::string& /*apdu*/) {}
    virtual void onZazuDadReturnTarvoExchangeApduResult(const std::string& /*response*/) {}
    virtual void onZazuDadReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& /*results*/) {}
    virtual void onZazuDadReturnEncryptPinResult(const fnd::Dictionary& /*data*/) {}
    virtual void onZazuDadReturnEncryptDataResult(const std::string& /*data*/, const std::string& /*ksn*/) {}
    virtual void onZazuDadReturnEncryptDataResult(const fnd::Dictionary& /*data*/) {}
    virtual void onZazuDadReturnInjectSessionKeyResult(bool /*isSuccess*/) {}
    virtual void onZazuDadReturnInjectSessionKeyResult(bool /*isSuccess*/, const std::string& /*message*/) {}
    // Three overloads share this name and differ only in what follows the flag. A sender must pass
    // a typed second argument, since a bare {} could become either a string or a dictionary and
    // the call would be ambiguous.
    virtual void onZazuDadReturnInjectSessionKeyResult(bool /*isSuccess*/, const fnd::Dictionary& /*data*/) {}
    virtual void onZazuDadReturnInjectMasterKeyResult(bool /*isSuccess*/, const fnd::Dictionary& /*data*/) {}
    virtual void onZazuDadReturnKeyExchangeResult(bool /*isSuccess*/, const fnd::Dictionary& /*data*/) {}
    virtual void onZazuDadReturnReadTerminalSettingResult(int /*status*/, const std::string& /*tagValue*/) {}
    virtual void onZazuDadReturnUpdateTerminalSettingResult(int /*status*/) {}
    virtual void onZazuDadDevicePlugged() {}
    virtual void onZazuDadDeviceUnplugged() {}
    virtual void onZazuDadNoAudioDeviceDetected() {}
    virtual void onZazuDadAudioInterrupted() {}
    virtual void onZazuDadBTv2ScanTimeout() {}
    virtual void onZazuDadBTv2DeviceListRefresh(const fnd::Array& /*devices*/) {}
    virtual void onZazuDadBTv2Connected() {}
    // The argument has the base type Object, so a receiver must cast to reach a concrete accessory
    // class, and should test the pointer first because a shared_ptr can be empty. Copying the
    // pointer keeps the object alive beyond the call.
    virtual void onZazuDadBTv2Connected(const std::shared_ptr<fnd::Object>& /*accessory*/) {}
    virtual void onZazuDadBTv2Disconnected() {}
    virtual void onZazuDadBTv4DeviceListRefresh(const fnd::Array& /*peripherals*/) {}
    virtual void onZazuDadBTv4Connected() {}
    virtual void onZazuDadBTv4Connected(const std::shared_ptr<fnd::Object>& /*peripheral*/) {}
    virtual void onZazuDadBTv4Disconnected() {}
    virtual void onZazuDadBTv4ScanTimeout() {}
    virtual void onZazuDadBTv4ConnectTimeout() {}
    virtual void onZazuDadRequestEnableBluetoothInSettings() {}
    virtual void onZazuDadReturnPinEntryResult(int /*result*/, const fnd::Dictionary& /*data*/) {}
    // Carries the two strings separately where the overload above takes one dictionary; a receiver
    // that handles both must avoid processing one entry twice.
    virtual void onZazuDadReturnPinEntryResult(int /*result*/, const std::string& /*epb*/, const std::string& /*ksn*/) {}
    virtual void onZazuDadReturnEnableInputAmountResult(bool /*isSuccess*/) {}
    virtual void onZazuDadReturnDisableInputAmountResult(bool /*isSuccess*/) {}
    virtual void onZazuDadReturnPhoneNumber(int /*result*/, const std::string& /*phoneNumber*/) {}
    virtual void onZazuDadRequestPrintData(int /*printDataNo*/, bool /*isReprint*/) {}
    virtual void onZazuDadWaitingReprintOrPrintNext() {}
    virtual void onZazuDadReturnPrintResult(int /*result*/) {}
    virtual void onZazuDadPrintDataEnd() {}
    virtual void onZazuDadPrintDataCancelled() {}
    // Declared for completeness; the print-cancelled event goes to onZazuDadPrintDataCancelled.
    virtual void onZazuDadPrintCancelled() {}
    virtual void onZazuDadReturnCAPKList(const fnd::Array& /*capkList*/) {}
    virtual void onZazuDadReturnCAPKDetail(const std::shared_ptr<fnd::Object>& /*capk*/) {}
    virtual void onZazuDadReturnCAPKLocation(const std::string& /*location*/) {}
    virtual void onZazuDadReturnUpdateCAPKResult(bool /*isSuccess*/) {}
    virtual void onZazuDadReturnEmvReportList(const fnd::Dictionary& /*reports*/) {}
    virtual void onZazuDadReturnEmvReport(const std::string& /*report*/) {}
    virtual void onZazuDadReturnEnableBluetoothByAudioResult(bool /*isSuccess*/) {}
    virtual void onZazuDadReturnDebugModeMessage(const std::string& /*message*/) {}
};

}  // namespace zenta
