// The device, data, key, printing and maintenance replies: the record each reports 0.12 s later, the log
// records collected until the empty one, the batch pass-through answered item by item, and the print job
// pulled block by block.
#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "reader/zenta/emvdevice/tests/EmvDeviceCommandTestSupport.h"

namespace zenta::testing {
namespace {

using Core = EmvDeviceController;
using Handler = void (Core::*)(const fnd::Dictionary&, const fnd::Bytes&);

// Feeds reply handlers directly with parsed tags or raw bytes and checks the record the app
// receives. Handlers with tags read the first argument, those with raw replies the second.
// `reply()` runs one handler through the report delay and `replyOne()` also insists on a single
// record. Several replies depend on what an earlier request left in `data()`, such as the kind of
// device query, the collected log or the print job, so the order of calls within a test matters.
class MaintenanceReplyTest : public EmvCommandTest {
public:
    // Runs the handler and answers the records reported once the report delay has passed, each without its
    // callback name, after a "name:" entry.
    std::vector<std::pair<std::string, fnd::Dictionary>> reply(Handler handler, const fnd::Dictionary& tlv,
                                                                const fnd::Bytes& data = {}) {
        (core.get()->*handler)(tlv, data);
        // Lets work that is already due run, so that a report sent too early shows up in the next
        // check.
        settle();
        // Taking the records also empties the delegate, so an early one is flagged here and not
        // counted again below.
        EXPECT_TRUE(delegate->take().empty()) << "reported before the delay";
        // Moves the test clock instead of sleeping; the added latency carries it past the deadline
        // and not just up to it.
        fnd::testing::world().advance(fnd::fromSeconds(0.12) + fnd::kDeadlineLatency);
        // The report falls due with the clock change and has to run before the delegate is read.
        settle();
        std::vector<std::pair<std::string, fnd::Dictionary>> out;
        for (auto record : delegate->take()) {
            const std::string name = record[kKey_Wrapper_CallbackName].stringValue();
            record.remove(kKey_Wrapper_CallbackName);
            out.emplace_back(name, record);
        }
        return out;
    }
    std::pair<std::string, fnd::Dictionary> replyOne(Handler handler, const fnd::Dictionary& tlv, const fnd::Bytes& data = {}) {
        auto all = reply(handler, tlv, data);
        EXPECT_EQ(all.size(), 1u);
        // With no report at all the count check has already failed; an empty pair then avoids
        // reading the first element of an empty vector.
        return all.empty() ? std::pair<std::string, fnd::Dictionary>{} : all[0];
    }
};

// Compares whole records, so a key that should be left out fails the row just as a wrong value
// does.
TEST_F(MaintenanceReplyTest, ResultRecords) {
    // The expected text comes from the core itself, so the rows check that the message is passed
    // on, not how it is worded.
    const std::string df822d = core->getStringTagValue_DF822D_InvalidInputErrorStatus("1D", std::nullopt);
    struct Case {
        const char* name;
        Handler handler;
        // Values are hex text by tag. A "DE" of "00" turns into true, and "01" or "02" into false.
        fnd::Dictionary tlv;
        std::string callback;
        // A missing "DE" is handled reply by reply: chip power off and data encryption leave the
        // status key out, a key update and a key injection count as success, and a session key
        // injection counts as failure. These rules must not be merged into one.
        fnd::Dictionary record;
    };
    // Numbers in DF42 and DF43 are read as decimal digits: "12" gives 12, not 18. Texts arrive as
    // hex of their characters, so the phone number "3133" becomes "13" and the message "4F4B"
    // becomes "OK". Phone status "04" still delivers the number but with 197 in place of 193, and
    // a status outside the known ones gives 196. For settings, status "03" maps to 192 on a read
    // but to 189 on an update, so the two tables are separate.
    const Case cases[] = {
        {"key serial numbers", &Core::DeviceResult_GetKsn_0x0239, {{"DF05", "A1"}, {"DF31", "B2"}, {"D8", "C3"}},
         "PS_onReturnKsn:", {{kKey_Wrapper_DictData, fnd::Dictionary{{"pinKsn", "A1"}, {"csn", "B2"}, {"uid", "C3"}}}}},
        {"balance without DF7E", &Core::DeviceResult_GetEmvCardBalance_0x0276, {}, "PS_onReturnEmvCardBalance:",
         {{kKey_Wrapper_StringData1, ""}}},
        {"chip power on: KSN first, ATR second", &Core::DeviceResult_APDU_PowerOnIcc_0x0251,
         {{"DE", "00"}, {"DF42", "12"}, {"DF13", "3B00"}, {"DF06", "FFFF01"}, {"CD", "01"}},
         "PS_onReturnPowerOnIccResult:",
         {{kKey_Wrapper_BoolStatus1, true}, {kKey_Wrapper_IntValue1, 12}, {kKey_Wrapper_StringData1, "FFFF01"},
          {kKey_Wrapper_StringData2, "3B00"}, {kKey_Wrapper_EncryptionMethod, "01"}}},
        {"chip power off without status", &Core::DeviceResult_APDU_PowerOffIcc_0x0253, {}, "PS_onReturnPowerOffIccResult:", {}},
        {"APDU: DF43 read as decimal", &Core::DeviceResult_APDU_ExchangeCommand_0x0255,
         {{"DE", "01"}, {"DF15", "9000"}, {"DF43", "12"}}, "PS_onReturnApduResult:",
         {{kKey_Wrapper_BoolStatus1, false}, {kKey_Wrapper_StringData1, "9000"}, {kKey_Wrapper_IntValue1, 12}}},
        {"field on", &Core::DeviceResult_NFC_PowerOnNfc_0x0261, {{"DF42", "05"}, {"DF16", "AA"}, {"DF06", "BB"}},
         "PS_onReturnPowerOnNfcResult:",
         {{kKey_Wrapper_IntValue1, 5}, {kKey_Wrapper_StringData1, "AA"}, {kKey_Wrapper_StringData2, "BB"}}},
        {"field off", &Core::DeviceResult_NFC_PowerOffNfc_0x0263, {{"DE", "00"}}, "PS_onReturnPowerOffNfcResult:",
         {{kKey_Wrapper_BoolStatus1, true}}},
        {"contactless data", &Core::DeviceResult_NFC_ExchangeCommand_0x0265, {{"DF18", "CC"}, {"DF43", "20"}},
         "PS_onReturnNfcDataResult:", {{kKey_Wrapper_StringData1, "CC"}, {kKey_Wrapper_IntValue1, 20}}},
        {"PIN block with the DF822D message", &Core::DeviceResult_EncryptPin_0x0237,
         {{"CE", "11"}, {"DF05", "22"}, {"DF822D", "1D"}}, "PS_onReturnEncryptPinResult:",
         {{kKey_Wrapper_DictData, fnd::Dictionary{{"epb", "11"}, {"ksn", "22"}, {"errorMessage", df822d}}},
          {kKey_Wrapper_StringData1, "11"},
          {kKey_Wrapper_StringData2, "22"}}},
        {"encrypted data with status", &Core::DeviceResult_EncryptData_0x0112,
         {{"DE", "00"}, {"DF1F", "AB"}, {"DF06", "CD"}, {"DF0B", "EF"}, {"DF822D", "1D"}}, "PS_onReturnEncryptDataResult:",
         {{kKey_Wrapper_BoolStatus1, true},
          {kKey_Wrapper_DictData,
           fnd::Dictionary{{"isSuccess", true}, {"errorMessage", df822d}, {"encData", "AB"}, {"ksn", "CD"}, {"mac", "EF"}}},
          {kKey_Wrapper_StringData1, "AB"},
          {kKey_Wrapper_StringData2, "CD"}}},
        {"encrypted data without status", &Core::DeviceResult_EncryptData_0x0112, {{"DF1F", "AB"}, {"CA", "01"}},
         "PS_onReturnEncryptDataResult:",
         {{kKey_Wrapper_DictData, fnd::Dictionary{{"encData", "AB"}, {"randomNumber", "01"}}}, {kKey_Wrapper_StringData1, "AB"}}},
        {"Bluetooth by audio", &Core::DeviceAck_HostRequestEnableBluetooth_0x0033, {},
         "PS_onReturnEnableBluetoothByAudioResult:", {{kKey_Wrapper_BoolStatus1, true}}},
        {"key written, no status", &Core::DeviceResult_CAPK_updateCAPK_0x0287, {}, "PS_onReturnUpdateCAPKResult:",
         {{kKey_Wrapper_BoolStatus1, true}}},
        {"key not written", &Core::DeviceResult_CAPK_updateCAPK_0x0287, {{"DE", "01"}}, "PS_onReturnUpdateCAPKResult:",
         {{kKey_Wrapper_BoolStatus1, false}}},
        {"phone number", &Core::DeviceResult_GetPhoneNumber_0x023C, {{"DF2D", "3133"}, {"DF56", "00"}},
         "PS_onReturnPhoneNumber:", {{kKey_Wrapper_EnumValue1, 193}, {kKey_Wrapper_StringData1, "13"}}},
        {"phone number, status 4", &Core::DeviceResult_GetPhoneNumber_0x023C, {{"DF2D", "313338"}, {"DF56", "04"}},
         "PS_onReturnPhoneNumber:", {{kKey_Wrapper_EnumValue1, 197}, {kKey_Wrapper_StringData1, "138"}}},
        {"phone number, unknown status", &Core::DeviceResult_GetPhoneNumber_0x023C, {{"DF56", "05"}},
         "PS_onReturnPhoneNumber:", {{kKey_Wrapper_EnumValue1, 196}}},
        {"key injection with its message", &Core::DeviceResult_InjectKey_0x0037, {{"DF827E", "AB"}, {"DF827F", "4F4B"}},
         "PS_onReturnInjectMasterKeyResult:",
         {{kKey_Wrapper_BoolStatus1, true}, {kKey_Wrapper_DictData, fnd::Dictionary{{"data", "AB"}, {"errorMessage", "OK"}}}}},
        {"key exchange refused", &Core::DeviceResult_KeyExchange_0x0035, {{"DE", "02"}}, "PS_onReturnKeyExchangeResult:",
         {{kKey_Wrapper_BoolStatus1, false}, {kKey_Wrapper_DictData, fnd::Dictionary{{"data", ""}}}}},
        {"session key refused", &Core::DeviceResult_InjectSessionKey_0x0307, {{"DE", "01"}},
         "PS_onReturnInjectSessionKeyResult:",
         {{kKey_Wrapper_BoolStatus1, false},
          {kKey_Wrapper_DictData, fnd::Dictionary{{"isSuccess", false}, {"errorMessage", "Failed to inject session key"}}}}},
        {"session key without status", &Core::DeviceResult_InjectSessionKey_0x0307, {}, "PS_onReturnInjectSessionKeyResult:",
         {{kKey_Wrapper_BoolStatus1, false}, {kKey_Wrapper_DictData, fnd::Dictionary{{"isSuccess", false}}}}},
        {"settings read", &Core::DeviceResult_ReadTerminalSetting_0x0271, {{"DF54", "03"}, {"E0", "9F1A0101"}},
         "PS_onReturnReadTerminalSettingResult:", {{kKey_Wrapper_EnumValue1, 192}, {kKey_Wrapper_StringData1, "9F1A0101"}}},
        {"settings updated", &Core::DeviceResult_UpdateTerminalSetting_0x0273, {{"DF55", "03"}},
         "PS_onReturnUpdateTerminalSettingResult:", {{kKey_Wrapper_EnumValue1, 189}}},
        {"settings update without status", &Core::DeviceResult_UpdateTerminalSetting_0x0273, {},
         "PS_onReturnUpdateTerminalSettingResult:", {{kKey_Wrapper_EnumValue1, 190}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the tags are passed; none of these replies needs the raw bytes.
        const auto [callback, record] = replyOne(c.handler, c.tlv);
        EXPECT_EQ(callback, c.callback);
        EXPECT_EQ(record, c.record);
    }
}

// A status the core does not know produces two records, and the app relies on their order: the
// error explains the result that follows.
TEST_F(MaintenanceReplyTest, UnknownSettingStatusIsReportedBeforeTheResult) {
    const auto reports = reply(&Core::DeviceResult_UpdateTerminalSetting_0x0273, {{"DF55", "05"}});
    // Stops the test here if a record is missing, because the lines below index both.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first, "PS_onError:");
    // The text names the tag and the value received, here DF55 with 05.
    EXPECT_EQ(reports[0].second, makeErrorRecord(52, "ErrorType_UnknownCommandStatus DF55(05)"));
    // 190 is also what an update without any status gives, so only the preceding error tells the
    // two apart.
    EXPECT_EQ(reports[1].second, (fnd::Dictionary{{kKey_Wrapper_EnumValue1, 190}}));
    const auto read = reply(&Core::DeviceResult_ReadTerminalSetting_0x0271, {{"DF54", "04"}});
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].second, makeErrorRecord(52, "ErrorType_UnknownCommandStatus DF54(04)"));
    // The read result keeps its string key even without settings data: no E0 tag came, so it is
    // empty rather than absent.
    EXPECT_EQ(read[1].second, (fnd::Dictionary{{kKey_Wrapper_EnumValue1, 190}, {kKey_Wrapper_StringData1, ""}}));
}

// One reply, 0x0001, serves three different requests. The type stored when the request was made
// decides which callback gets it, as the reply itself carries no hint.
TEST_F(MaintenanceReplyTest, PresenceAndDeviceInformationByRequestType) {
    data()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "isDeviceHere");
    auto [name, record] = replyOne(&Core::DeviceResult_GetDeviceInfo_0x0001, {{"D3", "0100FFFF"}});
    EXPECT_EQ(name, "PS_onReturnDeviceHere:");
    EXPECT_EQ(record, (fnd::Dictionary{{kKey_Wrapper_BoolStatus1, true}}));
    // The type is used up by the reply. Left in place, it would make a later device information
    // reply look like a presence check.
    EXPECT_EQ(data()->allCommandData(kKey_AllCommandData_getDeviceInfoType).stringValue(), "");

