// Product rules, enum conversion through the core, life-cycle texts and the firmware-update pass-through.
#include <gtest/gtest.h>

#include "reader/zenta/emvdevice/tests/EmvDeviceTestSupport.h"

namespace zenta::testing {
namespace {

// Checks rules that need little or no traffic with a reader: what the core derives from the
// recorded product ID, what its resets clear or keep, and how update data passes between the core
// and its update controller. Most tests write straight into the shared `data()` store, call one
// core method and read the store or the state back. Sends are handed over asynchronously, so the
// tests call `settle()` before they look at the engine.
class ProductTest : public EmvCoreTest {};

TEST_F(ProductTest, EngineZazuDadRuleAndPinKeySourceByProduct) {
    struct Case {
        const char* productID;  // nullptr: none recorded
        int coreFormat;
        bool zazuDad;
        int keySource;
    };
    // A first byte is not enough for the rule: "0C000001" counts as ZazuDad, "0C" alone does not.
    // Key source 209 is the default, also with no ID, and among these rows only "0B000001" and
    // "0100" give 208. The two old firmware names carry their own core format, 1 and 3, in place
    // of 10.
    const Case cases[] = {
        {"0C000001", 10, true, 209},
        {"0300AB", 10, true, 209},
        {"0F00", 10, true, 209},
        {"0B000001", 10, false, 208},
        {"0100", 10, false, 208},
        {"0C", 10, false, 209},
        {"0A000001", 10, false, 209},
        {"ProductID_OldFW_ChipSwipe", 1, false, 209},
        {"ProductID_OldFW_ZazuDad", 3, true, 209},
        {nullptr, 10, false, 209},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.productID ? c.productID : "none");
        // Without this the row with no ID would still see the ID of the row before.
        data()->clearDeviceProductDict();
        if (c.productID) data()->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, c.productID);
        EXPECT_EQ(core->getApiCoreFormat(), c.coreFormat);
        EXPECT_EQ(core->isZazuDad(), c.zazuDad);
        EXPECT_EQ(core->getDefaultValueByProductID_pinEntryKeySource(), c.keySource);
        // Only a missing ID makes the product unknown; an ID that matches no special rule still
        // counts as known.
        EXPECT_EQ(core->isUnknownProduct(), c.productID == nullptr);
    }
}

// The same idea has different numbers in the two sets of enums, so 53 becomes 6 and 204 becomes 2.
// A caller must not pass the record's number on unconverted.
TEST_F(ProductTest, EnumConversionReadsTheRecord) {
    EXPECT_EQ(core->convertGlobalEmvEnumToEmvDeviceEnum({{kKey_Wrapper_EnumValue1, 53}}, kKey_Wrapper_EnumValue1), 6);
    EXPECT_EQ(core->convertGlobalEmvEnumToEmvDeviceEnum({{kKey_Wrapper_EnumValue1, 204}}, kKey_Wrapper_EnumValue1), 2);
    fnd::LogCapture log;
    // The result 0 alone does not reveal the missing key; the log line is the only sign of it.
    EXPECT_EQ(core->convertGlobalEmvEnumToEmvDeviceEnum({{"other", 1}}, kKey_Wrapper_EnumValue1), 0);
    EXPECT_TRUE(log.contains("ERROR - API Enum Mapping Error C11 (4)")) << "a missing key reads as 4, which is logged";
}

TEST_F(ProductTest, VersionsStateNamesAndCallbackType) {
    EXPECT_EQ(core->getApiVersion(), "0.0.3");
    EXPECT_EQ(core->getApiBuildNumber(), "1168.133.280.A1B0B1.1105.T1");
    // Numbers on either side of the valid range 0 to 3 share one fallback text, so a bad state can
    // be logged without a failure.
    for (auto [state, name] : std::initializer_list<std::pair<int, const char*>>{
             {0, "CommLinkUninitialized"}, {1, "Idle"}, {2, "WaitingForResponse"}, {3, "Printing"}, {4, "Uncatched State"},
             {-1, "Uncatched State"}})
        EXPECT_EQ(EmvDeviceController::getControllerStateString(state), name);
    EXPECT_EQ(data()->callbackType(), 1) << "setting a delegate sets the callback type";
    EXPECT_EQ(core->getApiCallbackFormat(), 1);

    fnd::LogCapture log;
    core->updateControllerState(EmvDeviceControllerState_Idle);
    // State changes are not logged until the switch below is turned on.
    EXPECT_TRUE(log.lines().empty());
    core->setStateChangeDebugLogEnabled(true);
    core->updateControllerState(EmvDeviceControllerState_WaitingForResponse);
    // The update to idle above fixes the left side of this text.
    EXPECT_TRUE(log.contains("Idle -> WaitingForResponse"));
    core->resetEmvDeviceControllerState();
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
}

