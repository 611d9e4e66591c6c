/*
 * Converts between the loose dictionaries of the record protocol and what the wrappers work with.
 * For calls into the core it builds input dictionaries and brings enum values into range; for
 * callbacks out of it, it extracts the name that dispatchWrapperRecord looks up in a wrapper's
 * table. The functions keep no state.
 */
#include "reader/zenta/emvdevice/EmvWrapperDispatch.h"

#include <array>

#include "platform/foundation/Text.h"
#include "reader/zenta/emvcommon/WrapperCallbackRecord.h"

namespace zenta {

std::string wrapperCallbackName(const fnd::Dictionary& record) {
    const fnd::Value* v = record.find(kKey_Wrapper_CallbackName);
    if (!v || !v->text()) return "";
    // Removes "PS_" wherever it occurs, not just at the front; without a ':' find gives npos and
    // substr keeps the whole name.
    std::string name = fnd::text::replaceAll(*v->text(), "PS_", "");
    return name.substr(0, name.find(':'));
}

bool isOwnDebugCallbackName(std::string_view name) {
    // The empty entry matches a record without a text name, so no generic debug message is queued
    // for it.
    static constexpr std::array<std::string_view, 7> kOwn = {
        "onError", "onReturnDeviceHere", "onReturnDeviceInfo", "onWaitingForCard", "onReturnCheckCardResult",
        "onReturnTransactionResult", ""};
    for (auto own : kOwn)
        if (name == own) return true;
    return false;
}

fnd::Dictionary clampWrapperEnum(fnd::Dictionary dict, std::string_view key, int maxValue, int fallback) {
    const fnd::Value* v = dict.find(key);
    if (!v) return dict;
    const int value = v->intValue();
    // With maxValue 8, the value 8 stays while 9 and -1 become fallback.
    dict.set(std::string(key), value >= 0 && value <= maxValue ? value : fallback);
    return dict;
}

fnd::Dictionary wrapperStartEmvInput(int emvOption, int timeout) {
    fnd::Dictionary input;
    for (const char* key : {"checkCardTimeout", "setAmountTimeout", "selectApplicationTimeout", "onlineProcessTimeout",
                            "finalConfirmTimeout"})
        input.set(key, timeout);
    input.set("emvOption", emvOption == 1 ? 1 : 0);
    return input;
}

fnd::Dictionary wrapperSendApduInput(const std::string& apdu, int formatMarker, int apduLength) {
    fnd::Dictionary input;
    input.set(kKey_Wrapper_FunctionName, "sendApdu");
    input.set(kKey_Wrapper_StringData1, apdu);
    input.set(kKey_Wrapper_EnumValue1, formatMarker);
    // For marker 6 the key stays absent, so the caller's length has no effect.
    if (formatMarker != 6) input.set(kKey_Wrapper_IntValue1, apduLength);
    return input;
}

fnd::Dictionary wrapperAmountInput(const std::string& amount, const std::string& cashbackAmount,
                                   const std::string& currencyCode, int transactionType) {
    fnd::Dictionary input;
    input.set("amount", amount);
    input.set("cashbackAmount", cashbackAmount);
    input.set("currencyCode", currencyCode);
    input.set("transactionType", transactionType >= 0 && transactionType <= 8 ? transactionType : 0);
    return input;
}

bool isAcceptedOtaController(const fnd::Dictionary& dict) {
    const fnd::Value* name = dict.find("otaControllerName");
    return name && name->text() && *name->text() == "ZentaDeviceOTAController_1.0.0";
}

}  // namespace zenta
