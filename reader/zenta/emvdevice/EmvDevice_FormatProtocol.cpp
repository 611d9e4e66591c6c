/*
 * Translates the names of the reader protocol's messages to their hex ids and back, all from one
 * constant array. A private search by name serves both the membership test and the id lookup,
 * while the reverse lookup walks the array by id. The dictionary form is built from the same array
 * on first request and copied out from then on, so the views cannot drift apart. Nothing is
 * modified after that, so the functions can be called in any order and from several threads.
 */
#include "reader/zenta/emvdevice/EmvDevice_FormatProtocol.h"

#include <utility>

namespace zenta {

namespace {

// One row of the table. Apart from the short ids, 5001 and 0000, ids sent by the host start with 8
// and ids sent by the device start with 0. An answer usually takes the next number with that first
// digit switched: 8200 is acknowledged by 0201, and the device's 0008 by the host's 8009.
struct Entry {
    // This text is the lookup key, matched letter for letter. Changing a spelling, even an odd one
    // such as HostCmd_APDU_PowerOfIcc_0x8252, makes every lookup that uses the present spelling
    // fail. Names must also stay unique, because the search stops at the first match.
    const char* name;
    // Hex text without a prefix, in upper case and with its leading zeros. It is compared as text
    // and not as a number, so 0101 is found but 101 is not, and 800A is found but 800a is not.
    const char* id;
};

// In exchange order: each request followed by the messages of its exchange.
constexpr Entry kCmdSet[] = {
    {"kCmdSet_BluetoothStartUp_0x55", "55"},
    {"kCmdSet_StartUp_0x66", "66"},
    {"HostCmd_IsDeviceHere_Freq_9000and5000", "FF"},
    {"HostCmd_Init_0x50", "50"},
    {"DeviceResult_Init_0x5001", "5001"},
    {"DeviceResult_PowerOff_0x0010", "0010"},
    {"HostCmd_RequestLogin_0x800A", "800A"},
    {"DeviceResult_RequestLogin_0x000B", "000B"},
    {"HostCmd_RequestLogout_0x800C", "800C"},
    {"DeviceResult_RequestLogout_0x000D", "000D"},
    {"HostCmd_PowerOffDevice_0x8004", "8004"},
    {"DeviceAck_PowerOffDevice_0x0005", "0005"},
    {"HostCmd_GenericCancel_0x8010", "8010"},
    {"DeviceResult_GenericCancel_0x0011", "0011"},
    {"HostCmd_ForceDisconnectBT_0x802A", "802A"},
    {"DeviceResult_ForceDisconnectBT_0x002B", "002B"},
    {"HostCmd_GetDeviceInfo_0x8000", "8000"},
    {"DeviceResult_GetDeviceInfo_0x0001", "0001"},
    {"HostCmd_GetKsn_0x8238", "8238"},
    {"DeviceResult_GetKsn_0x0239", "0239"},
    {"HostCmd_GetEmvCardData_0x822E", "822E"},
    {"DeviceAck_GetEmvCardData_0x022F", "022F"},
    {"DeviceResult_GetEmvCardData_0x0230", "0230"},
    {"HostAck_GetEmvCardData_0x8231", "8231"},
    {"HostCmd_GetEmvCardBalance_0x8274", "8274"},
    {"DeviceAck_GetEmvCardBalance_0x0275", "0275"},
    {"DeviceResult_GetEmvCardBalance_0x0276", "0276"},
    {"HostAck_GetEmvCardBalance_0x8277", "8277"},
    {"HostCmd_GetEmvTransactionLog_0x8278", "8278"},
    {"DeviceAck_GetEmvTransactionLog_0x0279", "0279"},
    {"DeviceResult_GetEmvTransactionLog_0x027A", "027A"},
    {"HostAck_GetEmvTransactionLog_0x827B", "827B"},
    {"HostCmd_GetEmvLoadLog_0x827C", "827C"},
    {"DeviceAck_GetEmvLoadLog_0x027D", "027D"},
    {"DeviceResult_GetEmvLoadLog_0x027E", "027E"},
    {"HostAck_GetEmvLoadLog_0x827F", "827F"},
    {"HostCmd_CheckCardMode_0x8100", "8100"},
    {"DeviceAck_EnableCheckCardModeAck_0x0101", "0101"},
    {"DeviceResult_ReturnCheckCardResult_0x0102", "0102"},
    {"HostAck_ReturnCheckCardResult_0x8103", "8103"},
    {"DeviceCmd_DeviceRequestCard_0x023E", "023E"},
    {"HostAck_DeviceRequestCard_0x823F", "823F"},
    {"DeviceCmd_RequestClearDisplay_0x0006", "0006"},
    {"HostAck_RequestClearDisplay_0x8007", "8007"},
    {"DeviceCmd_RequestDisplayText_0x0008", "0008"},
    {"HostAck_RequestDisplayTextAck_0x8009", "8009"},
    {"HostCmd_StartEmv_0x8200", "8200"},
    {"DeviceAck_StartEmv_0x0201", "0201"},
    {"HostCmd_EnableAmountMode_0x8202", "8202"},
    {"DeviceAck_EnableAmountMode_0x0203", "0203"},
    {"DeviceCmd_ReturnAmountResult_0x0204", "0204"},
    {"HostAck_ReturnAmountResult_0x8205", "8205"},
    {"DeviceCmd_ReturnAmountConfirmResult_0x0208", "0208"},
    {"HostAck_ReturnAmountConfirmResult_0x8209", "8209"},
    {"DeviceCmd_RequestSetAmount_0x0240", "0240"},
    {"HostAck_RequestSetAmount_0x8241", "8241"},
    {"HostCmd_SetAmount_0x8206", "8206"},
    {"DeviceAck_SetAmount_0x0207", "0207"},
    {"DeviceCmd_RequestTerminalTime_0x0110", "0110"},
    {"HostAck_RequestTerminalTime_0x8111", "8111"},
    {"HostCmd_sendTerminalTime_0x8114", "8114"},
    {"DeviceAck_sendTerminalTime_0x0115", "0115"},
    {"DeviceCmd_RequestSelectApplication_0x020A", "020A"},
    {"HostAck_RequestSelectApplication_0x820B", "820B"},
    {"HostResult_SelectApplication_0x820C", "820C"},
    {"DeviceAck_SelectApplication_0x020D", "020D"},
    {"DeviceCmd_RequestPinEntry_0x0212", "0212"},
    {"HostAck_RequestPinEntry_0x8213", "8213"},
    {"HostResult_sendPinEntryResult_0x8214", "8214"},
    {"DeviceAck_sendPinEntryResult_0x0215", "0215"},
    {"HostCmd_StartPinEntry_0x8104", "8104"},
    {"DeviceAck_StartPinEntry_0x0105", "0105"},
    {"DeviceResult_ReturnPinEntryResult_0x0106", "0106"},
    {"HostAck_ReturnPinEntryResult_0x8107", "8107"},
    {"DeviceResult_ReturnPinEntryResult_0x0210", "0210"},
    {"HostAck_ReturnPinEntryResult_0x8211", "8211"},
    {"DeviceCmd_RequestFinalConfirm_0x0228", "0228"},
    {"HostAck_RequestFinalConfirm_0x8229", "8229"},
    {"HostCmd_finalConfirm_0x822A", "822A"},
    {"DeviceAck_finalConfirm_0x022B", "022B"},
    {"DeviceCmd_RequestVerifyID_0x0232", "0232"},
    {"HostAck_RequestVerifyID_0x8233", "8233"},
    {"HostResult_VerifyID_0x822C", "822C"},
    {"DeviceAck_VerifyID_0x022D", "022D"},
    {"HostCmd_CheckServerConnectivity_0xXXXX", "0000"},
    {"DeviceCmd_LargeEmvData_0x0248", "0248"},
    {"HostAck_LargeEmvData_0x8249", "8249"},
    {"HostCmd_sendOnlineProcessResult_0x8218", "8218"},
    {"DeviceAck_sendOnlineProcessResult_0x0219", "0219"},
    {"DeviceCmd_ReturnTransactionResult_0x0226", "0226"},
    {"HostAck_ReturnTransactionResult_0x8227", "8227"},
    {"HostCmd_OTA_GenericCmd_0x8300", "8300"},
    {"DeviceResult_OTA_GenericCmd_0x0301", "0301"},
    {"HostCmd_Echo_0x800E", "800E"},
    {"DeviceResult_Echo_0x000F", "000F"},
    {"HostCmd_GetPhoneNumber_0x823A", "823A"},
    {"DeviceAck_GetPhoneNumber_0x023B", "023B"},
    {"DeviceResult_GetPhoneNumber_0x023C", "023C"},
    {"HostAck_GetPhoneNumber_0x823D", "823D"},
    {"HostCmd_StartPrintMode_0x8108", "8108"},
    {"DeviceAck_StartPrintMode_0x0109", "0109"},
    {"DeviceCmd_DeviceRequestPrintData_0x010A", "010A"},
    {"HostAck_DeviceRequestPrintData_0x810B", "810B"},
    {"HostCmd_SendPrintData_0x8116", "8116"},
    {"DeviceAck_SendPrintData_0x0117", "0117"},
    {"DeviceCmd_PrintResult_0x010C", "010C"},
    {"HostAck_PrintResult_0x810D", "810D"},
    {"DeviceCmd_PrintDataEnd_0x0118", "0118"},
    {"HostAck_PrintDataEnd_0x8119", "8119"},
    {"HostCmd_APDU_PowerOnIcc_0x8250", "8250"},
    {"DeviceResult_APDU_PowerOnIcc_0x0251", "0251"},
    {"HostCmd_APDU_PowerOfIcc_0x8252", "8252"},
    {"DeviceResult_APDU_PowerOffIcc_0x0253", "0253"},
    {"HostCmd_APDU_ExchangeCommand_0x8254", "8254"},
    {"DeviceResult_APDU_ExchangeCommand_0x0255", "0255"},
    {"HostCmd_EncryptPin_0x8236", "8236"},
    {"DeviceResult_EncryptPin_0x0237", "0237"},
    {"HostCmd_EncryptData_0x810E", "810E"},
    {"DeviceAck_EncryptData_0x010F", "010F"},
    {"DeviceResult_EncryptData_0x0112", "0112"},
    {"HostAck_EncryptData_0x8113", "8113"},
    {"HostCmd_InjectKey_0x8036", "8036"},
    {"DeviceResult_InjectKey_0x0037", "0037"},
    {"HostCmd_InjectSessionKey_0x8306", "8306"},
    {"DeviceResult_InjectSessionKey_0x0307", "0307"},
    {"HostCmd_InjectMasterKey_SetTSK_0x8C32", "8C32"},
    {"DeviceResult_InjectMasterKey_SetTSK_0x0C33", "0C33"},
    {"HostCmd_InjectMasterKey_SetTKEK_0x8C36", "8C36"},
    {"DeviceResult_InjectMasterKey_SetTKEK_0x0C37", "0C37"},
    {"HostCmd_InjectMasterKey_SetTCMACK_0x8C3A", "8C3A"},
    {"DeviceResult_InjectMasterKey_SetTCMACK_0x0C3B", "0C3B"},
    {"HostCmd_InjectMasterKey_InjectKeybundle_0x8C3E", "8C3E"},
    {"DeviceResult_InjectMasterKey_InjectKeybundle_0x0C3F", "0C3F"},
    {"HostCmd_ReadTerminalSetting_0x8270", "8270"},
    {"DeviceResult_ReadTerminalSetting_0x0271", "0271"},
    {"HostCmd_UpdateTerminalSetting_0x8272", "8272"},
    {"DeviceResult_UpdateTerminalSetting_0x0273", "0273"},
    {"HostCmd_tarvoExchangeApdu_0x8234", "8234"},
    {"DeviceResult_tarvoExchangeApdu_0x0235", "0235"},
    {"HostCmd_NFC_PowerOnNfc_0x8260", "8260"},
    {"DeviceResult_NFC_PowerOnNfc_0x0261", "0261"},
    {"HostCmd_NFC_PowerOfNfc_0x8262", "8262"},
    {"DeviceResult_NFC_PowerOffNfc_0x0263", "0263"},
    {"HostCmd_NFC_ExchangeCommand_0x8264", "8264"},
    {"DeviceResult_NFC_ExchangeCommand_0x0265", "0265"},
    {"HostCmd_CAPK_getCAPKList_0x8280", "8280"},
    {"DeviceResult_CAPK_getCAPKList_0x0281", "0281"},
    {"HostCmd_CAPK_getCAPKDetail_0x8282", "8282"},
    {"DeviceResult_CAPK_getCAPKDetail_0x0283", "0283"},
    {"HostCmd_CAPK_findCAPKLocation_0x8284", "8284"},
    {"DeviceResult_CAPK_findCAPKLocation_0x0285", "0285"},
    {"HostCmd_CAPK_updateCAPK_0x8286", "8286"},
    {"DeviceResult_CAPK_updateCAPK_0x0287", "0287"},
    {"HostCmd_CAPK_getEmvReportList_0x8288", "8288"},
    {"DeviceResult_CAPK_getEmvReportList_0x0289", "0289"},
    {"HostCmd_CAPK_getEmvReport_0x828A", "828A"},
    {"DeviceResult_CAPK_getEmvReport_0x028B", "028B"},
    {"HostCmd_VerifySessionToken_0x802E", "802E"},
    {"DeviceAck_VerifySessionToken_0x002F", "002F"},
    {"HostCmd_HostRequestEnableBluetooth_0x8032", "8032"},
    {"DeviceAck_HostRequestEnableBluetooth_0x0033", "0033"},
    {"HostCmd_KeyExchange_0x8034", "8034"},
    {"DeviceResult_KeyExchange_0x0035", "0035"},
};

// Returns a pointer into the constant array, so it stays valid for the whole run and nobody has to
// free it.
const Entry* find(std::string_view name) {
    // Comparing a string_view with a C string compares the characters and the length, not the
    // addresses, so a name that is only the beginning of an entry does not match.
    for (const auto& e : kCmdSet)
        if (name == e.name) return &e;
    // Null is the only sign of an unknown name, so callers must test it before they read the id.
    return nullptr;
}

}  // namespace

// Gives the table in the form the engine's setCmdSetDictForValidation accepts.
fnd::Dictionary EmvDevice_FormatProtocol::GetCmdSetDict() {
    // A function-local static is initialised once, on the first call, and the language makes other
    // threads wait until that is done. No lock is needed, and the dictionary is not built at all
    // if nobody asks for it.
    static const fnd::Dictionary table = [] {
        fnd::Dictionary d;
        // Walks the same array as the lookups, so a new row in kCmdSet appears here without
        // further work.
        for (const auto& e : kCmdSet) d.set(e.name, e.id);
        return d;
    }();
    // The static table is const and returned by value, so the caller receives a dictionary object
    // of its own.
    return table;
}

// True only for a full table name: HostCmd_GetKsn_0x8238 passes, while HostCmd_GetKsn or the bare
// id 8238 does not.
bool EmvDevice_FormatProtocol::containsCmdName(std::string_view name) { return find(name) != nullptr; }

// Reads the id from the matching row and does not parse it out of the name. That matters for the
// names without a usable suffix: HostCmd_IsDeviceHere_Freq_9000and5000 gives FF and
// HostCmd_CheckServerConnectivity_0xXXXX gives 0000.
std::optional<std::string> EmvDevice_FormatProtocol::getCmdIdByName(std::string_view name) {
    const Entry* e = find(name);
    // An unknown name yields no value instead of an empty text, so a caller cannot send an empty
    // id by mistake without first ignoring the optional.
    if (!e) return std::nullopt;
    // Copied into a string, so the result does not depend on the table's storage.
    return std::string(e->id);
}

// Searches the other way round, by id. There is no second index; it relies on ids being unique,
// since the first row with the id decides the name. For example, 0102 gives
// DeviceResult_ReturnCheckCardResult_0x0102.
std::string EmvDevice_FormatProtocol::getCommandNameByCommandID(std::string_view commandID) {
    // The placeholder ids take part as well, so 0000 and FF also find their names.
    for (const auto& e : kCmdSet)
        if (commandID == e.id) return e.name;
    // No row has an empty name, so an empty answer can only mean that the id is unknown. This
    // differs from getCmdIdByName, which reports a miss through an empty optional.
    return "";
}

}  // namespace zenta
