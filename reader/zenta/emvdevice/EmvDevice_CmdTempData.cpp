#include "reader/zenta/emvdevice/EmvDevice_CmdTempData.h"

#include "platform/foundation/Shared.h"

namespace zenta {

std::shared_ptr<EmvDevice_CmdTempData> EmvDevice_CmdTempData::sharedInstance() {
    return fnd::Shared<EmvDevice_CmdTempData>::instance();
}

fnd::Value EmvDevice_CmdTempData::entry(const fnd::Dictionary& d, std::string_view key) {
    const fnd::Value* v = d.find(key);
    return v ? *v : fnd::Value();
}

void EmvDevice_CmdTempData::setEntry(fnd::Dictionary& d, std::string_view key, fnd::Value value) {
    if (value.isNil())
        d.remove(key);
    else
        d.set(std::string(key), std::move(value));
}

fnd::Value EmvDevice_CmdTempData::allCommandData(std::string_view key) const {
    std::lock_guard guard(lock_);
    return entry(allCommandDataDict_, key);
}
void EmvDevice_CmdTempData::setAllCommandData(std::string_view key, fnd::Value value) {
    std::lock_guard guard(lock_);
    setEntry(allCommandDataDict_, key, std::move(value));
}
fnd::Value EmvDevice_CmdTempData::allReceivedData(std::string_view key) const {
    std::lock_guard guard(lock_);
    return entry(allReceivedDataDict_, key);
}
void EmvDevice_CmdTempData::setAllReceivedData(std::string_view key, fnd::Value value) {
    std::lock_guard guard(lock_);
    setEntry(allReceivedDataDict_, key, std::move(value));
}
fnd::Value EmvDevice_CmdTempData::amountData(std::string_view key) const {
    std::lock_guard guard(lock_);
    return entry(amountDataDict_, key);
}
void EmvDevice_CmdTempData::setAmountData(std::string_view key, fnd::Value value) {
    std::lock_guard guard(lock_);
    setEntry(amountDataDict_, key, std::move(value));
}
fnd::Value EmvDevice_CmdTempData::printModeData(std::string_view key) const {
    std::lock_guard guard(lock_);
    return entry(printModeDict_, key);
}
void EmvDevice_CmdTempData::setPrintModeData(std::string_view key, fnd::Value value) {
    std::lock_guard guard(lock_);
    setEntry(printModeDict_, key, std::move(value));
}
fnd::Value EmvDevice_CmdTempData::printerCommandData(std::string_view key) const {
    std::lock_guard guard(lock_);
    return entry(printerCommandDataDict_, key);
}
void EmvDevice_CmdTempData::setPrinterCommandData(std::string_view key, fnd::Value value) {
    std::lock_guard guard(lock_);
    setEntry(printerCommandDataDict_, key, std::move(value));
}
fnd::Value EmvDevice_CmdTempData::oneTimeCallbackData(std::string_view key) const {
    std::lock_guard guard(lock_);
    return entry(oneTimeCallbackDict_, key);
}
void EmvDevice_CmdTempData::setOneTimeCallbackData(std::string_view key, fnd::Value value) {
    std::lock_guard guard(lock_);
    setEntry(oneTimeCallbackDict_, key, std::move(value));
}

void EmvDevice_CmdTempData::addCommandHistory_Sent(std::string name) {
    std::lock_guard guard(lock_);
    commandHistoryArray_Sent_.push_back(fnd::Value(std::move(name)));
}
void EmvDevice_CmdTempData::addCommandHistory_Received(std::string name) {
    std::lock_guard guard(lock_);
    commandHistoryArray_Received_.push_back(fnd::Value(std::move(name)));
}

fnd::Value EmvDevice_CmdTempData::getDeviceProductDictWithKey(std::string_view key) const {
    std::lock_guard guard(lock_);
    return entry(deviceProductDict_, key);
}
void EmvDevice_CmdTempData::setDeviceProductDictWithKey(std::string_view key, fnd::Value data) {
    std::lock_guard guard(lock_);
    setEntry(deviceProductDict_, key, std::move(data));
}
void EmvDevice_CmdTempData::removeObjectFromDeviceProductDictWithKey(std::string_view key) {
    std::lock_guard guard(lock_);
    deviceProductDict_.remove(key);
}

void EmvDevice_CmdTempData::clearCmdTempData() {
    std::lock_guard guard(lock_);
    numOfApplicationList_ = 0;
    sendTryLeft_ = 0;
    currReceivedCmdName_.clear();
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
    isDeviceRequireLowOutputFreq_ = false;
}

}  // namespace zenta
