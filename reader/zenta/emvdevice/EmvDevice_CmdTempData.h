/*
 * Holds the working state that the device core's threads pass to each other, as scalars, whole
 * containers and single dictionary entries. Scalars and whole containers go through the get and
 * set templates, single entries through entry and setEntry, and all four take the lock for one
 * access. The lock covers one call and not a sequence, so two getters in a row can show two
 * different moments. The clears reset a chosen group of fields in one hold.
 */
#pragma once
// The EMV device core's one scratch record: the command being sent and its send options, the reply being
// received, the retry counters and timer settings, what is known of the connected reader (and the command
// parked until it is known), amount, batch, printing and firmware-update state. It is shared by the main
// thread and the engine's "sendAndDecodeThread", "timerThread" and "cmdValidateThread": one lock guards
// every field, and every getter hands out a copy.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/emvcommon/AmountDataDict.h"

namespace zenta {

// Keys of the command record (allCommandDataDict) besides its plain engine keys.
inline constexpr char kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001[] =
    "kKey_AfterRec0x66AndSent0x50_Waiting0x51or0x5001";
// Each constant's text repeats its own name, so a key seen in a printed dictionary can be searched
// for in the source. Two constants with equal text would share one entry of a dictionary, so a new
// key needs a text of its own.
inline constexpr char kKey_AllCommandData_getDeviceInfoType[] = "kKey_AllCommandData_getDeviceInfoType";
inline constexpr char kKey_AllCommandData_OTA_resendCount[] = "kKey_AllCommandData_OTA_resendCount";
inline constexpr char kKey_AllCommandData_OTA_resendTimeout[] = "kKey_AllCommandData_OTA_resendTimeout";
inline constexpr char kKey_AllCommandData_IsGetEmvCardNumber[] = "kKey_AllCommandData_IsGetEmvCardNumber";
inline constexpr char kKey_AllCommandData_IsGetMagStripeCardNumber[] = "kKey_AllCommandData_IsGetMagStripeCardNumber";
inline constexpr char kKey_AllCommandData_IsAfterSwipeStartPinEnty[] = "kKey_AllCommandData_IsAfterSwipeStartPinEnty";
inline constexpr char kKey_AllCommandData_LastCallbackName[] = "kKey_AllCommandData_LastCallbackName";
inline constexpr char kKey_AllCommandData_PreviousChannelData[] = "kKey_AllCommandData_PreviousChannelData";
inline constexpr char kKey_AllCommandData_vendorID[] = "kKey_AllCommandData_vendorID";

// In the amount dictionary: the reader asked for the amount inside its transaction, and the amount sent has not
// been acknowledged yet.
inline constexpr char kKey_AmountDataDict_isAmountAskedInTransaction[] = "kKey_AmountDataDict_isAmountAskedInTransaction";

// Keys of the reader dictionary (deviceProductDict).
inline constexpr char kKey_deviceProductDict_deviceProductID[] = "kKey_deviceProductDict_deviceProductID";
inline constexpr char kKey_deviceProductDict_FirmwareMaxReceiveBlockSize[] =
    "kKey_deviceProductDict_FirmwareMaxReceiveBlockSize";
inline constexpr char kKey_deviceProductDict_CheckCardTimeout[] = "kKey_deviceProductDict_CheckCardTimeout";
// The seconds the reader's own PIN entry on its keypad waits in the transaction under way.
inline constexpr char kKey_deviceProductDict_PinEntryTimeout[] = "kKey_deviceProductDict_PinEntryTimeout";
// The longest of the seconds the transaction under way gave the reader for a step of its own (its card wait, its
// waits for the host's amount, application choice, final confirmation and online result).
inline constexpr char kKey_deviceProductDict_EmvStepTimeout[] = "kKey_deviceProductDict_EmvStepTimeout";
inline constexpr char kKey_deviceProductDict_IsLogChannelCommand[] = "kKey_deviceProductDict_IsLogChannelCommand";
// The parked command has its name here and its data under the next key. Both are entries of the
// reader dictionary, so setDeviceProductDict with a dictionary that lacks them drops the command
// just as clearDeviceProductDict does. To change a single reader fact, use
// setDeviceProductDictWithKey.
inline constexpr char kKey_CmdNameAfterInitCmd[] = "kKey_CmdNameAfterInitCmd";
inline constexpr char kKey_CmdDataDictAfterInitCmd[] = "kKey_CmdDataDictAfterInitCmd";

class EmvDevice_CmdTempData : public fnd::Object {
public:
    // Callers have to go through this instance: a record built directly would have its own lock
    // and fields and share nothing with the other threads.
    static std::shared_ptr<EmvDevice_CmdTempData> sharedInstance();

