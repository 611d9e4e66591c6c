// Every public command on each engine: the TLV payload it sends on the core's own protocol, and the call
// it routes to the legacy ChipSwipe and ZazuDad cores; then the input errors, each reported once with
// nothing sent.
#include <gtest/gtest.h>

#include <functional>

#include "reader/zenta/emvdevice/tests/EmvDeviceCommandTestSupport.h"

namespace zenta::testing {
namespace {

using Core = EmvDeviceController;

// One row describes the same public call on three engines: the bytes on the own protocol and the
// call logged by each legacy core. An empty string is an expectation too: the engine must stay
// quiet without reporting an error.
struct RouteCase {
    const char* name;
    std::function<void(Core&)> run;
    std::string tlv;         // "name payload" on the own protocol; empty: nothing sent
    std::string chipSwipe0;  // the routed call; empty: none
    std::string zazuDad0;
};

// Runs a row on the own protocol first and then on the two legacy cores. The whole list of
// commands or calls is compared each time, so a second, unexpected one fails the row as well as a
// missing one.
class CommandRouteTest : public EmvCommandTest {
public:
    void check(const RouteCase& c) {
        SCOPED_TRACE(c.name);
        useEngine(ApiCoreFormat_TlvCommandFormat);
        // Two offered applications make index 1 valid for the row that selects it. With a list of
        // one the same call is refused with error 48, as the input error table shows.
        data()->setNumOfApplicationList(2);
        c.run(*core);
        EXPECT_EQ(sent(), c.tlv.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.tlv});
        for (int format : {ApiCoreFormat_ChipSwipe0, ApiCoreFormat_ZazuDad0}) {
            useEngine(format);
            c.run(*core);
            // A call routed to a legacy core must not also go out on the own protocol.
            EXPECT_EQ(sent(), std::vector<std::string>{});
            // The two fakes are different types. Casting the first to their shared CallLog lets
            // the conditional yield one reference type.
            CallLog& log = format == ApiCoreFormat_ChipSwipe0 ? static_cast<CallLog&>(*chipSwipe0) : *zazuDad0;
            const std::string& expected = format == ApiCoreFormat_ChipSwipe0 ? c.chipSwipe0 : c.zazuDad0;
            EXPECT_EQ(log.take(), expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
        }
        // Checked once after the three runs, so an error reported on any of the engines fails the
        // row.
        EXPECT_EQ(reports(), std::vector<std::string>{});
    }
};

// The payloads show two ways of writing numbers. Timeouts keep their decimal digits, so 120
// becomes 0120 and 30 becomes 0030. Terminal time turns each pair of digits into a binary byte: 15
// 12 31 23 59 59 becomes 0F 0C 1F 17 3B 3B.
TEST_F(CommandRouteTest, EmvTransactionCommands) {
    // Card check mode 7 gives the same payload as no mode at all, DF0E with 03. For emvOption, 0
    // and 1 are sent as DF20 with 00 and 01, while option 2 leaves DF20 out. Yes and no answers
    // are inverted on the wire: a confirmed result is DE with 00, a refused identity DE with 01.
    // Server connectivity has no command on the own protocol and reaches just the legacy cores.
    const RouteCase cases[] = {
        {"card check without keys", [](Core& c) { c.checkCard({}); },
         "HostCmd_CheckCardMode_0x8100 DF390203E8DF0E0103DF60020120", "checkCard", "checkCard"},
        {"card check mode 7", [](Core& c) { c.checkCard({{"checkCardMode", 7}}); },
         "HostCmd_CheckCardMode_0x8100 DF390203E8DF0E0103DF60020120", "checkCard", "checkCard"},
        {"card check with everything",
         [](Core& c) {
             // Mode 2 goes out as DF0E with 04. The amount is written with a comma on purpose:
             // "12,34" is accepted like "12.34" and becomes the twelve digits 000000001234. Both
             // timeouts keep their digits, 0030 for the card and 0060 for the PIN. The field order
             // in the expected string is part of the check.
             c.checkCard({{"checkCardMode", 2}, {"checkCardTimeout", 30}, {"orderID", "0102"}, {"randomNumber", "AABB"},
                          {"encPinKey", "11"}, {"encDataKey", "22"}, {"encMacKey", "33"}, {"pinEntryTimeout", 60},
                          {"requirePinEntry", true}, {"amount", "12,34"}});
         },
         "HostCmd_CheckCardMode_0x8100 DF390203E8DF0E0104DF60020030DF21020102CA02AABBDF825401" "11" "DF825501" "22"
         "DF825601" "33" "DF6102" "0060" "DF020101" "9F0206000000001234",
         "checkCard", "checkCard"},
        {"card number of a swipe", [](Core& c) { c.getMagStripeCardNumber(); },
         "HostCmd_CheckCardMode_0x8100 DF390203E8DF0E0101DF60020120DF020100", "checkCard", "checkCard"},
        {"cancel card check", [](Core& c) { c.cancelCheckCard(); }, "HostCmd_GenericCancel_0x8010 DF59028100",
         "cancelCheckCard", "cancelCheckCard"},
        {"start of EMV, option 2", [](Core& c) { c.startEmv({{"emvOption", 2}}); }, "HostCmd_StartEmv_0x8200 DF390203E8",
         "startEmv 33", "startEmvWithData"},
        {"start of EMV, option 0", [](Core& c) { c.startEmvWithData({{"emvOption", 0}}); },
         "HostCmd_StartEmv_0x8200 DF390203E8DF200100", "startEmv 33", "startEmvWithData"},
        {"start of EMV, option 1 with a terminal time",
         [](Core& c) { c.startEmv({{"emvOption", 1}, {"terminalTime", "151231235959"}}); },
         "HostCmd_StartEmv_0x8200 DF390203E8DF200101DF04060F0C1F173B3B", "startEmvWithData", "startEmvWithData"},
        {"application", [](Core& c) { c.selectApplication(1); }, "HostResult_SelectApplication_0x820C DF240101",
         "selectApplication 1", "selectApplication 1"},
        {"cancel application", [](Core& c) { c.cancelSelectApplication(); }, "HostCmd_GenericCancel_0x8010 DF5902820C",
         "cancelSelectApplication", "cancelSelectApplication"},
        {"PIN entry", [](Core& c) { c.startPinEntry(); }, "HostCmd_StartPinEntry_0x8104 DF61020120", "", "startPinEntry"},
        {"PIN digits", [](Core& c) { c.sendPinEntryResult("1234"); },
         "HostResult_sendPinEntryResult_0x8214 DF280401020304", "sendPinEntryResult 1234", ""},
        {"PIN bypass", [](Core& c) { c.bypassPinEntry(); }, "HostResult_sendPinEntryResult_0x8214 DF2800",
         "bypassPinEntry", "bypassPinEntry"},
        {"PIN cancel inside the EMV flow",
         [](Core& c) {
             // With this flag false the cancel names command 8214, the PIN step inside EMV. After
             // a stand-alone startPinEntry, which an earlier row of this table calls, it names
             // 8104 instead, so the row sets the flag itself rather than depend on what ran
             // before.
             Core::cmdTempData()->setAllCommandData(kKey_AllCommandData_IsAfterSwipeStartPinEnty, false);
             c.cancelPinEntry();
         },
         "HostCmd_GenericCancel_0x8010 DF59028214", "cancelPinEntry", "cancelPinEntry"},
        {"final confirmation", [](Core& c) { c.sendFinalConfirmResult(true); }, "HostCmd_finalConfirm_0x822A DE0100",
         "sendFinalConfirmResult YES", "sendFinalConfirmResult YES"},
        {"server connectivity", [](Core& c) { c.sendServerConnectivity(false); }, "", "sendServerConnectivity NO",
         "sendServerConnectivity NO"},
        {"online result", [](Core& c) { c.sendOnlineProcessResult("8A023030"); },
         "HostCmd_sendOnlineProcessResult_0x8218 DF3B048A023030", "sendOnlineProcessResult 8A023030",
         "sendOnlineProcessResult 8A023030"},
        {"identity", [](Core& c) { c.sendVerifyIDResult(false); }, "HostResult_VerifyID_0x822C DE0101",
         "sendVerifyIDResult NO", "sendVerifyIDResult NO"},
    };
    // Rows run in order on one core and share its command data, so a row that needs a certain
    // state has to set it itself.
    for (const auto& c : cases) check(c);
}

// The own protocol asks for device data by a list of tags under DF0A. The length byte counts
// bytes, not tags: 2A is 42, made of eight one-byte, fourteen two-byte and two three-byte tags. A
// new tag in the list changes that byte too.
TEST_F(CommandRouteTest, DeviceKeyAndSettingCommands) {
    // Presence sends the same query as device information. Only the legacy ChipSwipe core has a
    // call of its own for it, and ZazuDad answers device information, presence and key serial
    // numbers all through getDeviceInfo. The settings row uses 240 hex characters, 120 bytes or 78
    // in hex, the longest update accepted; the input error table refuses 121 bytes.
    const RouteCase cases[] = {
        {"device information", [](Core& c) { c.getDeviceInfo(); },
         "HostCmd_GetDeviceInfo_0x8000 DF0A2AD3D4D6D7D8D9DADBDF05DF06DF07DF08DF12DF31DF5EDF5DDF3FDF40DF0FDF10DF11DF25DF8239DF8237",
         "getDeviceInfo", "getDeviceInfo"},
        {"presence", [](Core& c) { c.isDeviceHere(); },
         "HostCmd_GetDeviceInfo_0x8000 DF0A2AD3D4D6D7D8D9DADBDF05DF06DF07DF08DF12DF31DF5EDF5DDF3FDF40DF0FDF10DF11DF25DF8239DF8237",
         "isDeviceHere", "getDeviceInfo"},
        {"key serial numbers", [](Core& c) { c.getKsn(); }, "HostCmd_GetKsn_0x8238 DF0A0BDF05DF06DF07DF08DF31D8", "getKsn",
         "getDeviceInfo"},
        {"card number, no keys", [](Core& c) { c.getEmvCardNumber({}); }, "HostCmd_GetEmvCardData_0x822E ",
         "getEmvCardNumber", "getEmvCardData"},
        {"card data", [](Core& c) { c.getEmvCardData({{"autoSelectApplication", true}, {"checkCardTimeout", 45}}); },
         "HostCmd_GetEmvCardData_0x822E DF230101DF60020045", "getEmvCardData", "getEmvCardData"},
        {"PIN encryption",
         [](Core& c) {
             // The blank in the PIN is dropped. The PIN then goes out one digit to a byte,
             // 01020304, but the PAN as ASCII text, so "6212" becomes 36323132. ChipSwipe gets
             // both as plain digits, and ZazuDad gets no call and raises no error.
             c.encryptPin({{"pin", "12 34"}, {"pan", "6212"}, {"randomNumber", "0A0B"}, {"encPinKey", "99"}});
         },
         "HostCmd_EncryptPin_0x8236 DF280401020304DF030436323132CA020A0BDF82540199", "encryptPin 1234|6212", ""},
        {"data encryption",
         [](Core& c) {
             // The blank in the data is dropped, so "00 11" is two bytes. DF5C joins the working
             // key AA and its check value BB in one field. The row after this one leaves out the
             // padding method and the key usage, and the whole DF5B field then disappears instead
             // of going out half filled; the data is still sent, without an error.
             c.encryptDataWithSettings({{"data", "00 11"}, {"encryptionMethod", 0}, {"encryptionKeySource", 1},
                                        {"encryptionPaddingMethod", 2}, {"encWorkingKey", "AA"}, {"kcvOfWorkingKey", "BB"},
                                        {"initialVector", "CC"}, {"keyUsage", 3}, {"randomNumber", "DD"}});
         },
         "HostCmd_EncryptData_0x810E DF390203E8DF1E020011DF5B0401020300DF5C02AABBDF1D01CCDF5A0103CA01DD", "encryptData 0011",
         "encryptData 0011"},
        {"data encryption without a whole method",
         [](Core& c) { c.encryptDataWithSettings({{"data", "0011"}, {"encryptionMethod", 0}, {"encryptionKeySource", 1}}); },
         "HostCmd_EncryptData_0x810E DF390203E8DF1E020011", "encryptData 0011", "encryptData 0011"},
        {"session key", [](Core& c) { c.injectSessionKey({{"index", 3}, {"encSK", "A1B2"}, {"kcv", "C1C2C3"}}); },
         "HostCmd_InjectSessionKey_0x8306 DF470103DF4A02A1B2DF4B03C1C2C3", "", "injectSessionKey"},
        {"session key with legacy data", [](Core& c) { c.injectSessionKey({{"data", "01"}, {"index", 1}, {"kcv", "1"}}); },
         "HostCmd_InjectSessionKey_0x8306 DF470101DF4A00DF4B00", "", "injectSessionKey"},
        {"master key (disabled)", [](Core& c) { c.injectMasterKey({{"data", "01"}}); }, "", "", ""},
        {"key exchange (disabled)", [](Core& c) { c.keyExchange({{"data", "01"}}); }, "", "", ""},
        {"session token", [](Core& c) { c.verifySessionToken(); }, "HostCmd_VerifySessionToken_0x802E ", "", ""},
        {"read settings", [](Core& c) { c.readTerminalSetting("9F1A"); },
         "HostCmd_ReadTerminalSetting_0x8270 DF0A029F1A", "readTerminalSetting 9F1A", "readTerminalSetting 9F1A"},
        {"update settings", [](Core& c) { c.updateTerminalSetting(std::string(240, 'A')); },
         "HostCmd_UpdateTerminalSetting_0x8272 E078" + std::string(240, 'A'), "updateTerminalSetting " + std::string(240, 'A'),
         "updateTerminalSetting " + std::string(240, 'A')},
    };
    // The two disabled key commands are in this table to prove that they stay silent on all three
    // engines: no command, no routed call and no report.
    for (const auto& c : cases) check(c);
}

// Lengths are given twice in the exchange commands: DF43 carries the length the caller passed, as
// decimal digits in two bytes, and the data field has its own TLV length byte.
TEST_F(CommandRouteTest, ApduPhoneNumberAndPrintCommands) {
    const RouteCase cases[] = {
        {"chip power on", [](Core& c) { c.powerOnIcc(); }, "HostCmd_APDU_PowerOnIcc_0x8250 ", "powerOnIcc", "powerOnIcc"},
        {"chip power off", [](Core& c) { c.powerOffIcc(); }, "HostCmd_APDU_PowerOfIcc_0x8252 ", "powerOffIcc", "powerOffIcc"},
        {"APDU with padding",
         [](Core& c) {
             // Enum value 6 asks for padding: DF44 is 01 and the legacy cores get their padding
             // call, whose log shows no length. The passed length 5 becomes 0005 in DF43 and
             // matches the five bytes of data.
             c.sendApdu({{kKey_Wrapper_EnumValue1, 6}, {kKey_Wrapper_StringData1, "00A4040005"}, {kKey_Wrapper_IntValue1, 5}});
         },
         "HostCmd_APDU_ExchangeCommand_0x8254 DF440101DF43020005DF140500A4040005",
         "sendApduWithPkcs7Padding 00A4040005", "sendApduWithPkcs7Padding 00A4040005"},
        {"APDU without padding",
         [](Core& c) {
             // Enum value 5 asks for no padding: DF44 is 00 and the legacy cores get the plain
             // call with the length, logged as "00B0|2".
             c.sendApdu({{kKey_Wrapper_EnumValue1, 5}, {kKey_Wrapper_StringData1, "00B0"}, {kKey_Wrapper_IntValue1, 2}});
         },
         "HostCmd_APDU_ExchangeCommand_0x8254 DF440100DF43020002DF140200B0", "sendApdu 00B0|2", "sendApdu 00B0|2"},
        {"field on, no polling data", [](Core& c) { c.powerOnNfc(""); }, "HostCmd_NFC_PowerOnNfc_0x8260 DF3300DF390203E8",
         "powerOnNfc ", ""},
        {"field off", [](Core& c) { c.powerOffNfc(); }, "HostCmd_NFC_PowerOfNfc_0x8262 ", "powerOffNfc", ""},
        {"contactless data", [](Core& c) { c.nfcDataExchange("0102", 2); },
         "HostCmd_NFC_ExchangeCommand_0x8264 DF440100DF43020002DF17020102", "nfcDataExchange 0102|2", ""},
        {"Felica", [](Core& c) { c.readFelicaCardData("0102"); }, "", "readFelicaCardData 0102", ""},
        {"pass-through", [](Core& c) { c.tarvoExchangeApdu("80CA"); }, "HostCmd_tarvoExchangeApdu_0x8234 DF2B0280CA",
         "tarvoExchangeApdu 80CA", ""},
        {"phone number", [](Core& c) { c.startGetPhoneNumber(); }, "HostCmd_GetPhoneNumber_0x823A DF66020120", "",
         "startGetPhoneNumber"},
        {"cancel phone number", [](Core& c) { c.cancelGetPhoneNumber(); }, "HostCmd_GenericCancel_0x8010 DF5902823A", "",
         "cancelGetPhoneNumber"},
        {"print mode", [](Core& c) { c.startPrinting(2, 30); }, "HostCmd_StartPrintMode_0x8108 DF190102DF62020030", "", ""},
        {"cancel print", [](Core& c) { c.cancelPrint(); }, "", "", ""},
    };
    for (const auto& c : cases) {
        check(c);
        // Clears the print mode data after each row, so the row that starts printing does not
        // carry over into the cancel row behind it, which expects nothing to be sent or routed.
        Core::cmdTempData()->setPrintModeDict({});
    }
}

// For the commands that carry a field, the legacy cores are handed the same TLV text that goes out
// as the payload on the own protocol. One expected string therefore serves all three columns.
TEST_F(CommandRouteTest, CapkAndReportCommands) {
    auto capk = fnd::make<CAPK>();
    capk->setLocation("01");
    capk->setRid("A000000003");
    capk->setExponent("03");
    // 496 hex characters are 248 bytes, F8 in hex. That is above 127, so the TLV length needs the
    // long form 81F8 in the expected string. A shorter modulus would leave that form untested
    // here.
    capk->setModulus(std::string(496, 'B'));
    capk->setChecksum("CC");
    capk->setSize("F8");
    capk->setIndex("92");
    // The fields follow the order location, rid, exponent, modulus, checksum, size, index,
    // whatever order the setters were called in.
    const std::string updateTlv = "DF824A0101DF824B05A000000003DF824D0103DF824E81F8" + std::string(496, 'B') +
                                  "DF824F01CCDF825001F89F220192";
    // Location 31 is the highest slot accepted; the input error table refuses 32. It is read as
    // hex and sent as the one byte 31.
    const RouteCase cases[] = {
        {"key list", [](Core& c) { c.getCAPKList(); }, "HostCmd_CAPK_getCAPKList_0x8280 ", "getCAPKList", "getCAPKList"},
        {"one key", [](Core& c) { c.getCAPKDetail({{"location", "31"}}); },
         "HostCmd_CAPK_getCAPKDetail_0x8282 DF824A0131", "getCAPKDetail DF824A0131", "getCAPKDetail DF824A0131"},
        {"key slot", [](Core& c) { c.findCAPKLocation({{"rid", "A000000003"}, {"index", "92"}}); },
         "HostCmd_CAPK_findCAPKLocation_0x8284 DF824B05A0000000039F220192", "findCAPKLocation DF824B05A0000000039F220192",
         "findCAPKLocation DF824B05A0000000039F220192"},
        {"write key", [capk](Core& c) { c.updateCAPK(capk); }, "HostCmd_CAPK_updateCAPK_0x8286 " + updateTlv,
         "updateCAPK " + updateTlv, "updateCAPK " + updateTlv},
        {"report list", [](Core& c) { c.getEmvReportList(); }, "HostCmd_CAPK_getEmvReportList_0x8288 ", "getEmvReportList",
         "getEmvReportList"},
        {"one report", [](Core& c) { c.getEmvReport("01"); }, "HostCmd_CAPK_getEmvReport_0x828A DF240101",
         "getEmvReport DF240101", "getEmvReport DF240101"},
    };
    for (const auto& c : cases) check(c);
}

// These tests start on the engine that speaks the own protocol, and switch with useEngine where a
// legacy core is meant.
class CommandInputTest : public EmvCommandTest {};

// A refused input must leave three traces and no others: one report with the exact text, no
// command, and the state the row names. The bar code and image rows also check that the returned
// command is empty.
TEST_F(CommandInputTest, InputErrorsAreReportedOnceAndSendNothing) {
    struct Case {
        const char* name;
        std::function<void(Core&)> run;
        std::string report;
        // True where the command puts the controller into Idle before it checks its input, so that
        // the refusal ends in Idle. False where the state from before the call must survive.
        bool idleFirst;
    };
    // Many rows sit just past a limit: 121 bytes of settings against 120, 13 PIN digits, a batch
    // date of 15 characters where 14 pass, an image of 385 pixels against 384. In the batch with a
    // two-field entry the first entry is valid, yet nothing is sent, so the batch is checked
    // before its first command goes out. With both rid and index missing, only rid is reported,
    // because it is checked first. The card-check amount names no currency and is judged by the
    // two decimals of code 156.
    const Case cases[] = {
        {"eight-character transaction date", [](Core& c) { c.startEmv({{"transactionDate", "20151231"}}); },
         "PS_onError: 49 Invalid transactionDate length. transactionDate format is MMDD.", true},
        {"ten-digit terminal time", [](Core& c) { c.startEmv({{"terminalTime", "1512312359"}}); },
         "PS_onError: 49 EmvDeviceErrorType_InvalidInput_InvalidDataFormat", true},
        {"amount refused inside the start of EMV",
         [](Core& c) { c.startEmv({{"amount", "5"}, {"currencyCode", "156"}, {"transactionType", 1}}); },
         "PS_onError: 50 EmvDeviceErrorType_InvalidInput_NoAcceptAmountForThisTransactionType", true},
        {"terminal time with a letter", [](Core& c) { c.sendTerminalTime("15123123595a"); },
         "PS_onError: 49 ErrorType_InvalidInput_InvalidDataFormat: Invalid terminal time.", false},
        {"application beyond the list", [](Core& c) { c.selectApplication(1); },
         "PS_onError: 48 EmvDeviceErrorType_InvalidInput_InputValueOutOfRange 06", true},
        {"three PIN digits", [](Core& c) { c.sendPinEntryResult("123"); },
         "PS_onError: 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange", false},
        {"PIN with a letter", [](Core& c) { c.sendPinEntryResult("12a4"); },
         "PS_onError: 47 GlobalEmvEnum_ErrorType_InvalidInput_NotNumeric", false},
        {"odd online result", [](Core& c) { c.sendOnlineProcessResult("8A0230303"); },
         "PS_onError: 49 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false},
        {"card-check amount with three decimals", [](Core& c) { c.checkCard({{"amount", "1.234"}}); },
         "PS_onError: 49 EmvDeviceErrorType_InvalidInput_InvalidDataFormat: Invalid decimal places. Maximum decimal places "
         "of currency code 156 is 2.",
         true},
        {"13-digit PIN to encrypt", [](Core& c) { c.encryptPin("1234567890123", "6212"); },
         "PS_onError: 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid PIN length.", false},
        {"PIN to encrypt with a letter", [](Core& c) { c.encryptPin("12b4", "6212"); },
         "PS_onError: 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid PIN format.", false},
        {"PAN with a letter", [](Core& c) { c.encryptPin("1234", "62X2"); },
         "PS_onError: 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid PAN format.", false},
        {"odd data to encrypt", [](Core& c) { c.encryptDataWithSettings({{"data", "001"}}); },
         "PS_onError: 49 GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Data is not hex format.", false},
        {"odd session key", [](Core& c) { c.injectSessionKey({{"index", 1}, {"encSK", "A1B"}, {"kcv", "C1C2C3"}}); },
         "PS_onError: 49 ErrorType_InvalidInput_InvalidDataFormat: Invalid encSK.", false},
        {"short check value", [](Core& c) { c.injectSessionKey({{"index", 1}, {"encSK", "A1B2"}, {"kcv", "C1C2"}}); },
         "PS_onError: 49 ErrorType_InvalidInput_InvalidDataFormat: Invalid kcv.", false},
        {"no key index", [](Core& c) { c.injectSessionKey({{"encSK", "A1B2"}, {"kcv", "C1C2C3"}}); },
         "PS_onError: 46 ErrorType_InvalidInput: Index cannot be null.", false},
        {"no tags to read", [](Core& c) { c.readTerminalSetting(""); },
         "PS_onError: 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.", false},
        {"settings of 121 bytes", [](Core& c) { c.updateTerminalSetting(std::string(242, 'A')); },
         "PS_onError: 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: Max TLV length is 120 bytes.", false},
        {"odd APDU", [](Core& c) { c.sendApdu({{kKey_Wrapper_StringData1, "00A"}}); },
         "PS_onError: 49 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false},
        {"odd polling data", [](Core& c) { c.powerOnNfc("0"); },
         "PS_onError: 49 ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.", false},
        {"empty pass-through", [](Core& c) { c.tarvoExchangeApdu(""); },
         "PS_onError: 46 GlobalEmvEnum_ErrorType_InvalidInput: Data cannot be empty.", false},
        {"empty batch", [](Core& c) { c.tarvoBatchExchangeApdu({}); },
         "PS_onError: 46 GlobalEmvEnum_ErrorType_InvalidInput: Data cannot be empty.", false},
        {"batch entry of two fields",
         [](Core& c) { c.tarvoBatchExchangeApdu({{"a", fnd::Array{"01", "20151231235959", "80CA"}}, {"b", fnd::Array{"01", "x"}}}); },
         "PS_onError: 46 ERROR_INVALID_INPUT_DATA: Array of dataDict count is not 3.", false},
        {"batch key index of three", [](Core& c) { c.tarvoBatchExchangeApdu({{"a", fnd::Array{"001", "", "80CA"}}}); },
         "PS_onError: 46 ERROR_INVALID_INPUT_DATA: Length of encryptKeyIdex is larger than 2.", false},
        {"batch date of 15", [](Core& c) { c.tarvoBatchExchangeApdu({{"a", fnd::Array{"01", std::string(15, '1'), "80CA"}}}); },
         "PS_onError: 46 ERROR_INVALID_INPUT_DATA: Length of dateTimeField is invalid.", false},
        {"location of one character", [](Core& c) { c.getCAPKDetail({{"location", "1"}}); },
         "PS_onError: 46 ErrorType_InvalidInput: Invalid location input.", false},
        {"no location", [](Core& c) { c.getCAPKDetail({}); }, "PS_onError: 46 ErrorType_InvalidInput: Invalid location input.",
         false},
        {"location 32", [](Core& c) { c.getCAPKDetail({{"location", "32"}}); },
         "PS_onError: 48 GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: location should be within 0x00 to 0x31",
         false},
        {"neither rid nor index", [](Core& c) { c.findCAPKLocation({}); },
         "PS_onError: 46 ErrorType_InvalidInput: Invalid rid input.", false},
        {"no index", [](Core& c) { c.findCAPKLocation({{"rid", "A0"}}); },
         "PS_onError: 46 ErrorType_InvalidInput: Invalid index input.", false},
        {"no application index", [](Core& c) { c.getEmvReport_Internal({}); },
         "PS_onError: 46 ErrorType_InvalidInput: Missing applicationIndex input.", false},
        {"bar code of another type", [](Core& c) { EXPECT_EQ(c.getBarcodeCommand({{"barcodeType", "93"}}), ""); },
         "PS_onError: 46 ErrorType_InvalidInput - Support barcode code type 39 and 128 only.", false},
        {"image wider than the paper", [](Core& c) { EXPECT_EQ(c.getImageCommand(media::Bitmap(385, 1)), ""); },
         "PS_onError: 46 ErrorType_InvalidInput - Maximum image width is 384 pixel.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One offered application makes index 0 the last valid one, so the row that selects index
        // 1 is beyond the list.
        data()->setNumOfApplicationList(1);
        // Printing is a state the gate lets through; a refusal that goes idle first leaves it.
        core->updateControllerState(EmvDeviceControllerState_Printing);
        c.run(*core);
        // Starting from Printing makes the two outcomes differ. From Idle, a command that goes
        // idle first could not be told from one that leaves the state alone.
        EXPECT_EQ(core->getEmvDeviceControllerState(),
                  c.idleFirst ? EmvDeviceControllerState_Idle : EmvDeviceControllerState_Printing);
        EXPECT_EQ(sent(), std::vector<std::string>{});
        // Comparing the whole list also catches a refusal reported twice, for example by an inner
        // and an outer check.
        EXPECT_EQ(reports(), std::vector<std::string>{c.report});
    }
}

// A command that a legacy core lacks is answered with error 56 here, unlike the silent rows of the
// routing tables, where an empty column means no report either.
TEST_F(CommandInputTest, ErrorsOfEnginesWithoutTheCommand) {
    useEngine(ApiCoreFormat_ZazuDad0);
    core->sendTerminalTime("151231235959");
    core->getEmvCardBalance({});
    // The reports collected so far are kept across the change of engine, so the four errors can be
    // compared together below.
    useEngine(ApiCoreFormat_ChipSwipe0);
    core->getEmvTransactionLog({});
    core->sendPrintData(fnd::Bytes{1, 2});
    // In order of the calls: the terminal time and the balance on ZazuDad, then the log and the
    // print data on ChipSwipe. The wording differs from command to command and is part of the
    // check.
    EXPECT_EQ(reports(), (std::vector<std::string>{
                             "PS_onError: 56 ErrorType_CommandNotAvailable: ZazuDad do not support this command.",
                             "PS_onError: 56 GlobalEmvEnum_ErrorType_CommandNotAvailable: Firmware do not support this function.",
                             "PS_onError: 56 GlobalEmvEnum_ErrorType_CommandNotAvailable: Firmware do not support this function.",
                             "PS_onError: 56 ErrorType_CommandNotAvailable: ChipSwipe do not support printer function."}));
    EXPECT_EQ(sent(), std::vector<std::string>{});
}

TEST_F(CommandInputTest, TerminalTimeBalanceAndLogs) {
    core->sendTerminalTime("151231235959");
    EXPECT_EQ(sentOne(), "HostCmd_sendTerminalTime_0x8114 DF04060F0C1F173B3B");
    // The balance and the load log take the same three settings and give the same payload: false
    // as 00 in DF23, then 30 and 20 as the digits 0030 and 0020. Only the command differs.
    const fnd::Dictionary query{{"autoSelectApplication", false}, {"checkCardTimeout", 30}, {"selectApplicationTimeout", 20}};
    core->getEmvCardBalance(query);
    EXPECT_EQ(sentOne(), "HostCmd_GetEmvCardBalance_0x8274 DF230100DF60020030DF64020020");
    // Leaves a record from an earlier log in place. The new request has to clear it, or old
    // records would be mixed with those the reader sends next.
    data()->setEmvTransactionLogResultArray({"01"});
    core->getEmvTransactionLog({});
    EXPECT_EQ(sentOne(), "HostCmd_GetEmvTransactionLog_0x8278 ");
    EXPECT_TRUE(data()->emvTransactionLogResultArray().empty());
    core->getEmvLoadLog(query);
    EXPECT_EQ(sentOne(), "HostCmd_GetEmvLoadLog_0x827C DF230100DF60020030DF64020020");
    useEngine(ApiCoreFormat_ChipSwipe0);
    // ChipSwipe takes the twelve digits as text, without the conversion to binary bytes done for
    // the own protocol. ZazuDad refuses the same call with error 56.
    core->sendTerminalTime("151231235959");
    EXPECT_EQ(chipSwipe0->take(), std::vector<std::string>{"sendTerminalTime 151231235959"});
    EXPECT_EQ(reports(), std::vector<std::string>{});
}

// The payload is compared as one string, so moving a field fails the test even if its content
// stays right.
TEST_F(CommandInputTest, StartOfEmvPayloadInOrder) {
    // The kept amount first, then the input's; the transaction type twice (an unknown one is 04 and then FF).
    core->setAmount({{"amount", "1"}, {"currencyCode", "156"}});
    // Type 9 is not a known transaction type. The void type, the authorisation code and the
    // transaction date leave no trace in the payload expected here, and without an emvOption there
    // is no DF20 either. Tag 5A is listed twice on purpose, to show that a repeated tag is sent
    // once.
    core->startEmv({{"checkCardTimeout", 30}, {"onlineProcessTimeout", 40}, {"setAmountTimeout", 50},
                    {"voidType", 1}, {"authCode", "AA"}, {"transactionDate", "1231"}, {"transactionType", 9},
                    {"checkCardMode", 1}, {"orderID", "01"}, {"enableDisplayText", true}, {"amount", "2"},
                    {"currencyCode", "156"}, {"encOnlineMessageTags", fnd::Array{"5A", "9F02", "5A"}},
                    {"encBatchDataTags", fnd::Array{"9F26"}}});
    // Amount "1" in currency 156 has two decimals, so it becomes 100 in the twelve digits.
    // setAmount was given no transaction type, which makes this block end in 04.
    const std::string preset = "9F0206000000000100" "9F0306000000000000" "5F2A020156" "5F360102" "9C0104";
    // The same block for amount "2", 200 in the twelve digits. Here the unknown type 9 ends it in
    // FF instead of 04.
    const std::string input = "9F0206000000000200" "9F0306000000000000" "5F2A020156" "5F360102" "9C01FF";
    // Setting the amount earlier sent nothing by itself, so the start of EMV is the one command
    // found. The card check mode 1 appears as DF0E with 02. The three listed tags shrink to 5A and
    // 9F02, hence the length 03 after DFDF02.
    EXPECT_EQ(sentOne(), "HostCmd_StartEmv_0x8200 DF390203E8" "DF60020030" "DF65020050" "DF67020040" "9C0104" "DF0E0102"
                         "DF210101" "DF220101" + preset + input + "DFDF02035A9F02" "DFDF45029F26");
    EXPECT_EQ(reports(), std::vector<std::string>{});

    // The ZazuDad core gets the finished pieces, the references among them.
    useEngine(ApiCoreFormat_ZazuDad0);
    // With the known type 2 the references are handed over: void type 1, code AA and date 1231 end
    // up together in one piece, while the type has a piece of its own as 02.
    core->startEmv({{"checkCardTimeout", 30}, {"voidType", 1}, {"authCode", "AA"}, {"transactionDate", "1231"},
                    {"transactionType", 2}});
    EXPECT_EQ(zazuDad0->take(), std::vector<std::string>{"startEmvWithData"});
    // The call log holds just the name of the routed call. The pieces are read from the second
    // dictionary the fake core kept from it.
    EXPECT_EQ(describe(zazuDad0->lastSecondDictionary["timeoutTlvData"]), "DF60020030");
    EXPECT_EQ(describe(zazuDad0->lastSecondDictionary["voidOrRefundTlvData"]), "DF82340101DF823501AADF826D021231");
    EXPECT_EQ(describe(zazuDad0->lastSecondDictionary["transactionTypeTlvData"]), "9C0102");
}

// A selection answers one request of the reader. Using up the list with it keeps a repeated tap by
// the user from sending a second answer.
TEST_F(CommandInputTest, OfferedApplicationsAreConsumedByTheSelection) {
    data()->setNumOfApplicationList(1);
    core->selectApplication(0);
    EXPECT_EQ(sentOne(), "HostResult_SelectApplication_0x820C DF240100");
    // The same index that was just accepted is now out of range, because the first selection left
    // no applications on offer.
    core->selectApplication(0);
    EXPECT_EQ(sent(), std::vector<std::string>{});
    EXPECT_EQ(reports(), std::vector<std::string>{"PS_onError: 48 EmvDeviceErrorType_InvalidInput_InputValueOutOfRange 06"});
}

// The cancel has to name the command it ends. Which PIN entry is running is remembered between
// calls, so the test follows that memory through a stand-alone entry and a later start of EMV.
TEST_F(CommandInputTest, PinCancelNamesTheStandAlonePinEntryUntilTheNextStartOfEmv) {
    core->startPinEntry({{"pinEntryTimeout", 30}});
    EXPECT_EQ(sentOne(), "HostCmd_StartPinEntry_0x8104 DF61020030");
    core->cancelPinEntry();
    // 8104 is the number of the stand-alone PIN entry command sent just before.
    EXPECT_EQ(sentOne(), "HostCmd_GenericCancel_0x8010 DF59028104");
    core->startEmv({});
    // Takes the start of EMV out of the record, so that the next check finds the cancel alone.
    sent();
    core->cancelPinEntry();
    // The start of EMV reset the memory: the cancel now names 8214, the command that carries the
    // PIN result inside EMV.
    EXPECT_EQ(sentOne(), "HostCmd_GenericCancel_0x8010 DF59028214");
}

}  // namespace
}  // namespace zenta::testing
