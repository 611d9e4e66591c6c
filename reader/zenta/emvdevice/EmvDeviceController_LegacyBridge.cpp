// The bridge to the legacy cores: the switches that hand the link to the ChipSwipe0 or ZazuDad0 core and
// back, the currency-character conversion, and every legacy callback repacked into a callback record for
// the dispatch.
#include <utility>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "reader/zenta/emvcommon/WrapperCallbackRecord.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

namespace zenta {
namespace {

// Connects two older reader cores to this controller: it records which core is current, points
// that core's host and delegate here, and turns what the core reports into records for the PS_
// methods. A core has to be installed before a switch can reach it; with an empty slot a switch
// changes only the recorded name. Callbacks place their arguments under generic keys such as
// kKey_Wrapper_StringData1, so the meaning of a slot depends on the PS_ method that receives it.
// Several ZazuDad0 callbacks reuse the ChipSwipe0 ones, and a few consult cmdTempData() to see
// which request an answer belongs to.
constexpr char kLogTag[] = "EmvDevice";

// A record built from (key, value) pairs; a nil value leaves its key out.
fnd::Dictionary record(std::initializer_list<std::pair<const char*, fnd::Value>> entries = {}) {
    // With no entries the result is an empty dictionary, which is what callbacks without arguments
    // pass on. The nil test matters for values looked up in another dictionary, as in
    // onZazuDad0ReturnAmount.
    fnd::Dictionary r;
    for (const auto& [key, value] : entries)
        if (!value.isNil()) r.set(key, value);
    return r;
}

}  // namespace

// ===== Legacy cores and switches =====

void EmvDeviceController::installLegacyCores() {
    // Each slot is filled only while it is empty, so a repeated call keeps the cores already in
    // place.
    if (!chipSwipe0Controller()) setChipSwipe0Controller(ChipSwipe0Controller::sharedController());
    if (!zazuDad0Controller()) {
        auto core = ZazuDad0Controller::sharedController();
        // The ZazuDad0 core gets its host here, before it goes into the slot, and its two switches
        // set only the delegate. The ChipSwipe0 core gets its host in switchToChipSwipe0()
        // instead. The reference is weak, so the core does not keep this controller alive.
        core->setHost(weakSelf<EmvDeviceController>());
        setZazuDad0Controller(core);
    }
}

void EmvDeviceController::switchToChipSwipe0() {
    // The name is recorded before the core is looked up, so it changes even when no core is
    // installed and the rest is skipped.
    cmdTempData()->setCurrApiCore("ChipSwipe0");
    auto core = chipSwipe0Controller();
    if (!core) return;
    // installLegacyCores() gives this core no host, so the switch has to. Host and delegate both
    // come before updateControllerDelegateSetting(), which then runs with the two already pointing
    // here.
    core->setHost(weakSelf<EmvDeviceController>());
    core->setDelegate(weakSelf<EmvDeviceController>());
    core->updateControllerDelegateSetting();
}

// Records the name first, then takes the link back with updateClientSetting(), the same call the
// gate makes before this core sends a command of its own. Calling it while a legacy core is in the
// middle of an exchange would take the reader away from that core.
void EmvDeviceController::switchToEmvDevice() {
    cmdTempData()->setCurrApiCore("EmvDevice");
    updateClientSetting();
}

// Differs from the BTv4 switch only in the argument to updateControllerDelegateSetting(), 2 here
// and 3 there, so a change to the other steps most likely belongs in both.
void EmvDeviceController::switchToZazuDad0_BTv2() {
    cmdTempData()->setCurrApiCore("ZazuDad0");
    if (auto core = zazuDad0Controller()) {
        core->setDelegate(weakSelf<EmvDeviceController>());
        // Drops what the core remembers of the device's product before the link setting is
        // applied, so that entries from an earlier reader are not carried over to the next one.
        core->clearDeviceProductDict();
        core->updateControllerDelegateSetting(2);
    }
}

void EmvDeviceController::switchToZazuDad0_BTv4() {
    cmdTempData()->setCurrApiCore("ZazuDad0");
    if (auto core = zazuDad0Controller()) {
        // Same order as in the BTv2 switch: delegate, cleared product entries, then the link
        // setting. The host is not touched, since installLegacyCores() has set it.
        core->setDelegate(weakSelf<EmvDeviceController>());
        core->clearDeviceProductDict();
        core->updateControllerDelegateSetting(3);
    }
}

int EmvDeviceController::convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(int value) const {
    // The cast to unsigned checks both ends at once, because a negative value turns into a very
    // large one. So 0 gives 136 and 38 gives 174, while 39 and -1 both fall through to the error.
    if (unsigned(value) <= 38) return value + 136;
    fnd::Log::error(kLogTag, fnd::format("ERROR - API Enum Mapping Error C11-2 (%d)", {value}));
    // Mapped values start at 136, so 0 cannot be mistaken for a converted character.
    return 0;
}

// ===== ChipSwipe0 callbacks =====

void EmvDeviceController::onChipSwipe0BatteryLow(int s) { PS_onBatteryLow(record({{kKey_Wrapper_EnumValue1, s}})); }
// The error number goes on as the core gave it, with no conversion to another numbering on the
// way.
void EmvDeviceController::onChipSwipe0Error(int type, const std::string& m) {
    PS_onError(record({{kKey_Wrapper_EnumValue1, type}, {kKey_Wrapper_StringData1, m}}));
}
void EmvDeviceController::onChipSwipe0ReturnDeviceInfo(const fnd::Dictionary& d) {
    PS_onReturnDeviceInfo(record({{kKey_Wrapper_DictData, d}}));
}
// Uses the same record shape as continuePreviousCommandAfterInit(), which reports a reader found
// after init; here the flag can also be false.
void EmvDeviceController::onChipSwipe0DeviceHere(bool here) {
    PS_onReturnDeviceHere(record({{kKey_Wrapper_BoolStatus1, here}}));
}
void EmvDeviceController::onChipSwipe0ReturnKsn(const fnd::Dictionary& d) { PS_onReturnKsn(record({{kKey_Wrapper_DictData, d}})); }
// This core reports no mode with the event, so a fixed 199 fills the slot in which the ZazuDad0
// callback passes its own mode.
void EmvDeviceController::onChipSwipe0WaitingForCard() { PS_onWaitingForCard(record({{kKey_Wrapper_EnumValue1, 199}})); }
void EmvDeviceController::onChipSwipe0ReturnCheckCardResult(int result, const fnd::Dictionary& card) {
    PS_onReturnCheckCardResult(record({{kKey_Wrapper_EnumValue1, result}, {kKey_Wrapper_DictData, card}}));
}
void EmvDeviceController::onChipSwipe0ReturnCancelCheckCardResult(bool ok) {
    PS_onReturnCancelCheckCardResult(record({{kKey_Wrapper_BoolStatus1, ok}}));
}
void EmvDeviceController::onChipSwipe0RequestDisplayText(int text) {
    PS_onRequestDisplayText(record({{kKey_Wrapper_EnumValue1, text}}));
}
// The PS_ method is still given a record when there is nothing to report, just an empty one. The
// callbacks below that take no arguments work the same way.
void EmvDeviceController::onChipSwipe0RequestClearDisplay() { PS_onRequestClearDisplay(record()); }
void EmvDeviceController::onChipSwipe0RequestTerminalTime() { PS_onRequestTerminalTime(record()); }
void EmvDeviceController::onChipSwipe0RequestSetAmount() { PS_onRequestSetAmount(record()); }
void EmvDeviceController::onChipSwipe0RequestSelectApplication(const fnd::Array& apps) {
    PS_onRequestSelectApplication(record({{kKey_Wrapper_ArrayData1, apps}}));
}
void EmvDeviceController::onChipSwipe0RequestPinEntry() { PS_onRequestPinEntry(record()); }
void EmvDeviceController::onChipSwipe0RequestFinalConfirm() { PS_onRequestFinalConfirm(record()); }
void EmvDeviceController::onChipSwipe0RequestCheckServerConnectivity() { PS_onRequestCheckServerConnectivity(record()); }
// The TLV text is passed on whole and unparsed, as it is for reversal and batch data.
void EmvDeviceController::onChipSwipe0RequestOnlineProcess(const std::string& tlv) {
    PS_onRequestOnlineProcess(record({{kKey_Wrapper_StringData1, tlv}}));
}
void EmvDeviceController::onChipSwipe0ReturnReversalData(const std::string& tlv) {
    PS_onReturnReversalData(record({{kKey_Wrapper_StringData1, tlv}}));
}
void EmvDeviceController::onChipSwipe0ReturnBatchData(const std::string& tlv) {
    PS_onReturnBatchData(record({{kKey_Wrapper_StringData1, tlv}}));
}
void EmvDeviceController::onChipSwipe0RequestVerifyID(const std::string& data) {
    PS_onRequestVerifyID(record({{kKey_Wrapper_StringData1, data}}));
}
void EmvDeviceController::onChipSwipe0ReturnTransactionResult(int result, const fnd::Dictionary& data) {
    PS_onReturnTransactionResult(record({{kKey_Wrapper_EnumValue1, result}, {kKey_Wrapper_DictData, data}}));
}
void EmvDeviceController::onChipSwipe0Interrupted() { PS_onAudioInterrupted(record()); }
void EmvDeviceController::onChipSwipe0NoDeviceDetected() { PS_onAudioNoDeviceDetected(record()); }
void EmvDeviceController::onChipSwipe0DevicePlugged() { PS_onAudioPlugged(record()); }
void EmvDeviceController::onChipSwipe0DeviceUnplugged() { PS_onAudioUnplugged(record()); }
// The KSN goes into the first string slot and the ATR into the second. Both are plain strings, so
// swapping them would compile and show up only in the receiver. The ZazuDad0 callback comes
// through here too.
void EmvDeviceController::onChipSwipe0ReturnPowerOnIccResult(bool ok, const std::string& ksn, const std::string& atr,
                                                             int atrLength) {
    PS_onReturnPowerOnIccResult(record({{kKey_Wrapper_BoolStatus1, ok}, {kKey_Wrapper_StringData1, ksn},
                                        {kKey_Wrapper_StringData2, atr}, {kKey_Wrapper_IntValue1, atrLength}}));
}
void EmvDeviceController::onChipSwipe0ReturnPowerOffIccResult(bool ok) {
    PS_onReturnPowerOffIccResult(record({{kKey_Wrapper_BoolStatus1, ok}}));
}
// The 5 in the enum slot tells this answer from the padded one below, which carries 6; both arrive
// at PS_onReturnApduResult.
void EmvDeviceController::onChipSwipe0ReturnApduResult(bool ok, const std::string& apdu, int length) {
    PS_onReturnApduResult(record({{kKey_Wrapper_BoolStatus1, ok}, {kKey_Wrapper_StringData1, apdu},
                                  {kKey_Wrapper_IntValue1, length}, {kKey_Wrapper_EnumValue1, 5}}));
}
// This form is given no length, so the record has no kKey_Wrapper_IntValue1, and a receiver must
// look at the enum value before counting on that key.
void EmvDeviceController::onChipSwipe0ReturnApduResultWithPkcs7Padding(bool ok, const std::string& apdu) {
    PS_onReturnApduResult(
        record({{kKey_Wrapper_BoolStatus1, ok}, {kKey_Wrapper_StringData1, apdu}, {kKey_Wrapper_EnumValue1, 6}}));
}
void EmvDeviceController::onChipSwipe0ReturnTarvoExchangeApduResult(const std::string& response) {
    PS_onReturnTarvoExchangeApduResult(record({{kKey_Wrapper_StringData1, response}}));
}
void EmvDeviceController::onChipSwipe0ReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& results) {
    PS_onReturnTarvoBatchExchangeApduResult(record({{kKey_Wrapper_DictData, results}}));
}
// The encrypted PIN block is the first string and the KSN the second, the same payload-then-KSN
// order as in the encrypted data result below.
void EmvDeviceController::onChipSwipe0ReturnEncryptPinResult(const std::string& epb, const std::string& ksn) {
    PS_onReturnEncryptPinResult(record({{kKey_Wrapper_StringData1, epb}, {kKey_Wrapper_StringData2, ksn}}));
}
void EmvDeviceController::onChipSwipe0ReturnEncryptDataResult(const std::string& data, const std::string& ksn) {
    PS_onReturnEncryptDataResult(record({{kKey_Wrapper_StringData1, data}, {kKey_Wrapper_StringData2, ksn}}));
}
void EmvDeviceController::onChipSwipe0ReturnPowerOnNfcResult(bool ok, const std::string& response, int length) {
    PS_onReturnPowerOnNfcResult(
        record({{kKey_Wrapper_BoolStatus1, ok}, {kKey_Wrapper_StringData1, response}, {kKey_Wrapper_IntValue1, length}}));
}
void EmvDeviceController::onChipSwipe0ReturnPowerOffNfcResult(bool ok) {
    PS_onReturnPowerOffNfcResult(record({{kKey_Wrapper_BoolStatus1, ok}}));
}
// The first enum slot holds a fixed 5 and the reader's result moves to the second, unlike the card
// check, where the result is in the first.
void EmvDeviceController::onChipSwipe0ReturnNfcDataResult(int result, const std::string& data, int length) {
    PS_onReturnNfcDataResult(record({{kKey_Wrapper_EnumValue1, 5}, {kKey_Wrapper_EnumValue2, result},
                                     {kKey_Wrapper_StringData1, data}, {kKey_Wrapper_IntValue1, length}}));
}
void EmvDeviceController::onChipSwipe0ReturnFelicaCardDataResult(int result, const std::string& data) {
    // Same form as the contactless data result: the fixed 5, then the reader's result.
    PS_onReturnNfcFelicaDataResult(
        record({{kKey_Wrapper_EnumValue1, 5}, {kKey_Wrapper_EnumValue2, result}, {kKey_Wrapper_StringData1, data}}));
}
void EmvDeviceController::onChipSwipe0ReturnEmvCardDataResult(const std::string& tlv) {
    PS_onReturnEmvCardDataResult(record({{kKey_Wrapper_StringData1, tlv}}));
}
// This core delivers the card number in a callback of its own. For ZazuDad0 the number has to be
// picked out of the card data, in onZazuDad0ReturnEmvCardDataResult.
void EmvDeviceController::onChipSwipe0ReturnEmvCardNumber(const std::string& number) {
    PS_onReturnEmvCardNumber(record({{kKey_Wrapper_StringData1, number}}));
}
void EmvDeviceController::onChipSwipe0ReturnReadTerminalSettingResult(int result, const std::string& value) {
    PS_onReturnReadTerminalSettingResult(record({{kKey_Wrapper_EnumValue1, result}, {kKey_Wrapper_StringData1, value}}));
}
void EmvDeviceController::onChipSwipe0ReturnUpdateTerminalSettingResult(int result) {
    PS_onReturnUpdateTerminalSettingResult(record({{kKey_Wrapper_EnumValue1, result}}));
}
void EmvDeviceController::onChipSwipe0ReturnCAPKList(const fnd::Array& list) {
    PS_onReturnCAPKList(record({{kKey_Wrapper_ArrayData1, list}}));
}
// The key object is handed on whole under kKey_Wrapper_NSObject rather than unpacked into a
// dictionary.
void EmvDeviceController::onChipSwipe0ReturnCAPKDetail(const std::shared_ptr<fnd::Object>& capk) {
    PS_onReturnCAPKDetail(record({{kKey_Wrapper_NSObject, fnd::Value(capk)}}));
}
void EmvDeviceController::onChipSwipe0ReturnCAPKLocation(const std::string& location) {
    PS_onReturnCAPKLocation(record({{kKey_Wrapper_StringData1, location}}));
}
void EmvDeviceController::onChipSwipe0ReturnUpdateCAPKResult(bool ok) {
    PS_onReturnUpdateCAPKResult(record({{kKey_Wrapper_BoolStatus1, ok}}));
}
// The reports come as a dictionary and go into the dictionary slot, whereas the CAPK list above is
// an array and uses the array slot.
void EmvDeviceController::onChipSwipe0ReturnEmvReportList(const fnd::Dictionary& reports) {
    PS_onReturnEmvReportList(record({{kKey_Wrapper_DictData, reports}}));
}
void EmvDeviceController::onChipSwipe0ReturnEmvReport(const std::string& report) {
    PS_onReturnEmvReport(record({{kKey_Wrapper_StringData1, report}}));
}
// Debug messages from the core end here; no record is built and no PS_ method is called.
void EmvDeviceController::onChipSwipe0ReturnDebugMessage(const std::string&) {}