    // --- Scalars ---
    int callbackType() const { return get(callbackType_); }
    void setCallbackType(int v) { set(callbackType_, v); }
    int numOfApplicationList() const { return get(numOfApplicationList_); }
    void setNumOfApplicationList(int v) { set(numOfApplicationList_, v); }
    int sendTryLeft() const { return get(sendTryLeft_); }
    // Reading the count and storing one less takes the lock twice. If two threads both read 3,
    // both store 2 and one try is missed, so the counting down belongs on a single thread.
    void setSendTryLeft(int v) { set(sendTryLeft_, v); }
    std::string currReceivedCmdName() const { return get(currReceivedCmdName_); }
    void setCurrReceivedCmdName(std::string v) { set(currReceivedCmdName_, std::move(v)); }
    bool isDeviceRequireLowOutputFreq() const { return get(isDeviceRequireLowOutputFreq_); }
    void setIsDeviceRequireLowOutputFreq(bool v) { set(isDeviceRequireLowOutputFreq_, v); }
    bool isReleasedAudioResource() const { return get(isReleasedAudioResource_); }
    void setIsReleasedAudioResource(bool v) { set(isReleasedAudioResource_, v); }
    // The total, sent and received counts are read under separate locks. If a clear runs between
    // the getters, a caller can see a total of 5 from before it and a sent count of 0 from after
    // it.
    int totalNumberOfBatch() const { return get(totalNumberOfBatch_); }
    void setTotalNumberOfBatch(int v) { set(totalNumberOfBatch_, v); }
    int currNumOfSentBatch() const { return get(currNumOfSentBatch_); }
    void setCurrNumOfSentBatch(int v) { set(currNumOfSentBatch_, v); }
    int currNumOfReceicedBatch() const { return get(currNumOfReceicedBatch_); }
    void setCurrNumOfReceicedBatch(int v) { set(currNumOfReceicedBatch_, v); }
    fnd::Value currKeyOfSentBatch() const { return get(currKeyOfSentBatch_); }
    void setCurrKeyOfSentBatch(fnd::Value v) { set(currKeyOfSentBatch_, std::move(v)); }
    std::string currApiCore() const { return get(currApiCore_); }
    void setCurrApiCore(std::string v) { set(currApiCore_, std::move(v)); }
    int receivedInvalidCommandCounter() const { return get(receivedInvalidCommandCounter_); }
    // No clear resets this counter or continuousNackCounter; the code that counts has to set them
    // back to 0 itself.
    void setReceivedInvalidCommandCounter(int v) { set(receivedInvalidCommandCounter_, v); }
    int continuousNackCounter() const { return get(continuousNackCounter_); }
    void setContinuousNackCounter(int v) { set(continuousNackCounter_, v); }
    std::string SessionToken_MK() const { return get(SessionToken_MK_); }
    void setSessionToken_MK(std::string v) { set(SessionToken_MK_, std::move(v)); }
    std::string SessionToken_RandomNumber() const { return get(SessionToken_RandomNumber_); }
    void setSessionToken_RandomNumber(std::string v) { set(SessionToken_RandomNumber_, std::move(v)); }
    std::string SessionToken_SK() const { return get(SessionToken_SK_); }
    void setSessionToken_SK(std::string v) { set(SessionToken_SK_, std::move(v)); }
    bool isEnableBluetoothByAudio() const { return get(isEnableBluetoothByAudio_); }
    void setIsEnableBluetoothByAudio(bool v) { set(isEnableBluetoothByAudio_, v); }
    bool isStateChangeDebugLogEnabled() const { return get(isStateChangeDebugLogEnabled_); }
    void setIsStateChangeDebugLogEnabled(bool v) { set(isStateChangeDebugLogEnabled_, v); }
    // The firmware-update controller handed in from outside (none by default).
    std::shared_ptr<fnd::Object> OTAController() const { return get(OTAController_); }
    // The record shares ownership until another pointer is set, and nullptr releases it. If the
    // record was the last owner, the old controller's destructor runs inside set, with the lock
    // still held.
    void setOTAController(std::shared_ptr<fnd::Object> v) { set(OTAController_, std::move(v)); }

