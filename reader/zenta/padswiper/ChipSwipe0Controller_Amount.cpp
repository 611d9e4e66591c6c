// The amount: the rules an amount dictionary must pass, the 15-byte amount block, the amount sent at the
// reader's request or kept for the next start, its cancel, and the short-delayed refusal report. Amount
// texts become minor units digit by digit, so no money passes through a floating-point number.
#include <algorithm>

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/emvdevice/EmvDevice_AmountText.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"

namespace zenta {
namespace {

using namespace GlobalEmvEnum;

// Names the command in both setAmount and cancelSetAmount, for the check before sending as well as
// the send itself; the two differ only in their payload.
constexpr char kSetAmount[] = "kCmdSet_SetAmount_0x04";
// Key of the delayed report. Cancelling and scheduling must use the same text, or an earlier
// refusal would stay pending beside the new one.
constexpr char kErrorReport[] = "triggerCallback_onErrorForSetAmount";
constexpr char kRange[] = "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange";
constexpr char kFormat[] = "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: ";

uint8_t typeByteOf(int transactionType) {
    return EmvDevice_AmountText::transactionTypeByte(transactionType - TransactionType_First, 0xFF);
}

// Decimal digits as BCD bytes, appended.
void appendBcd(fnd::Bytes& out, const std::string& digits) {
    // Reading decimal digits as hex puts two of them in a byte: "000000001250" becomes 00 00 00 00
    // 12 50.
    const fnd::Bytes bytes = GA_DataConversions::hexStringToBytes(digits);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The text under `key`, `fallback` when absent.
std::string amountText(const fnd::Dictionary& amount, std::string_view key, const char* fallback) {
    // A value stored as nil or null counts as absent too.
    const fnd::Value* value = amount.find(key);
    return value && !value->isNilOrNull() ? value->stringValue() : std::string(fallback);
}

// The currency code's value, or 10000 when it has more than four significant digits.
int currencyValue(std::string_view code) {
    // Any part after a '.' is cut off first, so "840.00" is read as 840.
    const std::string digits = EmvDevice_AmountText::significantDigits(code.substr(0, code.find('.')));
    // Stopping at four digits keeps the loop below far from integer overflow, and 10000 is the
    // first value getAmountCommandData refuses.
    if (digits.size() > 4) return 10000;
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

}  // namespace

// ===== Refusals =====

void ChipSwipe0Controller::refuseSetAmount(int errorType, const std::string& message, bool setIdle) {
    // With `setIdle` the state changes at once, while the error itself follows later. The type and
    // text wait in the scratch record because the delayed method takes no arguments, so they must
    // be written before it is scheduled.
    if (setIdle) updateControllerState(1);
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        t.setAmountErrorType = errorType;
        t.setAmountErrorMessage = message;
    });
    performSelector_onErrorForSetAmount();
}

void ChipSwipe0Controller::performSelector_onErrorForSetAmount() {
    // A burst of refusals on one thread reaches the delegate once, as the last of them.
    fnd::cancelPreviousPerformRequests(target(), kErrorReport);
    // The delay is worked out from the link's received frequency.
    performLater(kErrorReport, getDelayByReceivedFrequency(link_->receivedFrequency(), 1005),
                 &ChipSwipe0Controller::triggerCallback_onErrorForSetAmount);
}

// Copies the stored pair out in one update and calls back after it, so the delegate does not run
// inside the update.
void ChipSwipe0Controller::triggerCallback_onErrorForSetAmount() {
    int type = 0;
    std::string message;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        type = t.setAmountErrorType;
        message = t.setAmountErrorMessage;
    });
    triggerCallback_onError(type, message);
}

// ===== Rules and block =====

std::string ChipSwipe0Controller::appendLeadingZeroForSetAmount(const std::string& amount, int currencyCode) {
    // Scales by the currency's number of decimal places. Callers still check the length of the
    // result, because the six-byte field has room for twelve digits.
    const int minor = GA_DataConversions::getCurrencyMinorUnitByCurrencyCode(currencyCode);
    return EmvDevice_AmountText::twelveDigits(amount, minor);
}

