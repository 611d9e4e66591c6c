#include "reader/zenta/emvcommon/GlobalEmvEnum.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

namespace zenta {

namespace {

// Contiguous ranges: [first, last] maps to base + (value − first).
struct Range {
    int first;
    int last;
    int base;
};
constexpr Range kRanges[] = {
    {0, 3, 0},       // passed through
    {31, 32, 0},     // battery low, critically low
    {33, 34, 0},     // EMV start option
    {35, 45, 0},     // check-card results
    {46, 51, 0},     // error types up to 51
    {53, 71, 6},     // error types from 53
    {72, 88, 0},     // transaction results
    {89, 97, 0},     // transaction types
    {98, 99, 0},     // referral result
    {100, 135, 0},   // display messages
    {136, 174, 0},   // currency characters
    {175, 182, 0},   // PIN-entry results
    {183, 187, 0},   // printer status
    {188, 192, 0},   // terminal-setting status
    {193, 197, 0},   // phone-number results
    {205, 207, 0},   // contactless data-exchange results
    {208, 209, 0},   // PIN-entry key source
};

constexpr const char* kErrorNames[] = {
    "InvalidInput",
    "InvalidInput_NotNumeric",
    "InvalidInput_InputValueOutOfRange",
    "InvalidInput_InvalidDataFormat",
    "InvalidInput_NoAcceptAmountForThisTransactionType",
    "InvalidInput_NotAcceptCashbackForThisTransactionType",
    "UnknownCommandStatus",
    "IllegalStateException",
    "CommLinkUninitialized",
    "CommError",
    "CommandNotAvailable",
    "Unknown",
    "",
    "DeviceBusy",
    "AudioFailToStart",
    "BTv2FailToStart",
    "BTv4FailToStart",
    "InvalidFunctionInAudioMode",
    "InvalidFunctionInBTv2Mode",
    "InvalidFunctionInBTv4Mode",
    "BTv4Unsupported",
    "BTv4AlreadyConnected",
    "AudioBackgroundTimeout",
    "AudioNotYetStarted",
    "AudioRecordingPermissionDenied",
    "AudioFailToStart_OtherAudioIsPlaying",
};

}  // namespace

int convertGlobalEmvEnumToEmvDeviceEnum(int value) {
    for (const auto& r : kRanges) {
        if (value >= r.first && value <= r.last) return r.base + (value - r.first);
    }
    // Check-card modes are not in value order.
    switch (value) {
        case GlobalEmvEnum::CheckCardMode_Swipe: return 0;
        case GlobalEmvEnum::CheckCardMode_Insert: return 1;
        case GlobalEmvEnum::CheckCardMode_Tap: return 2;
        case GlobalEmvEnum::CheckCardMode_SwipeOrInsert: return 3;
        default: break;
    }
    fnd::Log::error("EmvDevice", fnd::format("ERROR - API Enum Mapping Error C11 (%d)", {value}));
    return 0;
}

std::string getGlobalEmvEnumErrorTypeName(int value) {
    if (value < GlobalEmvEnum::ErrorType_InvalidInput || value > GlobalEmvEnum::ErrorType_AudioFailToStart_OtherAudioIsPlaying)
        return "";
    return kErrorNames[value - GlobalEmvEnum::ErrorType_InvalidInput];
}

}  // namespace zenta
