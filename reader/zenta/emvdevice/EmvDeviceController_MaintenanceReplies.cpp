// The replies that answer the device, data, key, printing and maintenance commands: each fills a callback
// record from the reply's tags and reports it 0.12 s later; the print pull, the batch pass-through and the
// master-key steps send their next command themselves.
#include "platform/foundation/Format.h"
#include "platform/foundation/Text.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

namespace {

constexpr int kPrinterStatusAbsent = 183;
constexpr int kSettingStatusUnknown = 190;
constexpr char kTarvoExchange[] = "HostCmd_tarvoExchangeApdu_0x8234";

// The reply's tags, read by the value rules of this family.
class ReplyTags {
public:
    explicit ReplyTags(const fnd::Dictionary& tlv) : tlv_(tlv) {}
    bool has(std::string_view tag) const { return tlv_.find(tag) != nullptr; }
    // The tag's hex text; empty when absent.
    std::string hex(std::string_view tag) const { return tlv_[tag].stringValue(); }
    // DE-style status: "00" is YES; an absent tag gives `absent`.
    bool status(std::string_view tag, bool absent) const { return has(tag) ? hex(tag) == "00" : absent; }
    int intHex(std::string_view tag) const { return int(GA_DataConversions::hexStringToInt(hex(tag))); }
    int intDecimal(std::string_view tag) const { return fnd::text::intValue(hex(tag)); }
    // Writes the tag's hex text under `key` when the tag is present.
    void copy(fnd::Dictionary& out, std::string_view tag, std::string key) const {
        if (has(tag)) out.set(std::move(key), hex(tag));
    }
    void copyStatus(fnd::Dictionary& out, std::string_view tag = "DE") const {
        if (has(tag)) out.set(kKey_Wrapper_BoolStatus1, status(tag, false));
    }
    void copyDecimal(fnd::Dictionary& out, std::string_view tag, std::string key) const {
        if (has(tag)) out.set(std::move(key), intDecimal(tag));
    }

private:
    const fnd::Dictionary& tlv_;
};

// Printer status of DF52: "00" 183 ... "03" 186, other 187, absent 183.
int printerStatus(const EmvDeviceController& core, const ReplyTags& tags) {
    return tags.has("DF52") ? core.getPrinterStatus_DF52(tags.hex("DF52")) : kPrinterStatusAbsent;
}

}  // namespace