// Checks an amount or cashback text and reports the first rule it breaks. It leaves the controller
// state alone; getAmountCommandData sets that after a false result.
bool ChipSwipe0Controller::validateNumberForSetAmount(const std::string& number, int currencyCode) {
    const auto count = [&](char c) { return std::count(number.begin(), number.end(), c); };
    if (count('.') > 1 || count(',') > 1) {
        refuseSetAmount(ErrorType_InvalidInput_InvalidDataFormat, std::string(kFormat) + "Only accept one '.' or ','.",
                        false);
        return false;
    }
    std::string digits = number;
    // The separators go from a copy only, since the decimal-place check below needs their position
    // in `number`.
    std::erase(digits, '.');
    std::erase(digits, ',');
    if (!GA_DataConversions::isNumeric(digits)) {
        refuseSetAmount(ErrorType_InvalidInput_NotNumeric, "GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric", false);
        return false;
    }
    const int minor = GA_DataConversions::getCurrencyMinorUnitByCurrencyCode(currencyCode);
    for (char separator : {'.', ','}) {
        const size_t at = number.find(separator);
        // Counts the separator plus what follows it. With two decimal places "12.50" gives 3 and
        // passes, while "12.505" gives 4 and is refused. A comma is a decimal separator here as
        // well, so "1,234.56" is refused.
        if (at != std::string::npos && int64_t(number.size() - at) > int64_t(minor) + 1) {
            refuseSetAmount(ErrorType_InvalidInput_InvalidDataFormat,
                            fnd::format("%@Invalid decimal places. Maximum decimal places of currency code %d is %d.",
                                        {kFormat, currencyCode, minor}),
                            false);
            return false;
        }
    }
    // Leading zeros do not count against the twelve digits.
    if (EmvDevice_AmountText::significantDigits(digits).size() > 12) {
        refuseSetAmount(ErrorType_InvalidInput_InputValueOutOfRange, kRange, false);
        return false;
    }
    return true;
}

