// Amounts: the rules an amount dictionary must pass, its twelve-digit minor-unit form, the set-amount
// payload, the amount kept until the reader is known or asks for it, its cancel, and amount entry on the
// reader. Amount texts are turned into minor units digit by digit, so no amount passes through a
// floating-point number on its way to the reader.
#include <algorithm>
#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvcommon/EmvAmountText.h"
#include "reader/zenta/emvdevice/EmvDevice_TlvPayload.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

namespace {

constexpr char kLogTag[] = "EmvDevice";
constexpr char kSetAmount[] = "HostCmd_SetAmount_0x8206";
constexpr char kGenericCancel[] = "HostCmd_GenericCancel_0x8010";
constexpr char kEnableAmountMode[] = "HostCmd_EnableAmountMode_0x8202";
// Stands in for an amount or cashback that the transaction type does not carry, so the set-amount
// payload has both fields at full width whatever the type.
constexpr char kTwelveZeros[] = "000000000000";

// Callers read a negative result as a currency the table does not know and must deal with it
// before using the number as a scale or an exponent.
int minorUnitsOfCode(const std::string& code) {
    return GA_DataConversions::getCurrencyMinorUnitByCurrencyCode(fnd::text::intValue(code));
}

// The legacy cores take the transaction type as its GlobalEmvEnum value.
int globalTransactionType(int type) {
    // A type outside 0 to 8 falls back to the first global value instead of running past the
    // range: 8 gives TransactionType_First + 8, while 9 and -1 both give TransactionType_First.
    return GlobalEmvEnum::TransactionType_First + (type >= 0 && type <= 8 ? type : 0);
}

// For these types isAmountValid refuses an amount above zero, and getAmountCommandData writes
// zeros without reading the amount text.
bool isNoAmountType(int type) { return type == 1 || type == 3; }

// The value of an amount text, "," read as ".", is above zero.
bool isAboveZero(const std::string& text) { return EmvAmountText::isAboveZero(text); }

}  // namespace

// --- The rules ---

bool EmvDeviceController::validateNumberForSetAmount(const std::string& number, int currencyCode) {
    // Checks the form of one text, either an amount or a cashback, and reports the error itself,
    // so a caller that gets false must not report again. Whether zero is acceptable is left to the
    // caller, because that depends on the transaction type.
    const int m = GA_DataConversions::getCurrencyMinorUnitByCurrencyCode(currencyCode);
    const auto count = [&](char c) { return std::count(number.begin(), number.end(), c); };
    // The two separators are counted apart, so one of each gets past this test. A grouped number
    // such as "1,234.50" is stopped further down by the decimal-place limit.
    if (count('.') > 1 || count(',') > 1) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                    "EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Only accept one '.' or ','.");
        return false;
    }
    std::string digits;
    for (char c : number) {
        if (c == '.' || c == ',') continue;
        // A minus sign or a space also ends here, so a negative amount is refused as not numeric.
        if (c < '0' || c > '9') {
            reportError(GlobalEmvEnum::ErrorType_InvalidInput_NotNumeric, "EmvDeviceErrorType_InvalidInput_NotNumeric");
            return false;
        }
        digits.push_back(c);
    }
    for (char separator : {'.', ','}) {
        const size_t at = number.find(separator);
        // The distance from the separator to the end includes the separator itself, hence m + 1.
        // With m = 2, "12.34" gives 5 - 2 = 3 and passes, while "12.345" gives 6 - 2 = 4 and is
        // refused. In "1,234.50" the comma gives 8 - 1 = 7, so grouping commas fail as well.
        if (at != std::string::npos && int(number.size() - at) > m + 1) {
            reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                        fnd::format("EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Invalid decimal places. "
                                    "Maximum decimal places of currency code %d is %d.",
                                    currencyCode, m));
            return false;
        }
    }
    // This counts the digits as typed, before scaling to minor units. "12345678901.23" has
    // thirteen and is refused. "123456789012" has twelve and passes here, but two more digits are
    // needed for a currency with two decimals, which is why isAmountValid also tests the length of
    // the scaled form.
    if (EmvAmountText::significantDigits(digits).size() > 12) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                    "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid amount.");
        return false;
    }
    return true;
}