    data()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "getDeviceInfo");
    std::tie(name, record) = replyOne(&Core::DeviceResult_GetDeviceInfo_0x0001, {{"D3", "0100FFFF"}});
    EXPECT_EQ(name, "PS_onReturnDeviceInfo:");
    // Computed with the core's own utility, so this checks the routing and leaves the parsing of
    // D3 to other tests.
    EXPECT_EQ(record[kKey_Wrapper_DictData], core->Utility_getDeviceInfoDict({{"D3", "0100FFFF"}}));

    // A reply nobody asked for reports no information.
    std::tie(name, record) = replyOne(&Core::DeviceResult_GetDeviceInfo_0x0001, {{"D3", "0100FFFF"}});
    // The type was cleared by the reply before, so the callback still comes, but with an empty
    // record.
    EXPECT_EQ(name, "PS_onReturnDeviceInfo:");
    EXPECT_TRUE(record.empty());

    // The firmware-update query goes to the update controller only.
    auto ota = fnd::make<RecordingOtaController>();
    core->setOTAController(ota);
    data()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "getDeviceInfo_OTA");
    // Empty here means that the app's delegate was not called, although the reply was handled.
    EXPECT_TRUE(reply(&Core::DeviceResult_GetDeviceInfo_0x0001, {{"D3", "0100FFFF"}}).empty());
    // The general update reply takes the same path and needs no stored type.
    EXPECT_TRUE(reply(&Core::DeviceResult_OTA_GenericCmd_0x0301, {{"DF01", "00"}}).empty());
    ASSERT_EQ(ota->responses.size(), 2u);
    // Tells the controller that the payload is a tag dictionary; the older reader's path in the
    // product tests passes false.
    EXPECT_EQ(ota->responses[0]["isTlvCommandFormat"], fnd::Value(true));
    // The tags are handed over unchanged.
    EXPECT_EQ(ota->responses[1]["otaDict_EmvDevice"], fnd::Value(fnd::Dictionary{{"DF01", "00"}}));
}

