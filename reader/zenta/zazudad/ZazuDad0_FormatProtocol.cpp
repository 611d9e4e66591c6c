/*
 * Holds the command table as one constant array and answers lookups in both directions by scanning
 * it from the top. Going from name to id loses nothing, because the names are distinct, but going
 * from id to name is ambiguous where several rows carry the same id, so row order decides the
 * result. The functions keep no state and change nothing, so calls may come in any order and from
 * different threads.
 */
#include "reader/zenta/zazudad/ZazuDad0_FormatProtocol.h"

#include <array>

namespace zenta {
namespace {

// Row order is behaviour, not layout: among rows with the same id, the upper one wins a lookup by
// id. The ids that repeat are 0x5C, 0x60, 0x66, 0x90 and 0x91, so sorting the rows or inserting a
// new name above an old one can change what a received id is called. The size must match the
// number of rows. One row too many does not compile, while a size too large compiles and leaves
// trailing entries with a null name and id 0, which the name comparison below must not meet.
constexpr std::array<ZazuDad0_CmdSetEntry, 99> kTable{{
    {"kCmdSet_SetAmount_0x04", 0x04},
    {"kCmdSet_SetAmount_0x05", 0x05},
    {"kCmdSet_SelectApplicationList_0x06", 0x06},
    {"kCmdSet_SelectApplicationList_0x07", 0x07},
    {"kCmdSet_GetDeviceInfo_0x08", 0x08},
    {"kCmdSet_GetDeviceInfo_0x09", 0x09},
    {"kCmdSet_EnteringPin_0x0A", 0x0A},
    {"kCmdSet_EnteringPin_0x0B", 0x0B},
    {"kCmdSet_RequestCheckOnlineConnectivity_0x0C", 0x0C},
    {"kCmdSet_RequestCheckOnlineConnectivity_0x0D", 0x0D},
    {"kCmdSet_onRequestOnlineProcess_0x0F", 0x0F},
    {"kCmdSet_OutputTransactionResult_0x11", 0x11},
    {"kCmdSet_GetDataFromServer_0x12", 0x12},
    {"kCmdSet_BatchDataCapture_0x15", 0x15},
    {"kCmdSet_TransactionLog_0x17", 0x17},
    {"kCmdSet_ReversalData_0x19", 0x19},
    {"kCmdSet_RequestAdvice_0x1B", 0x1B},
    {"kCmdSet_Referral_0x1C", 0x1C},
    {"kCmdSet_Referral_0x1D", 0x1D},
    {"kCmdSet_DisplayMessage_0x21", 0x21},
    {"kCmdSet_ClearDisplayMessage_23", 0x23},
    {"kCmdSet_FinalConfirm_0x24", 0x24},
    {"kCmdSet_FinalConfirm_0x25", 0x25},
    {"kCmdSet_PowerOnIcc_0x26", 0x26},
    {"kCmdSet_PowerOnIcc_0x27", 0x27},
    {"kCmdSet_PowerOffIcc_0x28", 0x28},
    {"kCmdSet_PowerOffIcc_0x29", 0x29},
    {"kCmdSet_getEmvCardData_0x2C", 0x2C},
    {"kCmdSet_getEmvCardData_0x2D", 0x2D},
    {"kCmdSet_AmountConfirm_0x30", 0x30},
    {"kCmdSet_RequestSwipeOrInsertCard_0x32", 0x32},
    {"kCmdSet_PinEntryResult_0x33", 0x33},
    {"kCmdSet_PowerOff_0x34", 0x34},
    {"kCmdSet_RequestInsertCard_0x35", 0x35},
    {"kCmdSet_encryptData_0x42", 0x42},
    {"kCmdSet_encryptData_0x43", 0x43},
    {"kCmdSet_VerifyID_0x44", 0x44},
    {"kCmdSet_VerifyID_0x45", 0x45},
    {"kCmdSet_UpdateTerminalSetting_0x46", 0x46},
    {"kCmdSet_UpdateTerminalSetting_0x47", 0x47},
    {"kCmdSet_ReadTerminalSetting_0x48", 0x48},
    {"kCmdSet_ReadTerminalSetting_0x49", 0x49},
    {"kCmdSet_onReturnFailureMessage_0x4D", 0x4D},
    {"kCmdSet_PowerDown_0x4E", 0x4E},
    {"kCmdSet_CheckFirmwareVersion_0x50", 0x50},
    {"kCmdSet_CheckFirmwareVersion_0x51", 0x51},
    {"kCmdSet_StartPrintingMode_0x52", 0x52},
    {"kCmdSet_StartUp_0x55", 0x55},
    {"kCmdSet_DeviceReturnAmount_0x57", 0x57},
    {"kCmdSet_RequestReceipt_0x59", 0x59},
    {"kCmdSet_EndPrinterOperation_0x5B", 0x5B},
    {"kCmdSet_EnableInputAmount_0x5C", 0x5C},
    {"kCmdSet_DisableInputAmount_0x5C", 0x5C},
    {"kCmdSet_PrintCommand_0x5E", 0x5E},
    {"kCmdSet_PrintCommand_0x5F", 0x5F},
    {"kCmdSet_ForceDisconnectBT_0x60", 0x60},
    {"kCmdSet_CAPK_getCAPKList_0x60", 0x60},
    {"kCmdSet_CAPK_getCAPKList_0x61", 0x61},
    {"kCmdSet_CAPK_getCAPKDetail_0x64", 0x64},
    {"kCmdSet_CAPK_getCAPKDetail_0x65", 0x65},
    {"kCmdSet_StartUp_0x66", 0x66},
    {"kCmdSet_CAPK_findCAPKLocation_0x66", 0x66},
    {"kCmdSet_CAPK_findCAPKLocation_0x67", 0x67},
    {"kCmdSet_CAPK_updateCAPK_0x68", 0x68},
    {"kCmdSet_CAPK_updateCAPK_0x69", 0x69},
    {"kCmdSet_CAPK_getEmvReportList_0x6A", 0x6A},
    {"kCmdSet_CAPK_getEmvReportList_0x6B", 0x6B},
    {"kCmdSet_CAPK_getEmvReport_0x6C", 0x6C},
    {"kCmdSet_CAPK_getEmvReport_0x6D", 0x6D},
    {"kCmdSet_EnteringPinForSwipeCard_0x70", 0x70},
    {"kCmdSet_EnteringPinForSwipeCard_0x71", 0x71},
    {"kCmdSet_GetPhoneNumber_0x72", 0x72},
    {"kCmdSet_GetPhoneNumber_0x73", 0x73},
    {"kCmdSet_CancelGetPhoneNumber_0x74", 0x74},
    {"kCmdSet_APDU_Send_0x78", 0x78},
    {"kCmdSet_APDU_Receive_0x79", 0x79},
    {"kCmdSet_CheckCardStatus_0x7A", 0x7A},
    {"kCmdSet_CheckCardStatus_0x7B", 0x7B},
    {"kCmdSet_ActiveSetAmount_0x7C", 0x7C},
    {"kCmdSet_CancelCheckCard_0x7E", 0x7E},
    {"kCmdSet_TerminalTime_0x80", 0x80},
    {"kCmdSet_TerminalTime_0x81", 0x81},
    {"kCmdSet_StartEMV_0x86", 0x86},
    {"kCmdSet_StartEMVResult_0x87", 0x87},
    {"kCmdSet_KeyInjection_0x90", 0x90},
    {"kCmdSet_OTA_0x90", 0x90},
    {"kCmdSet_InjectSessionKey_0x90", 0x90},
    {"kCmdSet_KeyInjection_0x91", 0x91},
    {"kCmdSet_OTA_0x91", 0x91},
    {"kCmdSet_InjectSessionKey_0x91", 0x91},
    {"kCmdSet_onReturnFinancialConfirmationMessage_0x93", 0x93},
    {"kCmdSet_onRequestAuthorisation_0x95", 0x95},
    {"kCmdSet_onRequestFinancialTransaction_0x97", 0x97},
    {"kCmdSet_keyExchange_0xA0", 0xA0},
    {"kCmdSet_keyExchangeResult_0xA1", 0xA1},
    {"kCmdSet_InjectSessionKeyWithData_0xA2", 0xA2},
    {"kCmdSet_InjectSessionKeyWithDataResult_0xA3", 0xA3},
    {"kCmdSet_Ack_0xF1", 0xF1},
    {"kCmdSet_StartSwipe_0xFA", 0xFA},
}};

}  // namespace

// The span views the constant array itself, so nothing is copied and it stays valid for the life
// of the program.
std::span<const ZazuDad0_CmdSetEntry> ZazuDad0_FormatProtocol::entries() { return kTable; }

// Keyed by name so that rows sharing an id all survive: the three names with 0x90 become three
// keys, where a dictionary keyed by id could hold just one of them.
fnd::Dictionary ZazuDad0_FormatProtocol::GetCmdSetDict() {
    fnd::Dictionary dict;
    // The id is widened to int so that the value is built as a number and not from a
    // character-sized type.
    for (const auto& e : kTable) dict.set(e.name, fnd::Value(int(e.id)));
    return dict;
}

// The match is exact and case-sensitive, and the suffix of a name is never parsed:
// kCmdSet_ClearDisplayMessage_23 is found by that spelling, without 0x, and gives 0x23.
std::optional<uint8_t> ZazuDad0_FormatProtocol::getCmdIdByCmdName(std::string_view name) {
    for (const auto& e : kTable)
        if (name == e.name) return e.id;
    // An unknown name gives no value rather than 0, so a caller can't mistake it for an id to
    // send.
    return std::nullopt;
}

// Not the inverse of the lookup by name. kCmdSet_OTA_0x91 gives 0x91, but 0x91 gives
// kCmdSet_KeyInjection_0x91, and 0x5C gives the enable name even if the disable command was meant.
// Code that must tell such commands apart has to remember the name it used.
std::string ZazuDad0_FormatProtocol::getCmdNameByCmdID(uint8_t id) {
    for (const auto& e : kTable)
        if (e.id == id) return e.name;
    return {};
}

}  // namespace zenta