// The checks run in a fixed order and stop at the first failure, so one bad dictionary yields one
// error. Later checks rely on earlier ones: the currency must be numeric and known before its
// minor units can limit or scale the amount texts.
bool EmvDeviceController::isAmountValid(const fnd::Dictionary& amount) {
    const std::string code = amount["currencyCode"].stringValue();
    auto invalid = [&](int value, const std::string& message, bool idleFirst) {
        // Some refusals also return the controller to idle, and do so before the error is
        // reported; the others leave the state as it was.
        if (idleFirst) updateControllerState(EmvDeviceControllerState_Idle);
        reportError(value, message);
        return false;
    };
    if (!GA_DataConversions::isNumeric(code))
        return invalid(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                       "EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 1", false);
    if (fnd::text::intValue(code) >= 10000)
        return invalid(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                       "EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Invalid currencyCode 2", false);
    // The length is that of the text, not of the number: "84" is refused while "084" goes on to
    // the currency lookup.
    if (code.size() < 3)
        return invalid(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                       "EmvDeviceErrorType_InvalidInput_InvalidDataFormat: [currencyCode length] < 3", false);
    const int m = minorUnitsOfCode(code);
    // A negative scale must not get further, since m limits the decimals and scales both amount
    // texts below.
    if (m < 0)
        return invalid(GlobalEmvEnum::ErrorType_InvalidInput,
                       fnd::format("EmvDeviceErrorType_InvalidInput: Do not support currency code: '%@'.", code), false);
    const fnd::Value& characters = amount["currencyCharacters"];
    // Leaving the symbols out altogether is allowed, and the payload then omits that field. An
    // array that is present but empty is refused.
    if (!characters.isNilOrNull() && (characters.count() == 0 || characters.count() > 3))
        return invalid(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                       "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: [currencyCharacters count] should between 1 and 3.",
                       true);

    const int type = amount["transactionType"].intValue();
    const std::string amountText = amount["amount"].stringValue();
    const std::string cashbackText = amount["cashbackAmount"].stringValue();
    const int codeValue = fnd::text::intValue(code);
    // These types are finished here, with the cashback not looked at; the payload built for them
    // holds zeros in both amount fields.
    if (isNoAmountType(type)) {
        if (isAboveZero(amountText))
            return invalid(GlobalEmvEnum::ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType,
                           "EmvDeviceErrorType_InvalidInput_NoAcceptAmountForThisTransactionType", true);
        return true;
    }
    if (!validateNumberForSetAmount(amountText, codeValue)) {
        // validateNumberForSetAmount has already reported the reason, so only the state remains to
        // be set.
        updateControllerState(EmvDeviceControllerState_Idle);
        return false;
    }
    // Types 7 and 8 may carry a zero amount; the remaining types that reach this line may not.
    if (!isAboveZero(amountText) && type != 7 && type != 8)
        return invalid(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                       "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Amount must be larger than zero.", false);
    // The scaled form is padded up to twelve digits but can come out longer. Thirteen or more
    // would not fit the fixed-width amount field.
    if (EmvAmountText::twelveDigits(amountText, m).size() >= 13)
        return invalid(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                       "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid amount.", false);
    if (type == 2) {
        if (!validateNumberForSetAmount(cashbackText, codeValue)) {
            updateControllerState(EmvDeviceControllerState_Idle);
            return false;
        }
        if (!isAboveZero(cashbackText))
            return invalid(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                           "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Cashback must be larger than zero.", false);
        // Two values that each fit can still be too large together, so the sum is compared as
        // well. Adding in minor units keeps the comparison exact.
        if (EmvAmountText::minorUnits(amountText, m) + EmvAmountText::minorUnits(cashbackText, m) >
            EmvAmountText::kMaxMinorUnits)
            return invalid(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                           "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid amount and cashback.", false);
        if (EmvAmountText::twelveDigits(cashbackText, m).size() >= 13)
            return invalid(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                           "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid cashback.", false);
        return true;
    }
    // Cashback belongs to type 2 alone, which has returned by now. A cashback text that amounts to
    // zero is let through for the other types.
    if (isAboveZero(cashbackText))
        return invalid(GlobalEmvEnum::ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType,
                       "EmvDeviceErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType", true);
    return true;
}

