// The Bluetooth EMV wrapper: its dispatch table against a hand-written expectation, the conversion of every
// flat enumeration value, the error-text rewriting, debug messages, the inputs it hands the core, and the
// library-wide version answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/foundation/Log.h"
#include "reader/zenta/emvcommon/IntegratedAPI_Configuration.h"
#include "reader/zenta/padswiper/PadSwiperController.h"
#include "reader/zenta/emvdevice/tests/EmvWrapperTestSupport.h"

namespace zenta::testing {
namespace {

using Lines = std::vector<std::string>;

// Fixes the shared wrapper fixture to this controller and a recording delegate. What the wrapper
// reports comes back as text lines, which is why the tests compare strings.
class ZazuDadTest : public EmvWrapperTest<ZazuDadController, RecordingZazuDadDelegate> {
public:
    // A second name for the inherited pointer, held by reference: if wrapper is pointed at another
    // object, zazu follows.
    std::shared_ptr<ZazuDadController>& zazu = wrapper;
};

// Compares the complete list of delegate calls for each record, so a missing, extra or reordered
// call fails. Flat enumeration values must arrive as the small number of their own enumeration: 45
// arrives as 8 in the check-card row, 209 as 1 in the PIN row.
TEST_F(ZazuDadTest, EachRecordBecomesItsDelegateCallsInOrder) {
    const auto peripheral = fnd::make<CAPK>();  // any object stands for the connected device
    const fnd::Value device{std::shared_ptr<fnd::Object>(peripheral)};
    struct Case {
        fnd::Dictionary record;
        Lines expected;
    };
    // Rows leave out keys to pin the fallbacks: an absent flag reads NO, absent dictionaries and
    // lists print as {} and [], an absent object as nil. A waiting-for-card record without a value
    // gives 3, whereas converting a flat 0 would give 0. Values 68, 81 and 107 have no mapping and
    // arrive as 0. Where a row lists several calls, one record reaches several delegate methods in
    // that order.
    const Case kCases[] = {
        {psRecord("onBatteryLow", {{kKey_Wrapper_EnumValue1, 31}}), {"onZazuDadBatteryLow(0)"}},
        {psRecord("onWaitingForCard"), {"onZazuDadWaitingForCard(3)"}},
        {psRecord("onWaitingForCard", {{kKey_Wrapper_EnumValue1, 202}}), {"onZazuDadWaitingForCard(1)"}},
        {psRecord("onWaitingForCard", {{kKey_Wrapper_EnumValue1, 198}}), {"onZazuDadWaitingForCard(0)"}},
        {psRecord("onError", {{kKey_Wrapper_EnumValue1, 54}, {kKey_Wrapper_StringData1, "m"}}), {"onZazuDadError(15, m)"}},
        {psRecord("onError", {{kKey_Wrapper_EnumValue1, 59}, {kKey_Wrapper_StringData1, "m"}}), {"onZazuDadError(20, m)"}},
        {psRecord("onError", {{kKey_Wrapper_EnumValue1, 68},
                              {kKey_Wrapper_StringData1, "GlobalEmvEnum_ErrorType_AudioBackgroundTimeout"}}),
         {"onZazuDadError(0, ErrorType_AudioBackgroundTimeout)"}},
        {psRecord("onError", {{kKey_Wrapper_EnumValue1, 55},
                              {kKey_Wrapper_StringData1, "GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"}}),
         {"onZazuDadError(8, ErrorType_CommError - DeviceNoRespond)"}},
        {psRecord("onReturnDeviceHere", {{kKey_Wrapper_BoolStatus1, true}}), {}},
        {psRecord("onReturnKsn"), {}},
        {psRecord("onReturnDeviceInfo"), {"onZazuDadReturnDeviceInfo({})"}},
        {psRecord("onReturnCheckCardResult", {{kKey_Wrapper_EnumValue1, 45}}), {"onZazuDadReturnCheckCardResult(8, {})"}},
        {psRecord("onReturnCancelCheckCardResult", {{kKey_Wrapper_BoolStatus1, true}}),
         {"onZazuDadReturnCancelCheckCardResult(YES)"}},
        {psRecord("onRequestDisplayText", {{kKey_Wrapper_EnumValue1, 104}}), {"onZazuDadRequestDisplayText(3)"}},
        {psRecord("onRequestDisplayText", {{kKey_Wrapper_EnumValue1, 107}}), {"onZazuDadRequestDisplayText(0)"}},
        {psRecord("onRequestClearDisplay"), {"onZazuDadRequestClearDisplay()"}},
        {psRecord("onRequestClearDisplayText"), {"onZazuDadRequestClearDisplay()"}},
        {psRecord("onRequestTerminalTime"), {"onZazuDadRequestTerminalTime()"}},
        {psRecord("onRequestSetAmount"), {"onZazuDadRequestSetAmount()"}},
        {psRecord("onReturnAmount", {{kKey_Wrapper_StringData1, "12.34"}, {kKey_Wrapper_StringData2, "156"}}),
         {"onZazuDadReturnAmount(12.34, 156)", "onZazuDadReturnAmount({amount=12.34,cashback=,currencyCode=156})"}},
        {psRecord("onReturnAmountConfirmResult", {{kKey_Wrapper_BoolStatus1, true}}), {"onZazuDadReturnAmountConfirmResult(YES)"}},
        {psRecord("onRequestSelectApplication"), {"onZazuDadRequestSelectApplication([])"}},
        {psRecord("onRequestPinEntry", {{kKey_Wrapper_EnumValue1, 209}}),
         {"onZazuDadRequestPinEntry()", "onZazuDadRequestPinEntry(1)"}},
        {psRecord("onRequestFinalConfirm"), {"onZazuDadRequestFinalConfirm()"}},
        {psRecord("onRequestCheckServerConnectivity"), {"onZazuDadRequestCheckServerConnectivity()"}},
        {psRecord("onRequestOnlineProcess", {{kKey_Wrapper_StringData1, "T"}}), {"onZazuDadRequestOnlineProcess(T)"}},
        {psRecord("onReturnBatchData", {{kKey_Wrapper_StringData1, "B"}}), {"onZazuDadReturnBatchData(B)"}},
        {psRecord("onReturnReversalData", {{kKey_Wrapper_StringData1, "R"}}), {"onZazuDadReturnReversalData(R)"}},
        {psRecord("onRequestVerifyID", {{kKey_Wrapper_StringData1, "V"}}), {"onZazuDadRequestVerifyID(V)"}},
        {psRecord("onReturnTransactionResult", {{kKey_Wrapper_EnumValue1, 88}}), {"onZazuDadReturnTransactionResult(9, {})"}},
        {psRecord("onReturnTransactionResult", {{kKey_Wrapper_EnumValue1, 81}}), {"onZazuDadReturnTransactionResult(0, {})"}},
        {psRecord("onReturnEmvCardDataResult", {{kKey_Wrapper_StringData1, "D"}}), {"onZazuDadReturnEmvCardDataResult(D)"}},
        {psRecord("onReturnEmvCardNumber", {{kKey_Wrapper_StringData1, "N"}}), {"onZazuDadReturnEmvCardNumber(N)"}},
        {psRecord("onReturnEmvCardBalance", {{kKey_Wrapper_StringData1, "9"}}), {"onZazuDadReturnEmvCardBalance(9)"}},
        {psRecord("onReturnEmvTransactionLog"), {"onZazuDadReturnEmvTransactionLog([])"}},
        {psRecord("onReturnEmvLoadLog"), {"onZazuDadReturnEmvLoadLog([])"}},
        {psRecord("onReturnMagStripeCardNumber", {{kKey_Wrapper_EnumValue1, 39}, {kKey_Wrapper_StringData1, "4111"}}),
         {"onZazuDadReturnMagStripeCardNumber(4, 4111)"}},
        {psRecord("onReturnPowerOnIccResult", {{kKey_Wrapper_BoolStatus1, true}, {kKey_Wrapper_StringData1, "K"},
                                               {kKey_Wrapper_StringData2, "3B"}, {kKey_Wrapper_IntValue1, 1}}),
         {"onZazuDadReturnPowerOnIccResult(YES, K, 3B, 1)"}},
        {psRecord("onReturnPowerOffIccResult"), {"onZazuDadReturnPowerOffIccResult(NO)"}},
        {psRecord("onReturnApduResult", {{kKey_Wrapper_StringData1, "9000"}, {kKey_Wrapper_IntValue1, 2}}),
         {"onZazuDadReturnApduResult(NO, 9000, 2)"}},
        {psRecord("onReturnApduResult", {{kKey_Wrapper_EnumValue1, 6}, {kKey_Wrapper_StringData1, "9000"}}),
         {"onZazuDadReturnApduResultWithPkcs7Padding(NO, 9000)"}},
        {psRecord("onReturnTarvoExchangeApduResult", {{kKey_Wrapper_StringData1, "A"}}),
         {"onZazuDadReturnTarvoExchangeApduResult(A)"}},
        {psRecord("onReturnTarvoBatchExchangeApduResult"), {"onZazuDadReturnTarvoBatchExchangeApduResult({})"}},
        {psRecord("onReturnEncryptPinResult"), {"onZazuDadReturnEncryptPinResult({})"}},
        {psRecord("onReturnEncryptDataResult", {{kKey_Wrapper_StringData1, "E"}, {kKey_Wrapper_StringData2, "K"}}),
         {"onZazuDadReturnEncryptDataResult(E, K)", "onZazuDadReturnEncryptDataResult({})"}},
        {psRecord("onReturnInjectSessionKeyResult", {{kKey_Wrapper_BoolStatus1, true}}),
         {"onZazuDadReturnInjectSessionKeyResult(YES)", "onZazuDadReturnInjectSessionKeyResult(YES, Success)",
          "onZazuDadReturnInjectSessionKeyResult(YES, {})"}},
        {psRecord("onReturnInjectSessionKeyResult"),
         {"onZazuDadReturnInjectSessionKeyResult(NO)", "onZazuDadReturnInjectSessionKeyResult(NO, Failed)",
          "onZazuDadReturnInjectSessionKeyResult(NO, {})"}},
        {psRecord("onReturnInjectMasterKeyResult"), {"onZazuDadReturnInjectMasterKeyResult(NO, {})"}},
        {psRecord("onReturnKeyExchangeResult"), {"onZazuDadReturnKeyExchangeResult(NO, {})"}},
        {psRecord("onReturnReadTerminalSettingResult", {{kKey_Wrapper_EnumValue1, 192}, {kKey_Wrapper_StringData1, "5F2A"}}),
         {"onZazuDadReturnReadTerminalSettingResult(4, 5F2A)"}},
        {psRecord("onReturnUpdateTerminalSettingResult", {{kKey_Wrapper_EnumValue1, 189}}),
         {"onZazuDadReturnUpdateTerminalSettingResult(1)"}},
        {psRecord("onAudioPlugged"), {"onZazuDadDevicePlugged()"}},
        {psRecord("onAudioUnplugged"), {"onZazuDadDeviceUnplugged()"}},
        {psRecord("onAudioNoDeviceDetected"), {"onZazuDadNoAudioDeviceDetected()"}},
        {psRecord("onAudioInterrupted"), {"onZazuDadAudioInterrupted()"}},
        {psRecord("onBTv2ScanTimeout"), {"onZazuDadBTv2ScanTimeout()"}},
        {psRecord("onBTv2DeviceListRefresh"), {"onZazuDadBTv2DeviceListRefresh([])"}},
        {psRecord("onBTv2Connected", {{kKey_Wrapper_NSObject, device}}),
         {"onZazuDadBTv2Connected()", "onZazuDadBTv2Connected(object)"}},
        {psRecord("onBTv2Disconnected"), {"onZazuDadBTv2Disconnected()"}},
        {psRecord("onBTv4DeviceListRefresh", {{kKey_Wrapper_ArrayData1, fnd::Array{device}}}),
         {"onZazuDadBTv4DeviceListRefresh([object])"}},
        {psRecord("onBTv4Connected", {{kKey_Wrapper_NSObject, device}}),
         {"onZazuDadBTv4Connected()", "onZazuDadBTv4Connected(object)"}},
        {{{kKey_Wrapper_CallbackName, "PS_onBTv4Disconnected:isReset:callFrom:"}}, {"onZazuDadBTv4Disconnected()"}},
        {psRecord("onBTv4ScanTimeout"), {"onZazuDadBTv4ScanTimeout()"}},
        {psRecord("onBTv4ConnectTimeout"), {"onZazuDadBTv4ConnectTimeout()"}},
        {psRecord("onRequestEnableBluetoothInSettings"), {"onZazuDadRequestEnableBluetoothInSettings()"}},
        {psRecord("onReturnPinEntryResult", {{kKey_Wrapper_EnumValue1, 175}, {kKey_Wrapper_StringData1, "EPB"},
                                             {kKey_Wrapper_StringData2, "KSN"}}),
         {"onZazuDadReturnPinEntryResult(0, {})", "onZazuDadReturnPinEntryResult(0, EPB, KSN)"}},
        {psRecord("onReturnEnableInputAmountResult", {{kKey_Wrapper_BoolStatus1, true}}),
         {"onZazuDadReturnEnableInputAmountResult(YES)"}},
        {psRecord("onReturnDisableInputAmountResult"), {"onZazuDadReturnDisableInputAmountResult(NO)"}},
        {psRecord("onReturnPhoneNumber", {{kKey_Wrapper_EnumValue1, 193}, {kKey_Wrapper_StringData1, "555"}}),
         {"onZazuDadReturnPhoneNumber(0, 555)"}},
        {psRecord("onRequestPrintData", {{kKey_Wrapper_IntValue1, 2}, {kKey_Wrapper_BoolStatus1, true}}),
         {"onZazuDadRequestPrintData(2, YES)"}},
        {psRecord("onWaitingReprintOrPrintNext"), {"onZazuDadWaitingReprintOrPrintNext()"}},
        {psRecord("onReturnPrintResult", {{kKey_Wrapper_EnumValue1, 184}}), {"onZazuDadReturnPrintResult(1)"}},
        {psRecord("onPrintDataEnd"), {"onZazuDadPrintDataEnd()"}},
        {psRecord("onPrintDataCancelled"), {"onZazuDadPrintDataCancelled()"}},
        {psRecord("onReturnCAPKList"), {"onZazuDadReturnCAPKList([])"}},
        {psRecord("onReturnCAPKDetail"), {"onZazuDadReturnCAPKDetail(nil)"}},
        {psRecord("onReturnCAPKLocation", {{kKey_Wrapper_StringData1, "01"}}), {"onZazuDadReturnCAPKLocation(01)"}},
        {psRecord("onReturnUpdateCAPKResult", {{kKey_Wrapper_BoolStatus1, true}}), {"onZazuDadReturnUpdateCAPKResult(YES)"}},
        {psRecord("onReturnEmvReportList"), {"onZazuDadReturnEmvReportList({})"}},
        {psRecord("onReturnEmvReport", {{kKey_Wrapper_StringData1, "R"}}), {"onZazuDadReturnEmvReport(R)"}},
        {psRecord("onReturnEnableBluetoothByAudioResult", {{kKey_Wrapper_BoolStatus1, true}}),
         {"onZazuDadReturnEnableBluetoothByAudioResult(YES)"}},
        // Dropped: not for this wrapper.
        {psRecord("onRequestConfirmAmount"), {}},
        {psRecord("onOnlineProcessDataDetected"), {}},
        {psRecord("onReturnPowerOnNfcResult"), {}},
        {psRecord("onReturnDisableBluetoothByAudioResult"), {}},
    };
    for (const auto& c : kCases) {
        // Names the callback in a failure. Some rows share a name, such as the two for
        // onReturnInjectSessionKeyResult, so the printed expected lines are needed to tell them
        // apart.
        SCOPED_TRACE(c.record[kKey_Wrapper_CallbackName].stringValue());
        // An empty expectation is a real check: onReturnKsn and onReturnDeviceHere must reach no
        // delegate method, just like the dropped records at the end of the table.
        EXPECT_EQ(dispatch(c.record), c.expected);
    }
    // Read after the loop, so a failure here does not say which record caused it.
    EXPECT_EQ(app->offMainCalls, 0);
}

// Every value from -1 to 211 against the table written out range by range; everything else is logged
// with the fixed text and gives 0.
TEST_F(ZazuDadTest, ConversionOfEveryFlatValue) {
    // Holds just the mapped values. A value missing from the map is an expectation too: result 0
    // and one logged error.
    std::map<int, int> expected;
    // Maps first to base and counts up from there, both ends included: range(35, 42, 0) gives 35
    // to 0 and 42 to 7.
    auto range = [&](int first, int last, int base) {
        for (int v = first; v <= last; ++v) expected[v] = base + v - first;
    };
    range(0, 2, 0);
    range(31, 32, 0);
    range(33, 34, 0);
    range(35, 42, 0);
    // Carries on from 42, which gives 7; the values 43 and 44 in between have no mapping.
    expected[45] = 8;
    range(46, 51, 0);
    // Values that belong to no run. The results for 53 to 67 are in no numeric order and 60 is
    // left out, 88 carries on from 80 across the unmapped 81 to 87, and 198, 199, 202 and 204 give
    // 0, 3, 1 and 2.
    const int singles[][2] = {{53, 10}, {54, 15}, {55, 8}, {56, 7}, {57, 9}, {58, 6}, {59, 20}, {61, 11}, {62, 12},
                              {63, 18}, {64, 13}, {65, 14}, {66, 16}, {67, 19}, {88, 9}, {198, 0}, {202, 1}, {204, 2},
                              {199, 3}};
    for (const auto& s : singles) expected[s[0]] = s[1];
    range(72, 80, 0);
    range(89, 97, 0);
    range(98, 99, 0);
    range(101, 106, 0);
    // Carries on from the run before across a gap: 106 gives 5, 108 gives 6 and 128 gives 26,
    // while 107 has no mapping and so gives 0.
    range(108, 128, 6);
    range(136, 174, 0);
    range(175, 182, 0);
    range(183, 187, 0);
    range(188, 192, 0);
    range(193, 197, 0);
    range(208, 209, 0);

    // Starts one below the lowest mapped value and ends two above the highest, 209, so both edges
    // are covered as well as the gaps inside.
    for (int v = -1; v <= 211; ++v) {
        // A new capture for each value keeps the messages apart; a single one around the loop
        // would mix the errors of the gaps with the silence expected of mapped values.
        fnd::LogCapture log;
        const int got = ZazuDadController::convertGlobalEnumToZazuDadEnum(v);
        const auto it = expected.find(v);
        if (it != expected.end()) {
            EXPECT_EQ(got, it->second) << v;
            // Silence matters because 0 is also a proper result: 31 and 107 both give 0, and the
            // log is what tells the mapped value from the unmapped one.
            EXPECT_TRUE(log.messages().empty()) << v;
        } else {
            EXPECT_EQ(got, 0) << v;
            // The whole list is compared, so one conversion must log the text exactly once. The
            // debug test below depends on this when it counts conversions by their messages.
            EXPECT_EQ(log.messages(), Lines{"ERROR - API Enum Mapping Error 05"}) << v;
        }
    }
}

// One pass drops the GlobalEmvEnum_ prefix, the other turns EmvDevice into ZazuDad. The first row
// needs the one, the second row the other, and an empty text stays empty.
TEST_F(ZazuDadTest, ErrorTextsAreRewrittenInTwoPasses) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case kCases[] = {
        {"GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond", "ErrorType_CommError - DeviceNoRespond"},
        {"EmvDeviceErrorType_InvalidInput: UUID is empty.", "ZazuDadErrorType_InvalidInput: UUID is empty."},
        {"", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(ZazuDadController::rewriteErrorMessage(c.in), c.out) << c.in;
}

// Debug messages stay off until setDebugLogEnabled(true). Blue ones name a method called on the
// wrapper, red ones a callback that came in. Composing a red message converts the enumeration
// value a second time, which the number of logged mapping errors makes visible.
TEST_F(ZazuDadTest, DebugMessagesAndTheirDoubleConversion) {
    // The same call is made before and after the switch, so the difference in output comes from
    // the switch alone.
    zazu->powerOnNfc("00");
    EXPECT_EQ(app->takeDebug(), Lines{});

    zazu->setDebugLogEnabled(true);
    zazu->powerOnNfc("00");  // the debug message is all it does
    settle();
    EXPECT_EQ(app->takeDebug(), Lines{"🔵ZazuDadController - powerOnNfc:"});
    EXPECT_EQ(sent(), Lines{});
    EXPECT_EQ(app->takeLines(), Lines{});

    struct Case {
        fnd::Dictionary record;
        Lines debug;
        // Counts failed conversions, not wrong results: each conversion of an unmapped value logs
        // one error.
        int mappingErrors;
    };
    // 81 and 68 have no mapping and log two errors each, one for the delegate call and one for the
    // debug text. Both conversions start from the flat value; had the second been given the first
    // result, 0, it would have found a mapping and logged nothing. 36 maps to 1, and an absent
    // card mode becomes 3 without a failed conversion, hence no errors there. onReturnKsn has a
    // debug text although it reaches no delegate method; onReturnDeviceHere has neither.
    const Case kCases[] = {
        {psRecord("onReturnKsn"), {"🔴ZazuDadController - onReturnKsn"}, 0},
        {psRecord("onReturnDeviceHere"), {}, 0},
        {psRecord("onWaitingForCard"), {"🔴ZazuDadController - onWaitingForCard - checkCardMode: 3"}, 0},
        {psRecord("onReturnTransactionResult", {{kKey_Wrapper_EnumValue1, 81}}),
         {"🔴ZazuDadController - onReturnTransactionResult - transactionResult: 0"}, 2},
        {psRecord("onError", {{kKey_Wrapper_EnumValue1, 68}, {kKey_Wrapper_StringData1, "EmvDevice"}}),
         {"🔴ZazuDadController - onError - errorType: 0, errorMessage: ZazuDad"}, 2},
        {psRecord("onReturnCheckCardResult", {{kKey_Wrapper_EnumValue1, 36}}),
         {"🔴ZazuDadController - onReturnCheckCardResult - checkCardResult: 1"}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.record[kKey_Wrapper_CallbackName].stringValue());
        fnd::LogCapture log;
        zazu->onEmvDeviceGenericCallback(c.record);
        settle();
        EXPECT_EQ(app->takeDebug(), c.debug);
        int errors = 0;
        // Adds 1 for a match and 0 otherwise, so unrelated log messages do not disturb the count.
        for (const auto& m : log.messages()) errors += m == "ERROR - API Enum Mapping Error 05";
        EXPECT_EQ(errors, c.mappingErrors);
    }
    // The records also made ordinary delegate calls; those lines are dropped unchecked, since this
    // test is about the debug text.
    app->takeLines();

    // The debug message of setDelegate goes to the delegate set before the call.
    auto next = std::make_shared<RecordingZazuDadDelegate>();
    zazu->setDelegate(next);
    EXPECT_EQ(app->takeDebug(), Lines{"🔵ZazuDadController - setDelegate:"});
    // Debug output is still on, so silence here shows that the message did not go to both
    // delegates.
    EXPECT_EQ(next->takeDebug(), Lines{});
}

// Read where the legacy ZazuDad core receives the core's input unchanged.
TEST_F(ZazuDadTest, InputsAreClampedAndFilledBeforeTheyReachTheCore) {
    // This core keeps the dictionary it was handed in lastDictionary, which is what the rows are
    // compared with.
    useEngine(ApiCoreFormat_ZazuDad0);
    struct Case {
        const char* name;
        // Takes the controller by reference, so a row can use default arguments too, as in
        // checkCard() beside checkCard({...}).
        std::function<void(ZazuDadController&)> run;
        std::string expected;
    };
    // Modes 7, -1 and 4 are replaced by 3, while 2 passes unchanged. A given dictionary is not
    // filled up: one with just a timeout gains no mode, whereas checkCard() supplies mode 3 and
    // timeout 120, and startSwipe() mode 0. startEmv() sends five timeouts of 30 and passes option
    // 1 on, but turns 2 into 0. transactionType 9 survives startEmvWithData, unlike in setAmount
    // below.
    const Case kCases[] = {
        {"mode 7", [](auto& z) { z.checkCard({{"checkCardMode", 7}}); }, "{checkCardMode=3}"},
        {"mode -1", [](auto& z) { z.checkCard({{"checkCardMode", -1}}); }, "{checkCardMode=3}"},
        {"mode 2", [](auto& z) { z.checkCard({{"checkCardMode", 2}}); }, "{checkCardMode=2}"},
        {"no mode", [](auto& z) { z.checkCard({{"checkCardTimeout", 5}}); }, "{checkCardTimeout=5}"},
        {"defaults", [](auto& z) { z.checkCard(); }, "{checkCardMode=3,checkCardTimeout=120}"},
        {"swipe", [](auto& z) { z.startSwipe(); }, "{checkCardMode=0,checkCardTimeout=120}"},
        {"start option 2", [](auto& z) { z.startEmv(2); },
         "{checkCardTimeout=30,setAmountTimeout=30,selectApplicationTimeout=30,onlineProcessTimeout=30,"
         "finalConfirmTimeout=30,emvOption=0}"},
        {"start option 1", [](auto& z) { z.startEmv(1); },
         "{checkCardTimeout=30,setAmountTimeout=30,selectApplicationTimeout=30,onlineProcessTimeout=30,"
         "finalConfirmTimeout=30,emvOption=1}"},
        {"start with data keeps the type", [](auto& z) { z.startEmvWithData({{"checkCardMode", 4}, {"transactionType", 9}}); },
         "{checkCardMode=3,transactionType=9}"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Without this, a call that never reached the core could pass on the dictionary left by
        // the row before.
        zazuDad0->lastDictionary = {};
        c.run(*zazu);
        sent();
        EXPECT_EQ(WrapperCallLines::text(zazuDad0->lastDictionary), c.expected);
        // Drops what this row recorded, so that the empty list expected after the loop speaks of
        // the two calls made there and nothing earlier.
        zazuDad0->take();
    }
    // Both calls must end in the wrapper: the core records nothing for either.
    zazu->powerOnNfc("00");
    zazu->cancelReferProcess();
    settle();
    EXPECT_EQ(zazuDad0->take(), Lines{});

    // The legacy ChipSwipe core shows the amount's type as a flat value (89 + type).
    useEngine(ApiCoreFormat_ChipSwipe0);
    // 9 and -1 lie outside the accepted types and fall back to 0, shown as 89 + 0 = 89; 8 is
    // accepted and shown as 89 + 8 = 97. setAmount returns true even where it replaces the type.
    for (int type : {9, -1, 8}) {
        EXPECT_TRUE(zazu->setAmount("1.00", "", "840", type));
        EXPECT_EQ(chipSwipe0->lastDictionary["transactionType"].intValue(), type == 8 ? 97 : 89) << type;
    }
}

// Covers two ways a late callback could reach a delegate that is no longer set: a record already
// handed to the wrapper, and one the core raises afterwards.
TEST_F(ZazuDadTest, ClearingTheDelegateResetsTheCoreAndStopsCallbacks) {
    // There is no settle() between this record and the clearing, and the list below must be empty
    // all the same.
    zazu->onEmvDeviceGenericCallback(psRecord("onRequestSetAmount"));
    zazu->setDelegate({});
    settle();
    EXPECT_EQ(app->takeLines(), Lines{});
    EXPECT_EQ(core->delegate(), nullptr);
    EXPECT_TRUE(core->isUnknownProduct());
    // Raised on the core itself, so this goes past the wrapper's own entry point and tests the
    // link between the two.
    core->PS_onRequestSetAmount({});
    settle();
    EXPECT_EQ(app->takeLines(), Lines{});
}

TEST_F(ZazuDadTest, StateVersionsAndTheLibraryAnswers) {
    // Pairs of core state and reported state. 0, 1 and 2 pass through, while 3 and 7 are reported
    // as 1.
    const int kStates[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {7, 1}};
    for (const auto& s : kStates) {
        core->updateControllerState(s[0]);
        EXPECT_EQ(zazu->getZazuDadControllerState(), s[1]) << s[0];
    }
    EXPECT_EQ(zazu->getApiVersion(), "2.12.1-beta1");
    EXPECT_EQ(zazu->getApiBuildNumber(), "W150.1168.133.280.A1B0B1.1105.T1");
    EXPECT_EQ(zazu->getCurrentControllerName(), "ZazuDadController");

    fnd::Dictionary versions = zazu->getIntegratedApiVersion();
    EXPECT_EQ(WrapperCallLines::text(versions), "{PadSwiper=2.21.0,ChipSwipe=2.10.1-beta1,ZazuDad=2.12.1-beta1}");
    // Changes the caller's copy; the next line asks through the core and must still see the real
    // version.
    versions.set("ZazuDad", "changed");
    EXPECT_EQ(core->getIntegratedApiVersion()["ZazuDad"].stringValue(), "2.12.1-beta1");  // new on each call
    const fnd::Dictionary builds = ChipSwipeController::sharedController()->getIntegratedApiBuildNumber();
    EXPECT_EQ(builds.size(), 3u);
    EXPECT_EQ(builds["ChipSwipe"].stringValue(), "W147.1168.133.280.A1B0B1.1105.T1");
    EXPECT_EQ(builds["ZazuDad"].stringValue(), "W150.1168.133.280.A1B0B1.1105.T1");
    EXPECT_EQ(builds["PadSwiper"].stringValue(), PadSwiperController::sharedController()->getApiBuildNumber());
    // Two different controllers must give equal dictionaries, whichever of them is asked.
    EXPECT_EQ(PadSwiperController::sharedController()->getIntegratedApiBuildNumber(), builds);

    // A second registration replaces the first.
    IntegratedAPI_Configuration::registerController("PadSwiper", [] { return "9.9"; }, [] { return "B"; });
    EXPECT_EQ(IntegratedAPI_Configuration::getIntegratedApiVersion()["PadSwiper"].stringValue(), "9.9");
    // Puts the real answers back. The registry belongs to the process, so without this a later
    // test in the same run would read 9.9.
    IntegratedAPI_Configuration::registerController(
        "PadSwiper", [] { return PadSwiperController::sharedController()->getApiVersion(); },
        [] { return PadSwiperController::sharedController()->getApiBuildNumber(); });
}

// The combined answers, asked first of the swipe reader; the process ends with 0 when they hold all three
// controllers' answers, and writes what they held.
[[noreturn]] void exitWithTheSwipeReadersCombinedAnswers() {
    // Must be the first controller touched in this process; otherwise the answers would not show
    // that the registrations are there from the start.
    const auto swiper = PadSwiperController::sharedController();
    const fnd::Dictionary versions = swiper->getIntegratedApiVersion();
    const fnd::Dictionary builds = swiper->getIntegratedApiBuildNumber();
    // Asked after both dictionaries have been taken. Moving it up would bring in an EMV controller
    // first and defeat the test.
    const std::string core = EmvDeviceController::sharedController()->getApiBuildNumber();
    const fnd::Dictionary wholeVersions{{"PadSwiper", "2.21.0"}, {"ChipSwipe", "2.10.1-beta1"}, {"ZazuDad", "2.12.1-beta1"}};
    // A wrapper's build number is its own prefix followed by the core's number: W150. and
    // 1168.133.280.A1B0B1.1105.T1 give the ZazuDad text checked above.
    const fnd::Dictionary wholeBuilds{
        {"PadSwiper", swiper->getApiBuildNumber()}, {"ChipSwipe", "W147." + core}, {"ZazuDad", "W150." + core}};
    std::fprintf(stderr, "%s %s\n", WrapperCallLines::text(versions).c_str(), WrapperCallLines::text(builds).c_str());
    // _Exit skips static destructors and exit handlers, so the status reflects the comparison and
    // nothing that happens at shutdown.
    std::_Exit(versions == wholeVersions && builds == wholeBuilds ? 0 : 1);
}

// Each controller answers for all three from the program's start: here the swipe reader, asked before any
// EMV controller exists. The answers are taken in a fresh process, which runs this test again on its own.
TEST(LibraryVersions, TheSwipeReaderAnswersForAllThreeBeforeAnyEmvControllerExists) {
    // Test flags are global to the program, so the old style is kept and put back for the tests
    // that follow.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style starts the program anew for the child. The fast style only forks, and
    // the child would inherit controllers that earlier tests had created.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A failure here is not fatal, so the line that restores the style still runs.
    EXPECT_EXIT(exitWithTheSwipeReadersCombinedAnswers(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace zenta::testing
