/*
 * Feeds hand-built reader replies to the core and checks both ends of the result: the lines the
 * engine sends back to the reader, and the callbacks the delegate records. A typical test calls
 * identified() first, optionally naming the host command under way because the core's answer
 * depends on it, and then decode() with a reply name and TLV data. Acknowledgements and reports
 * come later than the call, so settle() or advance() has to run before the recorded lines are
 * taken and compared. Most of the expectations are tables, so a change in the decoder's mapping
 * shows up as a failing row.
 */
#include "reader/zenta/emvdevice/tests/EmvReplyTestSupport.h"

#include <functional>

namespace zenta::replytest {
namespace {

using Lines = std::vector<std::string>;

class DecoderTest : public ReplyTest {
public:
    // Builds the same dictionary a received frame is decoded from and hands it straight to the
    // decoder. The id is looked up from the name and dereferenced unchecked, so replyName must be
    // in the protocol's table. The two flags default to a first, non-repeated delivery; resend and
    // same are separate because the decoder treats a resent frame with new data differently from a
    // true duplicate.
    void decode(const std::string& replyName, const fnd::Bytes& data, bool resend = false, bool same = false) {
        core->decodeTlvCommandFormat(fnd::Dictionary{{"apiCommandID", *EmvDevice_FormatProtocol::getCmdIdByName(replyName)},
                                                     {"apiCommandData", data},
                                                     {"isResendFromFw", resend},
                                                     {"isEqualToPreviousChannelData", same}});
    }
};

TEST_F(DecoderTest, EveryReplyIsAcknowledgedExactlyByItsTable) {
    // Pairs of reply and acknowledgement. In each pair the acknowledgement's number is the reply's
    // plus 0x8001: 0x0008 gives 0x8009, and 0x0230 gives 0x8231. The table also serves as the
    // exclusion list for the second loop, so a reply that gains an acknowledgement must be added
    // here or that loop fails.
    const std::pair<const char*, const char*> kAcked[] = {
        {"DeviceCmd_RequestDisplayText_0x0008", "HostAck_RequestDisplayTextAck_0x8009"},
        {"DeviceCmd_DeviceRequestCard_0x023E", "HostAck_DeviceRequestCard_0x823F"},
        {"DeviceResult_GetEmvCardData_0x0230", "HostAck_GetEmvCardData_0x8231"},
        {"DeviceResult_GetEmvCardBalance_0x0276", "HostAck_GetEmvCardBalance_0x8277"},
        {"DeviceResult_GetEmvTransactionLog_0x027A", "HostAck_GetEmvTransactionLog_0x827B"},
        {"DeviceResult_GetEmvLoadLog_0x027E", "HostAck_GetEmvLoadLog_0x827F"},
        {"DeviceResult_GetPhoneNumber_0x023C", "HostAck_GetPhoneNumber_0x823D"},
        {"DeviceResult_ReturnCheckCardResult_0x0102", "HostAck_ReturnCheckCardResult_0x8103"},
        {"DeviceCmd_RequestSetAmount_0x0240", "HostAck_RequestSetAmount_0x8241"},
        {"DeviceCmd_ReturnAmountResult_0x0204", "HostAck_ReturnAmountResult_0x8205"},
        {"DeviceCmd_ReturnAmountConfirmResult_0x0208", "HostAck_ReturnAmountConfirmResult_0x8209"},
        {"DeviceCmd_RequestTerminalTime_0x0110", "HostAck_RequestTerminalTime_0x8111"},
        {"DeviceCmd_RequestSelectApplication_0x020A", "HostAck_RequestSelectApplication_0x820B"},
        {"DeviceCmd_RequestPinEntry_0x0212", "HostAck_RequestPinEntry_0x8213"},
        {"DeviceResult_ReturnPinEntryResult_0x0106", "HostAck_ReturnPinEntryResult_0x8107"},
        {"DeviceResult_ReturnPinEntryResult_0x0210", "HostAck_ReturnPinEntryResult_0x8211"},
        {"DeviceCmd_RequestVerifyID_0x0232", "HostAck_RequestVerifyID_0x8233"},
        {"DeviceCmd_RequestFinalConfirm_0x0228", "HostAck_RequestFinalConfirm_0x8229"},
        {"DeviceCmd_LargeEmvData_0x0248", "HostAck_LargeEmvData_0x8249"},
        {"DeviceCmd_ReturnTransactionResult_0x0226", "HostAck_ReturnTransactionResult_0x8227"},
        {"DeviceCmd_DeviceRequestPrintData_0x010A", "HostAck_DeviceRequestPrintData_0x810B"},
        {"DeviceCmd_PrintResult_0x010C", "HostAck_PrintResult_0x810D"},
        {"DeviceCmd_PrintDataEnd_0x0118", "HostAck_PrintDataEnd_0x8119"},
        {"DeviceResult_EncryptData_0x0112", "HostAck_EncryptData_0x8113"},
        {"DeviceCmd_RequestClearDisplay_0x0006", "HostAck_RequestClearDisplay_0x8007"},
    };
    for (const auto& [reply, ack] : kAcked) {
        identified();
        decode(reply, {});
        settle();
        // Comparing with a one-element list pins the count as well as the name: a second
        // acknowledgement or an additional command fails too.
        EXPECT_EQ(engine->takeLines(), Lines{ack}) << reply;
        // The acknowledgement is also left in the shared command data as the current command name,
        // replacing whatever was there before.
        EXPECT_EQ(data()->allCommandData("apiCommandName").stringValue(), ack);
    }
    // Every other reader-to-host name goes unacknowledged.
    for (const auto& [name, id] : EmvDevice_FormatProtocol::GetCmdSetDict()) {
        // rfind with position 0 is a prefix test, so host-side names are skipped. The init result
        // is left out because it drives identification and has a test of its own below.
        if (name.rfind("Device", 0) != 0 || name == "DeviceResult_Init_0x5001") continue;
        bool acked = false;
        // name is a std::string, so this compares text and not pointers, although the table holds
        // const char*.
        for (const auto& [reply, ack] : kAcked) acked = acked || name == reply;
        if (acked) continue;
        identified();
        decode(name, {});
        settle();
        EXPECT_TRUE(engine->takeLines().empty()) << name;
    }
    // Nothing is acknowledged while the init command waits for its result.
    identified("HostCmd_Init_0x50");
    decode("DeviceCmd_RequestDisplayText_0x0008", {});
    settle();
    EXPECT_EQ(engine->takeLines(), Lines{"HostCmd_Init_0x50"});  // 0x50 again instead
}

// Three deliveries of one message give three acknowledgements but two reports. The second has both
// flags set and is not reported again; the third is marked as resent but carries new data, so it
// counts as a new message.
TEST_F(DecoderTest, ResentDuplicateIsAcknowledgedAgainButReportedOnce) {
    identified();
    const fnd::Bytes d = tlv({{"DF0D", "10"}});
    decode("DeviceCmd_RequestDisplayText_0x0008", d);
    decode("DeviceCmd_RequestDisplayText_0x0008", d, true, true);
    decode("DeviceCmd_RequestDisplayText_0x0008", tlv({{"DF0D", "01"}}), true, false);
    advance(0.2);
    // The parentheses pick the count-and-value constructor: three copies of the same line.
    EXPECT_EQ(engine->takeLines(), Lines(3, "HostAck_RequestDisplayTextAck_0x8009"));
    // DF0D 10 is reported as 115 and DF0D 01 as 100, so the values show which two of the three
    // deliveries got through.
    EXPECT_EQ(delegate->takeGeneric(), (Lines{"PS_onRequestDisplayText: 115", "PS_onRequestDisplayText: 100"}));
}

// Once the reader acknowledges a step of the chip transaction (the application chosen), its next message is awaited
// as long as a step may take (120 s and a margin). A resent copy of that acknowledgement stops the wait it meets, and
// arms it again from there: a reader that then falls silent still ends the wait, as one that does not answer.
TEST_F(DecoderTest, AResentStepAcknowledgementArmsTheStepsWaitAgain) {
    identified("HostCmd_SelectApplication_0x820C");
    decode("DeviceAck_SelectApplication_0x020D", {});
    advance(60);
    decode("DeviceAck_SelectApplication_0x020D", {}, true, true);
    // By now 181 s have passed since the first acknowledgement but only 121 s since the resent
    // one. Silence here means the first wait was really stopped; the next second takes the clock
    // past the margin of the second wait.
    advance(121);
    EXPECT_EQ(delegate->takeGeneric(), Lines{}) << "the wait runs from the resent acknowledgement";
    advance(1);
    const Lines ended = delegate->takeGeneric();
    ASSERT_EQ(ended.size(), 1u);
    // Only the start of the line is compared, so the wording after the error code may change
    // without breaking the test.
    EXPECT_EQ(ended[0].rfind("PS_onError: " + std::to_string(GlobalEmvEnum::ErrorType_CommError), 0), 0u) << ended[0];
}

// Every message after which the core waits for the reader's next one (the card check acknowledged, the PIN asked for
// on the keypad, the keypad's PIN result, an amount acknowledged inside the transaction): a resent copy of it, which
// stops the wait it meets, arms that wait again from there, so a reader that then falls silent still ends it.
TEST_F(DecoderTest, AResentMessageArmsTheWaitItsFirstCopyArmedAgain) {
    struct Case {
        const char* reply;
        fnd::Bytes tlv;
        const char* pending;  // the command under way when the reply comes
        // Extra state the row needs, set after identified() and before the reply is decoded,
        // because the reply reads it when it arms its wait.
        std::function<void()> before;
        double wait;        // the wait the reply arms, in seconds
        std::string ended;  // how the wait's end is told
    };
    const std::string commError = "PS_onError: " + std::to_string(GlobalEmvEnum::ErrorType_CommError);
    // The first row's wait follows a configured timeout: 30 s is set and 31.5 s expected, a margin
    // of 1.5 s. The rows also differ in how the end is told: as a check card result, as a PIN
    // entry timeout, or as a communication error.
    const Case kCases[] = {
        {"DeviceAck_EnableCheckCardModeAck_0x0101", tlv({{"DF0E", "03"}}), "HostCmd_CheckCardMode_0x8100",
         [] { data()->setDeviceProductDictWithKey(kKey_deviceProductDict_CheckCardTimeout, 30); }, 31.5,
         "PS_onReturnCheckCardResult: " + std::to_string(GlobalEmvEnum::CheckCardResult_First)},
        {"DeviceCmd_RequestPinEntry_0x0212", tlv({{"DF8205", "01"}}), "HostCmd_SelectApplication_0x820C", [] {}, 121.5,
         "PS_onReturnPinEntryResult: " + std::to_string(EmvDeviceController::kPinEntryTimedOut)},
        {"DeviceResult_ReturnPinEntryResult_0x0210", tlv({{"DF51", "00"}}), "HostCmd_SelectApplication_0x820C", [] {},
         9.0, commError},
        {"DeviceAck_SetAmount_0x0207", {}, "HostCmd_SetAmount_0x8206",
         [] { data()->setAmountData(kKey_AmountDataDict_isAmountAskedInTransaction, true); }, 121.5, commError},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.reply);
        identified(c.pending);
        c.before();
        decode(c.reply, c.tlv);
        // Half the wait passes before the resent copy. For the 31.5 s row that is 15.75 s, and the
        // 31 s that follow end 46.75 s after the first copy, well beyond the wait it armed.
        advance(c.wait / 2);
        // Drops what the first copy reported, so that the empty check below sees only what comes
        // after it.
        delegate->takeGeneric();
        decode(c.reply, c.tlv, true, true);
        advance(c.wait - 0.5);
        EXPECT_EQ(delegate->takeGeneric(), Lines{}) << "the wait runs from the resent copy";
        // Moves from half a second before the expected end to half a second after it, which bounds
        // the wait from both sides.
        advance(1);
        const Lines ended = delegate->takeGeneric();
        EXPECT_EQ(ended.size(), 1u) << "the wait armed by the message ends";
        // The size check above does not stop the test, so that later rows still run; indexing
        // therefore needs this guard.
        if (!ended.empty()) {
            EXPECT_EQ(ended[0].rfind(c.ended, 0), 0u) << ended[0];
        }
        // Clears timers and temporary data left by this row so that they cannot fire during the
        // next one.
        core->ResetTimerAndResetTempData();
    }
}

// The status byte is hexadecimal on the wire and decimal in the message: 1D is told as 29 and 1E
// as 30.
TEST_F(DecoderTest, InvalidInputStatusMessages) {
    struct Case {
        std::string df822d;
        // Optional detail for code 07, read as two hex bytes: 1003 gives a key length of 0x10, or
        // 16, and a KCV length of 3. With only three digits, as in 100, the expected lengths are
        // left out of the message.
        std::optional<std::string> df827c;
        std::string message;
    };
    const Case kCases[] = {
        {"1D", std::nullopt, "Invalid Input Code 29 - startPinEntry has to be called within 1s after onReturnCheckCardResult."},
        {"00", std::nullopt, "Invalid Input Code 0 - Invalid input."},
        {"1E", std::nullopt, "Invalid Input Code 30 - Invalid input."},
        {"07", "1003",
         "Invalid Input Code 7 - Encrypted Key Wrong Length Expected key length is 16 byte. Expected KCV length is 3 byte."},
        {"07", "100", "Invalid Input Code 7 - Encrypted Key Wrong Length."},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(core->getStringTagValue_DF822D_InvalidInputErrorStatus(c.df822d, c.df827c), c.message) << c.df822d;

    identified();
    // The same text by the full route: a transaction result carrying DF822D is reported as error
    // 46, and no transaction result callback appears beside it even though DF2A is present.
    decode("DeviceCmd_ReturnTransactionResult_0x0226", tlv({{"DF822D", "07"}, {"DF827C", "1003"}, {"DF2A", "00"}}));
    advance(0.2);
    EXPECT_EQ(delegate->takeGeneric(),
              (Lines{"PS_onError: 46 Invalid Input Code 7 - Encrypted Key Wrong Length Expected key length is 16 byte. "
                     "Expected KCV length is 3 byte."}));
}

TEST_F(DecoderTest, UnknownIdAndRepliesBeforeIdentification) {
    identified();
    core->decodeTlvCommandFormat(fnd::Dictionary{{"apiCommandID", "7777"}, {"apiCommandData", fnd::Bytes()}});
    // Nothing is reported from inside the decode call itself; the error for an unknown id arrives
    // once the loops have run.
    EXPECT_EQ(delegate->takeGeneric(), Lines{});
    settle();
    EXPECT_EQ(delegate->takeGeneric(),
              (Lines{"PS_onError: 55 EmvDeviceErrorType_CommError: Command not available, please update API."}));

    identified("HostCmd_GetDeviceInfo_0x8000");
    // Emptying the product dictionary after identified() puts the core back to not knowing its
    // reader, while the pending command stays as named.
    data()->clearDeviceProductDict();
    decode("DeviceCmd_RequestDisplayText_0x0008", {});
    identified("HostCmd_Init_0x50");
    data()->clearDeviceProductDict();
    decode("DeviceCmd_RequestDisplayText_0x0008", {});
    advance(0.2);
    // Across both replies the reader gets no acknowledgement, just one init command, and the
    // delegate hears nothing.
    EXPECT_EQ(engine->takeLines(), Lines{"HostCmd_Init_0x50"});
    EXPECT_TRUE(delegate->take().empty());
}

TEST_F(DecoderTest, InitResultRecordsTheReaderAndResumesTheParkedCommand) {
    struct Case {
        const char* what;
        fnd::Bytes data;
        bool btv2, btv4;
        int blockSize;
        std::string vendor, product;
    };
    // Over audio the block size comes from DF3A: 0400 gives 1024, FFFFFF is capped at 65535, and a
    // missing tag gives 256. Over Bluetooth the size is fixed at 95 for classic and 100 for LE;
    // the classic row carries DF3A 0400 and still expects 95. A missing or empty DF25 is recorded
    // as the text NULL.
    const Case kCases[] = {
        {"audio without DF3A", tlv({{"D3", "0C000001"}}), false, false, 256, "NULL", "0C000001"},
        {"audio with DF3A", tlv({{"D3", "0C000001"}, {"DF3A", "0400"}, {"DF25", "0001"}}), false, false, 1024, "0001", "0C000001"},
        {"DF3A clamped", tlv({{"D3", "01"}, {"DF3A", "FFFFFF"}}), false, false, 65535, "NULL", "01"},
        {"classic Bluetooth", tlv({{"D3", "01"}, {"DF3A", "0400"}}), true, false, 95, "NULL", "01"},
        {"Bluetooth LE", tlv({{"D3", "01"}}), false, true, 100, "NULL", "01"},
        {"both: classic wins", tlv({{"D3", "01"}}), true, true, 95, "NULL", "01"},
        {"no D3", tlv({{"DF25", ""}}), false, false, 256, "NULL", ""},
    };
    for (const auto& c : kCases) {
        identified("HostCmd_Init_0x50");
        // Each row must start from an unknown reader, otherwise the values checked below could be
        // left over from identified() or from the row before.
        data()->clearDeviceProductDict();
        engine->btv2Connected = c.btv2;
        engine->btv4Connected = c.btv4;
        decode("DeviceResult_Init_0x5001", c.data);
        EXPECT_EQ(data()->getDeviceProductDictWithKey(kKey_deviceProductDict_FirmwareMaxReceiveBlockSize).intValue(),
                  c.blockSize) << c.what;
        EXPECT_EQ(data()->allCommandData(kKey_AllCommandData_vendorID).stringValue(), c.vendor) << c.what;
        // This holds for the row without D3 too: an empty product id still counts as a known
        // reader, so unknown means absent and not empty.
        EXPECT_FALSE(core->isUnknownProduct()) << c.what;
        EXPECT_EQ(data()->getDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID).stringValue(), c.product);
    }
    engine->btv2Connected = engine->btv4Connected = false;

    // After a start-up notice the result reports the Bluetooth connection directly.
    identified("HostCmd_Init_0x50");
    data()->clearDeviceProductDict();
    data()->setAllCommandData(kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001, true);
    // Both connected flags are false at this point; the peripheral object is what the engine has
    // to show for the LE connection.
    engine->peripheral = fnd::make<fnd::Object>();
    decode("DeviceResult_Init_0x5001", tlv({{"D3", "01"}}));
    settle();
    EXPECT_EQ(delegate->take(), (Lines{"G PS_onBTv4Connected:", "T btv4Connected", "T btv4Connected: peripheral"}));
    // The marker is used once: the init result removes it, so a later init result does not report
    // the connection again on its account.
    EXPECT_TRUE(data()->allCommandData(kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001).isNil());
}

TEST_F(DecoderTest, ReportsComeAFixedDelayAfterTheirFrameOnTheReceivingThread) {
    NEEDS_VIRTUAL_TIME();
    identified();
    decode("DeviceCmd_RequestTerminalTime_0x0110", {});
    // Moves the virtual clock by exactly the delay, at which point the report must still be
    // absent; adding the deadline latency is what brings it. This pins the delay from both sides.
    fnd::testing::world().advance(fnd::fromSeconds(0.12));
    EXPECT_TRUE(delegate->take().empty());
    fnd::testing::world().advance(fnd::kDeadlineLatency);
    settle();
    EXPECT_EQ(delegate->take(), (Lines{"G PS_onRequestTerminalTime:"}));
}

TEST_F(DecoderTest, TagReaders) {
    // A missing DF8221 reads the same as 00: not the last command.
    EXPECT_TRUE(core->isLastTransactionCommand({{"DF8221", "01"}}));
    EXPECT_FALSE(core->isLastTransactionCommand({{"DF8221", "00"}}));
    EXPECT_FALSE(core->isLastTransactionCommand({}));
    // This tag is inverted: 00 reads as true and 01 as false.
    EXPECT_TRUE(core->getBoolTagValue_DF35_DE("00"));
    EXPECT_FALSE(core->getBoolTagValue_DF35_DE("01"));
    // 00 to 03 map to consecutive statuses from 183 to 186. Values outside that range, the empty
    // string included, fall to 187.
    const std::pair<const char*, int> kPrinter[] = {{"00", 183}, {"01", 184}, {"02", 185}, {"03", 186}, {"05", 187}, {"", 187}};
    for (const auto& [v, s] : kPrinter) EXPECT_EQ(core->getPrinterStatus_DF52(v), s) << v;
}

}  // namespace
}  // namespace zenta::replytest
