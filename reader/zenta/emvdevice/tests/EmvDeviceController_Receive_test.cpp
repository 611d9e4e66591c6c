/*
 * Feeds hand-built frames and link results into the controller core and checks both sides of what
 * comes out: the lines the engine was asked to send (ACKs, NACKs and commands) and the callbacks
 * the delegate received. Typically identified() puts a command in progress, receive() or
 * receiveReply() delivers the input, and settle() or advance() lets the queued work run before the
 * recorded lines are taken. Callbacks arrive later than the call that causes them, so reading the
 * delegate too early finds nothing. Counters, the previous payload and the block index live in
 * data() and carry over from step to step within a test.
 */
#include "reader/zenta/emvdevice/tests/EmvReplyTestSupport.h"

namespace zenta::replytest {
namespace {

using Lines = std::vector<std::string>;

class ReceiveTest : public ReplyTest {};

TEST_F(ReceiveTest, ValidationOfTheApiCommandFrame) {
    identified();
    // One frame per row, with the validation error it must produce. The name in what is printed on
    // failure, since all rows share one loop.
    struct Case {
        const char* what;
        fnd::Bytes frame;
        std::string refusal;  // empty: accepted
    };
    // The last byte of a frame is its CRC. Inverting it leaves the length correct, so only the CRC
    // check can refuse this frame.
    fnd::Bytes badCrc = apiFrame(0x0226, 0, tlv({{"DF2A", "00"}}));
    badCrc.back() ^= 0xFF;
    fnd::Bytes longer = apiFrame(0x0226, 0, tlv({{"DF2A", "00"}}));
    // The extra zero goes in before the CRC byte, so the frame holds two more bytes than a shorter
    // body would need while its length field still counts the old data: one byte too many, not a
    // damaged header.
    longer.insert(longer.end() - 1, 0x00);
    // The smallest accepted frame has six bytes: two id bytes, a status, two length bytes and the
    // CRC. The row 02 26 00 00 09 00 announces nine data bytes but has none, so it fails on
    // length. The status byte then decides the rest: 0x0D stops command 0226 yet passes on 002B,
    // and the battery bit 0x80 stops the frame while 0x40 only causes a notice.
    const Case kCases[] = {
        {"five bytes", {0x02, 0x26, 0x00, 0x00, 0x00}, "ApiCmdValidationError_Length"},
        {"empty data", apiFrame(0x0226, 0x00, {}), ""},
        {"status 15 is normal", apiFrame(0x0226, 0x0F, {}), ""},
        {"length too long for the frame", {0x02, 0x26, 0x00, 0x00, 0x09, 0x00}, "ApiCmdValidationError_Length"},
        {"one byte more than the length", longer, "ApiCmdValidationError_Length"},
        {"crc", badCrc, "ApiCmdValidationError_Crc"},
        {"invalid session", apiFrame(0x0226, 0x0A, {}), "ApiCmdValidationError_StopAction"},
        {"data value not supported", apiFrame(0x0226, 0x0C, {}), "ApiCmdValidationError_StopAction"},
        {"command not supported", apiFrame(0x0226, 0x0D, {}), "ApiCmdValidationError_StopAction"},
        {"command not supported on 002B", apiFrame(0x002B, 0x0D, {}), ""},
        {"unknown status", apiFrame(0x0226, 0x03, {}), "ApiCmdValidationError_StopAction"},
        {"battery critically low", apiFrame(0x0226, 0x80, {}), "ApiCmdValidationError_StopAction"},
        {"battery low", apiFrame(0x0226, 0x40, {}), ""},
    };
    for (const auto& c : kCases) {
        const fnd::Dictionary v = core->validateChannelData(c.frame);
        EXPECT_EQ(v["ApiCmdValidationError"].stringValue(), c.refusal) << c.what;
        if (c.refusal.empty()) {
            // An accepted frame also yields its command id, the first two bytes in hex, for
            // example 0226.
            EXPECT_EQ(v["apiCommandID"].stringValue(), fnd::toHex(fnd::ByteView(c.frame).first(2))) << c.what;
        }
    }
    settle();
    // The lines follow the order of the table: statuses 0x0A, 0x0C, 0x0D and 0x03 each give an
    // error, then 0x80 gives battery notice 32 and 0x40 gives 31. The length and CRC rows add
    // nothing here, because validateChannelData only returns those errors; receive() is what
    // reports them.
    EXPECT_EQ(delegate->takeGeneric(), (Lines{"PS_onError: 55 ErrorType_CommError: Invalid session.",
                                              "PS_onError: 46 ErrorType_InvalidInput: Data value not support",
                                              "PS_onError: 56 ErrorType_CommandNotAvailable: Command not available.",
                                              "PS_onError: 46 ErrorType_InvalidInput: Unknown Status 01. Please update API.",
                                              "PS_onBatteryLow: 32", "PS_onBatteryLow: 31"}));
}

TEST_F(ReceiveTest, SamePayloadIsFlaggedAndStored) {
    identified();
    const fnd::Bytes frame = apiFrame(0x0226, 0, tlv({{"DF2A", "00"}}));
    // The first call finds no equal payload and stores this one, so the identical second call is
    // flagged. The order of the two checks therefore matters.
    EXPECT_FALSE(core->validateChannelData(frame)["isEqualToPreviousChannelData"].boolValue());
    EXPECT_TRUE(core->validateChannelData(frame)["isEqualToPreviousChannelData"].boolValue());
}

TEST_F(ReceiveTest, BusyStatusIsReportedOnceAfterThePassAndTheFrameIsNotDecoded) {
    identified();
    // Status 0x8B combines the busy code 0x0B with the battery bit 0x80. On 0226 the busy code
    // wins: one error and no battery notice.
    receiveReply(0x0226, tlv({{"DF2A", "00"}}), 0x8B);
    // Nothing may reach the delegate before settle(), as the report is queued until the current
    // pass has ended.
    EXPECT_TRUE(delegate->take().empty());
    settle();
    EXPECT_EQ(delegate->takeGeneric(), (Lines{"PS_onError: 59 ErrorType_DeviceBusy"}));
    advance(1);
    EXPECT_TRUE(delegate->take().empty());
    EXPECT_TRUE(engine->takeLines().empty());  // not acknowledged: never decoded

    // On 002B the busy status is passed over: low battery is reported and the frame decoded; critically low
    // still stops it.
    receiveReply(0x002B, {}, 0x4B);
    receiveReply(0x002B, {}, 0x8B);
    settle();
    EXPECT_EQ(delegate->takeGeneric(), (Lines{"PS_onBatteryLow: 31", "PS_onBatteryLow: 32"}));
    EXPECT_EQ(data()->currReceivedCmdName(), "DeviceResult_ForceDisconnectBT_0x002B");
}

TEST_F(ReceiveTest, FramesWithoutACommandInProgressOrPowerOffNoticesChangeNothing) {
    identified("");
    // A starting value other than zero shows both kinds of mistake: a wrongly counted NACK would
    // make it 4, a wrongly accepted frame would reset it.
    data()->setContinuousNackCounter(3);
    receive(channelResult({}, 0, 0, 5));
    receive(fnd::Dictionary{{"ChannelValidationError", "ChannelValidationError_Crc"}});
    identified();
    // This time a command is in progress, so it is the frame's own id 0010 that makes the core
    // ignore it. The state must stay at waiting for the real answer.
    receive(channelResult(apiFrame(0x0010, 0, {})));
    settle();
    EXPECT_EQ(data()->continuousNackCounter(), 3);
    EXPECT_TRUE(engine->takeLines().empty());
    EXPECT_TRUE(delegate->take().empty());
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_WaitingForResponse);
}

TEST_F(ReceiveTest, ChannelErrorsAreNackedExceptWhileIdentifying) {
    identified();
    // A CRC failure is answered with NACK 1, a wrong length or format with NACK 2. The 0/0 is the
    // block index and the highest index.
    const std::pair<const char*, const char*> kCases[] = {{"ChannelValidationError_Crc", "NACK 1 0/0"},
                                                          {"ChannelValidationError_Length", "NACK 2 0/0"},
                                                          {"ChannelValidationError_Format", "NACK 2 0/0"}};
    for (const auto& [error, nack] : kCases) {
        // A stored payload is planted first so that the check below can see it emptied. Otherwise
        // the resent frame could be taken for a repeat of the old one.
        data()->setAllCommandData(kKey_AllCommandData_PreviousChannelData, fnd::Bytes{1});
        receive(fnd::Dictionary{{"ChannelValidationError", error}});
        settle();
        EXPECT_EQ(engine->takeLines(), Lines{nack}) << error;
        EXPECT_EQ(data()->allCommandData(kKey_AllCommandData_PreviousChannelData), fnd::Value(fnd::Bytes()));
    }
    identified("HostCmd_Init_0x50");
    receive(fnd::Dictionary{{"ChannelValidationError", "ChannelValidationError_Crc"}});
    settle();
    EXPECT_TRUE(engine->takeLines().empty());
}

TEST_F(ReceiveTest, LinkAcksDriveBlockSendingAndFiveNacksInARowGiveUp) {
    identified();
    data()->setDeviceProductDictWithKey(kKey_deviceProductDict_FirmwareMaxReceiveBlockSize, 4);
    // Nine bytes at four per block make blocks of 4, 4 and 1, so the highest index is 2. The
    // arguments of channelResult are payload, block index, highest index and NACK code, where 0
    // means accepted.
    data()->setAllBlockData(fnd::Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
    receive(channelResult({}, 0, 2, 0));  // block 0 accepted: block 1 goes
    EXPECT_EQ(data()->allCommandData("currentBlockIndex").intValue(), 1);
    receive(channelResult({}, 2, 2, 0));  // last block accepted
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
    receive(channelResult({}, 1, 2, 6));  // NACK 6 resends block 1
    EXPECT_EQ(data()->allCommandData("currentBlockIndex").intValue(), 1);

    // Four NACKs, a data frame, then one NACK: no error.
    identified();
    for (int i = 0; i < 3; ++i) receive(channelResult({}, 0, 0, 1));
    receiveReply(0x0011, {});
    // The data frame before this NACK cleared the count, so it stands at 1 and not at the limit.
    receive(channelResult({}, 0, 0, 1));
    settle();
    EXPECT_EQ(data()->continuousNackCounter(), 1);
    EXPECT_TRUE(delegate->takeGeneric().empty());
    // One NACK is already counted, so these four bring it to five. That reports the error once and
    // sets the counter back to 0.
    for (int i = 0; i < 4; ++i) receive(channelResult({}, 0, 0, 3));
    settle();
    EXPECT_EQ(delegate->takeGeneric(), (Lines{"PS_onError: 55 EmvDeviceErrorType_CommError - DeviceNoRespond (ERROR N5)"}));
    EXPECT_EQ(data()->continuousNackCounter(), 0);
}

TEST_F(ReceiveTest, BlocksAreReassembledWithDuplicatesAckedAgainAndGapsNacked) {
    identified();
    const fnd::Bytes frame = apiFrame(0x0226, 0, tlv({{"DF2A", "14"}, {"DF8279", std::string(40, 'A')}}));
    // The cuts at 10 and 20 ignore the tag boundaries, so the frame can only be decoded after all
    // three parts are joined.
    const fnd::Bytes b0(frame.begin(), frame.begin() + 10), b1(frame.begin() + 10, frame.begin() + 20),
        b2(frame.begin() + 20, frame.end());
    receive(channelResult(b0, 0, 2));
    receive(channelResult(b1, 1, 2));
    // The last argument marks a duplicate. It is acknowledged again but not appended, or the
    // joined frame would fail its length check.
    receive(channelResult(b1, 1, 2, 0, true));
    receive(channelResult(b2, 2, 2));
    settle();
    EXPECT_EQ(engine->takeLines(),
              (Lines{"ACK 0 0/2", "ACK 0 1/2", "ACK 0 1/2", "ACK 0 2/2", "HostAck_ReturnTransactionResult_0x8227"}));
    advance(0.2);
    EXPECT_EQ(delegate->takeGeneric(), (Lines{"PS_onReturnTransactionResult: 88"}));
    // An index of -1 means no block is held, so the next frame has to start at block 0.
    EXPECT_EQ(data()->allReceivedData("currMaxReceivedIndex").intValue(), -1);

    identified();
    receive(channelResult(b0, 0, 2));
    // Block 2 arrives while block 1 is missing. NACK 6 names the missing index, 1/2, and the
    // highest received index stays 0.
    receive(channelResult(b2, 2, 2));
    settle();
    EXPECT_EQ(engine->takeLines(), (Lines{"ACK 0 0/2", "NACK 6 1/2"}));
    EXPECT_EQ(data()->allReceivedData("currMaxReceivedIndex").intValue(), 0);
}

TEST_F(ReceiveTest, LargeEmvDataNoticeOncePerTransactionEvenWhenBlockZeroIsResent) {
    identified();
    // False marks the notice as not yet given in this transaction.
    data()->setOneTimeCallbackData("PS_onOnlineProcessDataDetected", false);
    const fnd::Bytes frame = apiFrame(0x0248, 0, tlv({{"DF3B", std::string(60, 'C')}}));
    const fnd::Bytes b0(frame.begin(), frame.begin() + 20), b1(frame.begin() + 20, frame.end());
    receive(channelResult(b0, 0, 1));
    receive(channelResult(b0, 0, 1, 0, true));
    receive(channelResult(b1, 1, 1));
    advance(0.2);
    // take() puts G or T before each line to tell the two listeners apart. Counting exact matches
    // shows that each got the notice once, and that the resent block 0 was not joined twice into
    // the data.
    const Lines lines = delegate->take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "G PS_onOnlineProcessDataDetected:"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "T onlineProcessDataDetected"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "G PS_onRequestOnlineProcess: " + std::string(60, 'C')), 1);
}