// DF46 holds a complete tag, length and value. In "C408622588001234567F" the leading "C408" is cut
// off, which leaves "622588001234567F", and the F that pads an odd count of digits goes too,
// leaving 15 digits. The second row has 16 digits and no padding, so its leading zero has to stay.
// Empty input gives an empty number.
TEST_F(MaintenanceReplyTest, CardNumberDropsTheTrailingF) {
    struct Case {
        std::string df46;
        std::string number;
    };
    const Case cases[] = {{"C408622588001234567F", "622588001234567"}, {"C4080622588001234567", "0622588001234567"},
                          {"", ""}};
    // Set once for all rows: unlike the device query type, this flag is not cleared by a reply.
    data()->setAllCommandData(kKey_AllCommandData_IsGetEmvCardNumber, true);
    for (const auto& c : cases) {
        const auto [name, record] = replyOne(&Core::DeviceResult_GetEmvCardData_0x0230, {{"DF46", c.df46}});
        EXPECT_EQ(name, "PS_onReturnEmvCardNumber:");
        EXPECT_EQ(record, (fnd::Dictionary{{kKey_Wrapper_StringData1, c.number}}));
    }
    // With the flag off the same reply goes to the card data callback, with DF46 untouched, prefix
    // and padding included.
    data()->setAllCommandData(kKey_AllCommandData_IsGetEmvCardNumber, false);
    const auto [name, record] = replyOne(&Core::DeviceResult_GetEmvCardData_0x0230, {{"DF46", "C408622588001234567F"}});
    EXPECT_EQ(name, "PS_onReturnEmvCardDataResult:");
    EXPECT_EQ(record, (fnd::Dictionary{{kKey_Wrapper_StringData1, "C408622588001234567F"}}));
}