    // --- Whole containers (copies) ---
    fnd::Dictionary timerInfoDict() const { return get(timerInfoDict_); }
    // Replaces the whole dictionary. If two threads each copy out an empty one and add x and y,
    // the later store leaves only its own key. The timer, ack, master-key input and two batch
    // dictionaries have no keyed setter, so their writers must take turns.
    void setTimerInfoDict(fnd::Dictionary v) { set(timerInfoDict_, std::move(v)); }
    fnd::Dictionary batchDataDict() const { return get(batchDataDict_); }
    void setBatchDataDict(fnd::Dictionary v) { set(batchDataDict_, std::move(v)); }
    fnd::Dictionary batchResponseResultDict() const { return get(batchResponseResultDict_); }
    void setBatchResponseResultDict(fnd::Dictionary v) { set(batchResponseResultDict_, std::move(v)); }
    fnd::Dictionary allCommandDataDict() const { return get(allCommandDataDict_); }
    void setAllCommandDataDict(fnd::Dictionary v) { set(allCommandDataDict_, std::move(v)); }
    fnd::Dictionary allReceivedDataDict() const { return get(allReceivedDataDict_); }
    void setAllReceivedDataDict(fnd::Dictionary v) { set(allReceivedDataDict_, std::move(v)); }
    fnd::Dictionary deviceProductDict() const { return get(deviceProductDict_); }
    void setDeviceProductDict(fnd::Dictionary v) { set(deviceProductDict_, std::move(v)); }
    fnd::Dictionary amountDataDict() const { return get(amountDataDict_); }
    void setAmountDataDict(fnd::Dictionary v) { set(amountDataDict_, std::move(v)); }
    fnd::Dictionary ackCommandDataDict() const { return get(ackCommandDataDict_); }
    void setAckCommandDataDict(fnd::Dictionary v) { set(ackCommandDataDict_, std::move(v)); }
    fnd::Bytes allBlockData() const { return get(allBlockData_); }
    void setAllBlockData(fnd::Bytes v) { set(allBlockData_, std::move(v)); }
    // The two histories have no setter: they grow with each addCommandHistory call and are emptied
    // only by clearCommandHistory.
    fnd::Array commandHistoryArray_Sent() const { return get(commandHistoryArray_Sent_); }
    fnd::Array commandHistoryArray_Received() const { return get(commandHistoryArray_Received_); }
    fnd::Dictionary printerCommandDataDict() const { return get(printerCommandDataDict_); }
    void setPrinterCommandDataDict(fnd::Dictionary v) { set(printerCommandDataDict_, std::move(v)); }
    fnd::Array emvTransactionLogResultArray() const { return get(emvTransactionLogResultArray_); }
    void setEmvTransactionLogResultArray(fnd::Array v) { set(emvTransactionLogResultArray_, std::move(v)); }
    fnd::Dictionary oneTimeCallbackDict() const { return get(oneTimeCallbackDict_); }
    void setOneTimeCallbackDict(fnd::Dictionary v) { set(oneTimeCallbackDict_, std::move(v)); }
    fnd::Dictionary injectMasterKeyInputDict() const { return get(injectMasterKeyInputDict_); }
    void setInjectMasterKeyInputDict(fnd::Dictionary v) { set(injectMasterKeyInputDict_, std::move(v)); }
    fnd::Dictionary printModeDict() const { return get(printModeDict_); }
    void setPrintModeDict(fnd::Dictionary v) { set(printModeDict_, std::move(v)); }

    // --- One entry of a container (under the lock, so concurrent writers of other keys are kept; nil removes) ---
    fnd::Value allCommandData(std::string_view key) const { return entry(&EmvDevice_CmdTempData::allCommandDataDict_, key); }
    // The key has to live just for the call, since setEntry copies it into a std::string when it
    // stores the value.
    void setAllCommandData(std::string_view key, fnd::Value value) {
        setEntry(&EmvDevice_CmdTempData::allCommandDataDict_, key, std::move(value));
    }
    fnd::Value allReceivedData(std::string_view key) const { return entry(&EmvDevice_CmdTempData::allReceivedDataDict_, key); }
    void setAllReceivedData(std::string_view key, fnd::Value value) {
        setEntry(&EmvDevice_CmdTempData::allReceivedDataDict_, key, std::move(value));
    }
    // An absent key gives nil, while a stored false or 0 comes back as itself, so test for nil
    // before reading the value.
    fnd::Value amountData(std::string_view key) const { return entry(&EmvDevice_CmdTempData::amountDataDict_, key); }
    void setAmountData(std::string_view key, fnd::Value value) {
        setEntry(&EmvDevice_CmdTempData::amountDataDict_, key, std::move(value));
    }
    fnd::Value printModeData(std::string_view key) const { return entry(&EmvDevice_CmdTempData::printModeDict_, key); }
    void setPrintModeData(std::string_view key, fnd::Value value) {
        setEntry(&EmvDevice_CmdTempData::printModeDict_, key, std::move(value));
    }
    fnd::Value printerCommandData(std::string_view key) const {
        return entry(&EmvDevice_CmdTempData::printerCommandDataDict_, key);
    }
    void setPrinterCommandData(std::string_view key, fnd::Value value) {
        setEntry(&EmvDevice_CmdTempData::printerCommandDataDict_, key, std::move(value));
    }
    fnd::Value oneTimeCallbackData(std::string_view key) const {
        return entry(&EmvDevice_CmdTempData::oneTimeCallbackDict_, key);
    }
    void setOneTimeCallbackData(std::string_view key, fnd::Value value) {
        setEntry(&EmvDevice_CmdTempData::oneTimeCallbackDict_, key, std::move(value));
    }
    void addCommandHistory_Sent(std::string name);
    void addCommandHistory_Received(std::string name);

