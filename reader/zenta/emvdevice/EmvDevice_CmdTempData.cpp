/*
 * Keeps the shared record consistent while several threads use it, by doing each keyed read, keyed
 * write, history append and clear in one hold of the same lock. The clears differ in scope
 * (command, preset amount, batch, history, reader), and each leaves the other fields alone.
 */
#include "reader/zenta/emvdevice/EmvDevice_CmdTempData.h"

#include "platform/foundation/Shared.h"

namespace zenta {

std::shared_ptr<EmvDevice_CmdTempData> EmvDevice_CmdTempData::sharedInstance() {
    return fnd::Shared<EmvDevice_CmdTempData>::instance();
}

fnd::Value EmvDevice_CmdTempData::entry(Container container, std::string_view key) const {
    std::lock_guard guard(lock_);
    // find gives a pointer into the dictionary, which a writer could invalidate, so the value is
    // copied before the guard goes.
    const fnd::Value* v = (this->*container).find(key);
    return v ? *v : fnd::Value();
}

void EmvDevice_CmdTempData::setEntry(Container container, std::string_view key, fnd::Value value) {
    std::lock_guard guard(lock_);
    if (value.isNil())
        (this->*container).remove(key);
    else
        (this->*container).set(std::string(key), std::move(value));
}

void EmvDevice_CmdTempData::addCommandHistory_Sent(std::string name) {
    std::lock_guard guard(lock_);
    commandHistoryArray_Sent_.push_back(fnd::Value(std::move(name)));
}
void EmvDevice_CmdTempData::addCommandHistory_Received(std::string name) {
    std::lock_guard guard(lock_);
    commandHistoryArray_Received_.push_back(fnd::Value(std::move(name)));
}

void EmvDevice_CmdTempData::clearCmdTempData() {
    std::lock_guard guard(lock_);
    numOfApplicationList_ = 0;
    sendTryLeft_ = 0;
    currReceivedCmdName_.clear();
    // Other amount entries outlive this clear; only the mark of an amount still awaiting
    // acknowledgement goes.
    amountDataDict_.remove(kKey_AmountDataDict_isAmountAskedInTransaction);
}

void EmvDevice_CmdTempData::clearPresetAmountData() {
    std::lock_guard guard(lock_);
    amountDataDict_.remove(kKey_AmountDataDict_PresetAmountDict);
    amountDataDict_.remove(kKey_AmountDataDict_isRequestSetAmountByDevice);
}

void EmvDevice_CmdTempData::clearTarvoBatchExApduTempData() {
    std::lock_guard guard(lock_);
    totalNumberOfBatch_ = 0;
    currNumOfSentBatch_ = 0;
    currNumOfReceicedBatch_ = 0;
    // Back to the number 0, the field's starting value, and not to nil.
    currKeyOfSentBatch_ = fnd::Value(0);
    batchDataDict_.clear();
    batchResponseResultDict_.clear();
}

void EmvDevice_CmdTempData::clearCommandHistory() {
    std::lock_guard guard(lock_);
    commandHistoryArray_Sent_.clear();
    commandHistoryArray_Received_.clear();
}

void EmvDevice_CmdTempData::clearDeviceProductDict() {
    std::lock_guard guard(lock_);
    deviceProductDict_ = fnd::Dictionary();
    // Reset in the same hold, so no thread finds the emptied dictionary beside the former reader's
    // flag.
    isDeviceRequireLowOutputFreq_ = false;
}

}  // namespace zenta
