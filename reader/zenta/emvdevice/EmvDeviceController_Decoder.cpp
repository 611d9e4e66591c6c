// The frame of the reply decoder: the reply's name, the state after it, the host acknowledgement it needs,
// the duplicate filter, the reader's invalid-input status, the init result that identifies the reader,
// and the hand-over to the reply's handler; with the small tag readers the handlers share.
#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "reader/zenta/emvcommon/EmvTlvUtility.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvDeviceController_Reports.h"
#include "reader/zenta/emvdevice/EmvDevice_TlvPayload.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

namespace {

constexpr char kInitResult[] = "DeviceResult_Init_0x5001";
constexpr char kCheckCardResult[] = "DeviceResult_ReturnCheckCardResult_0x0102";

// Whether the command awaiting its answer is a card check, or the host's acknowledgement of its result.
bool cardCheckPending(const std::string& pending) {
    return pending == "HostCmd_CheckCardMode_0x8100" || pending == "HostAck_ReturnCheckCardResult_0x8103";
}

// Whether the reader's message is one of a chip transaction's (ids 0x02..).
bool transactionMessage(const std::string& id) { return id.size() == 4 && id.compare(0, 2, "02") == 0; }

// Whether the command awaiting its answer is the generic cancel of the card check.
bool cancelOfTheCheckPending(const EmvDevice_CmdTempData& data, const std::string& pending) {
    if (pending != "HostCmd_GenericCancel_0x8010") return false;
    EmvDevice_TlvPayload cancel;
    cancel.addHex("DF59", EmvDevice_FormatProtocol::getCmdIdByName("HostCmd_CheckCardMode_0x8100").value_or(""));
    const fnd::Value sent = data.allCommandData("apiCommandData");
    return sent.bytes() && *sent.bytes() == cancel.bytes();
}
constexpr int kDefaultBlockSize = 256;
constexpr int kLargestBlockSize = 65535;
constexpr int kBTv4BlockSize = 100;
constexpr int kBTv2BlockSize = 95;

// Replies the host acknowledges, with their acknowledgement.
constexpr std::pair<const char*, const char*> kHostAcks[] = {
    {"DeviceCmd_RequestDisplayText_0x0008", "HostAck_RequestDisplayTextAck_0x8009"},
    {"DeviceCmd_DeviceRequestCard_0x023E", "HostAck_DeviceRequestCard_0x823F"},
    {"DeviceResult_GetEmvCardData_0x0230", "HostAck_GetEmvCardData_0x8231"},
    {"DeviceResult_GetEmvCardBalance_0x0276", "HostAck_GetEmvCardBalance_0x8277"},
    {"DeviceResult_GetEmvTransactionLog_0x027A", "HostAck_GetEmvTransactionLog_0x827B"},
    {"DeviceResult_GetEmvLoadLog_0x027E", "HostAck_GetEmvLoadLog_0x827F"},
    {"DeviceResult_GetPhoneNumber_0x023C", "HostAck_GetPhoneNumber_0x823D"},
    {"DeviceResult_ReturnCheckCardResult_0x0102", "HostAck_ReturnCheckCardResult_0x8103"},
    {"DeviceCmd_RequestSetAmount_0x0240", "HostAck_RequestSetAmount_0x8241"},
    {"DeviceCmd_ReturnAmountResult_0x0204", "HostAck_ReturnAmountResult_0x8205"},
    {"DeviceCmd_ReturnAmountConfirmResult_0x0208", "HostAck_ReturnAmountConfirmResult_0x8209"},
    {"DeviceCmd_RequestTerminalTime_0x0110", "HostAck_RequestTerminalTime_0x8111"},
    {"DeviceCmd_RequestSelectApplication_0x020A", "HostAck_RequestSelectApplication_0x820B"},
    {"DeviceCmd_RequestPinEntry_0x0212", "HostAck_RequestPinEntry_0x8213"},
    {"DeviceResult_ReturnPinEntryResult_0x0106", "HostAck_ReturnPinEntryResult_0x8107"},
    {"DeviceResult_ReturnPinEntryResult_0x0210", "HostAck_ReturnPinEntryResult_0x8211"},
    {"DeviceCmd_RequestVerifyID_0x0232", "HostAck_RequestVerifyID_0x8233"},
    {"DeviceCmd_RequestFinalConfirm_0x0228", "HostAck_RequestFinalConfirm_0x8229"},
    {"DeviceCmd_LargeEmvData_0x0248", "HostAck_LargeEmvData_0x8249"},
    {"DeviceCmd_ReturnTransactionResult_0x0226", "HostAck_ReturnTransactionResult_0x8227"},
    {"DeviceCmd_DeviceRequestPrintData_0x010A", "HostAck_DeviceRequestPrintData_0x810B"},
    {"DeviceCmd_PrintResult_0x010C", "HostAck_PrintResult_0x810D"},
    {"DeviceCmd_PrintDataEnd_0x0118", "HostAck_PrintDataEnd_0x8119"},
    {"DeviceResult_EncryptData_0x0112", "HostAck_EncryptData_0x8113"},
    {"DeviceCmd_RequestClearDisplay_0x0006", "HostAck_RequestClearDisplay_0x8007"},
};

// The reader's acknowledgements of the host's answers that take a transaction to its next step, up to the online
// request: the reader then goes on by itself and its next message (its next request, or the end of the
// transaction) comes within the wait of a step it was given.
constexpr const char* kAcksOfATransactionStep[] = {
    "DeviceAck_StartEmv_0x0201",           "DeviceAck_SetAmount_0x0207",          "DeviceAck_sendTerminalTime_0x0115",
    "DeviceAck_SelectApplication_0x020D", "DeviceAck_sendPinEntryResult_0x0215", "DeviceAck_VerifyID_0x022D",
};
// A margin for the link on the reader's own wait, as on its card wait.
constexpr double kReaderStepMarginSeconds = 1.5;
constexpr int kDefaultStepSeconds = 120;

constexpr const char* kInvalidInputReasons[] = {
    "No Encrypted Method",
    "No Initial Vector",
    "No Raw Data",
    "No Key Index",
    "No Random Number",
    "No Encrypted Key",
    "Encrypted Key Wrong Length",
    "Padding and Encryption Algorithm not Match",
    "Encrypted Key Wrong KCV",
    "Initial Vector Wrong Length",
    "Working Key Wrong Length",
    "Random Number Wrong Length",
    "No order ID",
    "Order ID Wrong Length",
    "Unknown Input Error",
    "Encrypted Data Key Wrong Length",
    "Encrypted PIN Key Wrong Length",
    "Encrypted MAC Key Wrong Length",
    "Encrypted Data Key Wrong KCV",
    "Encrypted PIN Key Wrong KCV",
    "Encrypted MAC Key Wrong KCV",
    "No Encrypted Data Key",
    "No Encrypted PIN Key",
    "No Encrypted MAC Key",
    "NO checkCardMode",
    "PIN Block Wrong Length",
    "PAN Wrong Length",
    "PIN entry cannot be enabled. Please check the PAN is in swipe card data before calling startPinEntry.",
    "startPinEntry has to be called within 1s after onReturnCheckCardResult",
};

using Handler = void (EmvDeviceController::*)(const fnd::Dictionary&, const fnd::Bytes&);

const std::unordered_map<std::string, Handler>& replyHandlers() {
    using C = EmvDeviceController;
    static const std::unordered_map<std::string, Handler> kHandlers = {
        // EMV transaction, card, amount and PIN.
        {"DeviceCmd_RequestClearDisplay_0x0006", &C::DeviceCmd_RequestClearDisplay_0x0006},
        {"DeviceResult_GenericCancel_0x0011", &C::DeviceResult_GenericCancel_0x0011},
        {"DeviceAck_EnableCheckCardModeAck_0x0101", &C::DeviceAck_EnableCheckCardModeAck_0x0101},
        {"DeviceCmd_DeviceRequestCard_0x023E", &C::DeviceCmd_DeviceRequestCard_0x023E},
        {"DeviceResult_ReturnCheckCardResult_0x0102", &C::DeviceResult_ReturnCheckCardResult_0x0102},
        {"DeviceCmd_RequestDisplayText_0x0008", &C::DeviceCmd_RequestDisplayText_0x0008},
        {"DeviceCmd_RequestSetAmount_0x0240", &C::DeviceCmd_RequestSetAmount_0x0240},
        {"DeviceAck_SetAmount_0x0207", &C::DeviceAck_SetAmount_0x0207},
        {"DeviceAck_EnableAmountMode_0x0203", &C::DeviceAck_EnableAmountMode_0x0203},
        {"DeviceCmd_ReturnAmountResult_0x0204", &C::DeviceCmd_ReturnAmountResult_0x0204},
        {"DeviceCmd_ReturnAmountConfirmResult_0x0208", &C::DeviceCmd_ReturnAmountConfirmResult_0x0208},
        {"DeviceCmd_RequestTerminalTime_0x0110", &C::DeviceCmd_RequestTerminalTime_0x0110},
        {"DeviceCmd_RequestSelectApplication_0x020A", &C::DeviceCmd_RequestSelectApplication_0x020A},
        {"DeviceCmd_RequestPinEntry_0x0212", &C::DeviceCmd_RequestPinEntry_0x0212},
        {"DeviceAck_StartPinEntry_0x0105", &C::DeviceAck_StartPinEntry_0x0105},
        {"DeviceResult_ReturnPinEntryResult_0x0106", &C::DeviceResult_ReturnPinEntryResult_0x0106},
        {"DeviceResult_ReturnPinEntryResult_0x0210", &C::DeviceResult_ReturnPinEntryResult_0x0210},
        {"DeviceCmd_RequestVerifyID_0x0232", &C::DeviceCmd_RequestVerifyID_0x0232},
        {"DeviceCmd_RequestFinalConfirm_0x0228", &C::DeviceCmd_RequestFinalConfirm_0x0228},
        {"DeviceCmd_LargeEmvData_0x0248", &C::DeviceCmd_LargeEmvData_0x0248},
        {"DeviceCmd_ReturnTransactionResult_0x0226", &C::DeviceCmd_ReturnTransactionResult_0x0226},
        // Device, data, key, printing and maintenance.
        {"DeviceResult_GetDeviceInfo_0x0001", &C::DeviceResult_GetDeviceInfo_0x0001},
        {"DeviceResult_GetKsn_0x0239", &C::DeviceResult_GetKsn_0x0239},
        {"DeviceResult_GetEmvCardData_0x0230", &C::DeviceResult_GetEmvCardData_0x0230},
        {"DeviceResult_GetEmvCardBalance_0x0276", &C::DeviceResult_GetEmvCardBalance_0x0276},
        {"DeviceResult_GetEmvTransactionLog_0x027A", &C::DeviceResult_GetEmvTransactionLog_0x027A},
        {"DeviceResult_GetEmvLoadLog_0x027E", &C::DeviceResult_GetEmvLoadLog_0x027E},
        {"DeviceResult_GetPhoneNumber_0x023C", &C::DeviceResult_GetPhoneNumber_0x023C},
        {"DeviceResult_APDU_PowerOnIcc_0x0251", &C::DeviceResult_APDU_PowerOnIcc_0x0251},
        {"DeviceResult_APDU_PowerOffIcc_0x0253", &C::DeviceResult_APDU_PowerOffIcc_0x0253},
        {"DeviceResult_APDU_ExchangeCommand_0x0255", &C::DeviceResult_APDU_ExchangeCommand_0x0255},
        {"DeviceResult_NFC_PowerOnNfc_0x0261", &C::DeviceResult_NFC_PowerOnNfc_0x0261},
        {"DeviceResult_NFC_PowerOffNfc_0x0263", &C::DeviceResult_NFC_PowerOffNfc_0x0263},
        {"DeviceResult_NFC_ExchangeCommand_0x0265", &C::DeviceResult_NFC_ExchangeCommand_0x0265},
        {"DeviceResult_tarvoExchangeApdu_0x0235", &C::DeviceResult_tarvoExchangeApdu_0x0235},
        {"DeviceResult_EncryptPin_0x0237", &C::DeviceResult_EncryptPin_0x0237},
        {"DeviceResult_EncryptData_0x0112", &C::DeviceResult_EncryptData_0x0112},
        {"DeviceResult_InjectKey_0x0037", &C::DeviceResult_InjectKey_0x0037},
        {"DeviceResult_KeyExchange_0x0035", &C::DeviceResult_KeyExchange_0x0035},
        {"DeviceResult_InjectSessionKey_0x0307", &C::DeviceResult_InjectSessionKey_0x0307},
        {"DeviceResult_InjectMasterKey_SetTSK_0x0C33", &C::DeviceResult_InjectMasterKey_SetTSK_0x0C33},
        {"DeviceResult_InjectMasterKey_SetTKEK_0x0C37", &C::DeviceResult_InjectMasterKey_SetTKEK_0x0C37},
        {"DeviceResult_InjectMasterKey_SetTCMACK_0x0C3B", &C::DeviceResult_InjectMasterKey_SetTCMACK_0x0C3B},
        {"DeviceResult_InjectMasterKey_InjectKeybundle_0x0C3F", &C::DeviceResult_InjectMasterKey_InjectKeybundle_0x0C3F},
        {"DeviceResult_ReadTerminalSetting_0x0271", &C::DeviceResult_ReadTerminalSetting_0x0271},
        {"DeviceResult_UpdateTerminalSetting_0x0273", &C::DeviceResult_UpdateTerminalSetting_0x0273},
        {"DeviceAck_HostRequestEnableBluetooth_0x0033", &C::DeviceAck_HostRequestEnableBluetooth_0x0033},
        {"DeviceAck_StartPrintMode_0x0109", &C::DeviceAck_StartPrintMode_0x0109},
        {"DeviceCmd_DeviceRequestPrintData_0x010A", &C::DeviceCmd_DeviceRequestPrintData_0x010A},
        {"DeviceCmd_PrintResult_0x010C", &C::DeviceCmd_PrintResult_0x010C},
        {"DeviceCmd_PrintDataEnd_0x0118", &C::DeviceCmd_PrintDataEnd_0x0118},
        {"DeviceResult_CAPK_getCAPKList_0x0281", &C::DeviceResult_CAPK_getCAPKList_0x0281},
        {"DeviceResult_CAPK_getCAPKDetail_0x0283", &C::DeviceResult_CAPK_getCAPKDetail_0x0283},
        {"DeviceResult_CAPK_findCAPKLocation_0x0285", &C::DeviceResult_CAPK_findCAPKLocation_0x0285},
        {"DeviceResult_CAPK_updateCAPK_0x0287", &C::DeviceResult_CAPK_updateCAPK_0x0287},
        {"DeviceResult_CAPK_getEmvReportList_0x0289", &C::DeviceResult_CAPK_getEmvReportList_0x0289},
        {"DeviceResult_CAPK_getEmvReport_0x028B", &C::DeviceResult_CAPK_getEmvReport_0x028B},
        {"DeviceResult_OTA_GenericCmd_0x0301", &C::DeviceResult_OTA_GenericCmd_0x0301},
    };
    return kHandlers;
}

}  // namespace

