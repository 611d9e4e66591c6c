/*
 * Calls the controller's PS_on members directly, without a reader reply in most tests, and checks
 * what the delegate receives. Each recorded line starts with G for the generic callback or T for a
 * typed one, so the tests can check order, count and content together. A member takes a record
 * dictionary, stamps its name into it, passes it to the generic callback and then makes the typed
 * calls that fit. Delivery is not immediate, so settle() has to run between the call and take().
 * State such as the known reader, the pending command and the card number flag decides whether a
 * call is delivered, shortened or redirected.
 */
#include "reader/zenta/emvdevice/tests/EmvReplyTestSupport.h"

namespace zenta::replytest {
namespace {

using Lines = std::vector<std::string>;
using C = EmvDeviceController;

class DispatchTest : public ReplyTest {};

// Every member stamps its own full name into the record it hands to the generic callback, and the generic
// callback comes before any typed call.
TEST_F(DispatchTest, EveryMemberStampsItsNameAndTheGenericCallbackComesFirst) {
    identified();
    // A pointer to member and the name it must stamp. Only members that take a single dictionary
    // fit this type, so the Bluetooth LE disconnect, with its three parameters, is checked on its
    // own at the end.
    struct Member {
        void (C::*call)(fnd::Dictionary);
        const char* name;
    };
    // The names are written out by hand and not derived from the pointers, so a member that stamps
    // another member's name is caught. A new callback with the same signature needs a row here to
    // be covered.
    const Member kMembers[] = {
        {&C::PS_onBatteryLow, "PS_onBatteryLow:"},
        {&C::PS_onError, "PS_onError:"},
        {&C::PS_onReturnDeviceHere, "PS_onReturnDeviceHere:"},
        {&C::PS_onReturnDeviceInfo, "PS_onReturnDeviceInfo:"},
        {&C::PS_onReturnKsn, "PS_onReturnKsn:"},
        {&C::PS_onWaitingForCard, "PS_onWaitingForCard:"},
        {&C::PS_onReturnMagStripeCardNumber, "PS_onReturnMagStripeCardNumber:"},
        {&C::PS_onReturnCheckCardResult, "PS_onReturnCheckCardResult:"},
        {&C::PS_onReturnCancelCheckCardResult, "PS_onReturnCancelCheckCardResult:"},
        {&C::PS_onRequestDisplayText, "PS_onRequestDisplayText:"},
        {&C::PS_onRequestClearDisplay, "PS_onRequestClearDisplay:"},
        {&C::PS_onRequestTerminalTime, "PS_onRequestTerminalTime:"},
        {&C::PS_onRequestSetAmount, "PS_onRequestSetAmount:"},
        {&C::PS_onRequestConfirmAmount, "PS_onRequestConfirmAmount:"},
        {&C::PS_onReturnAmountConfirmResult, "PS_onReturnAmountConfirmResult:"},
        {&C::PS_onReturnAmount, "PS_onReturnAmount:"},
        {&C::PS_onReturnEnableInputAmountResult, "PS_onReturnEnableInputAmountResult:"},
        {&C::PS_onReturnDisableInputAmountResult, "PS_onReturnDisableInputAmountResult:"},
        {&C::PS_onRequestSelectApplication, "PS_onRequestSelectApplication:"},
        {&C::PS_onRequestPinEntry, "PS_onRequestPinEntry:"},
        {&C::PS_onReturnPinEntryResult, "PS_onReturnPinEntryResult:"},
        {&C::PS_onRequestFinalConfirm, "PS_onRequestFinalConfirm:"},
        {&C::PS_onRequestVerifyID, "PS_onRequestVerifyID:"},
        {&C::PS_onRequestCheckServerConnectivity, "PS_onRequestCheckServerConnectivity:"},
        {&C::PS_onRequestOnlineProcess, "PS_onRequestOnlineProcess:"},
        {&C::PS_onReturnReversalData, "PS_onReturnReversalData:"},
        {&C::PS_onReturnBatchData, "PS_onReturnBatchData:"},
        {&C::PS_onOnlineProcessDataDetected, "PS_onOnlineProcessDataDetected:"},
        {&C::PS_onBatchDataDetected, "PS_onBatchDataDetected:"},
        {&C::PS_onReversalDataDetected, "PS_onReversalDataDetected:"},
        {&C::PS_onReturnTransactionResult, "PS_onReturnTransactionResult:"},
        {&C::PS_onAudioNoDeviceDetected, "PS_onAudioNoDeviceDetected:"},
        {&C::PS_onBTv2DeviceListRefresh, "PS_onBTv2DeviceListRefresh:"},
        {&C::PS_onBTv2ScanTimeout, "PS_onBTv2ScanTimeout:"},
        {&C::PS_onBTv4DeviceListRefresh, "PS_onBTv4DeviceListRefresh:"},
        {&C::PS_onBTv4ScanTimeout, "PS_onBTv4ScanTimeout:"},
        {&C::PS_onBTv4ConnectTimeout, "PS_onBTv4ConnectTimeout:"},
        {&C::PS_onRequestEnableBluetoothInSettings, "PS_onRequestEnableBluetoothInSettings:"},
        {&C::PS_onReturnPowerOnIccResult, "PS_onReturnPowerOnIccResult:"},
        {&C::PS_onReturnPowerOffIccResult, "PS_onReturnPowerOffIccResult:"},
        {&C::PS_onReturnApduResult, "PS_onReturnApduResult:"},
        {&C::PS_onReturnTarvoExchangeApduResult, "PS_onReturnTarvoExchangeApduResult:"},
        {&C::PS_onReturnTarvoBatchExchangeApduResult, "PS_onReturnTarvoBatchExchangeApduResult:"},
        {&C::PS_onReturnEncryptPinResult, "PS_onReturnEncryptPinResult:"},
        {&C::PS_onReturnEncryptDataResult, "PS_onReturnEncryptDataResult:"},
        {&C::PS_onReturnPowerOnNfcResult, "PS_onReturnPowerOnNfcResult:"},
        {&C::PS_onReturnPowerOffNfcResult, "PS_onReturnPowerOffNfcResult:"},
        {&C::PS_onReturnNfcDataResult, "PS_onReturnNfcDataResult:"},
        {&C::PS_onReturnNfcFelicaDataResult, "PS_onReturnNfcFelicaDataResult:"},
        {&C::PS_onReturnEmvCardDataResult, "PS_onReturnEmvCardDataResult:"},
        {&C::PS_onReturnEmvCardNumber, "PS_onReturnEmvCardNumber:"},
        {&C::PS_onReturnEmvCardBalance, "PS_onReturnEmvCardBalance:"},
        {&C::PS_onReturnEmvTransactionLog, "PS_onReturnEmvTransactionLog:"},
        {&C::PS_onReturnEmvLoadLog, "PS_onReturnEmvLoadLog:"},
        {&C::PS_onReturnReadTerminalSettingResult, "PS_onReturnReadTerminalSettingResult:"},
        {&C::PS_onReturnUpdateTerminalSettingResult, "PS_onReturnUpdateTerminalSettingResult:"},
        {&C::PS_onRequestPrintData, "PS_onRequestPrintData:"},
        {&C::PS_onReturnPrintResult, "PS_onReturnPrintResult:"},
        {&C::PS_onWaitingReprintOrPrintNext, "PS_onWaitingReprintOrPrintNext:"},
        {&C::PS_onPrintDataEnd, "PS_onPrintDataEnd:"},
        {&C::PS_onPrintDataCancelled, "PS_onPrintDataCancelled:"},
        {&C::PS_onReturnPhoneNumber, "PS_onReturnPhoneNumber:"},
        {&C::PS_onReturnInjectSessionKeyResult, "PS_onReturnInjectSessionKeyResult:"},
        {&C::PS_onReturnInjectMasterKeyResult, "PS_onReturnInjectMasterKeyResult:"},
        {&C::PS_onReturnKeyExchangeResult, "PS_onReturnKeyExchangeResult:"},
        {&C::PS_onReturnCAPKList, "PS_onReturnCAPKList:"},
        {&C::PS_onReturnCAPKDetail, "PS_onReturnCAPKDetail:"},
        {&C::PS_onReturnCAPKLocation, "PS_onReturnCAPKLocation:"},
        {&C::PS_onReturnUpdateCAPKResult, "PS_onReturnUpdateCAPKResult:"},
        {&C::PS_onReturnEmvReportList, "PS_onReturnEmvReportList:"},
        {&C::PS_onReturnEmvReport, "PS_onReturnEmvReport:"},
        {&C::PS_onReturnEnableBluetoothByAudioResult, "PS_onReturnEnableBluetoothByAudioResult:"},
        {&C::PS_onReturnDisableBluetoothByAudioResult, "PS_onReturnDisableBluetoothByAudioResult:"},
        {&C::PS_onBTv2Connected, "PS_onBTv2Connected:"},
        {&C::PS_onBTv2Disconnected, "PS_onBTv2Disconnected:"},
        {&C::PS_onBTv4Connected, "PS_onBTv4Connected:"},
        {&C::PS_onAudioInterrupted, "PS_onAudioInterrupted:"},
    };
    core->setDetectDeviceChange(true);
    // Each record goes in with the callback name already set to a stale value. A member that fills
    // the name only when it is missing, or passes the record on untouched, fails here.
    for (const auto& m : kMembers) {
        // Repeated for every row because a member may change shared state that would affect the
        // one after it.
        identified();
        (core.get()->*m.call)(fnd::Dictionary{{kKey_Wrapper_CallbackName, "stale"}});
        settle();
        const Lines lines = delegate->take();
        ASSERT_FALSE(lines.empty()) << m.name;
        // A prefix match, because the recorded line may go on with values from the record, as in
        // PS_onBatteryLow: 31.
        EXPECT_EQ(lines.front().rfind(std::string("G ") + m.name, 0), 0u) << lines.front();
        // Exactly one generic line is allowed, however many typed lines follow it. This would
        // catch a member that reports through another member and so reaches the generic callback
        // twice.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l[0] == 'G'; }), 1) << m.name;
        // The stamped name is also kept in the shared command data as the last callback, not just
        // in the record.
        EXPECT_EQ(data()->allCommandData(kKey_AllCommandData_LastCallbackName).stringValue(), m.name);
    }
    // These two are held to a looser rule than the table: the first line has to be a generic one
    // for some PS_onAudio callback, without fixing which.
    for (auto call : {&C::PS_onAudioPlugged, &C::PS_onAudioUnplugged}) {
        (core.get()->*call)({});
        settle();
        // at(0) throws when nothing was recorded, so a missing report fails the test instead of
        // reading past the end.
        EXPECT_EQ(delegate->take().at(0).rfind("G PS_onAudio", 0), 0u);
    }
    core->PS_onBTv4Disconnected({}, false, "test");
    settle();
    // The stamped name spells out all the parameter labels, not just the first part as in the rows
    // above.
    EXPECT_EQ(delegate->take().front(), "G PS_onBTv4Disconnected:isReset:callFrom:");
}

TEST_F(DispatchTest, TypedCallsReadTheRecordAsTheirRowsSay) {
    identified();
    struct Case {
        void (C::*call)(fnd::Dictionary);
        fnd::Dictionary record;
        // The lines expected after the generic one, in order. An empty list means the member has
        // no typed call for that record.
        Lines typed;
    };
    // Enum values in a record are internal numbers that the typed call translates: 59 becomes
    // error 12, while 72, 175 and 198 each become 0 in their own enum. The error text loses its
    // GlobalEmvEnum_ prefix on the way. A record without values must still work: waiting for card
    // then reports 3, and device info an empty result. Some members make two typed calls for one
    // record, the shorter form first.
    const Case kCases[] = {
        {&C::PS_onError, {{kKey_Wrapper_EnumValue1, 59}, {kKey_Wrapper_StringData1, "GlobalEmvEnum_ErrorType_DeviceBusy"}},
         {"T error 12 ErrorType_DeviceBusy"}},
        {&C::PS_onWaitingForCard, {}, {"T waitingForCard", "T waitingForCard: 3"}},
        {&C::PS_onWaitingForCard, {{kKey_Wrapper_EnumValue1, 198}}, {"T waitingForCard", "T waitingForCard: 0"}},
        {&C::PS_onReturnAmount,
         {{kKey_Wrapper_StringData1, "1.23"}, {kKey_Wrapper_StringData2, "840"}},
         {"T amount 1.23 840", "T amountDict 1.23 840 "}},
        {&C::PS_onReturnTransactionResult,
         {{kKey_Wrapper_EnumValue1, 72}, {kKey_Wrapper_DictData, fnd::Dictionary{{"PAN", "4111"}}}},
         {"T transactionResult 0 0"}},
        {&C::PS_onReturnPinEntryResult,
         {{kKey_Wrapper_EnumValue1, 175}, {kKey_Wrapper_StringData1, "EPB"}, {kKey_Wrapper_StringData2, "KSN"},
          {kKey_Wrapper_DictData, fnd::Dictionary{{"epb", "EPB"}}}},
         {"T pinResult 0 1", "T pinResult 0 EPB KSN"}},
        {&C::PS_onRequestPrintData, {{kKey_Wrapper_IntValue1, 2}, {kKey_Wrapper_BoolStatus1, true}}, {"T requestPrintData 2 YES"}},
        {&C::PS_onReturnDeviceInfo, {}, {"T deviceInfo 0"}},
        {&C::PS_onRequestClearDisplay, {}, {"T clearDisplay"}},
        {&C::PS_onReturnDeviceHere, {{kKey_Wrapper_BoolStatus1, true}}, {}},
    };
    for (const auto& c : kCases) {
        (core.get()->*c.call)(c.record);
        settle();
        Lines lines = delegate->take();
        // Must stop the test when nothing came, because erasing the first element of an empty
        // vector is undefined.
        ASSERT_FALSE(lines.empty());
        // Drops the generic line, whose presence and place the previous test covers, leaving just
        // the typed ones.
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.typed) << c.record.keys().size();
    }
    // The generic copy keeps the error text as it was given.
    core->PS_onError(makeErrorRecord(59, "GlobalEmvEnum_ErrorType_DeviceBusy"));
    settle();
    // The first row above shows the typed call dropping the prefix; here the record must still
    // have it, so the shortening may not be done in the record that is handed out.
    EXPECT_EQ(delegate->takeRecords().at(0)[kKey_Wrapper_StringData1].stringValue(), "GlobalEmvEnum_ErrorType_DeviceBusy");
}

// Two separate conditions: without a known reader neither callback comes, and while a firmware
// update command is pending the generic one comes alone.
TEST_F(DispatchTest, BatteryLowNeedsAKnownReaderAndIsNotTypedDuringFirmwareUpdate) {
    identified();
    data()->clearDeviceProductDict();
    core->PS_onBatteryLow(fnd::Dictionary{{kKey_Wrapper_EnumValue1, 31}});
    settle();
    EXPECT_TRUE(delegate->take().empty());
    // Makes the reader known again after the clear above, so that the pending update command is
    // the only thing left to hold back the typed call.
    identified("HostCmd_OTA_GenericCmd_0x8300");
    core->PS_onBatteryLow(fnd::Dictionary{{kKey_Wrapper_EnumValue1, 31}});
    settle();
    EXPECT_EQ(delegate->take(), Lines{"G PS_onBatteryLow: 31"});
}

// With the flag set, a check card result is delivered as a card number instead: the generic line
// carries the other member's name, and no check card line appears.
TEST_F(DispatchTest, MagStripeRedirectTakesTheMaskedNumberFirst) {
    struct Case {
        fnd::Dictionary card;
        std::string number;
    };
    // An empty masked number counts as missing, so the second row falls back to the full PAN. With
    // neither entry the redirect still takes place, with an empty number.
    const Case kCases[] = {{{{"maskedPAN", "4111XXXX1111"}, {"PAN", "4111111111111111"}}, "4111XXXX1111"},
                           {{{"maskedPAN", ""}, {"PAN", "4111111111111111"}}, "4111111111111111"},
                           {{}, ""}};
    for (const auto& c : kCases) {
        identified();
        // Has to be set again for every row because the redirect uses it up, as the last check in
        // the loop confirms.
        data()->setAllCommandData(kKey_AllCommandData_IsGetMagStripeCardNumber, true);
        core->PS_onReturnCheckCardResult(fnd::Dictionary{{kKey_Wrapper_EnumValue1, 36}, {kKey_Wrapper_DictData, c.card}});
        settle();
        const Lines lines = delegate->take();
        // One generic and one typed line. The size is asserted first because both lines are
        // indexed below.
        ASSERT_EQ(lines.size(), 2u);
        // The status 36 is carried over unchanged from the check card record, followed by the
        // chosen number.
        EXPECT_EQ(lines[0], "G PS_onReturnMagStripeCardNumber: 36 " + c.number);
        EXPECT_EQ(lines[1].rfind("T magStripeCardNumber", 0), 0u);
        EXPECT_FALSE(data()->allCommandData(kKey_AllCommandData_IsGetMagStripeCardNumber).boolValue());
    }
}

// A reset on the main thread must also cancel reports waiting on a different thread's loop, not
// just those on its own.
TEST_F(DispatchTest, DelayedReportsOnAnotherLoopAreCancelledByAResetOnMain) {
    NEEDS_VIRTUAL_TIME();
    identified();
    fnd::Thread receiver = fnd::Thread::startWithRunLoop("cmdValidateThreadForTest");
    // Receiving on this thread places the delayed report on its loop, where a cancel that looks
    // only at the calling thread's loop would miss it.
    fnd::performOnThread(receiver, [this] {
        receiveReply(0x0110, {});  // a terminal-time request: reported 0.12 s later on this loop
    }, false);
    // The reply must have been processed before the reset. Were the reset to come first, there
    // would be nothing to cancel and the report would still arrive.
    settle();
    core->ResetTimerAndResetTempData();
    // One second is well past the 0.12 s delay, so a report that survived the reset would have
    // been recorded by now.
    advance(1);
    EXPECT_TRUE(delegate->take().empty());
    // Ended only after the check: stopping the thread earlier could silence the report by itself
    // and hide a reset that cancels nothing.
    receiver.cancel();
}

}  // namespace
}  // namespace zenta::replytest