// ===== ZazuDad0 callbacks =====

void EmvDeviceController::onZazuDad0BatteryLow(int s) { PS_onBatteryLow(record({{kKey_Wrapper_EnumValue1, s}})); }
void EmvDeviceController::onZazuDad0Error(int type, const std::string& m) {
    PS_onError(record({{kKey_Wrapper_EnumValue1, type}, {kKey_Wrapper_StringData1, m}}));
}
void EmvDeviceController::onZazuDad0ReturnDeviceInfo(const fnd::Dictionary& info) {
    // Device info may have been requested for the OTA controller rather than for the usual
    // callback. The marker kept with the command data tells the two apart, and any other marker
    // value takes the normal path below.
    if (cmdTempData()->allCommandData(kKey_AllCommandData_getDeviceInfoType).stringValue() == "getDeviceInfo_OTA") {
        // Cleared before the answer is delivered, so the next device info takes the normal path. A
        // marker set again during receiveOTAResponse() would also survive, which clearing
        // afterwards would not allow.
        cmdTempData()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "");
        // The cast gives null when there is no OTA controller or it lacks this capability. The
        // answer is then dropped, and the return below still keeps it from PS_onReturnDeviceInfo.
        if (auto ota = std::dynamic_pointer_cast<EmvDevice_OTAControllerCapability>(getOTAController()))
            ota->receiveOTAResponse({{"deviceInfoDict", info}, {"isTlvCommandFormat", false}});
        return;
    }
    PS_onReturnDeviceInfo(record({{kKey_Wrapper_DictData, info}}));
}
void EmvDeviceController::onZazuDad0WaitingForCard(int mode) { PS_onWaitingForCard(record({{kKey_Wrapper_EnumValue1, mode}})); }
void EmvDeviceController::onZazuDad0ReturnCheckCardResult(int result, const fnd::Dictionary& card) {
    PS_onReturnCheckCardResult(record({{kKey_Wrapper_EnumValue1, result}, {kKey_Wrapper_DictData, card}}));
}
void EmvDeviceController::onZazuDad0ReturnCancelCheckCardResult(bool ok) {
    PS_onReturnCancelCheckCardResult(record({{kKey_Wrapper_BoolStatus1, ok}}));
}
void EmvDeviceController::onZazuDad0RequestDisplayText(int text) {
    PS_onRequestDisplayText(record({{kKey_Wrapper_EnumValue1, text}}));
}
void EmvDeviceController::onZazuDad0RequestClearDisplay() { PS_onRequestClearDisplay(record()); }
void EmvDeviceController::onZazuDad0RequestSetAmount() { PS_onRequestSetAmount(record()); }
void EmvDeviceController::onZazuDad0RequestConfirmAmount() { PS_onRequestConfirmAmount(record()); }
void EmvDeviceController::onZazuDad0ReturnAmountConfirmResult(bool ok) {
    PS_onReturnAmountConfirmResult(record({{kKey_Wrapper_BoolStatus1, ok}}));
}
// Spreads the core's named entries over numbered slots: amount first, currency code second,
// cashback third. If cashback reads as nil, the record simply has no kKey_Wrapper_StringData3.
void EmvDeviceController::onZazuDad0ReturnAmount(const fnd::Dictionary& amount) {
    PS_onReturnAmount(record({{kKey_Wrapper_StringData1, amount["amount"]},
                              {kKey_Wrapper_StringData2, amount["currencyCode"]},
                              {kKey_Wrapper_StringData3, amount["cashback"]}}));
}
void EmvDeviceController::onZazuDad0RequestSelectApplication(const fnd::Array& apps) {
    PS_onRequestSelectApplication(record({{kKey_Wrapper_ArrayData1, apps}}));
}
// Sends a fixed 209 in the enum slot, where the ChipSwipe0 request sends an empty record, so the
// receiver can see a difference between the two.
void EmvDeviceController::onZazuDad0RequestPinEntry() { PS_onRequestPinEntry(record({{kKey_Wrapper_EnumValue1, 209}})); }
// The two strings come as pointers so that a missing value, null, differs from an empty one. Each
// value present is stored twice, in its numbered slot and by name in the nested dictionary.
void EmvDeviceController::onZazuDad0ReturnPinEntryResult(int result, const std::string* epb, const std::string* ksn) {
    fnd::Dictionary r = record({{kKey_Wrapper_EnumValue1, result}});
    fnd::Dictionary data;
    if (epb) {
        r.set(kKey_Wrapper_StringData1, *epb);
        data.set("epb", *epb);
    }
    // Tested apart from the PIN block, so a KSN that arrives alone still lands in the second slot
    // and never moves up to the first.
    if (ksn) {
        r.set(kKey_Wrapper_StringData2, *ksn);
        data.set("ksn", *ksn);
    }
    // Set even when both pointers were null, so a receiver finds a dictionary here, possibly an
    // empty one.
    r.set(kKey_Wrapper_DictData, std::move(data));
    PS_onReturnPinEntryResult(std::move(r));
}
void EmvDeviceController::onZazuDad0RequestFinalConfirm() { PS_onRequestFinalConfirm(record()); }
void EmvDeviceController::onZazuDad0RequestCheckServerConnectivity() { PS_onRequestCheckServerConnectivity(record()); }
void EmvDeviceController::onZazuDad0RequestOnlineProcess(const std::string& tlv) {
    PS_onRequestOnlineProcess(record({{kKey_Wrapper_StringData1, tlv}}));
}
void EmvDeviceController::onZazuDad0ReturnReversalData(const std::string& tlv) {
    PS_onReturnReversalData(record({{kKey_Wrapper_StringData1, tlv}}));
}
void EmvDeviceController::onZazuDad0ReturnBatchData(const std::string& tlv) {
    PS_onReturnBatchData(record({{kKey_Wrapper_StringData1, tlv}}));
}
void EmvDeviceController::onZazuDad0RequestVerifyID(const std::string& data) {
    PS_onRequestVerifyID(record({{kKey_Wrapper_StringData1, data}}));
}
void EmvDeviceController::onZazuDad0ReturnTransactionResult(int result, const fnd::Dictionary& data) {
    PS_onReturnTransactionResult(record({{kKey_Wrapper_EnumValue1, result}, {kKey_Wrapper_DictData, data}}));
}
void EmvDeviceController::onZazuDad0Interrupted() { PS_onAudioInterrupted(record()); }
void EmvDeviceController::onZazuDad0NoDeviceDetected() { PS_onAudioNoDeviceDetected(record()); }
void EmvDeviceController::onZazuDad0DevicePlugged() { PS_onAudioPlugged(record()); }
void EmvDeviceController::onZazuDad0DeviceUnplugged() { PS_onAudioUnplugged(record()); }
// Forwards to the ChipSwipe0 callback so that both cores yield the same record. A change to that
// method's keys therefore changes the answers of this core as well, and the same holds for the
// other forwarding callbacks below.
void EmvDeviceController::onZazuDad0ReturnPowerOnIccResult(bool ok, const std::string& ksn, const std::string& atr,
                                                           int atrLength) {
    onChipSwipe0ReturnPowerOnIccResult(ok, ksn, atr, atrLength);
}
void EmvDeviceController::onZazuDad0ReturnPowerOffIccResult(bool ok) { onChipSwipe0ReturnPowerOffIccResult(ok); }
// Through the shared method this answer also carries the enum value 5, and the padded variant
// below carries 6.
void EmvDeviceController::onZazuDad0ReturnApduResult(bool ok, const std::string& apdu, int length) {
    onChipSwipe0ReturnApduResult(ok, apdu, length);
}
void EmvDeviceController::onZazuDad0ReturnApduResultWithPkcs7Padding(bool ok, const std::string& apdu) {
    onChipSwipe0ReturnApduResultWithPkcs7Padding(ok, apdu);
}
void EmvDeviceController::onZazuDad0ReturnTarvoExchangeApduResult(const std::string& response) {
    onChipSwipe0ReturnTarvoExchangeApduResult(response);
}
void EmvDeviceController::onZazuDad0ReturnTarvoBatchExchangeApduResult(const fnd::Dictionary& results) {
    onChipSwipe0ReturnTarvoBatchExchangeApduResult(results);
}
void EmvDeviceController::onZazuDad0ReturnEncryptDataResult(const std::string& data, const std::string& ksn) {
    onChipSwipe0ReturnEncryptDataResult(data, ksn);
}
void EmvDeviceController::onZazuDad0ReturnEmvCardDataResult(const std::string& tlv) {
    // One callback serves two requests. Without the card number flag the TLV text goes on
    // untouched; with it, only the number taken from the data is reported. The flag is read here
    // but not reset.
    if (!cmdTempData()->allCommandData(kKey_AllCommandData_IsGetEmvCardNumber).boolValue()) {
        PS_onReturnEmvCardDataResult(record({{kKey_Wrapper_StringData1, tlv}}));
        return;
    }
    const fnd::Dictionary tags = GA_DataConversions::convertTlvHexStringToDict(tlv);
    // Taken as a copy, since the padding is cut from it in place.
    std::string number = tags["C4"].stringValue();
    // The masked PAN is padded to whole bytes with a trailing "F".
    if (number.size() >= 2 && number.back() == 'F') number.pop_back();
    // Called whatever the tag held, so the request gets its answer even when the number is empty.
    PS_onReturnEmvCardNumber(record({{kKey_Wrapper_StringData1, number}}));
}
void EmvDeviceController::onZazuDad0ReturnReadTerminalSettingResult(int result, const std::string& value) {
    onChipSwipe0ReturnReadTerminalSettingResult(result, value);
}
void EmvDeviceController::onZazuDad0ReturnUpdateTerminalSettingResult(int result) {
    onChipSwipe0ReturnUpdateTerminalSettingResult(result);
}
void EmvDeviceController::onZazuDad0ReturnCAPKList(const fnd::Array& list) { onChipSwipe0ReturnCAPKList(list); }
void EmvDeviceController::onZazuDad0ReturnCAPKDetail(const std::shared_ptr<fnd::Object>& capk) {
    onChipSwipe0ReturnCAPKDetail(capk);
}
void EmvDeviceController::onZazuDad0ReturnCAPKLocation(const std::string& location) {
    onChipSwipe0ReturnCAPKLocation(location);
}
void EmvDeviceController::onZazuDad0ReturnUpdateCAPKResult(bool ok) { onChipSwipe0ReturnUpdateCAPKResult(ok); }
void EmvDeviceController::onZazuDad0ReturnEmvReportList(const fnd::Dictionary& reports) {
    onChipSwipe0ReturnEmvReportList(reports);
}
void EmvDeviceController::onZazuDad0ReturnEmvReport(const std::string& report) { onChipSwipe0ReturnEmvReport(report); }
void EmvDeviceController::onZazuDad0ReturnEnableInputAmountResult(bool ok) {
    PS_onReturnEnableInputAmountResult(record({{kKey_Wrapper_BoolStatus1, ok}}));
}
void EmvDeviceController::onZazuDad0ReturnDisableInputAmountResult(bool ok) {
    PS_onReturnDisableInputAmountResult(record({{kKey_Wrapper_BoolStatus1, ok}}));
}
void EmvDeviceController::onZazuDad0ReturnPhoneNumber(int result, const std::string& number) {
    PS_onReturnPhoneNumber(record({{kKey_Wrapper_EnumValue1, result}, {kKey_Wrapper_StringData1, number}}));
}
// The core's dictionary goes on as it is, under the core's own keys and not the kKey_Wrapper_
// ones. The key exchange result below is passed the same way.
void EmvDeviceController::onZazuDad0ReturnInjectSessionKeyResult(const fnd::Dictionary& r) {
    PS_onReturnInjectSessionKeyResult(r);
}
void EmvDeviceController::onZazuDad0ReturnKeyExchangeResult(const fnd::Dictionary& r) { PS_onReturnKeyExchangeResult(r); }
// The number of the print data goes into the integer slot and the reprint flag into the boolean
// one.
void EmvDeviceController::onZazuDad0RequestPrintData(int printDataNo, bool isReprint) {
    PS_onRequestPrintData(record({{kKey_Wrapper_IntValue1, printDataNo}, {kKey_Wrapper_BoolStatus1, isReprint}}));
}
void EmvDeviceController::onZazuDad0ReturnPrintResult(int result) {
    PS_onReturnPrintResult(record({{kKey_Wrapper_EnumValue1, result}}));
}
void EmvDeviceController::onZazuDad0PrintDataEnd() { PS_onPrintDataEnd(record()); }
void EmvDeviceController::onZazuDad0BTv2Connected() { PS_onBTv2Connected(record()); }
void EmvDeviceController::onZazuDad0BTv4DeviceListRefresh(const fnd::Array& devices) {
    PS_onBTv4DeviceListRefresh(record({{kKey_Wrapper_ArrayData1, devices}}));
}
// The object the core passes is ignored. The record carries the peripheral the engine holds as
// connected, so the receiver gets the engine's own object.
void EmvDeviceController::onZazuDad0BTv4Connected(const std::shared_ptr<fnd::Object>&) {
    PS_onBTv4Connected(record({{kKey_Wrapper_NSObject, fnd::Value(engine()->getConnectedPeripheral())}}));
}
// The form without an object reports nothing; the connection is announced by the overload above.
void EmvDeviceController::onZazuDad0BTv4Connected() {}
void EmvDeviceController::onZazuDad0BTv4Disconnected() {
    // Besides the empty record this call takes a flag and the name of this callback, which tells
    // the receiver where the disconnect came from.
    PS_onBTv4Disconnected(record(), true, "onZazuDad0BTv4Disconnected");
}
void EmvDeviceController::onZazuDad0BTv4ScanTimeout() { PS_onBTv4ScanTimeout(record()); }
void EmvDeviceController::onZazuDad0BTv4ConnectTimeout() { PS_onBTv4ConnectTimeout(record()); }
void EmvDeviceController::onZazuDad0RequestEnableBluetoothInSettings() { PS_onRequestEnableBluetoothInSettings(record()); }
// Dropped, like the debug messages of the ChipSwipe0 core.
void EmvDeviceController::onZazuDad0ReturnDebugMessage(const std::string&) {}

}  // namespace zenta