// --- The decoder's frame ---

void EmvDeviceController::decodeTlvCommandFormat(const fnd::Dictionary& input) {
    const bool resentCopy = input["isResendFromFw"].boolValue() && input["isEqualToPreviousChannelData"].boolValue();
    uint64_t armedBefore;
    {
        std::lock_guard guard(lock_);
        armedBefore = armedCount_;
    }
    decodeMessage(input);
    if (resentCopy) return;
    // The wait this message left armed for the reader's next one, which a resent copy of it arms again.
    const bool running = timerRunning_.load();
    std::lock_guard guard(lock_);
    waitOfLastMessage_.reset();
    if (running && armedCount_ != armedBefore) waitOfLastMessage_ = lastReplyWait_;
}

void EmvDeviceController::decodeMessage(const fnd::Dictionary& input) {
    auto data = cmdTempData();
    data->setReceivedInvalidCommandCounter(0);
    const std::string id = input["apiCommandID"].stringValue();
    const fnd::Bytes* bytes = input["apiCommandData"].bytes();
    const fnd::Bytes tlvBytes = bytes ? *bytes : fnd::Bytes();
    const bool resend = input["isResendFromFw"].boolValue();
    const bool same = input["isEqualToPreviousChannelData"].boolValue();
    const std::string pending = data->allCommandData("apiCommandName").stringValue();

    const std::string name = getCommandNameByCommandID(id);
    data->setCurrReceivedCmdName(name);
    addCommandHistory_Received(name);

    if (isUnknownProduct() && name != kInitResult) {
        if (pending == "HostCmd_Init_0x50") init0x50(false, "After received unexpected command");
        return;
    }
    if (name.empty()) {
        ResetTimerAndResetTempData();
        reportError(GlobalEmvEnum::ErrorType_CommError, "EmvDeviceErrorType_CommError: Command not available, please update API.");
        return;
    }
    // The card of a check given up, sent by the reader before it heard the cancel: it answers no check (the next
    // one, held behind the cancel, would take it), and the cancel's own answer is still awaited.
    if (name == kCheckCardResult && cancelOfTheCheckPending(*data, pending)) return;
    // A message of a chip transaction while a card check is under way belongs to a transaction given up, still on
    // the line from before the check: the new read's transaction has not started.
    if (transactionMessage(id) && cardCheckPending(pending)) return;
    const fnd::Dictionary tlv = GA_DataConversions::convertTlvToDict(fnd::Dictionary{{"tlvData", tlvBytes}});
    if (name != "DeviceResult_PowerOff_0x0010") {
        stopTimerInAllThread();
        updateControllerState(EmvDeviceControllerState_Idle);
        // The reader has answered: a cancel that waited for it goes now, after this reply is handled.
        sendParkedCancelLater();
    }
    if (!isWaiting0x50Result()) {
        for (const auto& [reply, ack] : kHostAcks) {
            if (name != reply) continue;
            generateResponseAck(ack);
            break;
        }
    }
    // Once the reader has acknowledged the host's answer, its next message of the transaction may still be lost,
    // damaged or cut short: the wait for it ends as for a reader that stopped answering, so the read under way
    // does not wait for good. An amount counts only where the reader asked for it inside the transaction (one it
    // shows for the cardholder to confirm before any transaction is its client's to wait for).
    bool stepGoesOn = std::find_if(std::begin(kAcksOfATransactionStep), std::end(kAcksOfATransactionStep),
                                   [&](const char* ack) { return name == ack; }) != std::end(kAcksOfATransactionStep);
    if (name == "DeviceAck_SetAmount_0x0207") {
        stepGoesOn = data->amountData(kKey_AmountDataDict_isAmountAskedInTransaction).boolValue();
        data->setAmountData(kKey_AmountDataDict_isAmountAskedInTransaction, fnd::Value());
    }
    const auto awaitNextStep = [&] {
        if (!stepGoesOn) return;
        const fnd::Value seconds = data->getDeviceProductDictWithKey(kKey_deviceProductDict_EmvStepTimeout);
        startNewTimer(double(seconds.isNil() ? kDefaultStepSeconds : seconds.intValue()) + kReaderStepMarginSeconds, 0,
                      false, name);
    };
    if (resend && same) {
        // A resent copy of the message last read: what that message started is under way. The wait it armed for the
        // reader's next message, which this copy's arrival stopped, is armed again from here.
        rearmWaitOfLastMessage();
        return;
    }

    if (name != "DeviceResult_EncryptPin_0x0237" && name != "DeviceResult_EncryptData_0x0112") {
        if (const fnd::Value* status = tlv.find("DF822D")) {
            const fnd::Value* extra = tlv.find("DF827C");
            const std::string message = getStringTagValue_DF822D_InvalidInputErrorStatus(
                status->stringValue(), extra ? std::optional<std::string>(extra->stringValue()) : std::nullopt);
            EmvDeviceReports::reportAfterDelay(*this, "PS_onError:", &EmvDeviceController::PS_onError,
                                               makeErrorRecord(GlobalEmvEnum::ErrorType_InvalidInput, message), 0.12);
            return;
        }
    }

    awaitNextStep();

    if (name == kInitResult) {
        int blockSize = kDefaultBlockSize;
        if (const fnd::Value* df3a = tlv.find("DF3A"); df3a && !df3a->stringValue().empty())
            blockSize = int(std::min<uint32_t>(GA_DataConversions::hexStringToInt(df3a->stringValue()), kLargestBlockSize));
        auto e = engine();
        if (e->isConnectedBTv4Device()) blockSize = kBTv4BlockSize;
        if (e->isConnectedBTv2Device()) blockSize = kBTv2BlockSize;
        data->setDeviceProductDictWithKey(kKey_deviceProductDict_FirmwareMaxReceiveBlockSize, blockSize);
        const std::string vendor = tlv["DF25"].stringValue();
        data->setAllCommandData(kKey_AllCommandData_vendorID, vendor.empty() ? std::string("NULL") : vendor);
        // A reply without D3 still identifies the reader, so the parked command is not sent into another 0x50.
        data->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, tlv["D3"].stringValue());
        if (data->allCommandData(kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001).boolValue()) {
            data->setAllCommandData(kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001, fnd::Value());
            fnd::Dictionary record;
            if (auto peripheral = e->getConnectedPeripheral()) record.set(kKey_Wrapper_NSObject, peripheral);
            PS_onBTv4Connected(std::move(record));
        } else {
            continuePreviousCommandAfterInit("Received 0x5001");
        }
        return;
    }
    if (isWaiting0x50Result()) {
        init0x50(false, "After received valid TLV command but not init result");
        return;
    }
    const auto& handlers = replyHandlers();
    if (auto it = handlers.find(name); it != handlers.end()) (this->*(it->second))(tlv, tlvBytes);
}