TEST_F(MaintenanceReplyTest, LogRecordsAreCollectedUntilTheEmptyOne) {
    // The records belong to a request, so the request is made first.
    core->getEmvTransactionLog({});
    // Discards the request's own send, which is not under test here.
    sent();
    for (const char* entry : {"9A03151231", "9A03160101", "9A03160102"}) {
        // A record with content is stored without telling the app.
        EXPECT_TRUE(reply(&Core::DeviceResult_GetEmvTransactionLog_0x027A, {{"DF7F", entry}}).empty());
        // Each record opens a wait of 5 s for the next, without resends.
        EXPECT_EQ(data()->timerInfoDict()["TimerDict_maxResendCount"].intValue(), 0);
        // Fewer than 5 s could cut off a slow reader between two records, and a resend would ask
        // for the log again in the middle of the collection.
        EXPECT_DOUBLE_EQ(data()->timerInfoDict()["TimerDict_maxSecondToWait"].doubleValue(), 5.0);
    }
    const auto [name, record] = replyOne(&Core::DeviceResult_GetEmvTransactionLog_0x027A, {{"DF7F", ""}});
    EXPECT_EQ(name, "PS_onReturnEmvTransactionLog:");
    // The records come in order of arrival, and the empty one that ended the list is not part of
    // it.
    EXPECT_EQ(record, (fnd::Dictionary{{kKey_Wrapper_ArrayData1, fnd::Array{"9A03151231", "9A03160101", "9A03160102"}}}));

    core->getEmvLoadLog({});
    sent();
    // No log tag at all ends the collection just like an empty one. An empty log is therefore
    // reported as an empty array, and nothing from the transaction log before it leaks in.
    const auto load = replyOne(&Core::DeviceResult_GetEmvLoadLog_0x027E, {});
    EXPECT_EQ(load.first, "PS_onReturnEmvLoadLog:");
    EXPECT_EQ(load.second, (fnd::Dictionary{{kKey_Wrapper_ArrayData1, fnd::Array{}}}));
}

