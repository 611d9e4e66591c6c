// Public commands answered through the core's own receive path and reply decoder: the amount kept until
// the reader is identified (over Bluetooth, the reader identified for it), the card check, a whole EMV
// transaction, the print job pulled block by block, the batch pass-through, and a reader that stays silent or
// whose replies all arrive damaged during the card check.
#include <gtest/gtest.h>

#include "reader/zenta/emvdevice/tests/EmvReplyTestSupport.h"

namespace zenta::replytest {
namespace {

using Lines = std::vector<std::string>;

class CommandFlowTest : public ReplyTest {
public:
    void SetUp() override {
        ReplyTest::SetUp();
        identified("", "0100FFFF");
        core->updateControllerState(EmvDeviceControllerState_Idle);
    }
    // The commands sent since the last call, each as "name payload-hex" (acknowledgements by name only).
    Lines sent() {
        settle();
        Lines out;
        for (const auto& s : engine->take()) {
            std::string name = s.record["apiCommandName"].stringValue();
            if (name.empty()) name = EmvDevice_FormatProtocol::getCommandNameByCommandID(s.record["apiCommandID"].stringValue());
            const fnd::Bytes* payload = s.record["apiCommandData"].bytes();
            if (s.transport == "audioInit" || s.transport == "btv4Init") out.push_back("HostCmd_Init_0x50");
            else if (name.rfind("HostAck_", 0) == 0) out.push_back(name);
            else out.push_back(name + " " + (payload ? fnd::toHex(*payload) : ""));
        }
        return out;
    }
    // The generic callbacks reported once the report delay has passed.
    Lines reported() {
        advance(0.12 + 1e-6);
        settle();
        return delegate->takeGeneric();
    }
    void answer(uint16_t id, const fnd::Bytes& data = {}) {
        receiveReply(id, data);
        settle();
    }
};

TEST_F(CommandFlowTest, AmountKeptBeforeIdentificationGoesOutWithTheStartOfEmv) {
    data()->clearDeviceProductDict();
    EXPECT_TRUE(core->setAmount({{"amount", "12.34"}, {"currencyCode", "156"}}));
    EXPECT_EQ(sent(), Lines{});
    core->startEmv({{"emvOption", 0}});
    EXPECT_EQ(sent(), Lines{"HostCmd_Init_0x50"});
    data()->setAllCommandData("apiCommandName", "HostCmd_Init_0x50");
    answer(0x5001, tlv({{"D3", "0100FFFF"}}));
    EXPECT_EQ(sent(), (Lines{"HostCmd_StartEmv_0x8200 DF390203E8DF200100"
                             "9F0206000000001234" "9F0306000000000000" "5F2A020156" "5F360102" "9C0104"}));
}

// Over a Bluetooth link the amount is a read's first command: a linked reader the core forgot after a command
// timed out is identified first, and then hears the amount (a ZazuDad reader takes it at once).
TEST_F(CommandFlowTest, AmountToAForgottenReaderOnABluetoothLinkIdentifiesItFirst) {
    EmvDeviceController::commModeController()->setCommMode(CommunicationMode_BTv4);
    data()->clearDeviceProductDict();
    EXPECT_TRUE(core->setAmount({{"amount", "12.34"}, {"currencyCode", "156"}}));
    EXPECT_EQ(sent(), Lines{"HostCmd_Init_0x50"});
    data()->setAllCommandData("apiCommandName", "HostCmd_Init_0x50");
    answer(0x5001, tlv({{"D3", "0C00FFFF"}}));
    EXPECT_EQ(sent(), (Lines{"HostCmd_SetAmount_0x8206 "
                             "9F0206000000001234" "9F0306000000000000" "5F2A020156" "5F360102" "9C0104"}));
    EXPECT_TRUE(data()->amountDataDict().empty());
}

TEST_F(CommandFlowTest, ParkedCapkCommandIsReplayedAfterIdentification) {
    data()->clearDeviceProductDict();
    core->getCAPKDetail({{"location", "31"}});
    EXPECT_EQ(sent(), Lines{"HostCmd_Init_0x50"});
    data()->setAllCommandData("apiCommandName", "HostCmd_Init_0x50");
    answer(0x5001, tlv({{"D3", "0100FFFF"}}));
    EXPECT_EQ(sent(), Lines{"HostCmd_CAPK_getCAPKDetail_0x8282 DF824A0131"});
}

TEST_F(CommandFlowTest, CardCheckWaitsAndReportsTheCard) {
    core->checkCard({{"checkCardTimeout", 30}});
    EXPECT_EQ(sent(), Lines{"HostCmd_CheckCardMode_0x8100 DF390203E8DF0E0103DF60020030"});
    answer(0x0101, tlv({{"DF0E", "01"}}));
    EXPECT_EQ(delegate->takeGeneric(), Lines{"PS_onWaitingForCard: 198"});
    answer(0x0102, tlv({{"DF50", "01"}}));
    EXPECT_EQ(sent(), Lines{"HostAck_ReturnCheckCardResult_0x8103"});
    EXPECT_EQ(reported(), Lines{"PS_onReturnCheckCardResult: 36"});
}

TEST_F(CommandFlowTest, WholeEmvTransaction) {
    core->startEmv({{"amount", "1.00"}, {"currencyCode", "156"}, {"transactionType", 0}});
    ASSERT_EQ(sent().size(), 1u);
    answer(0x0201);
    answer(0x020A, tlv({{"DF27", "56495341004D4300"}}));
    EXPECT_EQ(sent(), Lines{"HostAck_RequestSelectApplication_0x820B"});
    EXPECT_EQ(reported(), Lines{"PS_onRequestSelectApplication:"});
    core->selectApplication(1);
    EXPECT_EQ(sent(), Lines{"HostResult_SelectApplication_0x820C DF240101"});
    answer(0x020D);
    answer(0x0212, tlv({{"DF8205", "00"}}));
    EXPECT_EQ(sent(), Lines{"HostAck_RequestPinEntry_0x8213"});
    EXPECT_EQ(reported(), Lines{"PS_onRequestPinEntry: 208"});
    core->sendPinEntryResult("1234");
    EXPECT_EQ(sent(), Lines{"HostResult_sendPinEntryResult_0x8214 DF280401020304"});
    answer(0x0215);
    answer(0x0248, tlv({{"DF3B", "5A08622588001234567F"}}));
    sent();
    EXPECT_EQ(reported(), (Lines{"PS_onOnlineProcessDataDetected:", "PS_onRequestOnlineProcess: 5A08622588001234567F"}));
    core->sendOnlineProcessResult("8A023030");
    EXPECT_EQ(sent(), Lines{"HostCmd_sendOnlineProcessResult_0x8218 DF3B048A023030"});
    answer(0x0219);
    answer(0x0226, tlv({{"DF2A", "00"}}));
    sent();
    EXPECT_EQ(reported(), Lines{"PS_onReturnTransactionResult: 72"});
}

TEST_F(CommandFlowTest, PrintJobPulledBlockByBlock) {
    fnd::Bytes job(1000);
    for (size_t i = 0; i < job.size(); ++i) job[i] = uint8_t(i);
    core->startPrinting(1, 30);
    EXPECT_EQ(sent(), Lines{"HostCmd_StartPrintMode_0x8108 DF190101DF62020030"});
    answer(0x0109);
    EXPECT_EQ(reported(), (Lines{"PS_onReturnPrintResult: 183", "PS_onWaitingReprintOrPrintNext: 183"}));
    answer(0x010A, tlv({{"DF1B", "01"}, {"DF8222", "00"}}));
    sent();
    EXPECT_EQ(reported(), Lines{"PS_onRequestPrintData: NO"});
    core->sendPrintData(job);
    EXPECT_EQ(sent(), Lines{"HostCmd_SendPrintData_0x8116 DF82220100DF82230101DF1C820200" + fnd::toHex(fnd::ByteView(job).first(512))});
    answer(0x0117);
    answer(0x010A, tlv({{"DF1B", "01"}, {"DF8222", "01"}}));
    const Lines second = sent();
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.back(), "HostCmd_SendPrintData_0x8116 DF82220101DF82230101DF1C8201E8" + fnd::toHex(fnd::ByteView(job).subspan(512)));
    answer(0x0117);
    answer(0x010C, tlv({{"DF52", "00"}}));
    answer(0x0118, tlv({{"DF8216", "00"}}));
    sent();
    EXPECT_EQ(reported(), (Lines{"PS_onReturnPrintResult: 183", "PS_onPrintDataEnd:"}));
    EXPECT_FALSE(core->isPrintingMode());
}

TEST_F(CommandFlowTest, BatchOfTwoPassThroughApdusAnsweredInTurn) {
    core->tarvoBatchExchangeApdu({{"first", fnd::Array{"1", "20261213000000", "80CA9F7F00"}},
                                  {"second", fnd::Array{"2", "20261213000001", "80CA9F1300"}}});
    EXPECT_EQ(sent(), Lines{"HostCmd_tarvoExchangeApdu_0x8234 DF2E0101DF4F0720261213000000DF2B0580CA9F7F00"});
    answer(0x0235, tlv({{"DF2C", "9000"}}));
    EXPECT_EQ(sent(), Lines{"HostCmd_tarvoExchangeApdu_0x8234 DF2E0102DF4F0720261213000001DF2B0580CA9F1300"});
    answer(0x0235, tlv({{"DF2C", "6A82"}}));
    EXPECT_EQ(sent(), Lines{});
    advance(0.12 + 1e-6);
    settle();
    const auto records = delegate->takeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][kKey_Wrapper_CallbackName].stringValue(), "PS_onReturnTarvoBatchExchangeApduResult:");
    EXPECT_EQ(records[0][kKey_Wrapper_DictData], fnd::Value(fnd::Dictionary{{"first", "9000"}, {"second", "6A82"}}));
}

