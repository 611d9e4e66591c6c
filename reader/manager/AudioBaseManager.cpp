/*
 * Turns an adapter's findings into delegate calls. A card or state report without a read number
 * takes the one set by setRead, and its full form calls the delegate if one is still alive, else
 * the report is dropped. Results and failures share the delegate's methods, a failure being marked
 * by kPOSTypeNone with its text in the data argument. The mutex covers single field accesses and
 * is released before the delegate runs, so the delegate may call back here.
 */
#include "reader/manager/AudioBaseManager.h"

void AudioBaseManager::setListener(const std::shared_ptr<ZkPOSDelegate>& manager) {
    std::lock_guard lock(m_);
    posDelegate_ = manager;
}

void AudioBaseManager::didGetKsn(const std::string& ksn) {
    // The flag is set before the report, so it already holds when the delegate runs, and it is set
    // even with no delegate.
    setIsConnected(true);
    if (auto d = posDelegate()) d->zkPOSKsn(currentPosType(), ksn);
}

void AudioBaseManager::didGetKsnFaield(const std::string& msg) {
    // The connected flag is left as it was.
    if (auto d = posDelegate()) d->zkPOSKsn(kPOSTypeNone, msg);
}

void AudioBaseManager::setRead(ReadNumber read) {
    std::lock_guard lock(m_);
    read_ = read;
}

ReadNumber AudioBaseManager::read() const {
    std::lock_guard lock(m_);
    return read_;
}

// The read number is taken at this moment: an answer arriving after setRead has moved on is
// reported under the newer read.
void AudioBaseManager::didGetCardNo(const std::string& cardNo) { didGetCardNo(read(), cardNo); }

void AudioBaseManager::didGetCardNoFaield(const std::string& msg) { didGetCardNoFaield(read(), msg); }

void AudioBaseManager::didGetCardData(const std::string& cardData) { didGetCardData(read(), cardData, std::nullopt); }

void AudioBaseManager::didGetCardData(const std::string& cardData, const std::optional<std::string>& password) {
    didGetCardData(read(), cardData, password);
}

void AudioBaseManager::didGetCardDataFaield(const std::string& msg) { didGetCardDataFaield(read(), msg); }

void AudioBaseManager::didPOSStateTypeChange(POSStateType state, const std::string& msg) {
    didPOSStateTypeChange(read(), state, msg);
}

void AudioBaseManager::didGetCardNo(ReadNumber of, const std::string& cardNo) {
    if (auto d = posDelegate()) d->zkPOSCardNo(of, currentPosType(), cardNo);
}

void AudioBaseManager::didGetCardNoFaield(ReadNumber of, const std::string& msg) {
    if (auto d = posDelegate()) d->zkPOSCardNo(of, kPOSTypeNone, msg);
}

void AudioBaseManager::didGetCardData(ReadNumber of, const std::string& cardData,
                                      const std::optional<std::string>& password) {
    if (auto d = posDelegate()) d->zkPOSCardData(of, currentPosType(), cardData, password);
}

void AudioBaseManager::didGetCardDataFaield(ReadNumber of, const std::string& msg) {
    if (auto d = posDelegate()) d->zkPOSCardData(of, kPOSTypeNone, msg, std::nullopt);
}

void AudioBaseManager::didPOSStateTypeChange(ReadNumber of, POSStateType state, const std::string& msg) {
    // The type stays the current one even for an ended state, so kPOSTypeNone is no failure mark
    // here.
    if (auto d = posDelegate()) d->zkPOSPosState(of, currentPosType(), state, msg);
}

POSType AudioBaseManager::currentPosType() const {
    std::lock_guard lock(m_);
    return currentPosType_;
}

void AudioBaseManager::setCurrentPosType(POSType type) {
    std::lock_guard lock(m_);
    currentPosType_ = type;
}

bool AudioBaseManager::isConnected() const {
    std::lock_guard lock(m_);
    return isConnected_;
}

void AudioBaseManager::setIsConnected(bool connected) {
    std::lock_guard lock(m_);
    isConnected_ = connected;
}

std::shared_ptr<ZkPOSDelegate> AudioBaseManager::posDelegate() const {
    std::lock_guard lock(m_);
    // The shared pointer returned keeps the delegate alive through the caller's report, even if
    // setListener replaces it meanwhile.
    return posDelegate_.lock();
}

void AudioBaseManager::failRead(Read read, const std::string& msg) {
    switch (read) {
    case Read::Ksn:
        didGetKsnFaield(msg);
        break;
    case Read::CardNo:
        didGetCardNoFaield(msg);
        break;
    case Read::CardData:
        didGetCardDataFaield(msg);
        break;
    case Read::None:
        break;
    }
}