// These replies carry their status as a raw byte, 00 for success. A successful step in the middle
// stays silent, and the app hears only of a failure or of the last step.
TEST_F(MaintenanceReplyTest, MasterKeySteps) {
    // The content does not matter; it only has to be non-empty so that the checks below can see
    // whether it was cleared.
    data()->setInjectMasterKeyInputDict({{"k", 1}});
    EXPECT_TRUE(reply(&Core::DeviceResult_InjectMasterKey_SetTSK_0x0C33, {}, {0x00}).empty());
    auto [name, record] = replyOne(&Core::DeviceResult_InjectMasterKey_SetTKEK_0x0C37, {}, {0x01});
    EXPECT_EQ(name, "PS_onReturnInjectMasterKeyResult:");
    EXPECT_EQ(record, (fnd::Dictionary{{kKey_Wrapper_DictData, fnd::Dictionary{{"errorMessage", "Failed to set TKEK."}}},
                                       {kKey_Wrapper_BoolStatus1, false}}));
    // A failed step leaves the input in place; the successful last step is what clears it.
    EXPECT_FALSE(data()->injectMasterKeyInputDict().empty());
    std::tie(name, record) = replyOne(&Core::DeviceResult_InjectMasterKey_InjectKeybundle_0x0C3F, {}, {0x00});
    // Success still carries a dictionary, an empty one without an error message.
    EXPECT_EQ(record, (fnd::Dictionary{{kKey_Wrapper_DictData, fnd::Dictionary()}, {kKey_Wrapper_BoolStatus1, true}}));
    EXPECT_TRUE(data()->injectMasterKeyInputDict().empty());
}