// Prints the amount with the currency's decimals, drops the separator and pads with zeros. For
// 12.5 and two decimals the steps are "12.50", "1250" and "000000001250"; with three decimals the
// result is "000000012500". Minor units other than 0 and 3 use the two-decimal form. Twelve is a
// minimum width, so a larger amount gives a longer text.
std::string EmvDeviceController::appendLeadingZeroForSetAmount(double amount, int currencyCode) {
    const int m = GA_DataConversions::getCurrencyMinorUnitByCurrencyCode(currencyCode);
    const char* form = m == 3 ? "%.03f" : m == 0 ? "%.00f" : "%.02f";
    std::string text = fnd::format(form, amount);
    std::erase(text, '.');
    std::erase(text, ',');
    return fnd::format("%012.0f", fnd::text::doubleValue(text));
}

// --- The payload ---

fnd::Bytes EmvDeviceController::getCommandPart_CurrencyCode(const std::string& currencyCode) {
    // The decimal digits of the code are read as hex digits, which packs two of them into a byte:
    // "0840" becomes the bytes 08 40.
    return GA_DataConversions::hexStringToBytes(currencyCode);
}

fnd::Bytes EmvDeviceController::getCommandPart_NumOfDecimalPlace(const std::string& currencyCode) {
    // An unknown currency would give a negative number here and is written as 0. Both setAmount
    // and enableInputAmount_Internal turn such a code away before the payload is built.
    return EmvDevice_TlvPayload::decimalDigits(std::max(minorUnitsOfCode(currencyCode), 0), 2);
}

std::optional<fnd::Bytes> EmvDeviceController::getCommandPart_CurrencyCharacter(const fnd::Array& currencyCharacters) {
    // An empty result means there are no symbols to send, whereas nullopt means a symbol was
    // refused and the error has been reported. Callers have to keep the two apart.
    if (currencyCharacters.empty()) return fnd::Bytes();
    auto refuse = [&](int value, const char* message) -> std::optional<fnd::Bytes> {
        updateControllerState(EmvDeviceControllerState_Idle);
        reportError(value, message);
        return std::nullopt;
    };
    if (currencyCharacters.size() > 3)
        return refuse(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                      "EmvDeviceErrorType_InvalidInput_InputValueOutOfRange: Invalid currencyCharacters.");
    fnd::Bytes glyphs;
    for (const fnd::Value& character : currencyCharacters) {
        if (!character.isNumber() && !character.isBool())
            return refuse(GlobalEmvEnum::ErrorType_InvalidInput,
                          "EmvDeviceErrorType_InvalidInput: Objects inside currencyCharacters must be class of NSNumber.");
        const std::string glyph = getCurrencyCharacterHexString(character.intValue());
        // The lookup signals failure with this text, so it has to be compared before the result is
        // converted as hex.
        if (glyph == "NotFound")
            return refuse(GlobalEmvEnum::ErrorType_InvalidInput, "EmvDeviceErrorType_InvalidInput: Invalid CurrencyCharacter.");
        const fnd::Bytes bytes = GA_DataConversions::hexStringToBytes(glyph);
        // Glyph bytes are joined in the order of the array, with nothing between them.
        glyphs.insert(glyphs.end(), bytes.begin(), bytes.end());
    }
    return glyphs;
}

