// The older ChipSwipe core's scratch record: its starting values, and what each clear resets and keeps.
#include <gtest/gtest.h>

#include "reader/zenta/padswiper/ChipSwipe0_CmdTempData.h"

namespace zenta {
namespace {

// Defaults other than zero, empty or false are checked one by one; the others are grouped by type,
// so a failure inside a loop does not name the field.
TEST(ChipSwipe0_CmdTempData, AFreshRecord) {
    const ChipSwipe0_CmdTempData d;
    // Compares the whole dictionary, so an entry too many fails as well as a wrong value. The
    // format starts at -1, which keeps it apart from the 1 in the record used below.
    EXPECT_EQ(d.unifiedDeviceInfoDict, (fnd::Dictionary{{"commandFormat", -1}, {"productID", ""}, {"productName", ""}}));
    EXPECT_EQ(d.checkCardResult, 35);
    EXPECT_EQ(d.setAmountErrorType, 46);
    EXPECT_EQ(d.tempEmvOption, 33);
    EXPECT_EQ(d.tempCheckCardTimeout, 120);
    for (bool flag : {d.isReceivedAck, d.isJustSendAck, d.isCalledSendOnlineProcessResult, d.isGettingProductInfo,
                      d.isSendApduWithPkcs7, d.isGeneratingAck, d.isDeviceRequireLowOutputFreq, d.isUsingNewCommandFormat,
                      d.isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck})
        EXPECT_FALSE(flag);
    for (int32_t n : {d.numOfApplicationList, d.resentCmdCount, d.currCmdPieceNum, d.currSendEncryptDataIndex,
                      d.totalNumberOfBatch, d.currNumOfSentBatch, d.currNumOfReceicedBatch})
        EXPECT_EQ(n, 0);
    EXPECT_EQ(d.currCmdID, 0);
    EXPECT_EQ(d.currKeyOfSentBatch, 0);
    // Holds pointers, so the strings are looked at in place and not copied into the list.
    for (const std::string* text : {&d.tlvHexString, &d.currReceivedCmdName, &d.currCmdName, &d.tempOnlineProcessResult,
                                    &d.setAmountErrorMessage, &d.tempEncryptDataResult, &d.tempEncryptDataKsn,
                                    &d.tempTerminalTime, &d.tempCmdNameAfterCheckedDeviceCommandFormat})
        EXPECT_EQ(*text, "");
    // The timer record is absent at first, not present with zeros.
    EXPECT_FALSE(d.timerInfoDict);
    EXPECT_TRUE(d.currCmdData.empty() && d.tempAckData.empty());
    EXPECT_TRUE(d.cardDataDict.empty() && d.amountDataDict.empty() && d.batchDataDict.empty() &&
                d.batchResponseResultDict.empty() && d.tempTransactionResultData.empty() && d.tempCAPKResult.empty());
}

// A record with every field away from its start.
ChipSwipe0_CmdTempData chipSwipeTempDataInUse() {
    ChipSwipe0_CmdTempData d;
    // Each value differs from its default, so a clear that misses the field shows up in the
    // checks.
    d.isReceivedAck = d.isJustSendAck = d.isGettingProductInfo = true;
    d.numOfApplicationList = 3;
    d.resentCmdCount = 2;
    d.currCmdPieceNum = 4;
    d.tlvHexString = "9F02";
    d.selectApplicationArray = {"VISA"};
    d.currReceivedCmdName = "kCmdSet_CheckCard_0x21";
    d.currCmdName = "kCmdSet_StartEmv_0x22";
    d.currCmdID = 0x22;
    d.currCmdData = {1, 2, 3};
    d.tempAckData = {0x22, 0x00};
    // The 3 is read back below as TimerDict_maxResendCount.
    d.timerInfoDict = ChipSwipe0_TimerInfo{{}, 3, 2.5f};
    d.amountDataDict.set(kKey_AmountDataDict_PresetAmountDict, fnd::Dictionary{{"amount", "100"}});
    d.amountDataDict.set(kKey_AmountDataDict_isRequestSetAmountByDevice, true);
    // A key that clearPresetAmountData does not own: it shows whether the clear removes its two
    // entries or empties the dictionary.
    d.amountDataDict.set("other", 1);
    d.tempTerminalTime = "20260101120000";
    // "extra" plays the same part for the reader's record.
    d.unifiedDeviceInfoDict = {{"commandFormat", 1}, {"productID", "0C01"}, {"productName", "ChipSwipe"}, {"extra", 7}};
    d.totalNumberOfBatch = d.currNumOfSentBatch = d.currNumOfReceicedBatch = 2;
    d.currKeyOfSentBatch = 5;
    d.batchDataDict.set("01", 1);
    d.batchResponseResultDict.set("01", "9000");
    return d;
}

TEST(ChipSwipe0_CmdTempData, ClearingTheCommandStateKeepsTheRest) {
    ChipSwipe0_CmdTempData d = chipSwipeTempDataInUse();
    d.clearCmdTempData();
    EXPECT_FALSE(d.isReceivedAck || d.isJustSendAck || d.isGettingProductInfo);
    // One sum can stand for four checks because the values set before are all positive (3 + 2 + 4
    // + 34 = 43), so none can cancel another.
    EXPECT_EQ(d.numOfApplicationList + d.resentCmdCount + d.currCmdPieceNum + d.currCmdID, 0);
    // The joined text is empty only if all three strings are.
    EXPECT_EQ(d.tlvHexString + d.currReceivedCmdName + d.currCmdName, "");
    EXPECT_TRUE(d.selectApplicationArray.empty());
    EXPECT_TRUE(d.currCmdData.empty());
    // Kept: the timer record, the acknowledgement to play, the batch, the amount state and the reader.
    ASSERT_TRUE(d.timerInfoDict);
    // The assertion before this line ends the test if the timer record is gone, so the dereference
    // has something to read.
    EXPECT_EQ(d.timerInfoDict->TimerDict_maxResendCount, 3);
    EXPECT_EQ(d.tempAckData, (fnd::Bytes{0x22, 0x00}));
    EXPECT_EQ(d.totalNumberOfBatch, 2);
    EXPECT_EQ(d.batchDataDict.size(), 1u);
    // The two preset amount entries and "other".
    EXPECT_EQ(d.amountDataDict.size(), 3u);
    EXPECT_EQ(d.tempTerminalTime, "20260101120000");
    EXPECT_EQ(d.unifiedDeviceInfoDict["productName"], "ChipSwipe");
}

TEST(ChipSwipe0_CmdTempData, TheOtherClearsResetOnlyTheirOwnFields) {
    // One record goes through all three clears in turn, so later checks also see what the earlier
    // clears left.
    ChipSwipe0_CmdTempData d = chipSwipeTempDataInUse();
    d.clearPresetAmountData();
    EXPECT_EQ(d.amountDataDict, (fnd::Dictionary{{"other", 1}}));
    // The terminal time goes with the amount data, although it is a field of its own.
    EXPECT_EQ(d.tempTerminalTime, "");
    // The command name witnesses that the amount clear leaves the command state alone.
    EXPECT_EQ(d.currCmdName, "kCmdSet_StartEmv_0x22");

    // The reader's record is rewritten in place: its three entries reset, anything else in it kept.
    d.clearunifiedDeviceInfoDict();
    EXPECT_EQ(d.unifiedDeviceInfoDict,
              (fnd::Dictionary{{"commandFormat", -1}, {"productID", ""}, {"productName", ""}, {"extra", 7}}));

    d.clearBatchDataTempValue();
    // The three counters were 2 each, so any one left over makes the sum non-zero.
    EXPECT_EQ(d.totalNumberOfBatch + d.currNumOfSentBatch + d.currNumOfReceicedBatch, 0);
    EXPECT_EQ(d.currKeyOfSentBatch, 0);
    EXPECT_TRUE(d.batchDataDict.empty() && d.batchResponseResultDict.empty());
    EXPECT_EQ(d.resentCmdCount, 2) << "the command state is not the batch's";

    // Clearing a fresh record needs no batch to have run and leaves the counters and both
    // dictionaries at their start.
    ChipSwipe0_CmdTempData empty;
    empty.clearBatchDataTempValue();
    EXPECT_EQ(empty.totalNumberOfBatch + empty.currNumOfSentBatch + empty.currNumOfReceicedBatch, 0);
    EXPECT_TRUE(empty.batchDataDict.empty() && empty.batchResponseResultDict.empty());
}

}  // namespace
}  // namespace zenta