// Only one item is in flight at a time: the reply to the first item triggers the second send, and
// the app gets one combined answer after the last reply.
TEST_F(MaintenanceReplyTest, BatchPassThroughIsAnsweredItemByItem) {
    core->tarvoBatchExchangeApdu({{"k1", fnd::Array{"5", "20151231235959", "80CA"}}, {"k2", fnd::Array{"1A", "", "80CB"}}});
    // The first item traced: "5" is padded to a full byte and becomes DF2E 01 05, the time becomes
    // DF4F with its 7 bytes, and the command becomes DF2B 02 80CA.
    EXPECT_EQ(sentOne(), "HostCmd_tarvoExchangeApdu_0x8234 DF2E0105DF4F0720151231235959DF2B0280CA");
    EXPECT_TRUE(reply(&Core::DeviceResult_tarvoExchangeApdu_0x0235, {{"DF2C", "9000"}}).empty());
    // An empty time is still sent, as DF4F with length 00, so the item keeps all three tags.
    EXPECT_EQ(sentOne(), "HostCmd_tarvoExchangeApdu_0x8234 DF2E011ADF4F00DF2B0280CB");
    auto [name, record] = replyOne(&Core::DeviceResult_tarvoExchangeApdu_0x0235, {{"DF2C", "6A82"}});
    EXPECT_EQ(name, "PS_onReturnTarvoBatchExchangeApduResult:");
    // Each response is filed under the key its command had in the request, so the app can match
    // them.
    EXPECT_EQ(record[kKey_Wrapper_DictData], fnd::Value(fnd::Dictionary{{"k1", "9000"}, {"k2", "6A82"}}));
    // Nothing more goes out once the last item has been answered.
    EXPECT_EQ(sent(), std::vector<std::string>{});

    // A single exchange after the finished batch is reported as single.
    core->tarvoExchangeApdu("80CA");
    // Drops the send so that only the reply is looked at.
    sent();
    std::tie(name, record) = replyOne(&Core::DeviceResult_tarvoExchangeApdu_0x0235, {{"DF2C", "9000"}});
    EXPECT_EQ(name, "PS_onReturnTarvoExchangeApduResult:");
    EXPECT_EQ(record, (fnd::Dictionary{{kKey_Wrapper_StringData1, "9000"}}));
}

