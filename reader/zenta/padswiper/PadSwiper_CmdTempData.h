#pragma once
// The memory of the swipe reader's command in progress: its name, the last reply's name, the APDU batch,
// and the flags of the blocking calls and of the presence probe. Used on the main thread only.
#include <string>

#include "platform/foundation/Value.h"

namespace zenta {

struct PadSwiper_CmdTempData {
    std::string currCmdName;
    std::string currReceivedCmdName;
    int totalNumberOfBatch = 0;
    int currNumOfSentBatch = 0;
    int currNumOfReceicedBatch = 0;
    fnd::Value currKeyOfSentBatch;
    fnd::Dictionary batchDataDict;
    fnd::Dictionary batchResponseResultDict;
    bool isRunningBlockFunction = false;
    bool isBlockingCommunication = false;
    std::string blockMode_ResultString;
    bool isGettingProductInfo = false;

    // Ends the command's memory; the two blocking flags are left to their owners.
    void clearCmdTempData() {
        currCmdName.clear();
        currReceivedCmdName.clear();
        totalNumberOfBatch = 0;
        currNumOfSentBatch = 0;
        currNumOfReceicedBatch = 0;
        currKeyOfSentBatch = fnd::Value(0);
        batchDataDict.clear();
        batchResponseResultDict.clear();
        blockMode_ResultString.clear();
        isGettingProductInfo = false;
    }
};

}  // namespace zenta