TEST_F(ReceiveTest, UnknownProductResendsInitFourTimesThenGivesUp) {
    identified("HostCmd_Init_0x50");
    // Without product data the reader counts as unknown, so a bad frame leads to another init
    // command and not to an immediate error.
    data()->clearDeviceProductDict();
    fnd::Bytes bad = apiFrame(0x5001, 0, {});
    bad.back() ^= 1;
    // The first four bad frames each resend the init command; the fifth reports the error and
    // resets the counter.
    for (int i = 0; i < 5; ++i) receive(channelResult(bad));
    settle();
    EXPECT_EQ(engine->takeLines(), Lines(4, "HostCmd_Init_0x50"));
    EXPECT_EQ(delegate->takeGeneric(),
              (Lines{"PS_onError: 55 EmvDeviceErrorType_CommError - DeviceNoRespond (Unknown command format)"}));
    EXPECT_EQ(data()->receivedInvalidCommandCounter(), 0);
}

TEST_F(ReceiveTest, RefusedFrameOfAKnownReaderReportsACommError) {
    identified();
    fnd::Bytes bad = apiFrame(0x0226, 0, {});
    bad.back() ^= 1;
    receive(channelResult(bad));
    settle();
    EXPECT_EQ(delegate->takeGeneric(), (Lines{"PS_onError: 55 EmvDeviceErrorType_CommError - ApiCmdValidationError_Crc"}));
    EXPECT_EQ(core->getEmvDeviceControllerState(), EmvDeviceControllerState_Idle);
}

