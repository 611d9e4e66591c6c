/*
 * Defines the numeric codes and the callback interface through which a card reader's progress,
 * results and questions reach the application. Codes travel as plain int, and these unscoped
 * enumerations convert to int by themselves, so a receiver compares the argument with the names.
 * Several onRequest calls have a matching command in the core, such as setAmount after
 * onRequestSetAmount, and through it control goes back to the reader. The enumerators land
 * directly in namespace zenta, so no other header there can define the same names and be included
 * beside this one.
 */
#pragma once
// What ChipSwipeController reports to the application, always on the main thread. Every call has an empty
// default: an application overrides the ones it handles.
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace zenta {

enum BatteryStatus : int { BatteryStatus_Low = 0, BatteryStatus_CriticallyLow = 1 };
// The controller's input conversion takes 0 to 3 as the valid range and replaces anything else
// with 3, so a new mode needs that range widened as well.
enum CheckCardMode : int { CheckCardMode_Swipe = 0, CheckCardMode_Insert = 1, CheckCardMode_Tap = 2, CheckCardMode_SwipeOrInsert = 3 };
// NotIcc and BadSwipe are nonzero like the two results with a usable card, so a test for nonzero
// does not tell a good read from a failed one.
enum CheckCardResult : int {
    CheckCardResult_NoCard = 0,
    CheckCardResult_InsertedCard = 1,
    CheckCardResult_NotIcc = 2,
    CheckCardResult_BadSwipe = 3,
    CheckCardResult_SwipedCard = 4,
};
// Approved is 0, so a plain truth test reads the outcome backwards; compare with the names.
enum TransactionResult : int {
    TransactionResult_Approved = 0,
    TransactionResult_Terminated = 1,
    TransactionResult_Declined = 2,
    TransactionResult_CanceledOrTimeout = 3,
};
// The numbers are written out because the row has a gap: 5 is followed by 7. Letting the compiler
// count would move CommError to 6 and shift each later code by one.
enum ErrorType : int {
    ErrorType_InvalidInput = 0,
    ErrorType_InvalidInput_NotNumeric = 1,
    ErrorType_InvalidInput_InputValueOutOfRange = 2,
    ErrorType_InvalidInput_InvalidDataFormat = 3,
    ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType = 4,
    ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType = 5,
    ErrorType_CommError = 7,
    ErrorType_Unknown = 8,
    ErrorType_AudioFailToStart = 9,
    ErrorType_AudioNotYetStarted = 10,
    ErrorType_IllegalStateException = 11,
    ErrorType_CommandNotAvailable = 12,
    ErrorType_AudioRecordingPermissionDenied = 13,
    ErrorType_AudioBackgroundTimeout = 14,
    ErrorType_AudioFailToStart_OtherAudioIsPlaying = 15,
    ErrorType_DeviceBusy = 16,
};
// Only the first value is written and the rest count up from it: APPROVED is 2, ENTER_PIN is 8,
// CAPK_LOADING_FAILED is 27. A text inserted in the middle renumbers those after it, so new ones
// belong at the end.
enum DisplayText : int {
    DisplayText_AMOUNT = 0, DisplayText_AMOUNT_OK_OR_NOT, DisplayText_APPROVED, DisplayText_CALL_YOUR_BANK,
    DisplayText_CANCEL_OR_ENTER, DisplayText_CARD_ERROR, DisplayText_DECLINED, DisplayText_ENTER_AMOUNT,
    DisplayText_ENTER_PIN, DisplayText_INCORRECT_PIN, DisplayText_INSERT_CARD, DisplayText_NOT_ACCEPTED,
    DisplayText_PIN_OK, DisplayText_PLEASE_WAIT, DisplayText_PROCESSING_ERROR, DisplayText_REMOVE_CARD,
    DisplayText_USE_CHIP_READER, DisplayText_USE_MAG_STRIPE, DisplayText_TRY_AGAIN,
    DisplayText_REFER_TO_YOUR_PAYMENT_DEVICE, DisplayText_TRANSACTION_TERMINATED, DisplayText_TRY_ANOTHER_INTERFACE,
    DisplayText_ONLINE_REQUIRED, DisplayText_PROCESSING, DisplayText_WELCOME, DisplayText_PRESENT_ONLY_ONE_CARD,
    DisplayText_LAST_PIN_TRY, DisplayText_CAPK_LOADING_FAILED,
};

// The controller takes this object as a weak pointer, so the application must keep it alive
// itself. Because of the empty defaults, a method with a slightly wrong signature still compiles
// and is simply not called; marking it override makes the compiler catch that.
class ChipSwipeControllerDelegate {
public:
    virtual ~ChipSwipeControllerDelegate() = default;

    virtual void onBatteryLow(int /*batteryStatus*/) {}
    virtual void onWaitingForCard() {}
    // A class that overrides just one of the two forms hides the other from calls made through its
    // own type. Calls through this base still reach both. The encrypt PIN and encrypt data results
    // below are overloaded the same way.
    virtual void onWaitingForCard(int /*checkCardMode*/) {}
    virtual void onError(int /*errorType*/, const std::string& /*errorMessage*/) {}
    virtual void onDeviceHere(bool /*isHere*/) {}
    virtual void onReturnDeviceInfo(const fnd::Dictionary& /*deviceInfoDict*/) {}
    virtual void onReturnKsn(const fnd::Dictionary& /*ksnDict*/) {}
    virtual void onReturnCheckCardResult(int /*result*/, const fnd::Dictionary& /*cardDataDict*/) {}
    virtual void onReturnCancelCheckCardResult(bool /*isSuccess*/) {}
    virtual void onRequestDisplayText(int /*displayText*/) {}
    virtual void onRequestClearDisplay() {}
    virtual void onRequestTerminalTime() {}
    virtual void onRequestSetAmount() {}
    // The core's answers to this are selectApplication with an index, or cancelSelectApplication.
    virtual void onRequestSelectApplication(const fnd::Array& /*applicationArray*/) {}
    // The core offers three answers: sendPinEntryResult, bypassPinEntry and cancelPinEntry.
    virtual void onRequestPinEntry() {}
    virtual void onRequestFinalConfirm() {}
    virtual void onRequestCheckServerConnectivity() {}
    virtual void onRequestOnlineProcess(const std::string& /*tlv*/) {}
    virtual void onReturnBatchData(const std::string& /*tlv*/) {}
    virtual void onReturnReversalData(const std::string& /*tlv*/) {}
    virtual void onRequestVerifyID(const std::string& /*tlv*/) {}
    virtual void onReturnTransactionResult(int /*result*/, const fnd::Dictionary& /*data*/) {}
    virtual void onReturnEmvCardDataResult(const std::string& /*tlv*/) {}
    virtual void onReturnEmvCardNumber(const std::string& /*cardNumber*/) {}
    virtual void onReturnEmvCardBalance(const std::string& /*balance*/) {}
    virtual void onReturnEmvTransactionLog(const fnd::Array& /*log*/) {}
    virtual void onReturnEmvLoadLog(const fnd::Array& /*log*/) {}
    virtual void onReturnPowerOnIccResult(bool /*isSuccess*/, const std::string& /*ksn*/, const std::string& /*atr*/,
                                          int /*atrLength*/) {}
    virtual void onReturnPowerOffIccResult(bool /*isSuccess*/) {}
    virtual void onReturnApduResult(bool /*isSuccess*/, const std::string& /*apdu*/, int /*apduLength*/) {}
    virtual void onReturnApduResultWithPkcs7Padding(bool /*isSuccess*/, const std::string& /*apdu*/) {}
    virtual void onReturnTarvoExchangeApduResult(const std::string& /*response*/) {}
    virtual void onReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& /*results*/) {}
    virtual void onReturnEncryptPinResult(const fnd::Dictionary& /*data*/) {}
    virtual void onReturnEncryptPinResult(const std::string& /*epb*/, const std::string& /*ksn*/) {}
    virtual void onReturnEncryptDataResult(const std::string& /*data*/, const std::string& /*ksn*/) {}
    virtual void onReturnEncryptDataResult(const fnd::Dictionary& /*data*/) {}
    // No enumeration in this header names the status values, here or in the update result below.
    virtual void onReturnReadTerminalSettingResult(int /*status*/, const std::string& /*tagValue*/) {}
    virtual void onReturnUpdateTerminalSettingResult(int /*status*/) {}
    virtual void onReturnCAPKList(const fnd::Array& /*capkList*/) {}
    // The key arrives as the base fnd::Object, so reading its fields takes a checked downcast
    // first.
    virtual void onReturnCAPKDetail(const std::shared_ptr<fnd::Object>& /*capk*/) {}
    virtual void onReturnCAPKLocation(const std::string& /*location*/) {}
    virtual void onReturnUpdateCAPKResult(bool /*isSuccess*/) {}
    virtual void onReturnEmvReportList(const fnd::Dictionary& /*reports*/) {}
    virtual void onReturnEmvReport(const std::string& /*report*/) {}
    virtual void onReturnInjectSessionKeyResult(bool /*isSuccess*/, const fnd::Dictionary& /*data*/) {}
    virtual void onReturnInjectMasterKeyResult(bool /*isSuccess*/, const fnd::Dictionary& /*data*/) {}
    virtual void onReturnKeyExchangeResult(bool /*isSuccess*/, const fnd::Dictionary& /*data*/) {}
    // This and the next two carry no data. The calls that take the TLV text are
    // onRequestOnlineProcess, onReturnBatchData and onReturnReversalData.
    virtual void onOnlineProcessDataDetected() {}
    virtual void onBatchDataDetected() {}
    virtual void onReversalDataDetected() {}
    virtual void onDevicePlugged() {}
    virtual void onDeviceUnplugged() {}
    virtual void onNoDeviceDetected() {}
    virtual void onInterrupted() {}
    virtual void onReturnEnableBluetoothByAudioResult(bool /*isSuccess*/) {}
    // Declared for contactless readers; no callback reaches them.
    virtual void onReturnPowerOnNfcResult(bool /*isSuccess*/, const std::string& /*response*/, int /*responseLength*/) {}
    virtual void onReturnPowerOffNfcResult(bool /*isSuccess*/) {}
    virtual void onReturnNfcDataResult(int /*result*/, const std::string& /*data*/, int /*dataLength*/) {}
    virtual void onReturnFelicaCardDataResult(int /*result*/, const std::string& /*data*/) {}
    virtual void onReturnDebugModeMessage(const std::string& /*message*/) {}
};

}  // namespace zenta
