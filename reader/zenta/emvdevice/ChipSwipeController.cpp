#include "reader/zenta/emvdevice/ChipSwipeController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Text.h"
#include "reader/zenta/emvcommon/IntegratedAPI_Configuration.h"
#include "reader/zenta/emvcommon/WrapperCallbackRecord.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvWrapperDispatch.h"

namespace zenta {

namespace {

using W = ChipSwipeController;
using D = ChipSwipeControllerDelegate;
using R = fnd::Dictionary;

std::shared_ptr<EmvDeviceController> core() { return EmvDeviceController::sharedController(); }

}  // namespace

std::shared_ptr<ChipSwipeController> ChipSwipeController::sharedController() {
    return fnd::Shared<ChipSwipeController>::instance();
}

void ChipSwipeController::setDelegate(std::weak_ptr<ChipSwipeControllerDelegate> delegate) {
    dbg("setDelegate:");
    const bool isSet = !delegate.expired();
    {
        std::lock_guard g(lock_);
        delegate_ = std::move(delegate);
    }
    auto c = core();
    if (isSet) {
        c->installLegacyCores();
        c->setDelegate(sharedSelf<ChipSwipeController>());
        return;
    }
    c->resetEmvDeviceController(true);
    c->setCallbackType(fnd::Value("Generic"));
    c->setDelegate(std::weak_ptr<EmvDeviceControllerDelegate>());
}

std::shared_ptr<ChipSwipeControllerDelegate> ChipSwipeController::delegate() const {
    std::lock_guard g(lock_);
    return delegate_.lock();
}

int ChipSwipeController::getChipSwipeControllerState() {
    dbg("getChipSwipeControllerState");
    switch (core()->getEmvDeviceControllerState()) {
        case EmvDeviceControllerState_Idle: return 1;
        case EmvDeviceControllerState_WaitingForResponse:
        case EmvDeviceControllerState_Printing: return 2;
        default: return 0;
    }
}

void ChipSwipeController::resetChipSwipeControllerState() {
    dbg("resetChipSwipeControllerState");
    core()->resetEmvDeviceControllerState();
}
void ChipSwipeController::resetProductInfo() { core()->resetEmvDeviceController(true); }
void ChipSwipeController::resetChipSwipeController() {
    dbg("resetChipSwipeController");
    core()->resetEmvDeviceController(false);
}
void ChipSwipeController::releaseChipSwipeController() {
    dbg("releaseChipSwipeController");
    core()->releaseEmvDeviceController();
}
void ChipSwipeController::setStateChangeDebugLogEnabled(bool enabled) { core()->setStateChangeDebugLogEnabled(enabled); }
void ChipSwipeController::setDetectDeviceChange(bool detect) {
    dbg("setDetectDeviceChange:");
    core()->setDetectDeviceChange(detect);
}
bool ChipSwipeController::isAllowMicrophoneUsage() {
    dbg("isAllowMicrophoneUsage");
    return core()->isAllowMicrophoneUsage();
}
bool ChipSwipeController::startAudio() {
    dbg("startAudio");
    return core()->startAudio();
}
void ChipSwipeController::stopAudio() {
    dbg("stopAudio");
    core()->stopAudio();
}
void ChipSwipeController::enableRestoreVolumeInBackground(bool enable) {
    dbg("enableRestoreVolumeInBackground:");
    core()->enableRestoreVolumeInBackground(enable);
}
void ChipSwipeController::isDeviceHere() {
    dbg("isDeviceHere");
    core()->isDeviceHere();
}
bool ChipSwipeController::isDevicePresent() {
    dbg("isDevicePresent");
    return core()->isDevicePresent();
}
void ChipSwipeController::getDeviceInfo() {
    dbg("getDeviceInfo");
    core()->getDeviceInfo();
}
void ChipSwipeController::getKsn() {
    dbg("getKsn");
    core()->getKsn();
}
bool ChipSwipeController::setAmount(const std::string& amount, const std::string& cashbackAmount,
                                    const std::string& currencyCode, int transactionType) {
    dbg("setAmount:cashbackAmount:currencyCode:transactionType:");
    return core()->setAmount(wrapperAmountInput(amount, cashbackAmount, currencyCode, transactionType));
}
void ChipSwipeController::checkCard() {
    dbg("checkCard");
    core()->checkCard({{"checkCardMode", 0}, {"checkCardTimeout", 120}});
}
void ChipSwipeController::checkCard(const fnd::Dictionary& input) {
    dbg("checkCard:");
    core()->checkCard(convertWrapperEnumToEmvDeviceEnum(input));
}
void ChipSwipeController::startEmv(int emvOption) {
    dbg("startEmv:");
    core()->startEmvWithData(wrapperStartEmvInput(emvOption, 120));
}
void ChipSwipeController::startEmv(int emvOption, const std::string& terminalTime) {
    dbg("startEmv:terminalTime:");
    fnd::Dictionary input = wrapperStartEmvInput(emvOption, 120);
    input.set("terminalTime", terminalTime);
    core()->startEmvWithData(input);
}
void ChipSwipeController::startEmvWithData(const fnd::Dictionary& input) {
    dbg("startEmvWithData:");
    core()->startEmvWithData(convertWrapperEnumToEmvDeviceEnum(input));
}
void ChipSwipeController::selectApplication(int index) {
    dbg("selectApplication:");
    core()->selectApplication(index);
}
void ChipSwipeController::sendTerminalTime(const std::string& terminalTime) {
    dbg("sendTerminalTime:");
    core()->sendTerminalTime(terminalTime);
}
void ChipSwipeController::sendFinalConfirmResult(bool isConfirmed) {
    dbg("sendFinalConfirmResult:");
    core()->sendFinalConfirmResult(isConfirmed);
}
void ChipSwipeController::sendServerConnectivity(bool isConnected) {
    dbg("sendServerConnectivity:");
    core()->sendServerConnectivity(isConnected);
}
void ChipSwipeController::sendOnlineProcessResult(const std::string& tlv) {
    dbg("sendOnlineProcessResult:");
    core()->sendOnlineProcessResult(tlv);
}
void ChipSwipeController::sendPinEntryResult(const std::string& pin) {
    dbg("sendPinEntryResult:");
    core()->sendPinEntryResult(pin);
}
void ChipSwipeController::cancelPinEntry() {
    dbg("cancelPinEntry");
    core()->cancelPinEntry();
}
void ChipSwipeController::bypassPinEntry() {
    dbg("bypassPinEntry");
    core()->bypassPinEntry();
}
void ChipSwipeController::sendVerifyIDResult(bool isVerified) {
    dbg("sendVerifyIDResult:");
    core()->sendVerifyIDResult(isVerified);
}
void ChipSwipeController::cancelCheckCard() {
    dbg("cancelCheckCard");
    core()->cancelCheckCard();
}
void ChipSwipeController::cancelSetAmount() {
    dbg("cancelSetAmount");
    core()->cancelSetAmount();
}
void ChipSwipeController::cancelSelectApplication() {
    dbg("cancelSelectApplication");
    core()->cancelSelectApplication();
}
void ChipSwipeController::getEmvCardData() {
    dbg("getEmvCardData");
    core()->getEmvCardData({});
}
void ChipSwipeController::getEmvCardNumber() {
    dbg("getEmvCardNumber");
    core()->getEmvCardNumber({});
}
void ChipSwipeController::getEmvCardBalance(const fnd::Dictionary& input) {
    dbg("getEmvCardBalance:");
    core()->getEmvCardBalance(input);
}
void ChipSwipeController::getEmvTransactionLog(const fnd::Dictionary& input) {
    dbg("getEmvTransactionLog:");
    core()->getEmvTransactionLog(input);
}
void ChipSwipeController::getEmvLoadLog(const fnd::Dictionary& input) {
    dbg("getEmvLoadLog:");
    core()->getEmvLoadLog(input);
}
void ChipSwipeController::powerOnIcc() {
    dbg("powerOnIcc");
    core()->powerOnIcc();
}
void ChipSwipeController::powerOffIcc() {
    dbg("powerOffIcc");
    core()->powerOffIcc();
}
void ChipSwipeController::sendApdu(const std::string& apdu, int apduLength) {
    dbg("sendApdu:apduLength:");
    core()->genericEmvDeviceFunction(wrapperSendApduInput(apdu, 5, apduLength));
}
void ChipSwipeController::sendApduWithPkcs7Padding(const std::string& apdu) {
    dbg("sendApduWithPkcs7Padding:");
    core()->genericEmvDeviceFunction(wrapperSendApduInput(apdu, 6, 0));
}
void ChipSwipeController::encryptPin(const fnd::Dictionary& input) {
    dbg("encryptPin:");
    core()->encryptPin(input);
}
void ChipSwipeController::encryptPin(const std::string& pin, const std::string& pan) {
    dbg("encryptPin:pan:");
    core()->encryptPin(pin, pan);
}
void ChipSwipeController::encryptData(const std::string& data) {
    dbg("encryptData:");
    core()->encryptDataWithSettings({{"data", data}});
}
void ChipSwipeController::encryptDataWithSettings(const fnd::Dictionary& settings) {
    dbg("encryptDataWithSettings:");
    core()->encryptDataWithSettings(settings);
}
void ChipSwipeController::powerOnNfc(const std::string& pollingData) {
    dbg("powerOnNfc:");
    core()->powerOnNfc(pollingData);
}
void ChipSwipeController::powerOffNfc() {
    dbg("powerOffNfc");
    core()->powerOffNfc();
}
void ChipSwipeController::nfcDataExchange(const std::string& data, int dataLength) {
    dbg("nfcDataExchange:dataLength:");
    core()->nfcDataExchange(data, dataLength);
}
void ChipSwipeController::readFelicaCardData(const std::string& data) {
    dbg("readFelicaCardData:");
    core()->readFelicaCardData(data);
}
void ChipSwipeController::readTerminalSetting(const std::string& tags) {
    dbg("readTerminalSetting:");
    core()->readTerminalSetting(tags);
}
void ChipSwipeController::updateTerminalSetting(const std::string& tlv) {
    dbg("updateTerminalSetting:");
    core()->updateTerminalSetting(tlv);
}
void ChipSwipeController::getCAPKList() {
    dbg("getCAPKList");
    core()->getCAPKList();
}
void ChipSwipeController::getCAPKDetail(const std::string& location) {
    dbg("getCAPKDetail:");
    core()->getCAPKDetail({{"location", location}});
}
void ChipSwipeController::findCAPKLocation(const fnd::Dictionary& input) {
    dbg("findCAPKLocation:");
    core()->findCAPKLocation(input);
}
void ChipSwipeController::updateCAPK(const std::shared_ptr<CAPK>& capk) {
    dbg("updateCAPK:");
    core()->updateCAPK(capk);
}
void ChipSwipeController::getEmvReportList() {
    dbg("getEmvReportList");
    core()->getEmvReportList();
}
void ChipSwipeController::getEmvReport(const std::string& applicationIndex) {
    dbg("getEmvReport:");
    core()->getEmvReport(applicationIndex);
}
fnd::Dictionary ChipSwipeController::decodeTlv(const std::string& tlv) {
    dbg("decodeTlv:");
    return core()->decodeTlv(tlv);
}
std::string ChipSwipeController::encrypt_TDES(const std::string& dataHex, const std::string& keyHex, bool isCBC) {
    dbg("encrypt_TDES:keyString:isCBC:");
    return core()->encrypt_TDES(dataHex, keyHex, isCBC);
}
std::string ChipSwipeController::decrypt_TDES(const std::string& dataHex, const std::string& keyHex, bool isCBC) {
    dbg("decrypt_TDES:keyString:isCBC:");
    return core()->decrypt_TDES(dataHex, keyHex, isCBC);
}
std::string ChipSwipeController::tarvoGetIccData(const std::string& tlv) {
    dbg("tarvoGetIccData:");
    return core()->tarvoGetIccData(tlv);
}
void ChipSwipeController::tarvoExchangeApdu(const std::string& apdu) {
    dbg("tarvoExchangeApdu:");
    core()->tarvoExchangeApdu(apdu);
}
void ChipSwipeController::tarvoBatchExchangeApdu(const fnd::Dictionary& batch) {
    dbg("tarvoBatchExchangeApdu:");
    core()->tarvoBatchExchangeApdu(batch);
}
void ChipSwipeController::injectSessionKey(const fnd::Dictionary& input) {
    dbg("injectSessionKey:");
    core()->injectSessionKey(input);
}
void ChipSwipeController::injectMasterKey(const fnd::Dictionary& input) {
    dbg("injectMasterKey:");
    core()->injectMasterKey(input);
}
void ChipSwipeController::keyExchange(const fnd::Dictionary& input) {
    dbg("keyExchange:");
    core()->keyExchange(input);
}
void ChipSwipeController::enableBluetoothByAudio() {
    dbg("enableBluetoothByAudio");
    core()->enableBluetoothByAudio();
}
void ChipSwipeController::disableBluetoothByAudio() {
    dbg("disableBluetoothByAudio");
    core()->disableBluetoothByAudio();
}
fnd::Value ChipSwipeController::getCurrentCommMode() const { return core()->getCurrentCommMode(); }
bool ChipSwipeController::validateZentaDeviceController(const fnd::Dictionary& dict) const {
    return isAcceptedOtaController(dict);
}
std::shared_ptr<fnd::Object> ChipSwipeController::getOTAController() const { return core()->getOTAController(); }
void ChipSwipeController::setOTAController(std::shared_ptr<fnd::Object> controller) {
    core()->setOTAController(std::move(controller));
}
void ChipSwipeController::sendOTACommand(const fnd::Dictionary& otaDict) { core()->sendOTACommand(otaDict); }
std::string ChipSwipeController::getApiBuildNumber() const {
    return fnd::format("W%@.%@", {"147", core()->getApiBuildNumber()});
}
fnd::Dictionary ChipSwipeController::getIntegratedApiVersion() const {
    registerEmvWrapperVersions();
    return IntegratedAPI_Configuration::getIntegratedApiVersion();
}
fnd::Dictionary ChipSwipeController::getIntegratedApiBuildNumber() const {
    registerEmvWrapperVersions();
    return IntegratedAPI_Configuration::getIntegratedApiBuildNumber();
}

// --- Callback records ---

int ChipSwipeController::convertGlobalEnumToChipSwipeEnum(int v) {
    struct Pair {
        int global, wrapper;
    };
    static constexpr Pair kPairs[] = {
        // Error types.
        {46, 0}, {47, 1}, {48, 2}, {49, 3}, {50, 4}, {51, 5}, {58, 6}, {55, 7}, {57, 8}, {60, 9}, {69, 10}, {54, 10},
        {53, 11}, {63, 11}, {56, 12}, {70, 13}, {68, 14}, {71, 15}, {59, 16},
        // Transaction results.
        {72, 0}, {73, 1}, {74, 2}, {75, 3}, {76, 4}, {77, 5}, {82, 6}, {83, 7}, {84, 8}, {81, 9}, {85, 10},
        {86, 11}, {87, 12}, {80, 13}, {88, 14},
        // Battery, EMV option, referral result, terminal-setting status, check-card mode.
        {31, 0}, {32, 1}, {33, 0}, {34, 1}, {98, 0}, {99, 1}, {188, 0}, {189, 1}, {190, 2}, {191, 3},
        {198, 0}, {202, 1}, {204, 2}, {199, 3}};
    if (v >= 0 && v <= 2) return v;
    if (v >= 35 && v <= 45) return v - 35;
    if (v >= 89 && v <= 97) return v - 89;
    if (v >= 100 && v <= 135) return v - 100;
    for (const auto& p : kPairs)
        if (p.global == v) return p.wrapper;
    fnd::Log::error("ChipSwipeController", fnd::format("ERROR - API Enum Mapping Error C05 (%d)", {v}));
    return 0;
}

int ChipSwipeController::getEnumByPsDataDict(const fnd::Dictionary& record, std::string_view keyName) const {
    return convertGlobalEnumToChipSwipeEnum(WrapperRecord::getDictData_GlobalEmvEnum(record, keyName));
}

fnd::Dictionary ChipSwipeController::convertWrapperEnumToEmvDeviceEnum(const fnd::Dictionary& input) {
    return clampWrapperEnum(clampWrapperEnum(input, "checkCardMode", 3, 3), "transactionType", 8, 0);
}

std::string ChipSwipeController::rewriteErrorMessage(const std::string& message) {
    using fnd::text::replaceAll;
    return replaceAll(replaceAll(replaceAll(message, "GlobalEmvEnum_", ""), "EmvDevice", "ChipSwipe"),
                      "ChipSwipeErrorType", "ErrorType");
}

void ChipSwipeController::triggerOnReturnDebugModeMessage(const std::string& text, bool isCallback) {
    if (!isDebugLogEnabled()) return;
    const std::string message = fnd::format("%@%@ - %@", {isCallback ? "🔴" : "🔵", "ChipSwipeController", text});
    fnd::Log::info("ChipSwipeController", message);
    if (auto d = delegate()) d->onReturnDebugModeMessage(message);
}

namespace {

int e1(const W& w, const R& r) { return w.getEnumByPsDataDict(r, kKey_Wrapper_EnumValue1); }
bool b1(const R& r) { return WrapperRecord::getDictData_BoolValue(r); }
int i1(const R& r) { return WrapperRecord::getDictData_IntValue(r, kKey_Wrapper_IntValue1); }
std::string s1(const R& r) { return WrapperRecord::getDictData_StringData(r, kKey_Wrapper_StringData1); }
std::string s2(const R& r) { return WrapperRecord::getDictData_StringData(r, kKey_Wrapper_StringData2); }
R dd(const R& r) { return WrapperRecord::getDictData_DictData(r); }
fnd::Array aa(const R& r) { return WrapperRecord::getDictData_ArrayData(r); }

const WrapperDispatchEntry<W, D> kChipSwipeDispatch[] = {
    {"onBatteryLow", [](W& w, D& d, const R& r) { d.onBatteryLow(e1(w, r)); }},
    {"onWaitingForCard", [](W&, D& d, const R&) { d.onWaitingForCard(); },
     [](W& w, D& d, const R& r) {
         const int mode = r.contains(kKey_Wrapper_EnumValue1) ? e1(w, r) : CheckCardMode_SwipeOrInsert;
         if (w.isDebugLogEnabled())
             w.triggerOnReturnDebugModeMessage(fnd::format("%@ - checkCardMode: %d", {"onWaitingForCard", mode}), true);
         d.onWaitingForCard(mode);
     }},
    {"onError",
     [](W& w, D& d, const R& r) {
         const int type = e1(w, r);
         const std::string message = W::rewriteErrorMessage(s1(r));
         if (w.isDebugLogEnabled())
             w.triggerOnReturnDebugModeMessage(
                 fnd::format("%@ - errorType: %d, errorMessage: %@", {"onError", type, message}), true);
         d.onError(type, message);
     }},
    {"onReturnDeviceHere",
     [](W& w, D& d, const R& r) {
         if (w.isDebugLogEnabled())
             w.triggerOnReturnDebugModeMessage(fnd::format("%@ - isHere: %d", {"onReturnDeviceHere", int(b1(r))}), true);
         d.onDeviceHere(b1(r));
     }},
    {"onReturnDeviceInfo",
     [](W& w, D& d, const R& r) {
         if (w.isDebugLogEnabled())
             w.triggerOnReturnDebugModeMessage(
                 fnd::format("%@ - deviceInfoDict: %@", {"onReturnDeviceInfo", fnd::Value(dd(r))}), true);
         d.onReturnDeviceInfo(dd(r));
     }},
    {"onReturnKsn", [](W&, D& d, const R& r) { d.onReturnKsn(dd(r)); }},
    {"onReturnCheckCardResult",
     [](W& w, D& d, const R& r) {
         const int result = e1(w, r);
         if (w.isDebugLogEnabled())
             w.triggerOnReturnDebugModeMessage(
                 fnd::format("%@ - checkCardResult: %d", {"onReturnCheckCardResult", result}), true);
         d.onReturnCheckCardResult(result, dd(r));
     }},
    {"onReturnCancelCheckCardResult", [](W&, D& d, const R& r) { d.onReturnCancelCheckCardResult(b1(r)); }},
    {"onRequestDisplayText", [](W& w, D& d, const R& r) { d.onRequestDisplayText(e1(w, r)); }},
    // The core names the clear-display event without "Text"; both spellings reach the delegate.
    {"onRequestClearDisplay", [](W&, D& d, const R&) { d.onRequestClearDisplay(); }},
    {"onRequestClearDisplayText", [](W&, D& d, const R&) { d.onRequestClearDisplay(); }},
    {"onRequestTerminalTime", [](W&, D& d, const R&) { d.onRequestTerminalTime(); }},
    {"onRequestSetAmount", [](W&, D& d, const R&) { d.onRequestSetAmount(); }},
    {"onRequestSelectApplication", [](W&, D& d, const R& r) { d.onRequestSelectApplication(aa(r)); }},
    {"onRequestPinEntry", [](W&, D& d, const R&) { d.onRequestPinEntry(); }},
    {"onRequestFinalConfirm", [](W&, D& d, const R&) { d.onRequestFinalConfirm(); }},
    {"onRequestCheckServerConnectivity", [](W&, D& d, const R&) { d.onRequestCheckServerConnectivity(); }},
    {"onRequestOnlineProcess", [](W&, D& d, const R& r) { d.onRequestOnlineProcess(s1(r)); }},
    {"onReturnBatchData", [](W&, D& d, const R& r) { d.onReturnBatchData(s1(r)); }},
    {"onReturnReversalData", [](W&, D& d, const R& r) { d.onReturnReversalData(s1(r)); }},
    {"onRequestVerifyID", [](W&, D& d, const R& r) { d.onRequestVerifyID(s1(r)); }},
    {"onReturnTransactionResult",
     [](W& w, D& d, const R& r) {
         const int result = e1(w, r);
         if (w.isDebugLogEnabled())
             w.triggerOnReturnDebugModeMessage(
                 fnd::format("%@ - transactionResult: %d", {"onReturnTransactionResult", result}), true);
         d.onReturnTransactionResult(result, dd(r));
     }},
    {"onReturnEmvCardDataResult", [](W&, D& d, const R& r) { d.onReturnEmvCardDataResult(s1(r)); }},
    {"onReturnEmvCardNumber", [](W&, D& d, const R& r) { d.onReturnEmvCardNumber(s1(r)); }},
    {"onReturnEmvCardBalance", [](W&, D& d, const R& r) { d.onReturnEmvCardBalance(s1(r)); }},
    {"onReturnEmvTransactionLog", [](W&, D& d, const R& r) { d.onReturnEmvTransactionLog(aa(r)); }},
    {"onReturnEmvLoadLog", [](W&, D& d, const R& r) { d.onReturnEmvLoadLog(aa(r)); }},
    {"onReturnPowerOnIccResult", [](W&, D& d, const R& r) { d.onReturnPowerOnIccResult(b1(r), s1(r), s2(r), i1(r)); }},
    {"onReturnPowerOffIccResult", [](W&, D& d, const R& r) { d.onReturnPowerOffIccResult(b1(r)); }},
    {"onReturnApduResult",
     [](W&, D& d, const R& r) {
         const fnd::Value* marker = r.find(kKey_Wrapper_EnumValue1);
         if (marker && marker->intValue() == 6) d.onReturnApduResultWithPkcs7Padding(b1(r), s1(r));
         else d.onReturnApduResult(b1(r), s1(r), i1(r));
     }},
    {"onReturnTarvoExchangeApduResult", [](W&, D& d, const R& r) { d.onReturnTarvoExchangeApduResult(s1(r)); }},
    {"onReturnTarvoBatchExchangeApduResult", [](W&, D& d, const R& r) { d.onReturnTarvoBatchExchangeApduResult(dd(r)); }},
    {"onReturnEncryptPinResult",
     [](W&, D& d, const R& r) {
         d.onReturnEncryptPinResult(dd(r));
         d.onReturnEncryptPinResult(s1(r), s2(r));
     }},
    {"onReturnEncryptDataResult",
     [](W&, D& d, const R& r) {
         d.onReturnEncryptDataResult(s1(r), s2(r));
         d.onReturnEncryptDataResult(dd(r));
     }},
    {"onReturnReadTerminalSettingResult", [](W& w, D& d, const R& r) { d.onReturnReadTerminalSettingResult(e1(w, r), s1(r)); }},
    {"onReturnUpdateTerminalSettingResult", [](W& w, D& d, const R& r) { d.onReturnUpdateTerminalSettingResult(e1(w, r)); }},
    {"onReturnCAPKList", [](W&, D& d, const R& r) { d.onReturnCAPKList(aa(r)); }},
    {"onReturnCAPKDetail", [](W&, D& d, const R& r) { d.onReturnCAPKDetail(WrapperRecord::getDictData_NSObject(r)); }},
    {"onReturnCAPKLocation", [](W&, D& d, const R& r) { d.onReturnCAPKLocation(s1(r)); }},
    {"onReturnUpdateCAPKResult", [](W&, D& d, const R& r) { d.onReturnUpdateCAPKResult(b1(r)); }},
    {"onReturnEmvReportList", [](W&, D& d, const R& r) { d.onReturnEmvReportList(dd(r)); }},
    {"onReturnEmvReport", [](W&, D& d, const R& r) { d.onReturnEmvReport(s1(r)); }},
    {"onReturnInjectSessionKeyResult", [](W&, D& d, const R& r) { d.onReturnInjectSessionKeyResult(b1(r), dd(r)); }},
    {"onReturnInjectMasterKeyResult", [](W&, D& d, const R& r) { d.onReturnInjectMasterKeyResult(b1(r), dd(r)); }},
    {"onReturnKeyExchangeResult", [](W&, D& d, const R& r) { d.onReturnKeyExchangeResult(b1(r), dd(r)); }},
    {"onOnlineProcessDataDetected", [](W&, D& d, const R&) { d.onOnlineProcessDataDetected(); }},
    {"onBatchDataDetected", [](W&, D& d, const R&) { d.onBatchDataDetected(); }},
    {"onReversalDataDetected", [](W&, D& d, const R&) { d.onReversalDataDetected(); }},
    {"onAudioPlugged", [](W&, D& d, const R&) { d.onDevicePlugged(); }},
    {"onAudioUnplugged", [](W&, D& d, const R&) { d.onDeviceUnplugged(); }},
    {"onAudioNoDeviceDetected", [](W&, D& d, const R&) { d.onNoDeviceDetected(); }},
    {"onAudioInterrupted", [](W&, D& d, const R&) { d.onInterrupted(); }},
    {"onReturnEnableBluetoothByAudioResult",
     [](W&, D& d, const R& r) { d.onReturnEnableBluetoothByAudioResult(WrapperRecord::getDictData_BoolValue(r)); }},
};

}  // namespace

void ChipSwipeController::onEmvDeviceGenericCallback(const fnd::Dictionary& record) {
    dispatchWrapperRecord(*this, record, kChipSwipeDispatch);
}

}  // namespace zenta