// Expects a dictionary that has passed isAmountValid. An empty result means that a currency symbol
// was refused and already reported, so the caller just stops.
fnd::Bytes EmvDeviceController::getAmountCommandData(const fnd::Dictionary& amount) {
    const std::string code = amount["currencyCode"].stringValue();
    const int m = minorUnitsOfCode(code);
    const int type = amount["transactionType"].intValue();
    const fnd::Array* characters = amount["currencyCharacters"].array();
    std::optional<fnd::Bytes> glyphs = fnd::Bytes();
    if (characters && !characters->empty()) glyphs = getCommandPart_CurrencyCharacter(*characters);
    if (!glyphs) return {};

    EmvDevice_TlvPayload payload;
    // With two decimals, "12.5" goes out as 000000001250, which is six bytes.
    payload.addHex(getTagIdByTagName("amount"),
                   isNoAmountType(type) ? kTwelveZeros : EmvAmountText::twelveDigits(amount["amount"].stringValue(), m));
    payload.addHex(getTagIdByTagName("cashback"),
                   type == 2 ? EmvAmountText::twelveDigits(amount["cashbackAmount"].stringValue(), m) : kTwelveZeros);
    payload.add(getTagIdByTagName("currencyCode"), getCommandPart_CurrencyCode(code));
    payload.add(getTagIdByTagName("currencyExponent"), getCommandPart_NumOfDecimalPlace(code));
    if (!glyphs->empty()) payload.add(getTagIdByTagName("currencySymbolBitmap"), *glyphs);
    payload.addByte(getTagIdByTagName("transactionType"), EmvAmountText::transactionTypeByte(type, 0xFF));
    // An amount kept earlier is superseded once this payload is built, and is dropped so that it
    // cannot be used again. A refused symbol returns above and leaves the kept amount in place.
    cmdTempData()->setAmountData(kKey_AmountDataDict_PresetAmountDict, fnd::Value());
    return payload.take();
}

// --- Set amount ---

bool EmvDeviceController::setAmount(const fnd::Dictionary& amount) {
    // Validation comes before anything is stored, parked or sent, so a kept amount has already met
    // the rules. A true result means the amount was accepted, which includes being kept for later;
    // it does not mean the reader has received it.
    if (!isAmountValid(amount)) return false;
    auto data = cmdTempData();
    auto keepPreset = [&] {
        data->setAmountData(kKey_AmountDataDict_PresetAmountDict, amount);
        fnd::Log::debug(kLogTag, fnd::format("*** Store the amount in API (isUnknownProduct: %d) ***", isUnknownProduct()));
        return true;
    };
    if (isUnknownProduct()) {
        keepPreset();
        // Over a Bluetooth link the amount is a read's first command (the reader shows it for the cardholder
        // to confirm before any card is asked for), and the linked reader is unknown only after a command
        // timed out and the core forgot it. Nothing else would then make it known, so it is identified first,
        // as for any other command: the gate parks the amount, sends the init command, and the amount goes
        // out once the reader is known.
        auto mode = commModeController();
        // The gate's answer is not used, because the amount has been kept by now and the call
        // counts as accepted either way.
        if (mode->isBTv4Mode() || mode->isBTv2Mode()) isAllowToSendCommand(kSetAmount, "setAmount:", amount);
        return true;
    }
    const int type = amount["transactionType"].intValue();
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0: {
            auto core = chipSwipe0Controller();
            if (!core) return false;
            fnd::Dictionary copy = amount;
            // The core expects its own numbering of transaction types, so the value is replaced in
            // a copy and the caller's dictionary stays unchanged.
            copy.set("transactionType", globalTransactionType(type));
            return core->setAmount(copy);
        }
        case ApiCoreFormat_ZazuDad0: {
            auto core = zazuDad0Controller();
            if (!core) return false;
            // The amount reaches the older core without the command gate; a reader still printing refuses it
            // as the gate refuses any other read.
            if (getEmvDeviceControllerState() == EmvDeviceControllerState_Printing) {
                reportError(GlobalEmvEnum::ErrorType_DeviceBusy,
                            "GlobalEmvEnum_ErrorType_DeviceBusy: Printing operation has not yet completed.");
                return false;
            }
            // A parked amount counts as accepted. Passing it to the core now would let a cancel
            // meant for the previous amount hit the new one.
            if (parkAmountBehindLegacyCancel(amount)) return true;
            fnd::Array converted;
            // This core takes the symbols in the global numbering, so they are converted one by
            // one; without an array it gets an empty list.
            if (const fnd::Array* characters = amount["currencyCharacters"].array())
                for (const auto& v : *characters) converted.push_back(convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(v.intValue()));
            return core->setAmount(amount["amount"].stringValue(), amount["cashbackAmount"].stringValue(),
                                   amount["currencyCode"].stringValue(), globalTransactionType(type), converted);
        }
        case ApiCoreFormat_TlvCommandFormat: {
            if (!isAllowToSendCommand(kSetAmount, "setAmount:", amount)) return false;
            // The presence of the entry is what counts, not its value.
            const bool readerAsked = !data->amountData(kKey_AmountDataDict_isRequestSetAmountByDevice).isNil();
            if (!isZazuDad()) {
                fnd::Log::debug(kLogTag, fnd::format("isRequestSetAmountByDevice: %d", readerAsked));
                // Readers other than ZazuDad get the amount only after asking for it. Until then
                // it is kept and the call still succeeds.
                if (!readerAsked) return keepPreset();
            }
            fnd::Bytes payload = getAmountCommandData(amount);
            // The refused symbol has been reported already, and nothing is sent.
            if (payload.empty()) return false;
            sendTlvCommand(kSetAmount, std::move(payload));
            if (isZazuDad()) data->clearPresetAmountData();
            return true;
        }
        default:
            return keepPreset();
    }
}