TEST_F(MaintenanceReplyTest, PrintJobIsPulledBlockByBlock) {
    // 1000 bytes make two blocks, a full one of 512 and a rest of 488, with indexes 0 and 1.
    const fnd::Bytes job = filled(1000);
    core->startPrinting(1, 30);
    // The second argument travels as decimal digits in two bytes: 30 becomes 0030, not 001E.
    EXPECT_EQ(sentOne(), "HostCmd_StartPrintMode_0x8108 DF190101DF62020030");
    auto [name, record] = reply(&Core::DeviceAck_StartPrintMode_0x0109, {})[0];
    EXPECT_EQ(name, "PS_onReturnPrintResult:");
    // An acknowledgement without DF35 reports 183; further down, the same reply with DF35 "00"
    // means a cancel.
    EXPECT_EQ(record, (fnd::Dictionary{{kKey_Wrapper_EnumValue1, 183}}));

    // The reader asks for the receipt; the app's data goes out in pieces of 512 bytes.
    std::tie(name, record) = replyOne(&Core::DeviceCmd_DeviceRequestPrintData_0x010A, {{"DF1B", "01"}, {"DF8222", "00"}});
    EXPECT_EQ(name, "PS_onRequestPrintData:");
    // The integer comes from DF1B. The flag comes from DF1A, the reprint mark, and is false when
    // that tag is missing.
    EXPECT_EQ(record, (fnd::Dictionary{{kKey_Wrapper_IntValue1, 1}, {kKey_Wrapper_BoolStatus1, false}}));
    core->sendPrintData(job);
    // DF8222 is the block index, here 0. The length 820200 means two length bytes holding 0x0200,
    // which is 512.
    EXPECT_EQ(sentOne(), "HostCmd_SendPrintData_0x8116 DF82220100DF82230101DF1C820200" +
                             fnd::toHex(fnd::ByteView(job).first(512)));
    // Index 1 is served from the stored job, so the app is not asked a second time.
    EXPECT_TRUE(reply(&Core::DeviceCmd_DeviceRequestPrintData_0x010A, {{"DF1B", "01"}, {"DF8222", "01"}}).empty());
    // The rest of the job is 1000 - 512 = 488 bytes, which is 0x01E8.
    EXPECT_EQ(sentOne(), "HostCmd_SendPrintData_0x8116 DF82220101DF82230101DF1C8201E8" +
                             fnd::toHex(fnd::ByteView(job).subspan(512)));

    // A block beyond the job is refused at once, without a delay and without a send.
    core->DeviceCmd_DeviceRequestPrintData_0x010A({{"DF8222", "05"}}, {});
    // The handler was called directly, since `reply()` treats a report before the delay as a
    // failure. The job has only the indexes 0 and 1, so index 5 cannot be served.
    settle();
    EXPECT_EQ(delegate->takeLines(), std::vector<std::string>{"PS_onError: 55 GlobalEmvEnum_ErrorType_CommError: 010A index error"});
    EXPECT_EQ(sent(), std::vector<std::string>{});

    std::tie(name, record) = replyOne(&Core::DeviceCmd_PrintResult_0x010C, {{"DF52", "00"}});
    EXPECT_EQ(name, "PS_onReturnPrintResult:");
    EXPECT_EQ(replyOne(&Core::DeviceCmd_PrintDataEnd_0x0118, {{"DF8216", "00"}}).first, "PS_onPrintDataEnd:");
    // Printing mode has to be over by now, or the core would still count as busy with the job.
    EXPECT_FALSE(core->isPrintingMode());

    // A reprint request forgets the job; the reader's own cancel and end reports.
    core->sendPrintData(filled(512));
    // A job of exactly 512 bytes fills one block. The comparison stops before the last digit of
    // the DF8223 value.
    EXPECT_EQ(sentOne().substr(0, 48), "HostCmd_SendPrintData_0x8116 DF82220100DF8223010");
    std::tie(name, record) = replyOne(&Core::DeviceCmd_DeviceRequestPrintData_0x010A, {{"DF1A", "01"}, {"DF1B", "02"}});
    EXPECT_EQ(record, (fnd::Dictionary{{kKey_Wrapper_IntValue1, 2}, {kKey_Wrapper_BoolStatus1, true}}));
    // With the stored blocks gone, the app has to send the data again for the reprint.
    EXPECT_TRUE(data()->printerCommandData("Printer_xByteDataStringArray").isNil());
    EXPECT_EQ(replyOne(&Core::DeviceAck_StartPrintMode_0x0109, {{"DF35", "00"}}).first, "PS_onPrintDataCancelled:");
    // The end reply is decided by DF8216: "00" earlier meant a normal end, "01" means cancelled.
    EXPECT_EQ(replyOne(&Core::DeviceCmd_PrintDataEnd_0x0118, {{"DF8216", "01"}}).first, "PS_onPrintDataCancelled:");
    // Without DF8216 the end reply is dropped, with no report to the app.
    EXPECT_TRUE(reply(&Core::DeviceCmd_PrintDataEnd_0x0118, {}).empty());
}