// Builds the block as six bytes of amount, six of cashback, the currency code and the type byte.
// When it returns nothing, the refusal has already been scheduled, so callers just stop.
std::optional<fnd::Bytes> ChipSwipe0Controller::getAmountCommandData(const fnd::Dictionary& amount) {
    // Lets a rule report and leave in one statement. The out-of-range refusals made through it
    // keep the state as it is; the others set it to 1.
    auto refused = [this](int errorType, const std::string& message, bool setIdle) -> std::optional<fnd::Bytes> {
        refuseSetAmount(errorType, message, setIdle);
        return std::nullopt;
    };
    const fnd::Value* codeValue = amount.find("currencyCode");
    const std::string code = codeValue && !codeValue->isNilOrNull() ? codeValue->stringValue() : std::string();
    if (!codeValue || codeValue->isNilOrNull() || !GA_DataConversions::isNumeric(code))
        return refused(ErrorType_InvalidInput_InvalidDataFormat, std::string(kFormat) + "Invalid currencyCode 2", true);
    const int currency = currencyValue(code);
    // Catches the 10000 that currencyValue returns for a code that is too long.
    if (currency >= 10000)
        return refused(ErrorType_InvalidInput_InvalidDataFormat, std::string(kFormat) + "Invalid currencyCode 1", true);
    if (code.size() < 3)
        return refused(ErrorType_InvalidInput_InvalidDataFormat, std::string(kFormat) + "[currencyCode length] < 3",
                       true);
    // A negative number of decimal places marks a currency that is not supported.
    const int minor = GA_DataConversions::getCurrencyMinorUnitByCurrencyCode(currency);
    if (minor < 0)
        return refused(ErrorType_InvalidInput, fnd::format(": Do not support currency code: '%@'.", {code}), true);

    const std::string amountValue = amountText(amount, "amount", "0");
    const std::string cashbackValue = amountText(amount, "cashbackAmount", "0");
    const int type = amount["transactionType"].intValue();
    fnd::Bytes block;
    // These two types carry no amount: one above zero is refused, and twelve zero bytes fill the
    // places of amount and cashback.
    if (type == 90 || type == 92) {
        if (EmvDevice_AmountText::isAboveZero(amountValue))
            return refused(ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType,
                           "GlobalEmvEnum_ErrorType_InvalidInput_NoAcceptAmountForThisTransactionType", true);
        block.assign(12, 0x00);
    } else {
        // The text must pass before it is compared or converted. The validator has already
        // reported, so only the state is left to set.
        if (!validateNumberForSetAmount(amountValue, currency)) {
            updateControllerState(1);
            return std::nullopt;
        }
        // Types 96 and 97 may go through with a zero amount; the other types in this branch may
        // not.
        if (!EmvDevice_AmountText::isAboveZero(amountValue) && type != 96 && type != 97)
            return refused(ErrorType_InvalidInput_InputValueOutOfRange,
                           std::string(kRange) + ": Amount must be larger than zero.", false);
        const std::string amountDigits = appendLeadingZeroForSetAmount(amountValue, currency);
        if (amountDigits.size() >= 13)
            return refused(ErrorType_InvalidInput_InputValueOutOfRange, std::string(kRange) + ": Invalid amount.",
                           false);
        appendBcd(block, amountDigits);
        // Type 91 is the one that takes cashback, and it needs one above zero.
        if (type == 91) {
            if (!validateNumberForSetAmount(cashbackValue, currency)) {
                updateControllerState(1);
                return std::nullopt;
            }
            if (!EmvDevice_AmountText::isAboveZero(cashbackValue))
                return refused(ErrorType_InvalidInput_InputValueOutOfRange,
                               std::string(kRange) + ": Cashback must be larger than zero.", false);
            // Both in the minor units the reader takes, so the sum is exact.
            const uint64_t sum = EmvDevice_AmountText::minorUnits(amountValue, minor) +
                                 EmvDevice_AmountText::minorUnits(cashbackValue, minor);
            // Two values that each fit can still add up to more than the limit.
            if (sum > EmvDevice_AmountText::kMaxMinorUnits)
                return refused(ErrorType_InvalidInput_InputValueOutOfRange,
                               std::string(kRange) + ": Invalid amount + cashback.", false);
            const std::string cashbackDigits = appendLeadingZeroForSetAmount(cashbackValue, currency);
            if (cashbackDigits.size() >= 13)
                return refused(ErrorType_InvalidInput_InputValueOutOfRange, std::string(kRange) + ": Invalid cashback.",
                               false);
            appendBcd(block, cashbackDigits);
        } else {
            // The amount already fills six bytes, so this adds six zero bytes where the cashback
            // would be.
            block.resize(12, 0x00);
            if (EmvDevice_AmountText::isAboveZero(cashbackValue))
                return refused(ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType,
                               "GlobalEmvEnum_ErrorType_InvalidInput_NotAcceptCashbackForThisTransactionType", true);
        }
    }
    // The code is packed from its text and not from the parsed number, which is why its length was
    // checked separately.
    appendBcd(block, code);
    block.push_back(typeByteOf(type));
    return block;
}

// More than a query: a failing amount also schedules the error report and may change the
// controller state.
bool ChipSwipe0Controller::isAmountValid(const fnd::Dictionary& amount) {
    return getAmountCommandData(amount).has_value();
}

// ===== Sending, storing, cancelling =====

bool ChipSwipe0Controller::setAmount(const fnd::Dictionary& amount) {
    if (!isPassedCheckingBeforeSendCommand(kSetAmount)) return false;
    // Built before the request flag is touched, so a refused amount leaves the reader's request
    // open for another try.
    auto block = getAmountCommandData(amount);
    if (!block) return false;
    bool requested = false;
    updateCmdTempData([&](ChipSwipe0_CmdTempData& t) {
        // Testing and clearing the flag in one step means one request gets one answer.
        requested = t.amountDataDict.remove(kKey_AmountDataDict_isRequestSetAmountByDevice);
        // Keeps the dictionary rather than the finished block; the rules are applied again when a
        // start picks it up.
        if (!requested) t.amountDataDict.set(kKey_AmountDataDict_PresetAmountDict, amount);
    });
    if (requested) sendCommandUsingTempData(kSetAmount, 0x04, std::move(*block));
    // True means the amount was either sent or stored.
    return true;
}

void ChipSwipe0Controller::cancelSetAmount() {
    if (!isPassedCheckingBeforeSendCommand(kSetAmount)) return;
    // One byte takes the place of the whole amount block.
    sendCommandUsingTempData(kSetAmount, 0x04, {0xF4});
}

}  // namespace zenta
