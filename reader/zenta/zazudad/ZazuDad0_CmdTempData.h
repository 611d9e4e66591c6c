#pragma once
// The ZazuDad engine's one scratch record: the command in flight, its reply timer, the resend counter,
// partial replies being joined, the amount kept for the reader's later request, split data being sent
// block by block, and what the reader reported about itself. The engine owns one and guards it with one
// lock; nothing here locks by itself.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"

namespace zenta {

// The reply timer record (TimerDict_TimerStartTime, TimerDict_maxResendCount, TimerDict_maxSecondToWait).
struct ZazuDad0_TimerInfo {
    fnd::TimePoint TimerDict_TimerStartTime{};
    int TimerDict_maxResendCount = 0;
    float TimerDict_maxSecondToWait = 0;
};

struct ZazuDad0_CmdTempData {
    bool isReceivedAck = false;
    bool isReceivedAckAndThisFwRequireAck = false;
    bool isRequestSetAmountByDevice = false;
    bool isJustSendAck = false;
    bool isSendApduWithPkcs7 = false;
    int32_t setAmountCommandFormatVersion = 0;
    int32_t numOfApplicationList = 0;
    int32_t resentCmdCount = 0;
    int32_t currCmdPieceNum = 0;
    int32_t currCmdPieceNumForSelectApplication = 0;
    fnd::Bytes presetAmountCmdData;
    fnd::Bytes presetAmountCmdDataWithCurrencyCharacters;
    std::string tlvHexString;
    std::vector<std::string> selectApplicationArray;
    std::string currReceivedCmdName;
    std::string currCmdName;
    uint8_t currCmdID = 0;
    fnd::Bytes currCmdData;
    fnd::Bytes tempAckData;
    std::optional<ZazuDad0_TimerInfo> timerInfoDict;  // empty: no timer record
    fnd::Dictionary deviceInfo;
    bool isMonitoringBTv2 = false;
    int32_t autoConnectCounter = 0;
    std::string setAmountErrorMessage;
    uint8_t currReceivedCmdID = 0;
    uint8_t currCmdResendByte = 0;
    fnd::Dictionary tempConnectingPeripheral;
    int32_t currSendPrinterSplittedDataIndex = 0;
    std::vector<std::string> tempSplittedReceiptDataArray;
    int32_t currSendEncryptDataIndex = 0;
    std::vector<std::string> tempEncryptDataInputArray;
    std::string tempEncryptDataResult;
    std::string tempEncryptDataKsn;
    bool isReleasedAudioResource = false;
    bool isSpecialConnect = false;
    bool isConnectingBTv4Device = false;
    bool isRetryingConnectionBTv4 = false;
    int32_t connectRetryCountBTv4 = 0;
    fnd::Dictionary tempTransactionResultData;
    fnd::Dictionary tempCommandSeparatedDataDict;
    fnd::Dictionary tempCommandGeneralDataDict;
    fnd::Dictionary tempAmountDataDict;
    fnd::Dictionary unifiedDeviceInfoDict;
    int32_t tempCheckCardTimeout = 120;
    bool isWaitingForCardInSwipeMode = false;
    // The reader has taken the EMV start: the amount it asks for next is part of the card's read.
    bool isEmvStarted = false;
    fnd::Dictionary tempCAPKResult;

    // Resets the command-in-flight fields; everything else survives.
    void clearCmdTempData() {
        isReceivedAck = false;
        isJustSendAck = false;
        setAmountCommandFormatVersion = 0;
        numOfApplicationList = 0;
        resentCmdCount = 0;
        currCmdPieceNum = 0;
        currCmdPieceNumForSelectApplication = 0;
        tlvHexString.clear();
        currReceivedCmdName.clear();
        currCmdName.clear();
        selectApplicationArray.clear();
        currCmdID = 0;
        currCmdData.clear();
        isEmvStarted = false;
    }
    void clearPresetAmountData() {
        isRequestSetAmountByDevice = false;
        presetAmountCmdData.clear();
        presetAmountCmdDataWithCurrencyCharacters.clear();
    }
};

}  // namespace zenta