    // --- The reader dictionary ---
    fnd::Value getDeviceProductDictWithKey(std::string_view key) const {
        return entry(&EmvDevice_CmdTempData::deviceProductDict_, key);
    }
    void setDeviceProductDictWithKey(std::string_view key, fnd::Value data) {
        setEntry(&EmvDevice_CmdTempData::deviceProductDict_, key, std::move(data));
    }
    void removeObjectFromDeviceProductDictWithKey(std::string_view key) {
        setEntry(&EmvDevice_CmdTempData::deviceProductDict_, key, fnd::Value());
    }

    // --- Clears ---
    // Application count, sends left 0; received name empty. The command record, timer and reader stay.
    void clearCmdTempData();
    // The amount dictionary keeps its other entries, including the mark that the reader asked for
    // the amount inside its transaction, which clearCmdTempData removes.
    void clearPresetAmountData();
    void clearTarvoBatchExApduTempData();
    void clearCommandHistory();
    // A new empty reader dictionary (the product becomes unknown, a parked command is dropped) and the
    // low-output-frequency flag NO.
    void clearDeviceProductDict();

private:
    // The return value is copied before the guard is destroyed, so the copy is made under the
    // lock. The field arrives by reference; binding that reference reads nothing, and the content
    // is read only inside.
    template <class T>
    T get(const T& field) const {
        std::lock_guard guard(lock_);
        return field;
    }
    // V is deduced apart from T so that one template takes both the ints and bools, which are
    // copied, and the strings and containers, which are moved. The public setters take their
    // argument by value, so a caller's copy is made before the lock is taken and only the
    // assignment happens under it.
    template <class T, class V>
    void set(T& field, V&& value) {
        std::lock_guard guard(lock_);
        field = std::forward<V>(value);
    }
    using Container = fnd::Dictionary EmvDevice_CmdTempData::*;
    // A Container is a pointer to a Dictionary member, so this one pair serves seven dictionaries
    // and reaches the chosen one with this->*container. Arrays and Bytes do not fit the type and
    // have no keyed access.
    fnd::Value entry(Container container, std::string_view key) const;
    void setEntry(Container container, std::string_view key, fnd::Value value);

    // Mutable because the const getters lock it too. get, set, entry and setEntry each take it
    // themselves, so code that already holds it works on the fields directly, as the clears do.
    mutable fnd::Mutex lock_;
    // Stays -1 until setCallbackType is called; no clear brings it back.
    int callbackType_ = -1;
    int numOfApplicationList_ = 0;
    int sendTryLeft_ = 0;
    std::string currReceivedCmdName_;
    fnd::Dictionary timerInfoDict_;
    bool isDeviceRequireLowOutputFreq_ = false;
    bool isReleasedAudioResource_ = false;
    int totalNumberOfBatch_ = 0;
    int currNumOfSentBatch_ = 0;
    int currNumOfReceicedBatch_ = 0;
    fnd::Value currKeyOfSentBatch_ = fnd::Value(0);
    fnd::Dictionary batchDataDict_;
    fnd::Dictionary batchResponseResultDict_;
    fnd::Dictionary allCommandDataDict_;
    fnd::Dictionary allReceivedDataDict_;
    fnd::Dictionary deviceProductDict_;
    fnd::Dictionary amountDataDict_;
    fnd::Dictionary ackCommandDataDict_;
    fnd::Bytes allBlockData_;
    fnd::Array commandHistoryArray_Sent_;
    fnd::Array commandHistoryArray_Received_;
    std::string currApiCore_;
    int receivedInvalidCommandCounter_ = 0;
    fnd::Dictionary printerCommandDataDict_;
    std::shared_ptr<fnd::Object> OTAController_;
    fnd::Array emvTransactionLogResultArray_;
    int continuousNackCounter_ = 0;
    fnd::Dictionary oneTimeCallbackDict_;
    fnd::Dictionary injectMasterKeyInputDict_;
    // None of the clears touches the three SessionToken strings: each keeps its text until its
    // setter replaces it, even across clearDeviceProductDict.
    std::string SessionToken_MK_;
    std::string SessionToken_RandomNumber_;
    std::string SessionToken_SK_;
    fnd::Dictionary printModeDict_;
    // The one flag that starts true, so it is on unless setIsEnableBluetoothByAudio(false) is
    // called.
    bool isEnableBluetoothByAudio_ = true;
    bool isStateChangeDebugLogEnabled_ = false;
};

}  // namespace zenta