bool EmvDeviceController::decodeMaintenanceReply(const std::string& name, const fnd::Dictionary& tlv,
                                                 const fnd::Bytes& replyData) {
    using C = EmvDeviceController;
    const ReplyTags tags(tlv);
    auto data = cmdTempData();
    fnd::Dictionary record;
    auto report = [&](void (C::*reporter)(fnd::Dictionary), const char* reporterName) {
        reportAfterDelay(reporter, reporterName, record);
    };
    auto df822dMessage = [&] {
        std::optional<std::string> additional;
        if (tags.has("DF827C")) additional = tags.hex("DF827C");
        return getStringTagValue_DF822D_InvalidInputErrorStatus(tags.hex("DF822D"), additional);
    };

    // --- Device information and presence ---
    if (name == "DeviceResult_GetDeviceInfo_0x0001") {
        const std::string type = data->allCommandData(kKey_AllCommandData_getDeviceInfoType).stringValue();
        data->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "");
        if (type == "isDeviceHere") {
            record.set(kKey_Wrapper_BoolStatus1, true);
            report(&C::PS_onReturnDeviceHere, "PS_onReturnDeviceHere:");
        } else if (type == "getDeviceInfo") {
            record.set(kKey_Wrapper_DictData, Utility_getDeviceInfoDict(tlv));
            report(&C::PS_onReturnDeviceInfo, "PS_onReturnDeviceInfo:");
        } else if (type == "getDeviceInfo_OTA") {
            const fnd::Dictionary info = Utility_getDeviceInfoDict(tlv);
            if (auto* ota = dynamic_cast<EmvDevice_OTAControllerCapability*>(data->OTAController().get()))
                ota->receiveOTAResponse(fnd::Dictionary{{"deviceInfoDict", info}, {"isTlvCommandFormat", true}});
        } else {
            report(&C::PS_onReturnDeviceInfo, "PS_onReturnDeviceInfo:");
        }
        return true;
    }

    // --- Simple results ---
    if (name == "DeviceResult_GetKsn_0x0239") {
        fnd::Dictionary ksn;
        tags.copy(ksn, "DF05", "pinKsn");
        tags.copy(ksn, "DF06", "emvKsn");
        tags.copy(ksn, "DF07", "trackKsn");
        tags.copy(ksn, "DF08", "macKsn");
        tags.copy(ksn, "DF31", "csn");
        tags.copy(ksn, "D8", "uid");
        record.set(kKey_Wrapper_DictData, ksn);
        report(&C::PS_onReturnKsn, "PS_onReturnKsn:");
        return true;
    }
    if (name == "DeviceResult_GetEmvCardBalance_0x0276") {
        record.set(kKey_Wrapper_StringData1, tags.hex("DF7E"));
        report(&C::PS_onReturnEmvCardBalance, "PS_onReturnEmvCardBalance:");
        return true;
    }
    if (name == "DeviceResult_APDU_PowerOnIcc_0x0251") {
        tags.copyStatus(record);
        tags.copyDecimal(record, "DF42", kKey_Wrapper_IntValue1);
        // The KSN first and the ATR second, as every reporter of this result orders them.
        tags.copy(record, "DF06", kKey_Wrapper_StringData1);
        tags.copy(record, "DF13", kKey_Wrapper_StringData2);
        tags.copy(record, "CD", kKey_Wrapper_EncryptionMethod);
        report(&C::PS_onReturnPowerOnIccResult, "PS_onReturnPowerOnIccResult:");
        return true;
    }
    if (name == "DeviceResult_APDU_PowerOffIcc_0x0253" || name == "DeviceResult_NFC_PowerOffNfc_0x0263") {
        tags.copyStatus(record);
        if (name == "DeviceResult_APDU_PowerOffIcc_0x0253") report(&C::PS_onReturnPowerOffIccResult, "PS_onReturnPowerOffIccResult:");
        else report(&C::PS_onReturnPowerOffNfcResult, "PS_onReturnPowerOffNfcResult:");
        return true;
    }
    if (name == "DeviceResult_APDU_ExchangeCommand_0x0255" || name == "DeviceResult_NFC_ExchangeCommand_0x0265") {
        const bool contact = name == "DeviceResult_APDU_ExchangeCommand_0x0255";
        tags.copyStatus(record);
        tags.copy(record, contact ? "DF15" : "DF18", kKey_Wrapper_StringData1);
        tags.copyDecimal(record, "DF43", kKey_Wrapper_IntValue1);
        if (contact) report(&C::PS_onReturnApduResult, "PS_onReturnApduResult:");
        else report(&C::PS_onReturnNfcDataResult, "PS_onReturnNfcDataResult:");
        return true;
    }
    if (name == "DeviceResult_NFC_PowerOnNfc_0x0261") {
        tags.copyStatus(record);
        tags.copyDecimal(record, "DF42", kKey_Wrapper_IntValue1);
        tags.copy(record, "DF16", kKey_Wrapper_StringData1);
        tags.copy(record, "DF06", kKey_Wrapper_StringData2);
        report(&C::PS_onReturnPowerOnNfcResult, "PS_onReturnPowerOnNfcResult:");
        return true;
    }

    // --- Encryption by the reader ---
    if (name == "DeviceResult_EncryptPin_0x0237") {
        fnd::Dictionary result;
        tags.copy(result, "CE", "epb");
        tags.copy(result, "DF05", "ksn");
        tags.copy(result, "DF5C", "encWorkingKey");
        tags.copy(result, "CA", "randomNumber");
        if (tags.has("DF822D")) result.set("errorMessage", df822dMessage());
        record.set(kKey_Wrapper_DictData, result);
        tags.copy(record, "CE", kKey_Wrapper_StringData1);
        tags.copy(record, "DF05", kKey_Wrapper_StringData2);
        report(&C::PS_onReturnEncryptPinResult, "PS_onReturnEncryptPinResult:");
        return true;
    }
    if (name == "DeviceResult_EncryptData_0x0112") {
        fnd::Dictionary result;
        if (tags.has("DE")) {
            result.set("isSuccess", tags.status("DE", false));
            tags.copyStatus(record);
            if (tags.has("DF822D")) result.set("errorMessage", df822dMessage());
        }
        tags.copy(result, "DF1F", "encData");
        tags.copy(record, "DF1F", kKey_Wrapper_StringData1);
        tags.copy(result, "DF06", "ksn");
        tags.copy(record, "DF06", kKey_Wrapper_StringData2);
        tags.copy(result, "DF0B", "mac");
        tags.copy(result, "CA", "randomNumber");
        record.set(kKey_Wrapper_DictData, result);
        report(&C::PS_onReturnEncryptDataResult, "PS_onReturnEncryptDataResult:");
        return true;
    }
    if (name == "DeviceAck_HostRequestEnableBluetooth_0x0033") {
        record.set(kKey_Wrapper_BoolStatus1, tags.status("DE", true));
        if (data->isEnableBluetoothByAudio())
            report(&C::PS_onReturnEnableBluetoothByAudioResult, "PS_onReturnEnableBluetoothByAudioResult:");
        else
            report(&C::PS_onReturnDisableBluetoothByAudioResult, "PS_onReturnDisableBluetoothByAudioResult:");
        return true;
    }

    // --- CAPK and EMV reports ---
    const std::string dataHex = fnd::toHex(replyData);
    if (name == "DeviceResult_CAPK_getCAPKList_0x0281") {
        record.set(kKey_Wrapper_ArrayData1, CAPKUtility_getCAPKListArray(dataHex));
        report(&C::PS_onReturnCAPKList, "PS_onReturnCAPKList:");
        return true;
    }
    if (name == "DeviceResult_CAPK_getCAPKDetail_0x0283") {
        record.set(kKey_Wrapper_NSObject, CAPKUtility_getCAPKListDetailObject(dataHex));
        report(&C::PS_onReturnCAPKDetail, "PS_onReturnCAPKDetail:");
        return true;
    }
    if (name == "DeviceResult_CAPK_findCAPKLocation_0x0285") {
        record.set(kKey_Wrapper_StringData1, CAPKUtility_findCAPKLocationString(dataHex));
        report(&C::PS_onReturnCAPKLocation, "PS_onReturnCAPKLocation:");
        return true;
    }
    if (name == "DeviceResult_CAPK_updateCAPK_0x0287") {
        record.set(kKey_Wrapper_BoolStatus1, tags.status("DE", true));
        report(&C::PS_onReturnUpdateCAPKResult, "PS_onReturnUpdateCAPKResult:");
        return true;
    }
    if (name == "DeviceResult_CAPK_getEmvReportList_0x0289") {
        record.set(kKey_Wrapper_DictData, EmvReportUtility_getEmvReportDict(dataHex));
        report(&C::PS_onReturnEmvReportList, "PS_onReturnEmvReportList:");
        return true;
    }
    if (name == "DeviceResult_CAPK_getEmvReport_0x028B") {
        record.set(kKey_Wrapper_StringData1, dataHex);
        report(&C::PS_onReturnEmvReport, "PS_onReturnEmvReport:");
        return true;
    }

    // --- Card data and logs ---
    if (name == "DeviceResult_GetEmvCardData_0x0230") {
        const std::string cardData = tags.hex("DF46");
        if (!data->allCommandData(kKey_AllCommandData_IsGetEmvCardNumber).boolValue()) {
            record.set(kKey_Wrapper_StringData1, cardData);
            report(&C::PS_onReturnEmvCardDataResult, "PS_onReturnEmvCardDataResult:");
            return true;
        }
        std::string number = GA_DataConversions::convertTlvHexStringToDict(cardData)["C4"].stringValue();
        if (number.size() >= 2 && number.back() == 'F') number.pop_back();
        record.set(kKey_Wrapper_StringData1, number);
        report(&C::PS_onReturnEmvCardNumber, "PS_onReturnEmvCardNumber:");
        return true;
    }
    if (name == "DeviceResult_GetEmvTransactionLog_0x027A" || name == "DeviceResult_GetEmvLoadLog_0x027E") {
        const std::string entry = tags.hex("DF7F");
        fnd::Array log = data->emvTransactionLogResultArray();
        if (!entry.empty()) {
            log.push_back(entry);
            data->setEmvTransactionLogResultArray(std::move(log));
            startNewTimer(5.0, 0, false, name);
            return true;
        }
        record.set(kKey_Wrapper_ArrayData1, log);
        if (name == "DeviceResult_GetEmvTransactionLog_0x027A") report(&C::PS_onReturnEmvTransactionLog, "PS_onReturnEmvTransactionLog:");
        else report(&C::PS_onReturnEmvLoadLog, "PS_onReturnEmvLoadLog:");
        return true;
    }
    if (name == "DeviceResult_GetPhoneNumber_0x023C") {
        const int status = tags.has("DF56") ? tags.intHex("DF56") : -1;
        record.set(kKey_Wrapper_EnumValue1, status >= 0 && status <= 4 ? 193 + status : 196);
        if (tags.has("DF2D")) {
            // Each ASCII digit byte 3x gives its digit x: the characters at the odd positions.
            const std::string hex = tags.hex("DF2D");
            std::string digits;
            for (size_t i = 1; i < hex.size(); i += 2) digits.push_back(hex[i]);
            record.set(kKey_Wrapper_StringData1, digits);
        }
        report(&C::PS_onReturnPhoneNumber, "PS_onReturnPhoneNumber:");
        return true;
    }

    // --- Keys ---
    if (name == "DeviceResult_InjectKey_0x0037" || name == "DeviceResult_KeyExchange_0x0035") {
        fnd::Dictionary result;
        result.set("data", tags.hex("DF827E"));
        const std::string message = GA_DataConversions::hexStringToAscii(tags.hex("DF827F"));
        if (!message.empty()) result.set("errorMessage", message);
        record.set(kKey_Wrapper_BoolStatus1, tags.status("DE", true));
        record.set(kKey_Wrapper_DictData, result);
        if (name == "DeviceResult_InjectKey_0x0037") report(&C::PS_onReturnInjectMasterKeyResult, "PS_onReturnInjectMasterKeyResult:");
        else report(&C::PS_onReturnKeyExchangeResult, "PS_onReturnKeyExchangeResult:");
        return true;
    }
    if (name == "DeviceResult_InjectSessionKey_0x0307") {
        const bool ok = tags.status("DE", false);
        fnd::Dictionary result;
        result.set("isSuccess", ok);
        if (tags.has("DE") && !ok) result.set("errorMessage", "Failed to inject session key");
        record.set(kKey_Wrapper_DictData, result);
        record.set(kKey_Wrapper_BoolStatus1, ok);
        report(&C::PS_onReturnInjectSessionKeyResult, "PS_onReturnInjectSessionKeyResult:");
        return true;
    }
    struct MasterKeyStep {
        const char* reply;
        void (C::*next)(const fnd::Dictionary&);
        const char* failure;
    };
    static const MasterKeyStep kMasterKeySteps[] = {
        {"DeviceResult_InjectMasterKey_SetTSK_0x0C33", &C::injectMasterKey_SetTKEK_Internal, "Failed to set TSK."},
        {"DeviceResult_InjectMasterKey_SetTKEK_0x0C37", &C::injectMasterKey_SetTCMACK_Internal, "Failed to set TKEK."},
        {"DeviceResult_InjectMasterKey_SetTCMACK_0x0C3B", &C::injectMasterKey_InjectKeybundle_Internal, "Failed to set TCMACK."},
        {"DeviceResult_InjectMasterKey_InjectKeybundle_0x0C3F", nullptr, "Failed to inject key bundle."},
    };
    for (const auto& step : kMasterKeySteps) {
        if (name != step.reply) continue;
        const bool done = dataHex == "00";
        if (!step.next) data->setInjectMasterKeyInputDict({});
        if (done && step.next) {
            (this->*step.next)(data->injectMasterKeyInputDict());
            return true;
        }
        record.set(kKey_Wrapper_DictData, done ? fnd::Dictionary() : fnd::Dictionary{{"errorMessage", step.failure}});
        record.set(kKey_Wrapper_BoolStatus1, done);
        report(&C::PS_onReturnInjectMasterKeyResult, "PS_onReturnInjectMasterKeyResult:");
        return true;
    }

    // --- Terminal settings ---
    if (name == "DeviceResult_ReadTerminalSetting_0x0271" || name == "DeviceResult_UpdateTerminalSetting_0x0273") {
        const bool read = name == "DeviceResult_ReadTerminalSetting_0x0271";
        const char* tag = read ? "DF54" : "DF55";
        static const std::vector<int> kReadStatus = {188, 190, 191, 192};
        static const std::vector<int> kUpdateStatus = {188, 190, 191, 189, 192};
        const std::vector<int>& statuses = read ? kReadStatus : kUpdateStatus;
        int status = kSettingStatusUnknown;
        if (tags.has(tag)) {
            const uint32_t value = GA_DataConversions::hexStringToInt(tags.hex(tag));
            if (value < statuses.size()) {
                status = statuses[value];
            } else {
                reportAfterDelay(&C::PS_onError, "PS_onError:",
                                 makeErrorRecord(GlobalEmvEnum::ErrorType_UnknownCommandStatus,
                                                 fnd::format("ErrorType_UnknownCommandStatus %@(%@)", tag, tags.hex(tag))));
            }
        }
        record.set(kKey_Wrapper_EnumValue1, status);
        if (read) {
            record.set(kKey_Wrapper_StringData1, tags.hex("E0"));
            report(&C::PS_onReturnReadTerminalSettingResult, "PS_onReturnReadTerminalSettingResult:");
        } else {
            report(&C::PS_onReturnUpdateTerminalSettingResult, "PS_onReturnUpdateTerminalSettingResult:");
        }
        return true;
    }

    // --- Pass-through APDU, single and batch ---
    if (name == "DeviceResult_tarvoExchangeApdu_0x0235") {
        const std::string response = tags.hex("DF2C");
        tags.copy(record, "DF2C", kKey_Wrapper_StringData1);
        const fnd::Value key = data->currKeyOfSentBatch();
        if (key.isNil()) {
            report(&C::PS_onReturnTarvoExchangeApduResult, "PS_onReturnTarvoExchangeApduResult:");
            return true;
        }
        const int received = data->currNumOfReceicedBatch() + 1;
        data->setCurrNumOfReceicedBatch(received);
        fnd::Dictionary results = data->batchResponseResultDict();
        results.set(key.stringValue(), response);
        data->setBatchResponseResultDict(results);
        data->setCurrKeyOfSentBatch(fnd::Value());
        if (received == data->totalNumberOfBatch()) {
            record.set(kKey_Wrapper_DictData, results);
            data->clearTarvoBatchExApduTempData();
            report(&C::PS_onReturnTarvoBatchExchangeApduResult, "PS_onReturnTarvoBatchExchangeApduResult:");
        } else {
            sendOneTarvoBatchApduCommand(kTarvoExchange);
        }
        return true;
    }

    // --- Printing ---
    if (name == "DeviceAck_StartPrintMode_0x0109") {
        if (tags.has("DF35") && tags.hex("DF35") == "00") {
            report(&C::PS_onPrintDataCancelled, "PS_onPrintDataCancelled:");
            return true;
        }
        record.set(kKey_Wrapper_EnumValue1, printerStatus(*this, tags));
        report(&C::PS_onReturnPrintResult, "PS_onReturnPrintResult:");
        report(&C::PS_onWaitingReprintOrPrintNext, "PS_onWaitingReprintOrPrintNext:");
        return true;
    }
    if (name == "DeviceCmd_DeviceRequestPrintData_0x010A") {
        const bool reprint = tags.hex("DF1A") == "01";
        const int number = tags.intHex("DF1B");
        const int block = tags.intHex("DF8222");
        data->setPrinterCommandData("Printer_printDataNo", number);
        data->setPrinterCommandData("Printer_printDataBlockIndex", block);
        if (block == 0) {
            record.set(kKey_Wrapper_IntValue1, number);
            record.set(kKey_Wrapper_BoolStatus1, reprint);
            if (reprint) data->setPrinterCommandData("Printer_xByteDataStringArray", fnd::Value());
            report(&C::PS_onRequestPrintData, "PS_onRequestPrintData:");
            return true;
        }
        const fnd::Value pieces = data->printerCommandData("Printer_xByteDataStringArray");
        if (size_t(block) >= pieces.count() || !pieces.isArray()) {
            PS_onError(makeErrorRecord(GlobalEmvEnum::ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: 010A index error"));
            return true;
        }
        sendPrintData_Internal(fnd::Dictionary{
            {kKey_Wrapper_NSDataData, GA_DataConversions::hexStringToBytes(pieces[size_t(block)].stringValue())},
            {kKey_Wrapper_IntValue1, block},
            {kKey_Wrapper_IntValue2, int(pieces.count()) - 1}});
        return true;
    }
    if (name == "DeviceCmd_PrintResult_0x010C") {
        record.set(kKey_Wrapper_EnumValue1, printerStatus(*this, tags));
        report(&C::PS_onReturnPrintResult, "PS_onReturnPrintResult:");
        return true;
    }
    if (name == "DeviceCmd_PrintDataEnd_0x0118") {
        clearPrintModeDict();
        if (!tags.has("DF8216")) return true;
        if (tags.hex("DF8216") == "01") report(&C::PS_onPrintDataCancelled, "PS_onPrintDataCancelled:");
        else report(&C::PS_onPrintDataEnd, "PS_onPrintDataEnd:");
        return true;
    }

    // --- Firmware update data ---
    if (name == "DeviceResult_OTA_GenericCmd_0x0301") {
        if (auto* ota = dynamic_cast<EmvDevice_OTAControllerCapability*>(data->OTAController().get()))
            ota->receiveOTAResponse(fnd::Dictionary{{"otaDict_EmvDevice", tlv}, {"isTlvCommandFormat", true}});
        return true;
    }
    return false;
}

}  // namespace zenta
