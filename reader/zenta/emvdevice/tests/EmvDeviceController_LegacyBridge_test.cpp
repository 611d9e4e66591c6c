// The legacy-core bridge: switches, the currency-character conversion, and the legacy callbacks repacked
// into callback records.
#include <functional>

#include "reader/zenta/emvdevice/tests/EmvDeviceCommandTestSupport.h"

namespace zenta::testing {
namespace {

class LegacyBridge : public EmvCommandTest {
protected:
    // The one record dispatched by `call`.
    fnd::Dictionary recordOf(const std::function<void()>& call) {
        delegate->take();
        call();
        settle();
        auto records = delegate->take();
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? fnd::Dictionary{} : records[0];
    }
};

TEST_F(LegacyBridge, CurrencyCharacterConversion) {
    struct Case {
        int value, expected;
    };
    for (const Case& c : {Case{0, 136}, Case{38, 174}, Case{39, 0}, Case{-1, 0}})
        EXPECT_EQ(core->convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(c.value), c.expected) << c.value;
}

TEST_F(LegacyBridge, SwitchesNameTheActiveCore) {
    core->switchToChipSwipe0();
    EXPECT_EQ(data()->currApiCore(), "ChipSwipe0");
    core->switchToZazuDad0_BTv4();
    EXPECT_EQ(data()->currApiCore(), "ZazuDad0");
    core->switchToEmvDevice();
    EXPECT_EQ(data()->currApiCore(), "EmvDevice");
}

TEST_F(LegacyBridge, CallbacksBecomeRecords) {
    struct Case {
        const char* what;
        std::function<void(EmvDeviceController&)> call;
        const char* callback;
        fnd::Dictionary fields;        // must hold these values
        std::vector<std::string> absent;  // must lack these keys
    };
    const std::string pin = "888888A1B2C3D4E5F607";
    const Case kCases[] = {
        {"waiting for card", [](auto& c) { c.onChipSwipe0WaitingForCard(); }, "onWaitingForCard",
         {{kKey_Wrapper_EnumValue1, 199}}, {}},
        {"ZazuDad PIN request", [](auto& c) { c.onZazuDad0RequestPinEntry(); }, "onRequestPinEntry",
         {{kKey_Wrapper_EnumValue1, 209}}, {}},
        {"ChipSwipe PIN request", [](auto& c) { c.onChipSwipe0RequestPinEntry(); }, "onRequestPinEntry", {},
         {kKey_Wrapper_EnumValue1}},
        {"PKCS#7 APDU", [](auto& c) { c.onChipSwipe0ReturnApduResultWithPkcs7Padding(true, "9000"); },
         "onReturnApduResult", {{kKey_Wrapper_EnumValue1, 6}, {kKey_Wrapper_StringData1, "9000"}},
         {kKey_Wrapper_IntValue1}},
        {"plain APDU", [](auto& c) { c.onZazuDad0ReturnApduResult(true, "9000", 2); }, "onReturnApduResult",
         {{kKey_Wrapper_EnumValue1, 5}, {kKey_Wrapper_IntValue1, 2}}, {}},
        {"contactless data", [](auto& c) { c.onChipSwipe0ReturnNfcDataResult(3, "AB", 1); }, "onReturnNfcDataResult",
         {{kKey_Wrapper_EnumValue1, 5}, {kKey_Wrapper_EnumValue2, 3}}, {}},
        {"device info", [](auto& c) { c.onChipSwipe0ReturnDeviceInfo({{"firmwareVersion", "8.4"}}); },
         "onReturnDeviceInfo", {{kKey_Wrapper_DictData, fnd::Dictionary{{"firmwareVersion", "8.4"}}}}, {}},
        {"device here", [](auto& c) { c.onChipSwipe0DeviceHere(false); }, "onReturnDeviceHere",
         {{kKey_Wrapper_BoolStatus1, false}}, {}},
        {"error", [](auto& c) { c.onChipSwipe0Error(55, "m"); }, "onError",
         {{kKey_Wrapper_EnumValue1, 55}, {kKey_Wrapper_StringData1, "m"}}, {}},
        {"amount without cashback", [](auto& c) { c.onZazuDad0ReturnAmount({{"amount", "1.00"}, {"currencyCode", "840"}}); },
         "onReturnAmount", {{kKey_Wrapper_StringData1, "1.00"}, {kKey_Wrapper_StringData2, "840"}},
         {kKey_Wrapper_StringData3}},
        {"PIN result without KSN", [&](auto& c) { c.onZazuDad0ReturnPinEntryResult(1, &pin, nullptr); },
         "onReturnPinEntryResult", {{kKey_Wrapper_DictData, fnd::Dictionary{{"epb", pin}}}}, {kKey_Wrapper_StringData2}},
        {"print request", [](auto& c) { c.onZazuDad0RequestPrintData(2, true); }, "onRequestPrintData",
         {{kKey_Wrapper_IntValue1, 2}, {kKey_Wrapper_BoolStatus1, true}}, {}},
        {"print result", [](auto& c) { c.onZazuDad0ReturnPrintResult(4); }, "onReturnPrintResult",
         {{kKey_Wrapper_EnumValue1, 4}}, {}},
        {"print end", [](auto& c) { c.onZazuDad0PrintDataEnd(); }, "onPrintDataEnd", {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const fnd::Dictionary r = recordOf([&] { c.call(*core); });
        EXPECT_EQ(r[kKey_Wrapper_CallbackName].stringValue(), "PS_" + std::string(c.callback) + ":");
        for (const auto& [key, value] : c.fields) EXPECT_EQ(r[key], value) << key;
        for (const auto& key : c.absent) EXPECT_FALSE(r.contains(key)) << key;
    }
}

TEST_F(LegacyBridge, ZazuDadCardNumberDropsThePaddingF) {
    struct Case {
        const char* tlv;
        const char* number;
    };
    const Case kCases[] = {{"C40541111111111F", "4111111111"}, {"C401" "0F", "0"}, {"C40100", "00"}, {"5A0141", ""}};
    data()->setAllCommandData(kKey_AllCommandData_IsGetEmvCardNumber, true);
    for (const auto& c : kCases) {
        const fnd::Dictionary r = recordOf([&] { core->onZazuDad0ReturnEmvCardDataResult(c.tlv); });
        EXPECT_EQ(r[kKey_Wrapper_CallbackName].stringValue(), "PS_onReturnEmvCardNumber:") << c.tlv;
        EXPECT_EQ(r[kKey_Wrapper_StringData1].stringValue(), c.number) << c.tlv;
    }
    data()->setAllCommandData(kKey_AllCommandData_IsGetEmvCardNumber, false);
    const fnd::Dictionary r = recordOf([&] { core->onZazuDad0ReturnEmvCardDataResult("5A0141"); });
    EXPECT_EQ(r[kKey_Wrapper_StringData1].stringValue(), "5A0141");
}

}  // namespace
}  // namespace zenta::testing

namespace zenta::testing {
namespace {

// The ZazuDad0 core cuts a print job itself, so it gets the whole job, not its first piece.
TEST_F(LegacyBridge, PrintJobReachesTheZazuDadCoreWhole) {
    useEngine(ApiCoreFormat_ZazuDad0);
    const fnd::Bytes job = filled(1000);
    core->sendPrintData(job);
    settle();
    EXPECT_EQ(zazuDad0->take(), std::vector<std::string>{"sendPrintData " + fnd::toHex(job)});
}

// A legacy reader asks for each receipt and ends it itself: opening printing on the core leaves the legacy
// core the link it prints over and no print mode that would refuse the next read, while the core still
// takes the link for the start-up command it sends itself.
TEST_F(LegacyBridge, PrintingOnALegacyCoreLeavesItTheLinkAndTheNextCommands) {
    constexpr int kLegacyClientCode = 7;
    for (int format : {ApiCoreFormat_ZazuDad0, ApiCoreFormat_ChipSwipe0}) {
        SCOPED_TRACE(format);
        useEngine(format);
        engine->clientCode = kLegacyClientCode;
        core->startPrinting(1, 30);
        core->sendPrintData(filled(300));
        core->checkCard({});
        EXPECT_EQ(engine->clientCode, kLegacyClientCode);
        EXPECT_FALSE(core->isPrintingMode());
        settle();
        CallLog& log = format == ApiCoreFormat_ChipSwipe0 ? static_cast<CallLog&>(*chipSwipe0) : *zazuDad0;
        const auto calls = log.take();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), "checkCard") << "the next read goes on";
        delegate->take();
    }
    core->sendStartUpCommand();
    EXPECT_EQ(engine->clientCode, GA_ClientCode_EmvDevice);
}

// A link lost resets the older core too: its command in flight would otherwise be sent again on the next link,
// ahead of that link's start-up, and the reader would never be asked who it is.
TEST_F(LegacyBridge, ALinkLostForgetsTheOlderZazuDadCoresCommand) {
    useEngine(ApiCoreFormat_ZazuDad0);
    struct Case {
        const char* what;
        std::function<void(EmvDeviceController&)> lost;
        std::vector<std::string> calls;
    };
    const Case kCases[] = {
        {"the link dropped", [](auto& c) { c.onBTControllerBTv4Disconnected(); }, {"resetZazuDad0Controller"}},
        {"the older core's link dropped", [](auto& c) { c.onZazuDad0BTv4Disconnected(); }, {"resetZazuDad0Controller"}},
        {"a disconnection reported without a reset", [](auto& c) { c.PS_onBTv4Disconnected({}, false, "test"); }, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        zazuDad0->take();
        c.lost(*core);
        settle();
        EXPECT_EQ(zazuDad0->take(), c.calls);
        delegate->take();
    }
}

// While an older ZazuDad reader waits for the PIN, this core waits too: the answers to that request go
// through to the reader, anything else is still refused.
TEST_F(LegacyBridge, ZazuDadReaderWaitingForThePinTakesOnlyThePinAnswers) {
    useEngine(ApiCoreFormat_ZazuDad0);
    struct Case {
        const char* what;
        std::function<void(EmvDeviceController&)> call;
        const char* reaches;  // the ZazuDad core's call, or none: refused as an illegal state
    };
    // The card check comes first: one asked after the PIN entry's cancel waits for that cancel's answer instead.
    const Case kCases[] = {
        {"card check", [](auto& c) { c.checkCard({}); }, nullptr},
        {"bypass", [](auto& c) { c.bypassPinEntry(); }, "bypassPinEntry"},
        {"cancel", [](auto& c) { c.cancelPinEntry(); }, "cancelPinEntry"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        core->updateControllerState(EmvDeviceControllerState_WaitingForResponse);
        delegate->take();
        c.call(*core);
        settle();
        const auto calls = zazuDad0->take();
        const auto records = delegate->take();
        if (c.reaches) {
            EXPECT_EQ(calls, std::vector<std::string>{c.reaches});
            EXPECT_TRUE(records.empty());
        } else {
            EXPECT_TRUE(calls.empty());
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0][kKey_Wrapper_EnumValue1].intValue(), GlobalEmvEnum::ErrorType_IllegalStateException);
        }
    }
}

// A cancel asked while an older ZazuDad reader is still being asked for a step (the amount, the card check) waits
// for the reader's answer and goes once the legacy core is idle again: refused, or kept for good, it would leave
// the reader at a step nobody waits for any more.
TEST_F(LegacyBridge, ACancelAskedWhileAnOlderReaderIsAskedGoesOnceTheCoreIsIdle) {
    useEngine(ApiCoreFormat_ZazuDad0);
    struct Case {
        const char* what;
        std::function<void(EmvDeviceController&)> cancel;
        const char* reaches;
    };
    const Case kCases[] = {
        {"amount", [](auto& c) { c.cancelSetAmount(); }, "cancelSetAmount"},
        {"card check", [](auto& c) { c.cancelCheckCard(); }, "cancelCheckCard"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        core->updateControllerState(EmvDeviceControllerState_WaitingForResponse);
        delegate->take();
        c.cancel(*core);
        settle();
        EXPECT_TRUE(zazuDad0->take().empty()) << "the cancel waits for the reader's answer";
        EXPECT_TRUE(delegate->take().empty()) << "and is not refused";
        core->updateControllerState(EmvDeviceControllerState_Idle);
        settle();
        EXPECT_EQ(zazuDad0->take(), std::vector<std::string>{c.reaches});
    }
}

// The next read's amount, asked at once after the last read's amount was cancelled, waits behind that cancel, whether
// the cancel still waits for the reader's acknowledgement of the amount or is out already: it goes only once the
// reader has answered the cancel. Sent before, it would reach the reader ahead of the cancel, which would withdraw
// it, and the cardholder's answer to the old amount would come as if to it.
TEST_F(LegacyBridge, ANewAmountGoesToAnOlderReaderOnceItHasAnsweredTheLastAmountsCancel) {
    useEngine(ApiCoreFormat_ZazuDad0);
    const fnd::Dictionary amount{{"amount", "3.00"}, {"cashbackAmount", ""}, {"currencyCode", "156"},
                                 {"transactionType", 0}, {"currencyCharacters", fnd::Array{35}}};
    struct Case {
        const char* what;
        bool amountAcknowledged;  // the reader acknowledged the amount shown before the cancel was asked
    };
    const Case kCases[] = {{"the cancel waits for the amount's acknowledgement", false}, {"the cancel is out", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        core->updateControllerState(c.amountAcknowledged ? EmvDeviceControllerState_Idle
                                                         : EmvDeviceControllerState_WaitingForResponse);
        delegate->take();
        zazuDad0->take();
        core->cancelSetAmount();
        settle();
        if (c.amountAcknowledged) {
            EXPECT_EQ(zazuDad0->take(), std::vector<std::string>{"cancelSetAmount"});
            core->updateControllerState(EmvDeviceControllerState_WaitingForResponse);
        }
        EXPECT_TRUE(core->setAmount(amount));
        settle();
        EXPECT_TRUE(zazuDad0->take().empty()) << "the amount went ahead of the cancel's answer";
        EXPECT_TRUE(delegate->take().empty()) << "and is not refused";
        if (!c.amountAcknowledged) {
            core->updateControllerState(EmvDeviceControllerState_Idle);
            settle();
            EXPECT_EQ(zazuDad0->take(), std::vector<std::string>{"cancelSetAmount"}) << "the cancel alone goes";
            core->updateControllerState(EmvDeviceControllerState_WaitingForResponse);
        }
        core->updateControllerState(EmvDeviceControllerState_Idle);
        settle();
        EXPECT_EQ(zazuDad0->take(), std::vector<std::string>{"setAmount 3.00||156|89|171"});
        EXPECT_TRUE(delegate->take().empty());
    }
}

// The older ZazuDad core is in the printing state from the first receipt piece until its reader ends the
// print: a read asked meanwhile is refused as busy and never reaches the core, while the receipt's pieces
// still go; once the print is over the read goes again.
TEST_F(LegacyBridge, ZazuDadReaderStillPrintingRefusesANewReadAsBusy) {
    useEngine(ApiCoreFormat_ZazuDad0);
    core->updateControllerState(EmvDeviceControllerState_Printing);
    delegate->take();
    for (const auto& read : std::vector<std::function<void()>>{
             [&] { core->checkCard({}); }, [&] { core->getDeviceInfo(); },
             [&] { core->setAmount({{"amount", "1.00"}, {"currencyCode", "156"}}); }}) {
        read();
        settle();
        EXPECT_TRUE(zazuDad0->take().empty());
        const auto records = delegate->take();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0][kKey_Wrapper_EnumValue1].intValue(), GlobalEmvEnum::ErrorType_DeviceBusy);
        EXPECT_EQ(records[0][kKey_Wrapper_StringData1].stringValue(),
                  "GlobalEmvEnum_ErrorType_DeviceBusy: Printing operation has not yet completed.");
    }
    core->sendPrintData(filled(10));
    settle();
    EXPECT_EQ(zazuDad0->take().size(), 1u) << "the receipt goes on";

    core->updateControllerState(EmvDeviceControllerState_Idle);
    core->checkCard({});
    settle();
    EXPECT_EQ(zazuDad0->take(), std::vector<std::string>{"checkCard"});
    EXPECT_TRUE(delegate->take().empty());
}

}  // namespace
}  // namespace zenta::testing