TEST_F(MaintenanceReplyTest, CapkAndReportRepliesUseTheSharedUtilities) {
    // The lengths are nested: 0D covers the three inner tags (5 + 4 + 4 = 13 bytes), and 11 covers
    // FF8242 with its length byte and content (3 + 1 + 13 = 17). A change to an inner tag has to
    // be carried into both. The bytes go in as raw data, with the tag dictionary empty.
    const fnd::Bytes list = *fnd::fromHex("FF8241" "11" "FF8242" "0D" "DF824A0101" "9F220192" "DF824B00");
    auto [name, record] = replyOne(&Core::DeviceResult_CAPK_getCAPKList_0x0281, {}, list);
    EXPECT_EQ(name, "PS_onReturnCAPKList:");
    // Only the number of entries is compared with the shared utility, not their content.
    EXPECT_EQ(record[kKey_Wrapper_ArrayData1].count(), core->CAPKUtility_getCAPKListArray(fnd::toHex(list)).size());
    std::tie(name, record) = replyOne(&Core::DeviceResult_CAPK_findCAPKLocation_0x0285, {}, *fnd::fromHex("DF824A0107"));
    // Only the value of DF824A reaches the app, without tag and length.
    EXPECT_EQ(record, (fnd::Dictionary{{kKey_Wrapper_StringData1, "07"}}));
    std::tie(name, record) = replyOne(&Core::DeviceResult_CAPK_getEmvReport_0x028B, {}, {0x9F, 0x06, 0x00});
    // The report is passed on whole as hex text, not parsed.
    EXPECT_EQ(record, (fnd::Dictionary{{kKey_Wrapper_StringData1, "9F0600"}}));
    std::tie(name, record) = replyOne(&Core::DeviceResult_CAPK_getCAPKDetail_0x0283, {}, {});
    EXPECT_EQ(name, "PS_onReturnCAPKDetail:");
    // An empty reply yields no detail object, and the key is left out rather than filled with a
    // blank one.
    EXPECT_FALSE(record.contains(kKey_Wrapper_NSObject));
    std::tie(name, record) = replyOne(&Core::DeviceResult_CAPK_getEmvReportList_0x0289, {}, {});
    // The report list differs from the detail reply: empty input still gives a dictionary, an
    // empty one.
    EXPECT_EQ(record, (fnd::Dictionary{{kKey_Wrapper_DictData, fnd::Dictionary()}}));
}

}  // namespace
}  // namespace zenta::testing
