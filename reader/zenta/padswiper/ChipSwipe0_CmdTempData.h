#pragma once
// The one scratch record of the older ChipSwipe core: the command in flight with its resend state, the
// reply being decoded, acknowledgement bookkeeping, pieces of multi-piece replies, the transaction's
// intermediate results, what is known of the connected reader and the state of a batch APDU exchange.
// The controller owns one and guards it with one lock; nothing here locks by itself.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/emvcommon/AmountDataDict.h"

namespace zenta {

// The response timer record (TimerDict_TimerStartTime, TimerDict_maxResendCount, TimerDict_maxSecondToWait).
struct ChipSwipe0_TimerInfo {
    fnd::TimePoint TimerDict_TimerStartTime{};
    int TimerDict_maxResendCount = 0;
    float TimerDict_maxSecondToWait = 0;
};

struct ChipSwipe0_CmdTempData {
    bool isReceivedAck = false;
    bool isJustSendAck = false;
    int32_t numOfApplicationList = 0;  // the reader's piece count of the application list
    int32_t resentCmdCount = 0;
    int32_t currCmdPieceNum = 0;
    std::string tlvHexString;
    std::vector<std::string> selectApplicationArray;
    uint8_t currReceivedCmdID = 0;
    std::string currReceivedCmdName;
    uint8_t currReceivedResendByte = 0;
    std::string currCmdName;
    uint8_t currCmdID = 0;
    fnd::Bytes currCmdData;  // may hold a PIN payload: never logged, wiped when the command ends
    fnd::Bytes tempAckData;
    std::optional<ChipSwipe0_TimerInfo> timerInfoDict;  // empty: no timer record
    fnd::Dictionary cardDataDict;
    int32_t checkCardResult = 35;
    std::vector<std::string> ignoreCmdArray;
    std::string tempOnlineProcessResult;
    bool isCalledSendOnlineProcessResult = false;
    bool isGettingProductInfo = false;
    bool isSendApduWithPkcs7 = false;
    bool isGeneratingAck = false;
    bool isNewStartEmv_AutoSkipSetTerminalTimeAndOnlineConnectivityCheck = false;
    bool isDeviceRequireLowOutputFreq = false;
    int32_t setAmountErrorType = 46;
    std::string setAmountErrorMessage;
    fnd::Dictionary tempTransactionResultData;
    std::optional<fnd::Dictionary> tempCmdResultDict;  // empty: nil (a KSN reply too short to read)
    int32_t currSendEncryptDataIndex = 0;
    std::vector<std::string> tempEncryptDataInputArray;
    std::string tempEncryptDataResult;
    std::string tempEncryptDataKsn;
    int32_t tempEmvOption = 33;
    std::string tempTerminalTime;
    fnd::Dictionary unifiedDeviceInfoDict{{"commandFormat", -1}, {"productID", ""}, {"productName", ""}};
    std::string tempCmdNameAfterCheckedDeviceCommandFormat;
    bool isUsingNewCommandFormat = false;
    int32_t totalNumberOfBatch = 0;
    int32_t currNumOfSentBatch = 0;
    int32_t currNumOfReceicedBatch = 0;
    int64_t currKeyOfSentBatch = 0;
    fnd::Dictionary batchDataDict;
    fnd::Dictionary batchResponseResultDict;
    fnd::Dictionary amountDataDict;
    int32_t tempCheckCardTimeout = 120;
    fnd::Dictionary tempCAPKResult;

    // Piece 1 of the application list carries no name, so the reader offers one name fewer than its count.
    int32_t numOfApplicationNames() const { return std::max(0, numOfApplicationList - 1); }
    // Resets the command-in-flight fields; everything else survives.
    void clearCmdTempData() {
        isReceivedAck = false;
        isJustSendAck = false;
        numOfApplicationList = 0;
        resentCmdCount = 0;
        currCmdPieceNum = 0;
        tlvHexString.clear();
        currReceivedCmdName.clear();
        currCmdName.clear();
        selectApplicationArray.clear();
        currCmdID = 0;
        wipeCurrCmdData();
        isGettingProductInfo = false;
    }
    // Overwrites the payload before dropping it, since it may carry a PIN.
    void wipeCurrCmdData() {
        std::fill(currCmdData.begin(), currCmdData.end(), uint8_t{0});
        currCmdData.clear();
    }
    void clearPresetAmountData() {
        amountDataDict.remove(kKey_AmountDataDict_PresetAmountDict);
        amountDataDict.remove(kKey_AmountDataDict_isRequestSetAmountByDevice);
        tempTerminalTime.clear();
    }
    void clearunifiedDeviceInfoDict() {
        unifiedDeviceInfoDict.set("commandFormat", -1);
        unifiedDeviceInfoDict.set("productID", "");
        unifiedDeviceInfoDict.set("productName", "");
    }
    void clearBatchDataTempValue() {
        totalNumberOfBatch = 0;
        currNumOfSentBatch = 0;
        currNumOfReceicedBatch = 0;
        currKeyOfSentBatch = 0;
        batchDataDict.clear();
        batchResponseResultDict.clear();
    }
};

}  // namespace zenta