TEST_F(ProductTest, ResetsKeepOrForgetTheReader) {
    // From here to the reset, each store that the reset must clear is filled, so that an empty one
    // afterwards proves something.
    identifiedReaderOnAudio(300);
    data()->setSessionToken_MK("11");
    data()->addCommandHistory_Sent("HostCmd_GetKsn_0x8238");
    data()->setAmountData(kKey_AmountDataDict_PresetAmountDict, fnd::Dictionary{{"amount", "1"}});
    // This entry is what `isPrintingMode()` is checked through below.
    data()->setPrintModeData("isCalledStartPrinting", true);
    data()->setAllCommandData("apiCommandName", "HostCmd_GetKsn_0x8238");
    core->updateControllerState(EmvDeviceControllerState_WaitingForResponse);
    // False keeps the reader's identity, so the product is still known; all session data goes
    // regardless.
    core->resetEmvDeviceController(false);
    EXPECT_FALSE(core->isUnknownProduct());
    EXPECT_EQ(data()->SessionToken_MK(), "");
    EXPECT_TRUE(data()->commandHistoryArray_Sent().empty());
    EXPECT_TRUE(data()->amountDataDict().empty());
    EXPECT_FALSE(core->isPrintingMode());
    EXPECT_EQ(data()->allCommandData("apiCommandName").stringValue(), "");
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
    core->resetEmvDeviceController(true);
    EXPECT_TRUE(core->isUnknownProduct()) << "the next command starts with the init command";

    core->updateControllerState(EmvDeviceControllerState_CommLinkUninitialized);
    // This reset leaves the state alone, so an uninitialized link is not presented as idle.
    core->ResetTimerAndResetTempData();
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_CommLinkUninitialized);
    // Despite the similar name, this variant does set the state to idle; the two cannot be
    // swapped.
    core->ResetTimerAndResetTempData_WithoutCancelPerformSelector();
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
}

// The reset clears the details of one command but keeps what a later reply needs. The query type,
// for instance, decides which callback a device information reply goes to, so losing it here would
// misroute the answer.
TEST_F(ProductTest, TheCommandRecordResetKeepsItsFlags) {
    data()->setAllCommandData("apiCommandName", "HostCmd_StartEmv_0x8200");
    data()->setAllCommandData("maxBlockIndex", 3);
    data()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "isDeviceHere");
    data()->setAllCommandData(kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001, true);
    data()->setAllReceivedData("currMaxReceivedIndex", 2);
    data()->setAllBlockData({1, 2, 3});
    core->resetAllCommandDataDict();
    const fnd::Dictionary record = data()->allCommandDataDict();
    // Cleared fields stay in the record with a default of their own type, so a reader of the
    // record finds an empty text, zero or false and not a missing value.
    EXPECT_EQ(record["apiCommandName"], fnd::Value(""));
    EXPECT_EQ(record["apiCommandID"], fnd::Value(""));
    EXPECT_EQ(record["apiCommandData"], fnd::Value(fnd::Bytes()));
    for (const char* key : {"intChannelStatus", "currentBlockIndex", "maxBlockIndex"}) EXPECT_EQ(record[key], fnd::Value(0)) << key;
    for (const char* key : {"isResend", "isAudioCommand", "isRequireChannelEncryption"})
        EXPECT_EQ(record[key], fnd::Value(false)) << key;
    EXPECT_EQ(record[kKey_AllCommandData_getDeviceInfoType].stringValue(), "isDeviceHere");
    EXPECT_TRUE(record[kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001].boolValue()) << "the start-up flag survives the 0x50 send";
    // Received data and blocks are emptied completely, with no defaults left behind.
    EXPECT_TRUE(data()->allReceivedDataDict().empty());
    EXPECT_TRUE(data()->allBlockData().empty());
}

TEST_F(ProductTest, FirmwareUpdatePassThrough) {
    identifiedReaderOnAudio();
    // Without a firmware-update controller a reply is dropped.
    core->onZazuDad0ReturnOtaResult(fnd::Value("01"));
    // A controller object of a plain type, which does not offer the update callback, is treated
    // like none: the reply is dropped.
    core->setOTAController(fnd::make<fnd::Object>());
    core->onZazuDad0ReturnOtaResult(fnd::Value("01"));
    auto ota = fnd::make<RecordingOtaController>();
    core->setOTAController(ota);
    core->onZazuDad0ReturnOtaResult(fnd::Value("01"));
    ASSERT_EQ(ota->responses.size(), 1u);
    // Only the third reply arrives; the two dropped ones are not kept and delivered later.
    EXPECT_EQ(ota->responses[0], (fnd::Dictionary{{"otaData_WP0", "01"}, {"isTlvCommandFormat", false}}));

    // "function" wins over the data and only marks the device-information query.
    core->sendOTACommand({{"function", 1}, {"otaData_EmvDevice", fnd::Bytes{1}}});
    EXPECT_EQ(data()->allCommandData(kKey_AllCommandData_getDeviceInfoType).stringValue(), "getDeviceInfo_OTA");
    settle();
    // The data in the same dictionary was ignored, so no update command went out.
    EXPECT_TRUE(engine->takeSends().empty());

    // Data without a known key sends nothing; an OTA command without data logs and sends nothing.
    core->sendOTACommand({{"other", 1}});
    fnd::LogCapture log;
    core->OTA_Generic_Internal({});
    settle();
    // The log line is the only trace of the refused command.
    EXPECT_TRUE(log.contains("Error 8300"));
    EXPECT_TRUE(engine->takeSends().empty());

    core->sendOTACommand({{"otaData_EmvDevice", fnd::Bytes{0xAB}}});
    settle();
    const auto sends = engine->takeSends();
    ASSERT_EQ(sends.size(), 1u);
    // The bytes go out unchanged under command 8300, with no tag or length added in the record.
    EXPECT_EQ(sends[0].record["apiCommandID"].stringValue(), "8300");
    EXPECT_EQ(sends[0].record["apiCommandData"], fnd::Value(fnd::Bytes{0xAB}));
}

}  // namespace
}  // namespace zenta::testing
