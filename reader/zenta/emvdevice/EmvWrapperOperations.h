/*
 * Forwards the wrappers' public operations to the one shared EMV device core. A typical operation
 * first reports its selector through dbg, then calls the core and hands back what the core
 * returns, if anything. A few reshape their arguments on the way: enum values are converted by the
 * concrete wrapper, and amounts and APDUs are packed into dictionaries. The way back is set up by
 * attachToCore, which must have run before the core can report to this wrapper. The code leans on
 * static and member functions of the Wrapper type, which each instantiating class has to supply.
 */
#pragma once
// The shared operations of the EMV wrappers (EmvWrapper.h). Included by the two wrappers' sources, each of
// which instantiates the template for itself; nothing else includes it.
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "reader/zenta/emvcommon/IntegratedAPI_Configuration.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvWrapper.h"
#include "reader/zenta/emvdevice/EmvWrapperDispatch.h"

namespace zenta {

namespace emvwrapper {
// Looked up anew for each operation, so the wrapper stores no pointer to the core.
inline std::shared_ptr<EmvDeviceController> core() { return EmvDeviceController::sharedController(); }
}  // namespace emvwrapper

// Installs the older cores first and registers this wrapper second, so they are already in place
// when the core gets its delegate. The delegate is the wrapper itself, not the application's
// delegate kept by storeDelegate; callbacks therefore pass through the wrapper. sharedSelf relies
// on shared ownership, so call this on a fully constructed wrapper held by a shared_ptr, not from
// its constructor.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::attachToCore() {
    auto c = emvwrapper::core();
    c->installLegacyCores();
    c->setDelegate(sharedSelf<Wrapper>());
}

template <class Wrapper, class Delegate>
std::optional<std::string> EmvWrapper<Wrapper, Delegate>::debugModeMessage(const std::string& text,
                                                                           bool isCallback) const {
    // Leaves before the name is fetched or the text formatted, so operations cost little while
    // debug messages are off.
    if (!isDebugLogEnabled()) return std::nullopt;
    const std::string name = static_cast<const Wrapper*>(this)->getCurrentControllerName();
    // The red marker stands for a callback, the blue one for a call. A wrapper named W calling
    // getKsn gives "🔵W - getKsn". The caller receives the same text that was logged.
    std::string message = fnd::format("%@%@ - %@", {isCallback ? "🔴" : "🔵", name, text});
    fnd::Log::info(name, message);
    return message;
}