TEST_F(CommandFlowTest, SilentReaderDuringTheCardCheckGivesResult35) {
    core->checkCard({});
    EXPECT_EQ(sent().size(), 1u);
    // Every resend and the last wait run out; the card check ends with its first result and no card.
    for (int i = 0; i < 30; ++i) {
        advance(1.0);
        settle();
    }
    const auto records = delegate->takeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][kKey_Wrapper_CallbackName].stringValue(), "PS_onReturnCheckCardResult:");
    EXPECT_EQ(records[0][kKey_Wrapper_EnumValue1].intValue(), 35);
    EXPECT_EQ(records[0][kKey_Wrapper_DictData], fnd::Value(fnd::Dictionary()));
}

// Replies that all fail the link's check are answered with NACKs and are no reply: the command's resends and
// time-out run on, and the card check ends as with a silent reader instead of waiting for good.
TEST_F(CommandFlowTest, DamagedRepliesOnlyEndAsASilentReader) {
    core->checkCard({});
    EXPECT_EQ(sent().size(), 1u);
    for (int i = 0; i < 30; ++i) {
        receive(fnd::Dictionary{{"ChannelValidationError", "ChannelValidationError_Crc"}});
        advance(1.0);
        settle();
    }
    const auto records = delegate->takeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][kKey_Wrapper_CallbackName].stringValue(), "PS_onReturnCheckCardResult:");
    EXPECT_EQ(records[0][kKey_Wrapper_EnumValue1].intValue(), 35);
}

TEST_F(CommandFlowTest, LogRecordsWaitFiveSecondsForTheNext) {
    core->getEmvTransactionLog({});
    EXPECT_EQ(sent(), Lines{"HostCmd_GetEmvTransactionLog_0x8278 "});
    answer(0x0279);
    answer(0x027A, tlv({{"DF7F", "9A03261213"}}));
    sent();
    answer(0x027A, tlv({{"DF7F", "9A03261214"}}));
    sent();
    advance(5.0);
    settle();
    EXPECT_EQ(delegate->takeGeneric(), Lines{});
    // The wait ends at its first check, just after its deadline, as a reader that stopped answering.
    advance(1e-6);
    settle();
    EXPECT_EQ(delegate->takeGeneric(), Lines{"PS_onError: 55 EmvDeviceErrorType_CommError - DeviceNoRespond"});
}

}  // namespace
}  // namespace zenta::replytest
