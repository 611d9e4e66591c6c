// Decisions many parts of the core consult: which engine serves the reader, whether it is a ZazuDad with
// its own keypad, the enum conversion and the record readers; the command record's defaults and the
// firmware-update pass-through.
#include "platform/foundation/Log.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

namespace {
// The receive path stores one of these ids as the product id when it recognises old firmware, and
// it holds its own copies of both strings. The two spellings must stay identical, or the
// comparison below no longer picks the legacy core.
constexpr char kOldFirmwareChipSwipe[] = "ProductID_OldFW_ChipSwipe";
constexpr char kOldFirmwareZazuDad[] = "ProductID_OldFW_ZazuDad";
}  // namespace

// The format is worked out from the stored product id on each call, so it changes as soon as a
// reader is identified. With no id yet, or with one not named here, the answer is the TLV format,
// which is therefore also the format used before identification.
int EmvDeviceController::getApiCoreFormat() const {
    const std::string id = cmdTempData()->getDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID).stringValue();
    if (id == kOldFirmwareChipSwipe) return ApiCoreFormat_ChipSwipe0;
    if (id == kOldFirmwareZazuDad) return ApiCoreFormat_ZazuDad0;
    return ApiCoreFormat_TlvCommandFormat;
}

// Only a nil id counts as unknown; an id stored as empty text would count as known. The receive
// path relies on this to choose between repeating the init and reporting an error.
bool EmvDeviceController::isUnknownProduct() const {
    return cmdTempData()->getDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID).isNil();
}

namespace {
// 1: a ZazuDad with its own keypad; 0: a reader whose PIN is entered on the host; -1: not listed.
int zazuDadRule(const std::string& productID) {
    // This id is compared whole, because its first four characters are "Prod" and match neither
    // prefix list.
    if (productID == kOldFirmwareZazuDad) return 1;
    // The first four characters decide: "0500ABCD" gives "0500" and so 1. An id shorter than four
    // characters gives an empty prefix, which falls through both lists to -1.
    const std::string prefix = productID.size() >= 4 ? productID.substr(0, 4) : std::string();
    for (const char* p : {"0300", "0500", "0900", "0C00", "0D00", "0E00", "0F00"})
        if (prefix == p) return 1;
    for (const char* p : {"0100", "0200", "0700", "0800", "0B00"})
        if (prefix == p) return 0;
    // Unlisted is kept apart from 0 so that each caller can choose its own default for it.
    return -1;
}
}  // namespace

bool EmvDeviceController::isZazuDad() const {
    const std::string id = cmdTempData()->getDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID).stringValue();
    return zazuDadRule(id) == 1;
}

// This is not the opposite of isZazuDad. An unlisted id, an unknown product and the old ChipSwipe
// id all give -1, so isZazuDad is false for them while the PIN source here is still the keypad.
// Only a prefix on the 0 list selects the host.
int EmvDeviceController::getDefaultValueByProductID_pinEntryKeySource() const {
    const std::string id = cmdTempData()->getDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID).stringValue();
    return zazuDadRule(id) == 0 ? GlobalEmvEnum::PinEntrySource_Host : GlobalEmvEnum::PinEntrySource_Keypad;
}

void EmvDeviceController::setCallbackType(const fnd::Value& /*type*/) { cmdTempData()->setCallbackType(1); }

// --- Enum conversion and record readers ---

int EmvDeviceController::convertGlobalEmvEnumToEmvDeviceEnum(const fnd::Dictionary& record, std::string_view keyName) const {
    // The zenta:: qualifier is needed: without it the name would find this member, which hides the
    // free function that does the conversion.
    return zenta::convertGlobalEmvEnumToEmvDeviceEnum(getDictData_GlobalEmvEnum(record, keyName));
}
int EmvDeviceController::getDictData_GlobalEmvEnum(const fnd::Dictionary& record, std::string_view keyName) const {
    return WrapperRecord::getDictData_GlobalEmvEnum(record, keyName);
}
std::string EmvDeviceController::getDictData_StringData(const fnd::Dictionary& record, std::string_view keyName) const {
    return WrapperRecord::getDictData_StringData(record, keyName);
}
fnd::Value EmvDeviceController::getDictData_NSNumberBoolValue(const fnd::Dictionary& record) const {
    return WrapperRecord::getDictData_NSNumberBoolValue(record);
}
bool EmvDeviceController::getDictData_BoolValue(const fnd::Dictionary& record) const {
    return WrapperRecord::getDictData_BoolValue(record);
}
fnd::Value EmvDeviceController::getDictData_NSNumberIntValue(const fnd::Dictionary& record, std::string_view keyName) const {
    return WrapperRecord::getDictData_NSNumberIntValue(record, keyName);
}
int EmvDeviceController::getDictData_IntValue(const fnd::Dictionary& record, std::string_view keyName) const {
    return WrapperRecord::getDictData_IntValue(record, keyName);
}
fnd::Dictionary EmvDeviceController::getDictData_DictData(const fnd::Dictionary& record) const {
    return WrapperRecord::getDictData_DictData(record);
}
fnd::Array EmvDeviceController::getDictData_ArrayData(const fnd::Dictionary& record) const {
    return WrapperRecord::getDictData_ArrayData(record);
}
std::shared_ptr<fnd::Object> EmvDeviceController::getDictData_NSObject(const fnd::Dictionary& record) const {
    return WrapperRecord::getDictData_NSObject(record);
}

