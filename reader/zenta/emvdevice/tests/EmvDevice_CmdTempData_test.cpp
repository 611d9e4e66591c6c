// The scratch record: its initial values and what each clear touches.
#include <gtest/gtest.h>

#include "reader/zenta/emvdevice/EmvDevice_CmdTempData.h"

namespace zenta {
namespace {

TEST(EmvDevice_CmdTempData, AFreshRecord) {
    auto d = EmvDevice_CmdTempData::sharedInstance();
    // Both calls must give the same object, since code that fetches the record separately shares
    // its state through it.
    EXPECT_EQ(d.get(), EmvDevice_CmdTempData::sharedInstance().get());
    EXPECT_EQ(d->callbackType(), -1);
    EXPECT_TRUE(d->isEnableBluetoothByAudio());
    EXPECT_FALSE(d->isStateChangeDebugLogEnabled());
    EXPECT_FALSE(d->isDeviceRequireLowOutputFreq());
    EXPECT_FALSE(d->isReleasedAudioResource());
    for (int n : {d->numOfApplicationList(), d->sendTryLeft(), d->totalNumberOfBatch(), d->currNumOfSentBatch(),
                  d->currNumOfReceicedBatch(), d->receivedInvalidCommandCounter(), d->continuousNackCounter()})
        EXPECT_EQ(n, 0);
    // The key starts as the number 0, although a batch later stores text such as "02" in it, so a
    // reset has to bring back the number.
    EXPECT_EQ(d->currKeyOfSentBatch(), fnd::Value(0));
    EXPECT_EQ(d->currReceivedCmdName(), "");
    // The joined text is empty only if all three parts are.
    EXPECT_EQ(d->SessionToken_MK() + d->SessionToken_RandomNumber() + d->SessionToken_SK(), "");
    EXPECT_TRUE(d->allCommandDataDict().empty());
    EXPECT_TRUE(d->deviceProductDict().empty());
    EXPECT_TRUE(d->allBlockData().empty());
    EXPECT_EQ(d->OTAController(), nullptr);
}

// The record is filled once and then cleared step by step, so the order matters: a field checked
// late must have survived the earlier clears.
TEST(EmvDevice_CmdTempData, EachClearTouchesOnlyItsOwnFields) {
    auto d = EmvDevice_CmdTempData::sharedInstance();
    d->setNumOfApplicationList(3);
    d->setSendTryLeft(2);
    d->setCurrReceivedCmdName("DeviceResult_GetKsn_0x0239");
    d->setAllCommandData("apiCommandName", "HostCmd_GetKsn_0x8238");
    d->setTimerInfoDict({{"TimerDict_maxResendCount", 4}});
    d->setDeviceProductDictWithKey(kKey_deviceProductDict_deviceProductID, "0C000001");
    d->setDeviceProductDictWithKey(kKey_CmdNameAfterInitCmd, "HostCmd_GetKsn_0x8238");
    d->setIsDeviceRequireLowOutputFreq(true);
    d->setAmountData(kKey_AmountDataDict_PresetAmountDict, fnd::Dictionary{{"amount", "100"}});
    d->setAmountData(kKey_AmountDataDict_isRequestSetAmountByDevice, true);
    // A key outside the preset pair, there to show that clearPresetAmountData() removes single
    // keys and does not empty the dictionary.
    d->setAmountData("other", 1);
    d->addCommandHistory_Sent("HostCmd_GetKsn_0x8238");
    d->addCommandHistory_Received("DeviceResult_GetKsn_0x0239");
    d->setTotalNumberOfBatch(3);
    d->setCurrKeyOfSentBatch(fnd::Value("02"));
    d->setBatchDataDict({{"01", 1}});

    // Resets the counters and the received name, while the command data, timer settings and
    // product entries stay, since they are still needed after this clear.
    d->clearCmdTempData();
    EXPECT_EQ(d->numOfApplicationList(), 0);
    EXPECT_EQ(d->sendTryLeft(), 0);
    EXPECT_EQ(d->currReceivedCmdName(), "");
    EXPECT_EQ(d->allCommandData("apiCommandName").stringValue(), "HostCmd_GetKsn_0x8238");
    EXPECT_FALSE(d->timerInfoDict().empty());
    EXPECT_FALSE(d->deviceProductDict().empty());

    d->clearPresetAmountData();
    EXPECT_EQ(d->amountDataDict(), (fnd::Dictionary{{"other", 1}}));

    d->clearCommandHistory();
    EXPECT_TRUE(d->commandHistoryArray_Sent().empty());
    EXPECT_TRUE(d->commandHistoryArray_Received().empty());

    // The batch count goes from 3 to 0, the key from "02" back to the number 0, and the batch data
    // is emptied.
    d->clearTarvoBatchExApduTempData();
    EXPECT_EQ(d->totalNumberOfBatch(), 0);
    EXPECT_EQ(d->currKeyOfSentBatch(), fnd::Value(0));
    EXPECT_TRUE(d->batchDataDict().empty());

    // Besides the dictionary this resets the low-frequency flag, which is a separate field.
    // Dropping that part would carry one product's setting over to the next.
    d->clearDeviceProductDict();
    EXPECT_TRUE(d->deviceProductDict().empty()) << "the product is unknown and the parked command gone";
    EXPECT_FALSE(d->isDeviceRequireLowOutputFreq());

    d->setDeviceProductDictWithKey("k", 1);
    // Storing a null value erases the entry, so contains() is false afterwards and no key with an
    // empty value remains.
    d->setDeviceProductDictWithKey("k", fnd::Value());
    EXPECT_FALSE(d->deviceProductDict().contains("k")) << "nil removes the key";
}

}  // namespace
}  // namespace zenta