// --- Tag readers ---

bool EmvDeviceController::isLastTransactionCommand(const fnd::Dictionary& tlv) const {
    const fnd::Value* last = tlv.find("DF8221");
    return last && last->stringValue() == "01";
}

bool EmvDeviceController::getBoolTagValue_DF35_DE(const std::string& value) const { return value == "00"; }

int EmvDeviceController::getPrinterStatus_DF52(const std::string& value) const {
    if (value == "00") return 183;
    if (value == "01") return 184;
    if (value == "02") return 185;
    if (value == "03") return 186;
    return 187;
}

std::string EmvDeviceController::getStringTagValue_DF822D_InvalidInputErrorStatus(const std::string& value) const {
    return getStringTagValue_DF822D_InvalidInputErrorStatus(value, std::nullopt);
}

std::string EmvDeviceController::getStringTagValue_DF822D_InvalidInputErrorStatus(
    const std::string& value, const std::optional<std::string>& additionalInfoTagValue) const {
    const uint32_t code = GA_DataConversions::hexStringToInt(value);
    const std::string reason = code >= 1 && code <= std::size(kInvalidInputReasons) ? kInvalidInputReasons[code - 1]
                                                                                      : "Invalid input";
    std::string suffix = ".";
    if (additionalInfoTagValue && additionalInfoTagValue->size() >= 4) {
        char text[96];
        std::snprintf(text, sizeof text, " Expected key length is %u byte. Expected KCV length is %u byte.",
                      GA_DataConversions::hexStringToInt(additionalInfoTagValue->substr(0, 2)),
                      GA_DataConversions::hexStringToInt(additionalInfoTagValue->substr(2, 2)));
        suffix = text;
    }
    return "Invalid Input Code " + std::to_string(code) + " - " + reason + suffix;
}

std::string EmvDeviceController::batteryVoltageToPercentage(const std::string& voltage) const {
    return EmvTlvUtility::batteryVoltageToPercentage(voltage);
}

}  // namespace zenta
