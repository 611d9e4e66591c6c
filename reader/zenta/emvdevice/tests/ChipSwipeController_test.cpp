// The audio EMV wrapper: its dispatch table against a hand-written expectation, the conversion of every
// flat enumeration value, the error-text rewriting, debug messages, and the inputs it hands the core.
#include <gtest/gtest.h>

#include <map>

#include "platform/foundation/Log.h"
#include "reader/zenta/emvdevice/tests/EmvWrapperTestSupport.h"

namespace zenta::testing {
namespace {

using Lines = std::vector<std::string>;

// Binds the shared wrapper fixture to the ChipSwipe controller and its recording delegate. The
// tests feed records in at the wrapper's callback side or call its public methods, then compare
// text lines recorded at the other end.
class ChipSwipeTest : public EmvWrapperTest<ChipSwipeController, RecordingChipSwipeDelegate> {
public:
    // A reference, not a second owner: it names the inherited pointer itself, so if the fixture
    // assigns a new controller to wrapper, chip sees it too.
    std::shared_ptr<ChipSwipeController>& chip = wrapper;
};

// Each row is fed through dispatch and the recorded lines are compared as a whole vector, so a
// missing, extra or swapped call fails the row. Some records deliberately produce two calls, one
// per overload, and their order is part of the expectation.
TEST_F(ChipSwipeTest, EachRecordBecomesItsDelegateCallsInOrder) {
    // Shared by the CAPK detail row below. The recorder prints just "object" or "nil", so that row
    // proves that a pointer arrived, not which one.
    const auto capk = fnd::make<CAPK>();
    struct Case {
        fnd::Dictionary record;
        // An empty list means the delegate must not be called at all.
        Lines expected;
    };
    // Numbers in the records are flat values and those in the expected lines are converted: 39
    // becomes check-card result 4 (39 - 35), 104 becomes display text 4 (104 - 100). Missing
    // fields fall back to NO, 0, empty text or empty collections, but a missing mode in
    // onWaitingForCard gives 3, while the unmapped 200 gives 0. For onReturnApduResult the enum
    // value picks the callback: 6 selects the Pkcs7 variant, while 5 or no value selects the plain
    // one.
    const Case kCases[] = {
        {psRecord("onBatteryLow", {{kKey_Wrapper_EnumValue1, 32}}), {"onBatteryLow(1)"}},
        {psRecord("onWaitingForCard", {{kKey_Wrapper_EnumValue1, 199}}), {"onWaitingForCard()", "onWaitingForCard(3)"}},
        {psRecord("onWaitingForCard", {{kKey_Wrapper_EnumValue1, 202}}), {"onWaitingForCard()", "onWaitingForCard(1)"}},
        {psRecord("onWaitingForCard"), {"onWaitingForCard()", "onWaitingForCard(3)"}},
        {psRecord("onWaitingForCard", {{kKey_Wrapper_EnumValue1, 200}}), {"onWaitingForCard()", "onWaitingForCard(0)"}},
        {psRecord("onError", {{kKey_Wrapper_EnumValue1, 55},
                              {kKey_Wrapper_StringData1, "GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond"}}),
         {"onError(7, ErrorType_CommError - DeviceNoRespond)"}},
        {psRecord("onError", {{kKey_Wrapper_EnumValue1, 61}, {kKey_Wrapper_StringData1, "x"}}), {"onError(0, x)"}},
        {psRecord("onError"), {"onError(0, )"}},
        {psRecord("onReturnDeviceHere", {{kKey_Wrapper_BoolStatus1, true}}), {"onDeviceHere(YES)"}},
        {psRecord("onReturnDeviceInfo", {{kKey_Wrapper_DictData, fnd::Dictionary{{"batteryLevel", "80"}}}}),
         {"onReturnDeviceInfo({batteryLevel=80})"}},
        {psRecord("onReturnKsn"), {"onReturnKsn({})"}},
        {psRecord("onReturnCheckCardResult", {{kKey_Wrapper_EnumValue1, 39}, {kKey_Wrapper_DictData, fnd::Dictionary{{"a", "1"}}}}),
         {"onReturnCheckCardResult(4, {a=1})"}},
        {psRecord("onReturnCancelCheckCardResult"), {"onReturnCancelCheckCardResult(NO)"}},
        {psRecord("onRequestDisplayText", {{kKey_Wrapper_EnumValue1, 104}}), {"onRequestDisplayText(4)"}},
        {psRecord("onRequestClearDisplay"), {"onRequestClearDisplay()"}},
        {psRecord("onRequestClearDisplayText"), {"onRequestClearDisplay()"}},
        {psRecord("onRequestTerminalTime"), {"onRequestTerminalTime()"}},
        {psRecord("onRequestSetAmount"), {"onRequestSetAmount()"}},
        {psRecord("onRequestSelectApplication"), {"onRequestSelectApplication([])"}},
        {psRecord("onRequestSelectApplication", {{kKey_Wrapper_ArrayData1, fnd::Array{"VISA", "MC"}}}),
         {"onRequestSelectApplication([VISA,MC])"}},
        {psRecord("onRequestPinEntry"), {"onRequestPinEntry()"}},
        {psRecord("onRequestFinalConfirm"), {"onRequestFinalConfirm()"}},
        {psRecord("onRequestCheckServerConnectivity"), {"onRequestCheckServerConnectivity()"}},
        {psRecord("onRequestOnlineProcess", {{kKey_Wrapper_StringData1, "5F2A"}}), {"onRequestOnlineProcess(5F2A)"}},
        {psRecord("onReturnBatchData", {{kKey_Wrapper_StringData1, "B"}}), {"onReturnBatchData(B)"}},
        {psRecord("onReturnReversalData", {{kKey_Wrapper_StringData1, "R"}}), {"onReturnReversalData(R)"}},
        {psRecord("onRequestVerifyID", {{kKey_Wrapper_StringData1, "V"}}), {"onRequestVerifyID(V)"}},
        {psRecord("onReturnTransactionResult", {{kKey_Wrapper_EnumValue1, 88}}), {"onReturnTransactionResult(14, {})"}},
        {psRecord("onReturnTransactionResult", {{kKey_Wrapper_EnumValue1, 72}}), {"onReturnTransactionResult(0, {})"}},
        {psRecord("onReturnEmvCardDataResult", {{kKey_Wrapper_StringData1, "T"}}), {"onReturnEmvCardDataResult(T)"}},
        {psRecord("onReturnEmvCardNumber", {{kKey_Wrapper_StringData1, "N"}}), {"onReturnEmvCardNumber(N)"}},
        {psRecord("onReturnEmvCardBalance", {{kKey_Wrapper_StringData1, "9"}}), {"onReturnEmvCardBalance(9)"}},
        {psRecord("onReturnEmvTransactionLog"), {"onReturnEmvTransactionLog([])"}},
        {psRecord("onReturnEmvLoadLog", {{kKey_Wrapper_ArrayData1, fnd::Array{"L"}}}), {"onReturnEmvLoadLog([L])"}},
        {psRecord("onReturnPowerOnIccResult", {{kKey_Wrapper_BoolStatus1, true}, {kKey_Wrapper_StringData1, "K"},
                                               {kKey_Wrapper_StringData2, "3B"}, {kKey_Wrapper_IntValue1, 1}}),
         {"onReturnPowerOnIccResult(YES, K, 3B, 1)"}},
        {psRecord("onReturnPowerOffIccResult", {{kKey_Wrapper_BoolStatus1, true}}), {"onReturnPowerOffIccResult(YES)"}},
        {psRecord("onReturnApduResult", {{kKey_Wrapper_BoolStatus1, true}, {kKey_Wrapper_StringData1, "9000"},
                                         {kKey_Wrapper_IntValue1, 2}}),
         {"onReturnApduResult(YES, 9000, 2)"}},
        {psRecord("onReturnApduResult", {{kKey_Wrapper_EnumValue1, 5}, {kKey_Wrapper_StringData1, "9000"}}),
         {"onReturnApduResult(NO, 9000, 0)"}},
        {psRecord("onReturnApduResult", {{kKey_Wrapper_EnumValue1, 6}, {kKey_Wrapper_StringData1, "9000"}}),
         {"onReturnApduResultWithPkcs7Padding(NO, 9000)"}},
        {psRecord("onReturnTarvoExchangeApduResult", {{kKey_Wrapper_StringData1, "A"}}), {"onReturnTarvoExchangeApduResult(A)"}},
        {psRecord("onReturnTarvoBatchExchangeApduResult"), {"onReturnTarvoBatchExchangeApduResult({})"}},
        {psRecord("onReturnEncryptPinResult", {{kKey_Wrapper_StringData1, "EPB"}, {kKey_Wrapper_StringData2, "KSN"}}),
         {"onReturnEncryptPinResult({})", "onReturnEncryptPinResult(EPB, KSN)"}},
        {psRecord("onReturnEncryptDataResult", {{kKey_Wrapper_StringData1, "ED"}, {kKey_Wrapper_StringData2, "KSN"}}),
         {"onReturnEncryptDataResult(ED, KSN)", "onReturnEncryptDataResult({})"}},
        {psRecord("onReturnReadTerminalSettingResult", {{kKey_Wrapper_EnumValue1, 190}, {kKey_Wrapper_StringData1, "9F1A"}}),
         {"onReturnReadTerminalSettingResult(2, 9F1A)"}},
        {psRecord("onReturnUpdateTerminalSettingResult", {{kKey_Wrapper_EnumValue1, 188}}),
         {"onReturnUpdateTerminalSettingResult(0)"}},
        {psRecord("onReturnCAPKList"), {"onReturnCAPKList([])"}},
        {psRecord("onReturnCAPKDetail"), {"onReturnCAPKDetail(nil)"}},
        {psRecord("onReturnCAPKDetail", {{kKey_Wrapper_NSObject, fnd::Value(std::shared_ptr<fnd::Object>(capk))}}),
         {"onReturnCAPKDetail(object)"}},
        {psRecord("onReturnCAPKLocation", {{kKey_Wrapper_StringData1, "01"}}), {"onReturnCAPKLocation(01)"}},
        {psRecord("onReturnUpdateCAPKResult", {{kKey_Wrapper_BoolStatus1, true}}), {"onReturnUpdateCAPKResult(YES)"}},
        {psRecord("onReturnEmvReportList"), {"onReturnEmvReportList({})"}},
        {psRecord("onReturnEmvReport", {{kKey_Wrapper_StringData1, "RP"}}), {"onReturnEmvReport(RP)"}},
        {psRecord("onReturnInjectSessionKeyResult", {{kKey_Wrapper_BoolStatus1, true}}), {"onReturnInjectSessionKeyResult(YES, {})"}},
        {psRecord("onReturnInjectMasterKeyResult"), {"onReturnInjectMasterKeyResult(NO, {})"}},
        {psRecord("onReturnKeyExchangeResult"), {"onReturnKeyExchangeResult(NO, {})"}},
        {psRecord("onOnlineProcessDataDetected"), {"onOnlineProcessDataDetected()"}},
        {psRecord("onBatchDataDetected"), {"onBatchDataDetected()"}},
        {psRecord("onReversalDataDetected"), {"onReversalDataDetected()"}},
        {psRecord("onAudioPlugged"), {"onDevicePlugged()"}},
        {psRecord("onAudioUnplugged"), {"onDeviceUnplugged()"}},
        {psRecord("onAudioNoDeviceDetected"), {"onNoDeviceDetected()"}},
        {psRecord("onAudioInterrupted"), {"onInterrupted()"}},
        {psRecord("onReturnEnableBluetoothByAudioResult", {{kKey_Wrapper_BoolStatus1, true}}),
         {"onReturnEnableBluetoothByAudioResult(YES)"}},
        // Records this wrapper leaves to the other one, or to nobody.
        {psRecord("onReturnPowerOnNfcResult", {{kKey_Wrapper_BoolStatus1, true}}), {}},
        {psRecord("onReturnAmount", {{kKey_Wrapper_StringData1, "1.00"}}), {}},
        {psRecord("onBTv4Connected"), {}},
        {psRecord("onRequestPrintData"), {}},
        {{{kKey_Wrapper_CallbackName, "PS_onBTv4Disconnected:isReset:callFrom:"}}, {}},
        {{}, {}},
    };
    for (const auto& c : kCases) {
        // Names the failing record in the output. The last row has no callback name, so reading a
        // missing key must work here as well.
        SCOPED_TRACE(c.record[kKey_Wrapper_CallbackName].stringValue());
        EXPECT_EQ(dispatch(c.record), c.expected);
    }
    // Checked after the loop, so that one assertion covers the thread on which the table's
    // callbacks arrived.
    EXPECT_EQ(app->offMainCalls, 0);
}

// Delegate selection depends on this name, so selector-style text such as
// "PS_onReturnCheckCardResult:" has to shrink to the bare "onReturnCheckCardResult" first.
TEST_F(ChipSwipeTest, NameRuleDropsThePrefixAndCutsAtTheFirstColon) {
    struct Case {
        const char* stored;
        const char* name;
    };
    // The rows cover several colons, one colon, neither prefix nor colon, a doubled prefix that
    // must vanish completely, and a lone colon that leaves nothing.
    const Case kCases[] = {{"PS_onBTv4Disconnected:isReset:callFrom:", "onBTv4Disconnected"},
                           {"PS_onReturnCheckCardResult:", "onReturnCheckCardResult"},
                           {"onRequestSetAmount", "onRequestSetAmount"},
                           {"PS_PS_onError:", "onError"},
                           {":", ""}};
    for (const auto& c : kCases)
        EXPECT_EQ(wrapperCallbackName({{kKey_Wrapper_CallbackName, c.stored}}), c.name) << c.stored;
    // A record without the name key gives an empty name instead of failing.
    EXPECT_EQ(wrapperCallbackName({}), "");
}

// Every value from -1 to 211 against the tables written out by wrapper value; everything else is logged
// with its number and gives 0.
TEST_F(ChipSwipeTest, ConversionOfEveryFlatValue) {
    // Holds mapped values only. A number absent from this map is expected to be reported as
    // unmapped, so forgetting an entry here makes the test demand an error for it.
    std::map<int, int> expected;
    // Maps a consecutive run onto consecutive results: range(35, 45, 0) stores 35 as 0, 36 as 1
    // and so on up to 45 as 10.
    auto range = [&](int first, int last, int base) {
        for (int v = first; v <= last; ++v) expected[v] = base + v - first;
    };
    // Every group restarts at 0, so 31, 33 and 35 all convert to 0. The result has a meaning only
    // together with the kind of value that was converted.
    range(0, 2, 0);
    range(31, 32, 0);
    range(33, 34, 0);
    range(35, 45, 0);
    // Pairs of flat value and result, as this group is neither in order nor one to one: 54 and 69
    // both give 10, 53 and 63 both give 11. Numbers skipped between 46 and 71, such as 52 and 61,
    // count as unmapped.
    const int errors[][2] = {{46, 0}, {47, 1}, {48, 2}, {49, 3}, {50, 4}, {51, 5}, {58, 6}, {55, 7}, {57, 8}, {60, 9},
                             {69, 10}, {54, 10}, {53, 11}, {63, 11}, {56, 12}, {70, 13}, {68, 14}, {71, 15}, {59, 16}};
    for (const auto& e : errors) expected[e[0]] = e[1];
    // The position in the list is the expected result: 82 stands seventh and gives 6, 81 gives 9,
    // 80 gives 13. 78 and 79 are left out and so must be reported as unmapped.
    const int results[] = {72, 73, 74, 75, 76, 77, 82, 83, 84, 81, 85, 86, 87, 80, 88};
    // The bound repeats the length of the list above; change both together, or entries are skipped
    // or read past the end.
    for (int i = 0; i < 15; ++i) expected[results[i]] = i;
    // The reverse of what setAmount sends: 89 converts to type 0 and 97 to type 8.
    range(89, 97, 0);
    range(98, 99, 0);
    range(100, 135, 0);
    range(188, 191, 0);
    // Again by position: 198 gives 0, 202 gives 1, 204 gives 2 and 199 gives 3. The numbers
    // between them, 200, 201 and 203, are unmapped.
    const int modes[] = {198, 202, 204, 199};
    for (int i = 0; i < 4; ++i) expected[modes[i]] = i;

    // Starts and ends outside the mapped values, so a negative number and those above 204 are
    // tried too.
    for (int v = -1; v <= 211; ++v) {
        // Created anew for each value, so that the messages checked below belong to this one
        // conversion.
        fnd::LogCapture log;
        const int got = ChipSwipeController::convertGlobalEnumToChipSwipeEnum(v);
        // Uses find because operator[] would insert a 0 for a missing key and make an unmapped
        // value look mapped.
        const auto it = expected.find(v);
        if (it != expected.end()) {
            EXPECT_EQ(got, it->second) << v;
            // The log is the only thing that separates a genuine 0 from a failed one: 72 gives 0
            // silently, while 78 gives 0 with an error line.
            EXPECT_TRUE(log.messages().empty()) << v;
        } else {
            EXPECT_EQ(got, 0) << v;
            // Compares the entire list, so the error must be logged exactly once and carry the
            // number that was passed in.
            EXPECT_EQ(log.messages(), Lines{fnd::format("ERROR - API Enum Mapping Error C05 (%d)", {v})}) << v;
        }
    }
}

// The order of the replacements matters. If plain EmvDevice were replaced first,
// "EmvDeviceErrorType_X" would turn into "ChipSwipeErrorType_X" instead of "ErrorType_X".
TEST_F(ChipSwipeTest, ErrorTextsAreRewrittenInThreePasses) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case kCases[] = {
        {"GlobalEmvEnum_ErrorType_CommError - DeviceNoRespond", "ErrorType_CommError - DeviceNoRespond"},
        {"EmvDeviceErrorType_InvalidInput: UUID is empty.", "ErrorType_InvalidInput: UUID is empty."},
        {"EmvDevice busy", "ChipSwipe busy"},
        {"GlobalEmvEnum_EmvDeviceErrorType_X", "ErrorType_X"},
        {"", ""},
    };
    for (const auto& c : kCases) EXPECT_EQ(ChipSwipeController::rewriteErrorMessage(c.in), c.out) << c.in;
}

TEST_F(ChipSwipeTest, DebugMessagesMarkCallsAndCallbacks) {
    // Both directions are tried with debugging off: a call into the controller and a record coming
    // back, with settle giving the queued delivery time to run.
    chip->getChipSwipeControllerState();
    chip->onEmvDeviceGenericCallback(psRecord("onReturnKsn"));
    settle();
    EXPECT_EQ(app->takeDebug(), Lines{});  // off: nothing formed, nothing sent

    chip->setDebugLogEnabled(true);
    fnd::LogCapture log;
    // There is no settle before the check that follows, because the message for a call must reach
    // the delegate before the call returns.
    chip->getChipSwipeControllerState();
    EXPECT_EQ(app->takeDebug(), Lines{"🔵ChipSwipeController - getChipSwipeControllerState"});  // synchronous
    EXPECT_TRUE(log.contains("🔵ChipSwipeController - getChipSwipeControllerState"));

    struct Case {
        fnd::Dictionary record;
        Lines debug;
    };
    // The text shows converted values, such as 7 for flat 55 and 1 for flat 202, and booleans as
    // 1. A record that has no delegate call here, onReturnPowerOnNfcResult, still gets its debug
    // line, and onWaitingForCard gets one line although it makes two calls.
    const Case kCases[] = {
        {psRecord("onReturnKsn"), {"🔴ChipSwipeController - onReturnKsn"}},
        {psRecord("onReturnPowerOnNfcResult"), {"🔴ChipSwipeController - onReturnPowerOnNfcResult"}},
        {psRecord("onError", {{kKey_Wrapper_EnumValue1, 55}, {kKey_Wrapper_StringData1, "GlobalEmvEnum_ErrorType_CommError"}}),
         {"🔴ChipSwipeController - onError - errorType: 7, errorMessage: ErrorType_CommError"}},
        {psRecord("onWaitingForCard", {{kKey_Wrapper_EnumValue1, 202}}),
         {"🔴ChipSwipeController - onWaitingForCard - checkCardMode: 1"}},
        {psRecord("onReturnDeviceHere", {{kKey_Wrapper_BoolStatus1, true}}),
         {"🔴ChipSwipeController - onReturnDeviceHere - isHere: 1"}},
        {psRecord("onReturnCheckCardResult", {{kKey_Wrapper_EnumValue1, 36}}),
         {"🔴ChipSwipeController - onReturnCheckCardResult - checkCardResult: 1"}},
        {psRecord("onReturnTransactionResult", {{kKey_Wrapper_EnumValue1, 74}}),
         {"🔴ChipSwipeController - onReturnTransactionResult - transactionResult: 2"}},
    };
    for (const auto& c : kCases) {
        chip->onEmvDeviceGenericCallback(c.record);
        settle();
        EXPECT_EQ(app->takeDebug(), c.debug);
    }
    // The same records also made ordinary delegate calls; they are discarded because this test
    // compares debug text alone.
    app->takeLines();
}

// Read where the legacy ZazuDad core receives the core's input unchanged.
TEST_F(ChipSwipeTest, InputsAreClampedAndFilledBeforeTheyReachTheCore) {
    useEngine(ApiCoreFormat_ZazuDad0);
    struct Case {
        const char* name;
        // Receives the controller as an argument, so the rows can be plain lambdas without
        // captures.
        std::function<void(ChipSwipeController&)> run;
        fnd::Dictionary expected;
    };
    // An out-of-range mode is replaced by 3, not moved to the nearest bound: 7, -1 and 9 all
    // become 3. In the same way start option 2 and transaction type 9 become 0. A dictionary
    // without a mode is passed on without one; defaults of mode 0 and 120 are filled in only when
    // checkCard gets no argument.
    const Case kCases[] = {
        {"mode 7", [](auto& c) { c.checkCard({{"checkCardMode", 7}, {"checkCardTimeout", 30}}); },
         {{"checkCardMode", 3}, {"checkCardTimeout", 30}}},
        {"mode -1", [](auto& c) { c.checkCard({{"checkCardMode", -1}}); }, {{"checkCardMode", 3}}},
        {"mode 2", [](auto& c) { c.checkCard({{"checkCardMode", 2}}); }, {{"checkCardMode", 2}}},
        {"no mode", [](auto& c) { c.checkCard({{"checkCardTimeout", 5}}); }, {{"checkCardTimeout", 5}}},
        {"defaults", [](auto& c) { c.checkCard(); }, {{"checkCardMode", 0}, {"checkCardTimeout", 120}}},
        {"start option 2", [](auto& c) { c.startEmv(2); },
         {{"checkCardTimeout", 120}, {"setAmountTimeout", 120}, {"selectApplicationTimeout", 120},
          {"onlineProcessTimeout", 120}, {"finalConfirmTimeout", 120}, {"emvOption", 0}}},
        {"start with data", [](auto& c) { c.startEmvWithData({{"checkCardMode", 9}, {"transactionType", 9}}); },
         {{"checkCardMode", 3}, {"transactionType", 0}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Cleared so that a command which never reaches the legacy core compares against an empty
        // dictionary and not the previous row's input.
        zazuDad0->lastDictionary = {};
        c.run(*chip);
        settle();
        EXPECT_EQ(WrapperCallLines::text(zazuDad0->lastDictionary), WrapperCallLines::text(c.expected));
        zazuDad0->take();
    }
    // The legacy ChipSwipe core takes an EMV start with a terminal time as it is, and the amount with the
    // type as a flat value (89 + type).
    useEngine(ApiCoreFormat_ChipSwipe0);
    // Option 1 is kept as it is, unlike 2 in the table above. The literal below fixes the order of
    // the keys as well as their values.
    chip->startEmv(1, "261213000000");
    settle();
    EXPECT_EQ(WrapperCallLines::text(chipSwipe0->lastDictionary),
              "{checkCardTimeout=120,setAmountTimeout=120,selectApplicationTimeout=120,onlineProcessTimeout=120,"
              "finalConfirmTimeout=120,emvOption=1,terminalTime=261213000000}");
    // Types 9 and -1 lie outside the range and are sent as type 0, flat value 89; type 8 is the
    // last valid one and is sent as 89 + 8 = 97.
    for (int type : {9, -1, 8}) {
        // Makes the core refuse the first two calls and accept the third, which proves that
        // setAmount returns the core's own answer. The dictionary is read without settle, so this
        // route must be synchronous.
        chipSwipe0->setAmountAnswer = type == 8;
        EXPECT_EQ(chip->setAmount("1.00", "", "840", type), type == 8);
        EXPECT_EQ(WrapperCallLines::text(chipSwipe0->lastDictionary),
                  WrapperCallLines::text(fnd::Dictionary{{"amount", "1.00"}, {"cashbackAmount", ""}, {"currencyCode", "840"},
                                   {"transactionType", type == 8 ? 97 : 89}}));
    }
}

// "00A4" is two bytes written as four hex digits, hence the length 2. The padded variant takes no
// length, and both must arrive in the order in which they were called.
TEST_F(ChipSwipeTest, ApduCallsGoThroughTheGenericEntry) {
    useEngine(ApiCoreFormat_ChipSwipe0);
    chip->sendApdu("00A4", 2);
    chip->sendApduWithPkcs7Padding("00B0");
    settle();
    EXPECT_EQ(chipSwipe0->take(), (Lines{"sendApdu 00A4|2", "sendApduWithPkcs7Padding 00B0"}));
}

TEST_F(ChipSwipeTest, ClearingTheDelegateResetsTheCoreAndStopsCallbacks) {
    // Only queues the delivery; the delegate is looked up when the queued block runs, so the
    // change on the next line still counts.
    chip->onEmvDeviceGenericCallback(psRecord("onRequestSetAmount"));
    chip->setDelegate({});  // before the block runs: nobody is asked
    settle();
    EXPECT_EQ(app->takeLines(), Lines{});
    EXPECT_EQ(core->delegate(), nullptr);
    EXPECT_TRUE(core->isUnknownProduct());

    // Raises the event in the core itself, to show that the path from core to wrapper is cut and
    // not just the wrapper's own delegate.
    core->PS_onRequestSetAmount({});
    settle();
    EXPECT_EQ(app->takeLines(), Lines{});

    // A replaced delegate is the one asked when the block runs.
    chip->setDelegate(app);
    // Held by this local until the test ends, so the replacement is still alive when the queued
    // block asks for it.
    auto other = std::make_shared<RecordingChipSwipeDelegate>();
    chip->onEmvDeviceGenericCallback(psRecord("onRequestSetAmount"));
    chip->setDelegate(other);
    settle();
    EXPECT_EQ(app->takeLines(), Lines{});
    EXPECT_EQ(other->takeLines(), Lines{"onRequestSetAmount()"});
}

TEST_F(ChipSwipeTest, StateVersionsAndNames) {
    // Pairs of core state and reported state: 2 and 3 are both shown as 2, and a number without a
    // counterpart, 7, is shown as 0.
    const int kStates[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {7, 0}};
    for (const auto& s : kStates) {
        core->updateControllerState(s[0]);
        EXPECT_EQ(chip->getChipSwipeControllerState(), s[1]) << s[0];
        EXPECT_EQ(chip->getChipSwipeState(), s[1]) << s[0];
    }
    // The version and build texts are pinned exactly, so changing them in the controller requires
    // the same change here.
    EXPECT_EQ(chip->getApiVersion(), "2.10.1-beta1");
    EXPECT_EQ(chip->getApiBuildNumber(), "W147.1168.133.280.A1B0B1.1105.T1");
    EXPECT_EQ(chip->getCurrentControllerName(), "ChipSwipeController");
    // The controller name in the dictionary decides: a missing key is rejected just like a wrong
    // name.
    EXPECT_TRUE(chip->validateZentaDeviceController({{"otaControllerName", "ZentaDeviceOTAController_1.0.0"}}));
    EXPECT_FALSE(chip->validateZentaDeviceController({}));
    EXPECT_FALSE(chip->validateZentaDeviceController({{"otaControllerName", "Other"}}));
}

}  // namespace
}  // namespace zenta::testing