// The pattern for the operations below: dbg comes first, so the message is triggered before
// anything the core does in response. The selector string carries one colon per argument and no
// argument values. Keep it so when adding an operation, since some arguments are PINs and keys.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::setDetectDeviceChange(bool detect) {
    dbg("setDetectDeviceChange:");
    emvwrapper::core()->setDetectDeviceChange(detect);
}
template <class Wrapper, class Delegate>
bool EmvWrapper<Wrapper, Delegate>::isAllowMicrophoneUsage() {
    dbg("isAllowMicrophoneUsage");
    return emvwrapper::core()->isAllowMicrophoneUsage();
}
template <class Wrapper, class Delegate>
bool EmvWrapper<Wrapper, Delegate>::startAudio() {
    dbg("startAudio");
    return emvwrapper::core()->startAudio();
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::stopAudio() {
    dbg("stopAudio");
    emvwrapper::core()->stopAudio();
}
// Returns nothing, unlike isDevicePresent, which hands the core's answer straight back.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::isDeviceHere() {
    dbg("isDeviceHere");
    emvwrapper::core()->isDeviceHere();
}
template <class Wrapper, class Delegate>
bool EmvWrapper<Wrapper, Delegate>::isDevicePresent() {
    dbg("isDevicePresent");
    return emvwrapper::core()->isDevicePresent();
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::getDeviceInfo() {
    dbg("getDeviceInfo");
    emvwrapper::core()->getDeviceInfo();
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::getKsn() {
    dbg("getKsn");
    emvwrapper::core()->getKsn();
}
// Packs the four arguments into the dictionary the core expects. A transaction type outside 0 to 8
// is not refused but replaced: 9 or -1 is sent as 0. The amounts and the currency code go on as
// the text given, and the result is the core's own.
template <class Wrapper, class Delegate>
bool EmvWrapper<Wrapper, Delegate>::setAmount(const std::string& amount, const std::string& cashbackAmount,
                                    const std::string& currencyCode, int transactionType) {
    dbg("setAmount:cashbackAmount:currencyCode:transactionType:");
    return emvwrapper::core()->setAmount(wrapperAmountInput(amount, cashbackAmount, currencyCode, transactionType));
}
// The two wrappers have their own enum tables, so the concrete wrapper translates the input before
// the core reads it. Passing the dictionary on untouched would hand the core numbers in the
// wrapper's numbering.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::checkCard(const fnd::Dictionary& input) {
    dbg("checkCard:");
    emvwrapper::core()->checkCard(Wrapper::convertWrapperEnumToEmvDeviceEnum(input));
}
// Needs the same enum conversion as checkCard, for the same reason.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::startEmvWithData(const fnd::Dictionary& input) {
    dbg("startEmvWithData:");
    emvwrapper::core()->startEmvWithData(Wrapper::convertWrapperEnumToEmvDeviceEnum(input));
}
// The index is forwarded as given; judging its range is left to the core.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::selectApplication(int index) {
    dbg("selectApplication:");
    emvwrapper::core()->selectApplication(index);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::sendTerminalTime(const std::string& terminalTime) {
    dbg("sendTerminalTime:");
    emvwrapper::core()->sendTerminalTime(terminalTime);
}
// A false is forwarded too, so a refusal reaches the core as an answer and not as silence.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::sendFinalConfirmResult(bool isConfirmed) {
    dbg("sendFinalConfirmResult:");
    emvwrapper::core()->sendFinalConfirmResult(isConfirmed);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::sendServerConnectivity(bool isConnected) {
    dbg("sendServerConnectivity:");
    emvwrapper::core()->sendServerConnectivity(isConnected);
}
// The TLV text is passed on unparsed.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::sendOnlineProcessResult(const std::string& tlv) {
    dbg("sendOnlineProcessResult:");
    emvwrapper::core()->sendOnlineProcessResult(tlv);
}
// The debug message names just the selector, so the PIN does not appear in it. cancelPinEntry and
// bypassPinEntry are separate core calls, not special values of this text.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::sendPinEntryResult(const std::string& pin) {
    dbg("sendPinEntryResult:");
    emvwrapper::core()->sendPinEntryResult(pin);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::cancelPinEntry() {
    dbg("cancelPinEntry");
    emvwrapper::core()->cancelPinEntry();
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::bypassPinEntry() {
    dbg("bypassPinEntry");
    emvwrapper::core()->bypassPinEntry();
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::sendVerifyIDResult(bool isVerified) {
    dbg("sendVerifyIDResult:");
    emvwrapper::core()->sendVerifyIDResult(isVerified);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::cancelCheckCard() {
    dbg("cancelCheckCard");
    emvwrapper::core()->cancelCheckCard();
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::cancelSetAmount() {
    dbg("cancelSetAmount");
    emvwrapper::core()->cancelSetAmount();
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::cancelSelectApplication() {
    dbg("cancelSelectApplication");
    emvwrapper::core()->cancelSelectApplication();
}
// The core's call takes a dictionary of options; this operation offers none and passes an empty
// one, as getEmvCardNumber does.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::getEmvCardData() {
    dbg("getEmvCardData");
    emvwrapper::core()->getEmvCardData({});
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::getEmvCardNumber() {
    dbg("getEmvCardNumber");
    emvwrapper::core()->getEmvCardNumber({});
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::getEmvCardBalance(const fnd::Dictionary& input) {
    dbg("getEmvCardBalance:");
    emvwrapper::core()->getEmvCardBalance(input);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::getEmvTransactionLog(const fnd::Dictionary& input) {
    dbg("getEmvTransactionLog:");
    emvwrapper::core()->getEmvTransactionLog(input);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::getEmvLoadLog(const fnd::Dictionary& input) {
    dbg("getEmvLoadLog:");
    emvwrapper::core()->getEmvLoadLog(input);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::powerOnIcc() {
    dbg("powerOnIcc");
    emvwrapper::core()->powerOnIcc();
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::powerOffIcc() {
    dbg("powerOffIcc");
    emvwrapper::core()->powerOffIcc();
}
// Goes through the core's generic entry point, where the operation is named inside the dictionary.
// Marker 5 selects the form that carries a length: an apduLength of 4 arrives as the integer 4
// under kKey_Wrapper_IntValue1.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::sendApdu(const std::string& apdu, int apduLength) {
    dbg("sendApdu:apduLength:");
    emvwrapper::core()->genericEmvDeviceFunction(wrapperSendApduInput(apdu, 5, apduLength));
}
// Same route as sendApdu, but marker 6 makes wrapperSendApduInput leave the length out, so the 0
// here is a filler that does not reach the core.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::sendApduWithPkcs7Padding(const std::string& apdu) {
    dbg("sendApduWithPkcs7Padding:");
    emvwrapper::core()->genericEmvDeviceFunction(wrapperSendApduInput(apdu, 6, 0));
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::encryptPin(const fnd::Dictionary& input) {
    dbg("encryptPin:");
    emvwrapper::core()->encryptPin(input);
}
// Has a selector of its own, so the debug output tells the two overloads apart.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::encryptPin(const std::string& pin, const std::string& pan) {
    dbg("encryptPin:pan:");
    emvwrapper::core()->encryptPin(pin, pan);
}
// Shorthand for encryptDataWithSettings with "data" as the sole entry. It calls the core directly
// and not the sibling method, which would trigger a second debug message under another selector.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::encryptData(const std::string& data) {
    dbg("encryptData:");
    emvwrapper::core()->encryptDataWithSettings({{"data", data}});
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::encryptDataWithSettings(const fnd::Dictionary& settings) {
    dbg("encryptDataWithSettings:");
    emvwrapper::core()->encryptDataWithSettings(settings);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::readTerminalSetting(const std::string& tags) {
    dbg("readTerminalSetting:");
    emvwrapper::core()->readTerminalSetting(tags);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::updateTerminalSetting(const std::string& tlv) {
    dbg("updateTerminalSetting:");
    emvwrapper::core()->updateTerminalSetting(tlv);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::getCAPKList() {
    dbg("getCAPKList");
    emvwrapper::core()->getCAPKList();
}
// Wraps the location in a dictionary because the core's call takes its input in that form.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::getCAPKDetail(const std::string& location) {
    dbg("getCAPKDetail:");
    emvwrapper::core()->getCAPKDetail({{"location", location}});
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::findCAPKLocation(const fnd::Dictionary& input) {
    dbg("findCAPKLocation:");
    emvwrapper::core()->findCAPKLocation(input);
}
// Hands on the shared pointer, not a copy of the key object.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::updateCAPK(const std::shared_ptr<CAPK>& capk) {
    dbg("updateCAPK:");
    emvwrapper::core()->updateCAPK(capk);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::getEmvReportList() {
    dbg("getEmvReportList");
    emvwrapper::core()->getEmvReportList();
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::getEmvReport(const std::string& applicationIndex) {
    dbg("getEmvReport:");
    emvwrapper::core()->getEmvReport(applicationIndex);
}
// The decoded dictionary is the direct return value; no delegate callback is needed to obtain it.
template <class Wrapper, class Delegate>
fnd::Dictionary EmvWrapper<Wrapper, Delegate>::decodeTlv(const std::string& tlv) {
    dbg("decodeTlv:");
    return emvwrapper::core()->decodeTlv(tlv);
}
// Data and key are hexadecimal text, and neither goes into the debug message. decrypt_TDES takes
// its arguments in the same order.
template <class Wrapper, class Delegate>
std::string EmvWrapper<Wrapper, Delegate>::encrypt_TDES(const std::string& dataHex, const std::string& keyHex, bool isCBC) {
    dbg("encrypt_TDES:keyString:isCBC:");
    return emvwrapper::core()->encrypt_TDES(dataHex, keyHex, isCBC);
}
template <class Wrapper, class Delegate>
std::string EmvWrapper<Wrapper, Delegate>::decrypt_TDES(const std::string& dataHex, const std::string& keyHex, bool isCBC) {
    dbg("decrypt_TDES:keyString:isCBC:");
    return emvwrapper::core()->decrypt_TDES(dataHex, keyHex, isCBC);
}
// Returns its text at once, whereas the two exchange operations after it return nothing.
template <class Wrapper, class Delegate>
std::string EmvWrapper<Wrapper, Delegate>::tarvoGetIccData(const std::string& tlv) {
    dbg("tarvoGetIccData:");
    return emvwrapper::core()->tarvoGetIccData(tlv);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::tarvoExchangeApdu(const std::string& apdu) {
    dbg("tarvoExchangeApdu:");
    emvwrapper::core()->tarvoExchangeApdu(apdu);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::tarvoBatchExchangeApdu(const fnd::Dictionary& batch) {
    dbg("tarvoBatchExchangeApdu:");
    emvwrapper::core()->tarvoBatchExchangeApdu(batch);
}
// The dictionary is passed on whole; its contents stay out of the debug message, as with the other
// key operations here.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::injectSessionKey(const fnd::Dictionary& input) {
    dbg("injectSessionKey:");
    emvwrapper::core()->injectSessionKey(input);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::injectMasterKey(const fnd::Dictionary& input) {
    dbg("injectMasterKey:");
    emvwrapper::core()->injectMasterKey(input);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::keyExchange(const fnd::Dictionary& input) {
    dbg("keyExchange:");
    emvwrapper::core()->keyExchange(input);
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::enableBluetoothByAudio() {
    dbg("enableBluetoothByAudio");
    emvwrapper::core()->enableBluetoothByAudio();
}
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::disableBluetoothByAudio() {
    dbg("disableBluetoothByAudio");
    emvwrapper::core()->disableBluetoothByAudio();
}
// Triggers no debug message: dbg is not const and so cannot be called from a const operation. The
// same holds for the other const operations below.
template <class Wrapper, class Delegate>
fnd::Value EmvWrapper<Wrapper, Delegate>::getCurrentCommMode() const { return emvwrapper::core()->getCurrentCommMode(); }
// Answered without the core, by comparing the text under "otaControllerName" with the one accepted
// name. A missing entry or one that is not text gives false.
template <class Wrapper, class Delegate>
bool EmvWrapper<Wrapper, Delegate>::validateZentaDeviceController(const fnd::Dictionary& dict) const {
    return isAcceptedOtaController(dict);
}
template <class Wrapper, class Delegate>
std::shared_ptr<fnd::Object> EmvWrapper<Wrapper, Delegate>::getOTAController() const { return emvwrapper::core()->getOTAController(); }
// Takes the pointer by value and moves it on, which spares a reference count change. No debug
// message is triggered, although this operation is not const.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::setOTAController(std::shared_ptr<fnd::Object> controller) {
    emvwrapper::core()->setOTAController(std::move(controller));
}
// Forwards the dictionary unchanged and, like setOTAController, without a debug message.
template <class Wrapper, class Delegate>
void EmvWrapper<Wrapper, Delegate>::sendOTACommand(const fnd::Dictionary& otaDict) { emvwrapper::core()->sendOTACommand(otaDict); }
// Read from the static configuration class, with no call to the core made here;
// getIntegratedApiBuildNumber works the same way.
template <class Wrapper, class Delegate>
fnd::Dictionary EmvWrapper<Wrapper, Delegate>::getIntegratedApiVersion() const {
    return IntegratedAPI_Configuration::getIntegratedApiVersion();
}
template <class Wrapper, class Delegate>
fnd::Dictionary EmvWrapper<Wrapper, Delegate>::getIntegratedApiBuildNumber() const {
    return IntegratedAPI_Configuration::getIntegratedApiBuildNumber();
}

}  // namespace zenta