bool EmvDeviceController::parkAmountBehindLegacyCancel(const fnd::Dictionary& amount) {
    // The test and the write share one lock, so no other holder of it can fill the slot or change
    // the cancel state in between.
    std::lock_guard guard(lock_);
    // An amount cancel is pending either while it is itself parked or while it is out at the core.
    // There is a single slot for a parked command, and an occupied one is not overwritten: the
    // function returns false and setAmount goes on to call the core.
    const bool amountCancelled = parkedCancel_ == "cancelSetAmount" || legacyAmountCancelOut_;
    if (!amountCancelled || !parkedCommand_.empty()) return false;
    // This is the same name setAmount gives to the command gate, and the whole dictionary is kept
    // with it as the input.
    parkedCommand_ = "setAmount:";
    parkedCommandInput_ = amount;
    return true;
}

void EmvDeviceController::cancelSetAmount() {
    if (!isAllowToSendCommand(kGenericCancel, "cancelSetAmount", {})) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) {
                // Set before the core is called, so that an answer arriving during the call
                // already finds it.
                legacyCancelOut_ = true;
                core->cancelSetAmount();
            }
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) {
                legacyCancelOut_ = true;
                // parkAmountBehindLegacyCancel reads this flag to hold back a new amount while the
                // cancel is out.
                legacyAmountCancelOut_ = true;
                core->cancelSetAmount();
            }
            break;
        case ApiCoreFormat_TlvCommandFormat:
            // The kept amount goes first; otherwise a cancelled amount could still be sent when
            // the reader asks for one.
            cmdTempData()->setAmountData(kKey_AmountDataDict_PresetAmountDict, fnd::Value());
            // The cancel command is a shared one, so it is given the name of the command it is to
            // end. disableInputAmount does the same for amount entry.
            sendGenericCancel(kSetAmount);
            break;
        default:
            break;
    }
}

// --- Amount entry on the reader ---

