#pragma once
// One flat numbering for every enumerated value that travels between the legacy reader cores, the EMV
// device core and its public wrappers, with the conversion into the core's per-type numbers and the names
// of the error types.
#include <string>

#include "platform/foundation/Value.h"

namespace zenta {

namespace GlobalEmvEnum {
// Error types (the value carried under kKey_Wrapper_EnumValue1 of a "PS_onError:" record).
inline constexpr int ErrorType_InvalidInput = 46;
inline constexpr int ErrorType_InvalidInput_NotNumeric = 47;
inline constexpr int ErrorType_InvalidInput_InputValueOutOfRange = 48;
inline constexpr int ErrorType_InvalidInput_InvalidDataFormat = 49;
inline constexpr int ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType = 50;
inline constexpr int ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType = 51;
inline constexpr int ErrorType_UnknownCommandStatus = 52;
inline constexpr int ErrorType_IllegalStateException = 53;
inline constexpr int ErrorType_CommLinkUninitialized = 54;
inline constexpr int ErrorType_CommError = 55;
inline constexpr int ErrorType_CommandNotAvailable = 56;
inline constexpr int ErrorType_Unknown = 57;
inline constexpr int ErrorType_DeviceBusy = 59;
inline constexpr int ErrorType_AudioFailToStart = 60;
inline constexpr int ErrorType_BTv2FailToStart = 61;
inline constexpr int ErrorType_BTv4FailToStart = 62;
inline constexpr int ErrorType_InvalidFunctionInAudioMode = 63;
inline constexpr int ErrorType_InvalidFunctionInBTv2Mode = 64;
inline constexpr int ErrorType_InvalidFunctionInBTv4Mode = 65;
inline constexpr int ErrorType_BTv4Unsupported = 66;
inline constexpr int ErrorType_BTv4AlreadyConnected = 67;
inline constexpr int ErrorType_AudioBackgroundTimeout = 68;
inline constexpr int ErrorType_AudioNotYetStarted = 69;
inline constexpr int ErrorType_AudioRecordingPermissionDenied = 70;
inline constexpr int ErrorType_AudioFailToStart_OtherAudioIsPlaying = 71;

// Other groups the core reads or writes itself.
inline constexpr int MissingValue = 4;
inline constexpr int EmvOption_Start = 33;
inline constexpr int EmvOption_StartWithForceOnline = 34;
inline constexpr int CheckCardResult_First = 35;
inline constexpr int TransactionType_First = 89;
inline constexpr int CurrencyCharacter_First = 136;
inline constexpr int CheckCardMode_Swipe = 198;
inline constexpr int CheckCardMode_SwipeOrInsert = 199;
inline constexpr int CheckCardMode_Insert = 202;
inline constexpr int CheckCardMode_Tap = 204;
inline constexpr int PinEntrySource_Host = 208;
inline constexpr int PinEntrySource_Keypad = 209;
}  // namespace GlobalEmvEnum

// The core's number for a GlobalEmvEnum value; a value without one logs
// "ERROR - API Enum Mapping Error C11 (<value>)" to the system log and gives 0.
int convertGlobalEmvEnumToEmvDeviceEnum(int value);

// The name of error type 46 to 71 ("CommError"); empty for any other value and for the unused 58.
std::string getGlobalEmvEnumErrorTypeName(int value);

}  // namespace zenta