TEST_F(ReceiveTest, SwiperAnswerToThePresenceProbeAndStartUpNotice) {
    identified("HostCmd_GetDeviceInfo_0x8000");
    data()->setDeviceProductDictWithKey(kKey_CmdNameAfterInitCmd, "HostCmd_IsDeviceHere_Freq_9000and5000");
    // This type makes the core treat the swiper's answer as the result of a presence check: it
    // reports Swiper NO and forgets the product.
    data()->setAllCommandData(kKey_AllCommandData_getDeviceInfoType, "isDeviceHere");
    receive(fnd::Dictionary{{"SwitchAPI_isSwiperCommand", true}});
    settle();
    EXPECT_EQ(delegate->takeGeneric(), (Lines{"PS_onReturnDeviceHere: Swiper NO"}));
    EXPECT_TRUE(core->isUnknownProduct());

    identified("kCmdSet_BluetoothStartUp_0x55");
    receive(fnd::Dictionary{{"SwitchAPI_isBT0x66StartUpResponse", true}});
    settle();
    // A start-up notice is followed by the init command, and the flag below records that its
    // answer is now awaited.
    EXPECT_EQ(engine->takeLines(), Lines{"HostCmd_Init_0x50"});
    EXPECT_TRUE(data()->allCommandData(kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001).boolValue());
}

TEST_F(ReceiveTest, SmallReaders) {
    // Four bytes precede the API frame here, so the command id sits at offsets 4 and 5 (02 48) and
    // the first tag at 9 and 10 (DF 3B). That takes at least 6 and 11 bytes; the inputs of 5 and
    // 10 bytes below fall one short and give an empty string.
    const fnd::Bytes frame{0x00, 0x12, 0x00, 0x05, 0x02, 0x48, 0x00, 0x00, 0x10, 0xDF, 0x3B};
    EXPECT_EQ(core->getCommandIdBeforeReceivedAllBlocks(frame), "0248");
    EXPECT_EQ(core->getFirstTagIdBeforeReceivedAllBlocks(frame), "DF3B");
    EXPECT_EQ(core->getCommandIdBeforeReceivedAllBlocks(fnd::Bytes(5)), "");
    EXPECT_EQ(core->getFirstTagIdBeforeReceivedAllBlocks(fnd::Bytes(10)), "");
}

}  // namespace
}  // namespace zenta::replytest