void EmvDeviceController::enableInputAmount(const fnd::Dictionary& input) {
    const int inputType = input["amountInputType"].intValue();
    fnd::Dictionary record;
    // Input types 0, 1 and 2 become 9, 10 and 11; anything else becomes 9.
    record.set(kKey_Wrapper_EnumValue1, inputType >= 0 && inputType <= 2 ? 9 + inputType : 9);
    record.set(kKey_Wrapper_StringData1, input["currencyCode"]);
    record.set(kKey_Wrapper_ArrayData1, input["currencyCharacters"]);
    enableInputAmount_Internal(record);
}

void EmvDeviceController::enableInputAmount(const std::string& currencyCode, const fnd::Array& currencyCharacters) {
    // No input type is recorded here, and its absence later selects the core call that takes just
    // the code and the symbols.
    fnd::Dictionary record;
    record.set(kKey_Wrapper_StringData1, currencyCode);
    record.set(kKey_Wrapper_ArrayData1, currencyCharacters);
    enableInputAmount_Internal(record);
}

void EmvDeviceController::enableInputAmount_Internal(const fnd::Dictionary& input) {
    // The gate comes before the checks on the input. Both public forms are folded into one record,
    // so the gate is handed a single input that holds everything needed to run the command.
    if (!isAllowToSendCommand(kEnableAmountMode, "enableInputAmount_Internal:", input)) return;
    const std::string code = input[kKey_Wrapper_StringData1].stringValue();
    const fnd::Array* characters = input[kKey_Wrapper_ArrayData1].array();
    if (code.size() <= 2) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                    "ErrorType_InvalidInput_InvalidDataFormat: [currencyCode length] < 3");
        return;
    }
    // Unlike in setAmount, symbols are required here. A value that is not an array gives a null
    // pointer and is refused in the same way.
    if (!characters || characters->empty() || characters->size() > 3) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                    "ErrorType_InvalidInput_InputValueOutOfRange: [currencyCharacters count] should between 1 and 3.");
        return;
    }
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ZazuDad0: {
            auto core = zazuDad0Controller();
            if (!core) return;
            fnd::Array converted;
            for (const auto& v : *characters) converted.push_back(convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(v.intValue()));
            // The key is tested rather than its value, so the two public forms stay distinct up to
            // the core.
            if (!input.contains(kKey_Wrapper_EnumValue1)) {
                core->enableInputAmount(code, converted);
            } else {
                core->enableInputAmount(fnd::Dictionary{{"amountInputType", input[kKey_Wrapper_EnumValue1]},
                                                        {"currencyCode", code},
                                                        {"currencyCharacters", converted}});
            }
            return;
        }
        case ApiCoreFormat_TlvCommandFormat: {
            // The exponent byte has no value for a currency the table does not know.
            if (minorUnitsOfCode(code) < 0) {
                reportError(GlobalEmvEnum::ErrorType_InvalidInput,
                            fnd::format("EmvDeviceErrorType_InvalidInput: Do not support currency code: '%@'.", code));
                return;
            }
            // The array is known to hold one to three entries, so a failure here means a symbol
            // was not a number or is not in the table; it has been reported by then.
            const std::optional<fnd::Bytes> glyphs = getCommandPart_CurrencyCharacter(*characters);
            if (!glyphs) return;
            EmvDevice_TlvPayload payload;
            // 5F2A and 5F36 are the EMV tags for the transaction currency code and its exponent.
            // The input type from the record is not part of this payload.
            payload.add("5F2A", getCommandPart_CurrencyCode(code));
            payload.add("5F36", getCommandPart_NumOfDecimalPlace(code));
            payload.add("DF32", *glyphs);
            sendTlvCommand(kEnableAmountMode, payload.take());
            return;
        }
        default:
            return;
    }
}

void EmvDeviceController::disableInputAmount() {
    // Passes the same gate as cancelSetAmount, under its own name. Core formats other than the two
    // handled below do nothing after it.
    if (!isAllowToSendCommand(kGenericCancel, "disableInputAmount", {})) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->disableInputAmount();
            break;
        case ApiCoreFormat_TlvCommandFormat:
            sendGenericCancel(kEnableAmountMode);
            break;
        default:
            break;
    }
}

}  // namespace zenta