// Only the function name "sendApdu" has an effect. Another name is ignored without a report, and
// the result is an empty value either way.
fnd::Value EmvDeviceController::genericEmvDeviceFunction(const fnd::Dictionary& input) {
    if (input[kKey_Wrapper_FunctionName].stringValue() == "sendApdu") sendApdu(input);
    return {};
}

fnd::Value EmvDeviceController::isConnectedBTv2Device() const { return fnd::Value(engine()->isConnectedBTv2Device()); }
fnd::Value EmvDeviceController::isConnectedBTv4Device() const { return fnd::Value(engine()->isConnectedBTv4Device()); }

std::string EmvDeviceController::getCommandNameByCommandID(std::string_view commandID) const {
    return EmvDevice_FormatProtocol::getCommandNameByCommandID(commandID);
}

// --- The command record ---

void EmvDeviceController::resetAllCommandDataDict() {
    auto data = cmdTempData();
    // The record is copied, changed and put back whole, so keys not named here keep their values,
    // while the received data and the block data below are emptied completely.
    fnd::Dictionary record = data->allCommandDataDict();
    record.set("apiCommandName", "");
    record.set("apiCommandID", "");
    record.set("apiCommandData", fnd::Bytes());
    record.set("intChannelStatus", 0);
    record.set("currentBlockIndex", 0);
    record.set("maxBlockIndex", 0);
    record.set("isResend", false);
    record.set("isAudioCommand", false);
    record.set("isRequireChannelEncryption", false);
    data->setAllCommandDataDict(std::move(record));
    data->setAllReceivedDataDict({});
    data->setAllBlockData({});
}

// --- Firmware update ---

std::shared_ptr<fnd::Object> EmvDeviceController::getOTAController() const { return cmdTempData()->OTAController(); }
void EmvDeviceController::setOTAController(std::shared_ptr<fnd::Object> controller) {
    cmdTempData()->setOTAController(std::move(controller));
}

// The keys are tested in order and the first match wins, so a dictionary with "function" is a
// device info request even if it also carries update data. With none of the three keys nothing
// happens.
void EmvDeviceController::sendOTACommand(const fnd::Dictionary& otaDict) {
    if (otaDict.contains("function")) {
        // getDeviceInfo_Internal takes no argument, so the purpose of the request is put into the
        // command record before the call.
        cmdTempData()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "getDeviceInfo_OTA");
        getDeviceInfo_Internal();
    } else if (const fnd::Value* data = otaDict.find("otaData_WP0")) {
        if (auto z = zazuDad0Controller()) z->zazuDad0Ota(*data);
    } else if (otaDict.contains("otaData_EmvDevice")) {
        OTA_Generic_Internal(otaDict);
    }
}

void EmvDeviceController::OTA_Generic_Internal(const fnd::Dictionary& otaDict) {
    const std::string name = "HostCmd_OTA_GenericCmd_0x8300";
    if (!isAllowToSendCommand(name, "OTA_Generic_Internal:", otaDict)) return;
    if (getApiCoreFormat() != ApiCoreFormat_TlvCommandFormat) return;
    // The data is looked up before the reset below, so a call without it leaves the previous
    // command's record as it was.
    const fnd::Value* otaData = otaDict.find("otaData_EmvDevice");
    if (!otaData) {
        fnd::Log::error("EmvDevice", "Error 8300");
        return;
    }
    // The reset has to come before the fields are filled in, since it blanks the id, name and data
    // set next.
    resetAllCommandDataDict();
    auto data = cmdTempData();
    data->setAllCommandData("apiCommandID", EmvDevice_FormatProtocol::getCmdIdByName(name).value_or(""));
    data->setAllCommandData("apiCommandName", name);
    data->setAllCommandData("apiCommandData", otaData->bytes() ? *otaData->bytes() : fnd::Bytes());
    if (const fnd::Value* count = otaDict.find("otaData_resendCount"))
        data->setAllCommandData(kKey_AllCommandData_OTA_resendCount, *count);
    if (const fnd::Value* timeout = otaDict.find("otaData_resendTimeout"))
        data->setAllCommandData(kKey_AllCommandData_OTA_resendTimeout, *timeout);
    // The call passes nothing, so the command and its resend settings must be in the record by
    // now.
    handleSendHugeData();
}

// The cast gives null both when no controller is set and when the one set lacks the capability,
// and in either case the call does nothing.
void EmvDeviceController::forceStopOtaController() {
    if (auto ota = std::dynamic_pointer_cast<EmvDevice_OTAControllerCapability>(getOTAController())) ota->forceStop();
}

void EmvDeviceController::onZazuDad0ReturnOtaResult(const fnd::Value& data) {
    auto ota = std::dynamic_pointer_cast<EmvDevice_OTAControllerCapability>(getOTAController());
    if (!ota) return;
    // The data goes back under the key that sendOTACommand accepts for the legacy core, and the
    // false flag tells the update controller that the answer did not come in the TLV format.
    ota->receiveOTAResponse(fnd::Dictionary{{"otaData_WP0", data}, {"isTlvCommandFormat", false}});
}

}  // namespace zenta
