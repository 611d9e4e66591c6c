/*
 * Passes an application's calls for ZazuDad readers to the shared EMV core and turns the core's
 * records back into delegate calls. On the way in, most methods write a debug message, fill or
 * clamp their input and call the core; results mostly come later as records rather than as return
 * values. On the way out, onEmvDeviceGenericCallback hands a record to the dispatch table, whose
 * handlers unpack it and call the delegate. The core numbers its enum values globally, so a range
 * table translates them into this wrapper's own small numbers. setDelegate has to come first,
 * because it is what attaches this object to the core.
 */
#include "reader/zenta/emvdevice/ZazuDadController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "reader/zenta/emvcommon/IntegratedAPI_Configuration.h"
#include "reader/zenta/emvcommon/WrapperCallbackRecord.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvWrapperDispatch.h"
#include "reader/zenta/emvdevice/EmvWrapperOperations.h"

namespace zenta {

// Explicit instantiation: the base template's members for this pair of types are generated in this
// translation unit. Their definitions must therefore be visible above this line, or other units
// that rely on them would fail to link.
template class EmvWrapper<ZazuDadController, ZazuDadControllerDelegate>;

namespace {
// The combined version answers ask this shared controller from the program's start.
const IntegratedAPI_Configuration::Registration kZazuDadVersions(
    "ZazuDad", [] { return ZazuDadController::sharedController()->getApiVersion(); },
    [] { return ZazuDadController::sharedController()->getApiBuildNumber(); });
}  // namespace

using emvwrapper::core;

// The answer of storeDelegate picks one of two paths. True attaches this object to the core and
// selects the "Generic" callback type, the kind of record this class handles in
// onEmvDeviceGenericCallback. False detaches: the core is reset first and only then given an empty
// delegate, so its delegate is still set while the reset call runs.
void ZazuDadController::setDelegate(std::weak_ptr<ZazuDadControllerDelegate> delegate) {
    dbg("setDelegate:");
    if (storeDelegate(std::move(delegate))) {
        attachToCore();
        core()->setCallbackType(fnd::Value("Generic"));
        return;
    }
    core()->resetEmvDeviceController(true);
    core()->setDelegate(std::weak_ptr<EmvDeviceControllerDelegate>());
}

int ZazuDadController::getZazuDadControllerState() {
    dbg("getZazuDadControllerState");
    const int state = core()->getEmvDeviceControllerState();
    // Negative values also become 1, so callers can rely on a result from 0 to 2.
    return state >= 0 && state <= 2 ? state : 1;
}
void ZazuDadController::resetZazuDadController() {
    dbg("resetZazuDadController");
    // The flag is false here, whereas the detach path of setDelegate passes true. This method
    // itself leaves the stored delegate in place, so the application need not set it again on this
    // object.
    core()->resetEmvDeviceController(false);
}
void ZazuDadController::releaseZazuDadController() {
    dbg("releaseZazuDadController");
    core()->releaseEmvDeviceController();
}
bool ZazuDadController::setAmount(const std::string& amount, const std::string& cashbackAmount,
                                  const std::string& currencyCode, int transactionType,
                                  const fnd::Array& currencyCharacters) {
    dbg("setAmount:cashbackAmount:currencyCode:transactionType:currencyCharacters:");
    // The shared helper packs the first four arguments, and only the currency characters are added
    // here. The key is set even for an empty array, so the core sees it present and empty rather
    // than missing.
    fnd::Dictionary input = wrapperAmountInput(amount, cashbackAmount, currencyCode, transactionType);
    input.set("currencyCharacters", currencyCharacters);
    return core()->setAmount(input);
}
void ZazuDadController::enableInputAmount(const fnd::Dictionary& input) {
    dbg("enableInputAmount:");
    // The clamp is written into a copy, which leaves the caller's dictionary as it was. The key is
    // written in every case: a missing type gives 0, 2 stays 2, and 5 or -1 becomes 0. Other
    // entries pass through unchanged.
    fnd::Dictionary copy = input;
    const fnd::Value* type = input.find("amountInputType");
    const int value = type ? type->intValue() : 0;
    copy.set("amountInputType", value >= 0 && value <= 2 ? value : 0);
    core()->enableInputAmount(copy);
}
void ZazuDadController::enableInputAmount(const std::string& currencyCode, const fnd::Array& currencyCharacters) {
    // The debug strings carry one colon per argument, which keeps overloads apart in the log:
    // "enableInputAmount:" is the dictionary form and this one is the two-argument form.
    dbg("enableInputAmount:currencyCharacters:");
    core()->enableInputAmount(currencyCode, currencyCharacters);
}
void ZazuDadController::disableInputAmount() {
    dbg("disableInputAmount");
    core()->disableInputAmount();
}
void ZazuDadController::checkCard() {
    dbg("checkCard");
    // Mode 3 is also what convertWrapperEnumToEmvDeviceEnum puts in place of an invalid mode and
    // what the waiting-for-card handler reports when the record has none. Keep the three in step
    // when changing this default.
    core()->checkCard({{"checkCardMode", 3}, {"checkCardTimeout", 120}});
}
void ZazuDadController::startSwipe() {
    dbg("startSwipe");
    // Differs from checkCard() only in the mode, 0 instead of 3; the timeout is the same 120.
    core()->checkCard({{"checkCardMode", 0}, {"checkCardTimeout", 120}});
}
void ZazuDadController::getMagStripeCardNumber() {
    dbg("getMagStripeCardNumber");
    core()->getMagStripeCardNumber();
}
void ZazuDadController::startEmv(int emvOption) {
    dbg("startEmv:");
    // The 30 is fixed here, so a caller of this form chooses nothing but emvOption.
    core()->startEmvWithData(wrapperStartEmvInput(emvOption, 30));
}
// Like the contactless operations below, this writes the debug message and makes no core call.
void ZazuDadController::cancelReferProcess() { dbg("cancelReferProcess"); }
void ZazuDadController::startPinEntry() {
    dbg("startPinEntry");
    core()->startPinEntry();
}
void ZazuDadController::startPinEntry(const fnd::Dictionary& input) {
    dbg("startPinEntry:");
    core()->startPinEntry(input);
}
void ZazuDadController::powerOnNfc(const std::string&) { dbg("powerOnNfc:"); }
void ZazuDadController::powerOffNfc() { dbg("powerOffNfc"); }
void ZazuDadController::nfcDataExchange(const std::string&, int) { dbg("nfcDataExchange:dataLength:"); }
void ZazuDadController::readFelicaCardData(const std::string&) { dbg("readFelicaCardData:"); }
void ZazuDadController::startGetPhoneNumber() {
    dbg("startGetPhoneNumber");
    core()->startGetPhoneNumber();
}
void ZazuDadController::cancelGetPhoneNumber() {
    dbg("cancelGetPhoneNumber");
    core()->cancelGetPhoneNumber();
}
void ZazuDadController::startPrinting(int numOfReceipts, int printNextDataTimeout) {
    dbg("startPrinting:printNextDataTimeout:");
    core()->startPrinting(numOfReceipts, printNextDataTimeout);
}
void ZazuDadController::sendPrintData(const fnd::Bytes& data) {
    dbg("sendPrintData:");
    core()->sendPrintData(data);
}
// The command comes back to the caller as text, as it does from the image and Unicode forms below.
// sendPrintData takes bytes, so the caller has to convert the text before sending it.
std::string ZazuDadController::getBarcodeCommand(const fnd::Dictionary& barcode) {
    dbg("getBarcodeCommand:");
    return core()->getBarcodeCommand(barcode);
}
std::string ZazuDadController::getImageCommand(const media::Bitmap& image) {
    dbg("getImageCommand:");
    return core()->getImageCommand(image);
}
std::string ZazuDadController::getUnicodeCommand(const std::string& text) {
    dbg("getUnicodeCommand:");
    return core()->getUnicodeCommand(text);
}
void ZazuDadController::scanBTv2(const std::vector<std::string>& deviceNames, const std::vector<std::string>& protocols) {
    dbg("scanBTv2:protocolStringArray:");
    // The third argument is fixed at 0; callers of this wrapper cannot choose it, unlike the
    // timeout of scanBTv4.
    core()->scanBTv2(deviceNames, protocols, 0);
}
void ZazuDadController::stopScanBTv2() {
    dbg("stopScanBTv2");
    core()->stopScanBTv2();
}
// Nothing is returned about the outcome. A connection is reported by an "onBTv2Connected" record,
// which the table turns into one delegate call without arguments and one with the object.
void ZazuDadController::connectBTv2(const std::shared_ptr<fnd::Object>& accessory) {
    dbg("connectBTv2:");
    core()->connectBTv2(accessory);
}
void ZazuDadController::disconnectBTv2() {
    dbg("disconnectBTv2");
    core()->disconnectBTv2();
}
void ZazuDadController::scanBTv4(const std::vector<std::string>& deviceNames) {
    dbg("scanBTv4:");
    // No timeout is filled in here, so the core's own one-argument form decides it. The
    // one-argument connectBTv4 works the same way.
    core()->scanBTv4(deviceNames);
}
void ZazuDadController::scanBTv4(const std::vector<std::string>& deviceNames, int scanTimeout) {
    dbg("scanBTv4:scanTimeout:");
    core()->scanBTv4(deviceNames, scanTimeout);
}
void ZazuDadController::stopScanBTv4() {
    dbg("stopScanBTv4");
    core()->stopScanBTv4();
}
void ZazuDadController::connectBTv4(const std::shared_ptr<fnd::Object>& peripheral) {
    dbg("connectBTv4:");
    core()->connectBTv4(peripheral);
}
void ZazuDadController::connectBTv4(const std::shared_ptr<fnd::Object>& peripheral, int connectTimeout) {
    dbg("connectBTv4:connectTimeout:");
    core()->connectBTv4(peripheral, connectTimeout);
}
void ZazuDadController::connectBTv4withUUID(const fnd::Value& uuid, int connectTimeout) {
    dbg("connectBTv4withUUID:connectTimeout:");
    core()->connectBTv4withUUID(uuid, connectTimeout);
}
void ZazuDadController::disconnectBTv4() {
    dbg("disconnectBTv4");
    core()->disconnectBTv4();
}
std::string ZazuDadController::getPeripheralUUID(const std::shared_ptr<fnd::Object>& peripheral) {
    dbg("getPeripheralUUID:");
    return core()->getPeripheralUUID(peripheral);
}
// The two connection queries and forceDisconnectBT go straight to the core and write no debug
// message.
fnd::Value ZazuDadController::isConnectedBTv2Device() const { return core()->isConnectedBTv2Device(); }
fnd::Value ZazuDadController::isConnectedBTv4Device() const { return core()->isConnectedBTv4Device(); }
void ZazuDadController::forceDisconnectBT() { core()->forceDisconnectBT(); }
std::string ZazuDadController::getApiBuildNumber() const {
    // The core's build number is appended to this wrapper's own prefix: a core answer of "27"
    // would give "W150.27".
    return fnd::format("W%@.%@", {"150", core()->getApiBuildNumber()});
}

// --- Callback records ---

int ZazuDadController::convertGlobalEnumToZazuDadEnum(int v) {
    // A row maps a run of consecutive global values to consecutive wrapper values. With {108, 128,
    // 6}, the value 110 is 2 past the start and gives 6 + 2 = 8, and 128 gives 26.
    struct Range {
        int first, last, base;  // first..last give base, base + 1, ...
    };
    // The rows do not overlap, so their order is free, as the late row for 199 shows. Different
    // inputs share results: 31, 33 and 35 all give 0, so a result has meaning only for the enum
    // its event carries. Adjacent rows must not be merged where the base restarts: joining 31..32
    // with 33..34 would turn 33 into 2 instead of 0. Single-value rows cover values whose wrapper
    // order differs from the global one, such as 54 to 15 and 55 to 8.
    static constexpr Range kRanges[] = {
        {0, 2, 0},      {31, 32, 0},    {33, 34, 0},    {35, 42, 0},    {45, 45, 8},    {46, 51, 0},
        {53, 53, 10},   {54, 54, 15},   {55, 55, 8},    {56, 56, 7},    {57, 57, 9},    {58, 58, 6},
        {59, 59, 20},   {61, 61, 11},   {62, 62, 12},   {63, 63, 18},   {64, 64, 13},   {65, 65, 14},
        {66, 66, 16},   {67, 67, 19},   {72, 80, 0},    {88, 88, 9},    {89, 97, 0},    {98, 99, 0},
        {101, 106, 0},  {108, 128, 6},  {136, 174, 0},  {175, 182, 0},  {183, 187, 0},  {188, 192, 0},
        {193, 197, 0},  {198, 198, 0},  {202, 202, 1},  {204, 204, 2},  {199, 199, 3},  {208, 209, 0}};
    // Both ends of a row are included, and the first row that contains the value ends the search.
    for (const auto& r : kRanges)
        if (v >= r.first && v <= r.last) return r.base + (v - r.first);
    // Reached for values in the gaps, such as 43, 100 or 107. Since 0 is also a regular result,
    // for instance for 31, the caller cannot tell the two apart and the log line is the only sign.
    fnd::Log::error("ZazuDadController", "ERROR - API Enum Mapping Error 05");
    return 0;
}

int ZazuDadController::getEnumByPsDataDict(const fnd::Dictionary& record, std::string_view keyName) const {
    // The record holds the global number, so it must be converted before the delegate sees it: a
    // stored 62 comes out as 12.
    return convertGlobalEnumToZazuDadEnum(WrapperRecord::getDictData_GlobalEmvEnum(record, keyName));
}

fnd::Dictionary ZazuDadController::convertWrapperEnumToEmvDeviceEnum(const fnd::Dictionary& input) {
    // Mode 2 stays as it is, while 4 or -1 becomes 3, the mode checkCard() uses.
    return clampWrapperEnum(input, "checkCardMode", 3, 3);
}

std::string ZazuDadController::rewriteErrorMessage(const std::string& message) {
    using fnd::text::replaceAll;
    // Replaces every occurrence, including those inside free text: "GlobalEmvEnum_EmvDeviceError"
    // becomes "ZazuDadError". A message with neither word comes back unchanged.
    return replaceAll(replaceAll(message, "GlobalEmvEnum_", ""), "EmvDevice", "ZazuDad");
}

void ZazuDadController::triggerOnReturnDebugModeMessage(const std::string& text, bool isCallback) {
    // Two conditions must hold: debugModeMessage has to produce a message, and a delegate has to
    // be present. Otherwise the text is dropped without a sign.
    if (auto message = debugModeMessage(text, isCallback))
        if (auto d = delegate()) d->onZazuDadReturnDebugModeMessage(*message);
}

namespace {

using namespace wrapper_record;
using W = ZazuDadController;
using D = ZazuDadControllerDelegate;
using R = fnd::Dictionary;

// Needed only by the dictionary form of onReturnAmount, which takes the cashback from it.
std::string s3(const R& r) { return WrapperRecord::getDictData_StringData(r, kKey_Wrapper_StringData3); }
std::shared_ptr<fnd::Object> oo(const R& r) { return WrapperRecord::getDictData_NSObject(r); }

// The detailed debug message of an entry; its value is converted for the message on its own, as the call
// converts it again.
void callbackDebug(W& w, const char* format, const char* name, const fnd::FormatArg& value) {
    // The format's first placeholder takes the event name and the second the value. Handlers test
    // isDebugLogEnabled before calling as well, because arguments are evaluated before this check
    // and the value would otherwise be converted even with logging off.
    if (w.isDebugLogEnabled()) w.triggerOnReturnDebugModeMessage(fnd::format(format, {name, value}), true);
}

// Each row ties a core event name to one handler, or to two for onReturnAmount, onBTv2Connected
// and onBTv4Connected, whose delegate methods exist in two forms. Other rows, such as
// onRequestPinEntry, call several forms inside one handler, so those calls run back to back in the
// written order. The lambdas capture nothing and work only from the wrapper, delegate and record
// they are given. A new core event needs a row here under the exact name the core uses.
const WrapperDispatchEntry<W, D> kZazuDadDispatch[] = {
    {"onBatteryLow", [](W& w, D& d, const R& r) { d.onZazuDadBatteryLow(e1(w, r)); }},
    {"onWaitingForCard",
     [](W& w, D& d, const R& r) {
         // The mode is optional in this record. The presence test keeps a missing mode from being
         // converted and reports 3 instead, in the debug message as well as to the delegate.
         const bool has = r.contains(kKey_Wrapper_EnumValue1);
         if (w.isDebugLogEnabled())
             callbackDebug(w, "%@ - checkCardMode: %d", "onWaitingForCard", has ? e1(w, r) : 3);
         d.onZazuDadWaitingForCard(has ? e1(w, r) : 3);
     }},
    {"onError",
     [](W& w, D& d, const R& r) {
         // Rewritten once up front, so the debug message and the delegate get the same text.
         const std::string message = W::rewriteErrorMessage(s1(r));
         // This message has three placeholders and callbackDebug fills only two, so it is
         // formatted here, and this test is what avoids the formatting work when logging is off.
         if (w.isDebugLogEnabled())
             w.triggerOnReturnDebugModeMessage(
                 fnd::format("%@ - errorType: %d, errorMessage: %@", {"onError", e1(w, r), message}), true);
         d.onZazuDadError(e1(w, r), message);
     }},
    {"onReturnDeviceInfo",
     [](W& w, D& d, const R& r) {
         if (w.isDebugLogEnabled()) {
             // The dictionary is wrapped in a Value to serve as a format argument; the delegate
             // call below reads its own dictionary from the record.
             const fnd::Value info(dd(r));
             callbackDebug(w, "%@ - deviceInfoDict: %@", "onReturnDeviceInfo", info);
         }
         d.onZazuDadReturnDeviceInfo(dd(r));
     }},
    {"onReturnCheckCardResult",
     [](W& w, D& d, const R& r) {
         // The debug message names the result only, while the dictionary goes to the delegate
         // alone. onReturnTransactionResult follows the same pattern.
         if (w.isDebugLogEnabled()) callbackDebug(w, "%@ - checkCardResult: %d", "onReturnCheckCardResult", e1(w, r));
         d.onZazuDadReturnCheckCardResult(e1(w, r), dd(r));
     }},
    {"onReturnCancelCheckCardResult", [](W&, D& d, const R& r) { d.onZazuDadReturnCancelCheckCardResult(b1(r)); }},
    {"onRequestDisplayText", [](W& w, D& d, const R& r) { d.onZazuDadRequestDisplayText(e1(w, r)); }},
    // The core names the clear-display event without "Text"; both spellings reach the delegate.
    {"onRequestClearDisplay", [](W&, D& d, const R&) { d.onZazuDadRequestClearDisplay(); }},
    {"onRequestClearDisplayText", [](W&, D& d, const R&) { d.onZazuDadRequestClearDisplay(); }},
    {"onRequestTerminalTime", [](W&, D& d, const R&) { d.onZazuDadRequestTerminalTime(); }},
    {"onRequestSetAmount", [](W&, D& d, const R&) { d.onZazuDadRequestSetAmount(); }},
    {"onReturnAmount", [](W&, D& d, const R& r) { d.onZazuDadReturnAmount(s1(r), s2(r)); },
     [](W&, D& d, const R& r) {
         // The record's order differs from the arguments of setAmount: here the currency code is
         // the second string and the cashback the third. The two-string form above leaves the
         // cashback out, so a delegate that needs it must use this dictionary form.
         fnd::Dictionary amount;
         amount.set("amount", s1(r));
         amount.set("cashback", s3(r));
         amount.set("currencyCode", s2(r));
         d.onZazuDadReturnAmount(amount);
     }},
    {"onReturnAmountConfirmResult", [](W&, D& d, const R& r) { d.onZazuDadReturnAmountConfirmResult(b1(r)); }},
    {"onRequestSelectApplication", [](W&, D& d, const R& r) { d.onZazuDadRequestSelectApplication(aa(r)); }},
    {"onRequestPinEntry",
     [](W& w, D& d, const R& r) {
         // One request reaches the delegate twice, first without and then with the converted
         // value, so an adapter that reacts to both forms would act twice.
         d.onZazuDadRequestPinEntry();
         d.onZazuDadRequestPinEntry(e1(w, r));
     }},
    {"onRequestFinalConfirm", [](W&, D& d, const R&) { d.onZazuDadRequestFinalConfirm(); }},
    {"onRequestCheckServerConnectivity", [](W&, D& d, const R&) { d.onZazuDadRequestCheckServerConnectivity(); }},
    {"onRequestOnlineProcess", [](W&, D& d, const R& r) { d.onZazuDadRequestOnlineProcess(s1(r)); }},
    {"onReturnBatchData", [](W&, D& d, const R& r) { d.onZazuDadReturnBatchData(s1(r)); }},
    {"onReturnReversalData", [](W&, D& d, const R& r) { d.onZazuDadReturnReversalData(s1(r)); }},
    {"onRequestVerifyID", [](W&, D& d, const R& r) { d.onZazuDadRequestVerifyID(s1(r)); }},
    {"onReturnTransactionResult",
     [](W& w, D& d, const R& r) {
         if (w.isDebugLogEnabled())
             callbackDebug(w, "%@ - transactionResult: %d", "onReturnTransactionResult", e1(w, r));
         d.onZazuDadReturnTransactionResult(e1(w, r), dd(r));
     }},
    {"onReturnEmvCardDataResult", [](W&, D& d, const R& r) { d.onZazuDadReturnEmvCardDataResult(s1(r)); }},
    {"onReturnEmvCardNumber", [](W&, D& d, const R& r) { d.onZazuDadReturnEmvCardNumber(s1(r)); }},
    {"onReturnEmvCardBalance", [](W&, D& d, const R& r) { d.onZazuDadReturnEmvCardBalance(s1(r)); }},
    {"onReturnEmvTransactionLog", [](W&, D& d, const R& r) { d.onZazuDadReturnEmvTransactionLog(aa(r)); }},
    {"onReturnEmvLoadLog", [](W&, D& d, const R& r) { d.onZazuDadReturnEmvLoadLog(aa(r)); }},
    {"onReturnMagStripeCardNumber",
     [](W& w, D& d, const R& r) { d.onZazuDadReturnMagStripeCardNumber(e1(w, r), s1(r)); }},
    {"onReturnPowerOnIccResult",
     [](W&, D& d, const R& r) { d.onZazuDadReturnPowerOnIccResult(b1(r), s1(r), s2(r), i1(r)); }},
    {"onReturnPowerOffIccResult", [](W&, D& d, const R& r) { d.onZazuDadReturnPowerOffIccResult(b1(r)); }},
    {"onReturnApduResult",
     [](W&, D& d, const R& r) {
         // The marker is read as a raw number and must not go through the enum conversion: 6 is in
         // no row of the range table and would be logged as an error and become 0. Only an exact 6
         // selects the padding form, which omits the integer; a missing marker or another value
         // takes the plain form.
         const fnd::Value* marker = r.find(kKey_Wrapper_EnumValue1);
         if (marker && marker->intValue() == 6) d.onZazuDadReturnApduResultWithPkcs7Padding(b1(r), s1(r));
         else d.onZazuDadReturnApduResult(b1(r), s1(r), i1(r));
     }},
    {"onReturnTarvoExchangeApduResult", [](W&, D& d, const R& r) { d.onZazuDadReturnTarvoExchangeApduResult(s1(r)); }},
    {"onReturnTarvoBatchExchangeApduResult",
     [](W&, D& d, const R& r) { d.onZazuDadReturnTarvoBatchExchangeApduResult(dd(r)); }},
    {"onReturnEncryptPinResult", [](W&, D& d, const R& r) { d.onZazuDadReturnEncryptPinResult(dd(r)); }},
    {"onReturnEncryptDataResult",
     [](W&, D& d, const R& r) {
         // Both forms are called for each record: the two strings first, then the dictionary.
         d.onZazuDadReturnEncryptDataResult(s1(r), s2(r));
         d.onZazuDadReturnEncryptDataResult(dd(r));
     }},
    {"onReturnInjectSessionKeyResult",
     [](W&, D& d, const R& r) {
         // Three forms report the same outcome in turn: the flag alone, the flag with a text, and
         // the flag with the dictionary.
         d.onZazuDadReturnInjectSessionKeyResult(b1(r));
         // The text is derived from the flag and not read from the record. Building a std::string
         // gives the argument the exact type of the text form, so the overload choice does not
         // depend on converting a character pointer.
         d.onZazuDadReturnInjectSessionKeyResult(b1(r), std::string(b1(r) ? "Success" : "Failed"));
         d.onZazuDadReturnInjectSessionKeyResult(b1(r), dd(r));
     }},
    {"onReturnInjectMasterKeyResult", [](W&, D& d, const R& r) { d.onZazuDadReturnInjectMasterKeyResult(b1(r), dd(r)); }},
    {"onReturnKeyExchangeResult", [](W&, D& d, const R& r) { d.onZazuDadReturnKeyExchangeResult(b1(r), dd(r)); }},
    {"onReturnReadTerminalSettingResult",
     [](W& w, D& d, const R& r) { d.onZazuDadReturnReadTerminalSettingResult(e1(w, r), s1(r)); }},
    {"onReturnUpdateTerminalSettingResult",
     [](W& w, D& d, const R& r) { d.onZazuDadReturnUpdateTerminalSettingResult(e1(w, r)); }},
    {"onAudioPlugged", [](W&, D& d, const R&) { d.onZazuDadDevicePlugged(); }},
    {"onAudioUnplugged", [](W&, D& d, const R&) { d.onZazuDadDeviceUnplugged(); }},
    {"onAudioNoDeviceDetected", [](W&, D& d, const R&) { d.onZazuDadNoAudioDeviceDetected(); }},
    {"onAudioInterrupted", [](W&, D& d, const R&) { d.onZazuDadAudioInterrupted(); }},
    {"onBTv2ScanTimeout", [](W&, D& d, const R&) { d.onZazuDadBTv2ScanTimeout(); }},
    {"onBTv2DeviceListRefresh", [](W&, D& d, const R& r) { d.onZazuDadBTv2DeviceListRefresh(aa(r)); }},
    {"onBTv2Connected", [](W&, D& d, const R&) { d.onZazuDadBTv2Connected(); },
     [](W&, D& d, const R& r) { d.onZazuDadBTv2Connected(oo(r)); }},
    {"onBTv2Disconnected", [](W&, D& d, const R&) { d.onZazuDadBTv2Disconnected(); }},
    {"onBTv4DeviceListRefresh", [](W&, D& d, const R& r) { d.onZazuDadBTv4DeviceListRefresh(aa(r)); }},
    {"onBTv4Connected", [](W&, D& d, const R&) { d.onZazuDadBTv4Connected(); },
     [](W&, D& d, const R& r) { d.onZazuDadBTv4Connected(oo(r)); }},
    {"onBTv4Disconnected", [](W&, D& d, const R&) { d.onZazuDadBTv4Disconnected(); }},
    {"onBTv4ScanTimeout", [](W&, D& d, const R&) { d.onZazuDadBTv4ScanTimeout(); }},
    {"onBTv4ConnectTimeout", [](W&, D& d, const R&) { d.onZazuDadBTv4ConnectTimeout(); }},
    {"onRequestEnableBluetoothInSettings", [](W&, D& d, const R&) { d.onZazuDadRequestEnableBluetoothInSettings(); }},
    {"onReturnPinEntryResult",
     [](W& w, D& d, const R& r) {
         // The dictionary form comes first and the two-string form second, both with the same
         // converted result, so one PIN entry gives two delegate calls.
         d.onZazuDadReturnPinEntryResult(e1(w, r), dd(r));
         d.onZazuDadReturnPinEntryResult(e1(w, r), s1(r), s2(r));
     }},
    {"onReturnEnableInputAmountResult", [](W&, D& d, const R& r) { d.onZazuDadReturnEnableInputAmountResult(b1(r)); }},
    {"onReturnDisableInputAmountResult", [](W&, D& d, const R& r) { d.onZazuDadReturnDisableInputAmountResult(b1(r)); }},
    {"onReturnPhoneNumber", [](W& w, D& d, const R& r) { d.onZazuDadReturnPhoneNumber(e1(w, r), s1(r)); }},
    {"onRequestPrintData", [](W&, D& d, const R& r) { d.onZazuDadRequestPrintData(i1(r), b1(r)); }},
    {"onWaitingReprintOrPrintNext", [](W&, D& d, const R&) { d.onZazuDadWaitingReprintOrPrintNext(); }},
    {"onReturnPrintResult", [](W& w, D& d, const R& r) { d.onZazuDadReturnPrintResult(e1(w, r)); }},
    {"onPrintDataEnd", [](W&, D& d, const R&) { d.onZazuDadPrintDataEnd(); }},
    {"onPrintDataCancelled", [](W&, D& d, const R&) { d.onZazuDadPrintDataCancelled(); }},
    {"onReturnCAPKList", [](W&, D& d, const R& r) { d.onZazuDadReturnCAPKList(aa(r)); }},
    {"onReturnCAPKDetail", [](W&, D& d, const R& r) { d.onZazuDadReturnCAPKDetail(oo(r)); }},
    {"onReturnCAPKLocation", [](W&, D& d, const R& r) { d.onZazuDadReturnCAPKLocation(s1(r)); }},
    {"onReturnUpdateCAPKResult", [](W&, D& d, const R& r) { d.onZazuDadReturnUpdateCAPKResult(b1(r)); }},
    {"onReturnEmvReportList", [](W&, D& d, const R& r) { d.onZazuDadReturnEmvReportList(dd(r)); }},
    {"onReturnEmvReport", [](W&, D& d, const R& r) { d.onZazuDadReturnEmvReport(s1(r)); }},
    {"onReturnEnableBluetoothByAudioResult",
     [](W&, D& d, const R& r) { d.onZazuDadReturnEnableBluetoothByAudioResult(b1(r)); }},
};

}  // namespace

void ZazuDadController::onEmvDeviceGenericCallback(const fnd::Dictionary& record) {
    // The wrapper passes itself along because the handlers need it for enum conversion and debug
    // messages. Which delegate methods run is decided by the table, so a change to an event
    // belongs there and not here.
    dispatchWrapperRecord(*this, record, kZazuDadDispatch);
}

}  // namespace zenta
