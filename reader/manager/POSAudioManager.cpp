#include "reader/manager/POSAudioManager.h"

#include <utility>

#include "common/HeadsetListener.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"
#include "platform/ui/AlertView.h"
#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/PasswordEntry.h"

namespace {

constexpr const char* kInsertDevice = "请插入设备";
constexpr const char* kCancelled = "已取消";
// A second card given while the phone asks for the PIN of the card its read took: the PIN is not typed for it,
// so the read ends, and the next read asks for the card and its PIN again.
constexpr const char* kAnotherCard = "检测到另一张卡，本次交易已取消，请重新刷卡";
constexpr const char* kTag = "reader";

// The stored block, now forgotten: a block is called at most once even when it starts the next command.
template <class F>
F take(F& stored) {
    F out = std::move(stored);
    stored = nullptr;
    return out;
}

bool isAudioReaderType(POSType type) { return type >= 1 && type <= kPOSTypeDefault; }

}  // namespace

std::shared_ptr<POSAudioManager> POSAudioManager::sharedPOSAudioManager() {
    return fnd::Shared<POSAudioManager>::instance();
}

std::shared_ptr<AudioBaseManager> POSAudioManager::adapterOf(POSType type) {
    return POSAdapterTable::adapterFor(type >= 1 && type <= 5 ? type : kPOSTypeDefault);
}

std::shared_ptr<AudioBaseManager> POSAudioManager::readerAdapterOf(POSType type) const {
    return isAudioReaderType(type) ? POSAdapterTable::adapterFor(type) : nullptr;
}

std::shared_ptr<ui::AlertView> POSAudioManager::showAlertMSG(const std::string& title) {
    auto word = fnd::make<ui::AlertView>(title, "", std::weak_ptr<ui::AlertViewDelegate>(), std::string("确定"));
    word->show();
    return word;
}

bool POSAudioManager::linkAvailable() {
    if (HeadsetListener::hasHeadphone()) return true;
    showAlertMSG(kInsertDevice);
    return false;
}

void POSAudioManager::onMain(std::function<void(POSAudioManager&)> handler) {
    std::weak_ptr<POSAudioManager> self = weakSelf<POSAudioManager>();
    fnd::DispatchQueue::main().async([self, handler = std::move(handler)] {
        if (auto manager = self.lock()) handler(*manager);
    });
}

// --- commands ---

void POSAudioManager::startDetect(POSType type, DetectComplete complete) {
    currentPOSCOMMType_ = POSCOMMDetect;
    detectionOwed_ = false;
    posDetectComplete_ = std::move(complete);
    // The completion stays stored until the next detection replaces it.
    if (!linkAvailable()) return;
    if (type == currentPOSType_ && detected_ && posDetectComplete_) {
        // Answered at once; the probe below then only refreshes the detected flag.
        take(posDetectComplete_)(currentPOSType_);
    }
    detected_ = false;
    currentPOSType_ = type;
    startConnectPOS();
}

void POSAudioManager::startConnectPOS() {
    if (!linkAvailable()) return;
    if (oldPOSType_ != currentPOSType_) {
        if (auto previous = readerAdapterOf(oldPOSType_)) previous->setListener(nullptr);
        oldPOSType_ = currentPOSType_;
    }
    auto adapter = adapterOf(currentPOSType_);
    if (!adapter) {
        // A type without an adapter answers like a reader that gave no number.
        onMain([](POSAudioManager& m) { m.didReadKsn(kPOSTypeNone, ""); });
        return;
    }
    adapter->setListener(listener());
    // A detection's number comes or its failure does: a card read asked meanwhile waits for it.
    if (currentPOSCOMMType_ == POSCOMMDetect) numberOnItsWay_ = true;
    if (currentPOSType_ == 2 || currentPOSType_ == 3) {
        adapter->getExtKsn();
    } else {
        adapter->getKsn();
    }
}

void POSAudioManager::getPsamNumber(PsamResult result) {
    if (!deviceHasConnected()) return;
    currentPOSCOMMType_ = POSCOMMGetPsam;
    getPsamNumber_ = std::move(result);
    startConnectPOS();
}

void POSAudioManager::getCardNumber(StateChange states, CardNumberResult result) {
    const bool hold = !detected_ && numberOnItsWay_;
    if (!hold && !deviceHasConnected()) return;
    if (hold && currentPOSCOMMType_ == POSCOMMDetect) detectionOwed_ = true;
    currentPOSCOMMType_ = POSCOMMGetCardNo;
    getCardDataStatesChange_ = std::move(states);
    getCardNumber_ = std::move(result);
    ++readGeneration_;
    newRead();
    heldRead_ = hold;
    if (!hold) startCardRead();
}

void POSAudioManager::getCardData(StateChange states, CardDataResult result) {
    const bool hold = !detected_ && numberOnItsWay_;
    if (!hold && !deviceHasConnected()) return;
    if (hold && currentPOSCOMMType_ == POSCOMMDetect) detectionOwed_ = true;
    currentPOSCOMMType_ = POSCOMMGetCardData;
    getCardDataStatesChange_ = std::move(states);
    getCardDataResult_ = std::move(result);
    ++readGeneration_;
    newRead();
    heldRead_ = hold;
    if (!hold) startCardRead();
}

void POSAudioManager::newRead() {
    // A card handed over whose PIN the phone still asks for belongs to the read before: its entry goes with it.
    withdrawPinEntry();
    currentRead_ = currentRead_ + 1;
}

bool POSAudioManager::current(ReadNumber read, const char* what) const {
    if (read == currentRead_.load()) return true;
    fnd::Log::info(kTag, std::string("a report of a read that is no longer the current one is dropped: ") + what);
    return false;
}

void POSAudioManager::startCardRead() {
    auto adapter = readerAdapterOf(currentPOSType_);
    if (adapter) adapter->setRead(currentRead_);
    if (currentPOSCOMMType_ == POSCOMMGetCardNo) {
        if (adapter) {
            adapter->getCardNo();
        } else if (auto answer = take(getCardNumber_)) {
            answer("请重新连接刷卡器", true);
        }
    } else if (currentPOSCOMMType_ == POSCOMMGetCardData && adapter) {
        adapter->getCardData();
    }
}

void POSAudioManager::failCardRead(const std::string& why) {
    if (currentPOSCOMMType_ == POSCOMMGetCardNo) {
        getCardDataStatesChange_ = nullptr;
        if (auto answer = take(getCardNumber_)) answer(why, true);
    } else if (currentPOSCOMMType_ == POSCOMMGetCardData) {
        finishCardData(why, std::nullopt, CardDataEnd::Failed);
    }
}

void POSAudioManager::numberWillNotCome(const std::string& why) {
    numberOnItsWay_ = false;
    if (std::exchange(heldRead_, false)) failCardRead(why);
}

void POSAudioManager::cancelSwipeAction() { zkCancelSwipe(kCancelled); }

void POSAudioManager::zkCancelSwipe(const std::string& msg) {
    if (auto adapter = readerAdapterOf(currentPOSType_)) adapter->stopSwipe();
    if (currentPOSCOMMType_ != POSCOMMGetCardNo && currentPOSCOMMType_ != POSCOMMGetCardData) return;
    // A result that the reader still delivers for the cancelled read goes nowhere: the screen has left the
    // read, and card data taken now would go on to payment.
    getCardNumber_ = nullptr;
    getCardDataResult_ = nullptr;
    ++readGeneration_;
    heldRead_ = false;
    // A card handed over whose PIN the phone still asks for: its reader waits for that card's outcome (a chip's
    // transaction, for the answer to its online request), which is that the read was cancelled.
    if (pinEntry_) {
        withdrawPinEntry();
        posPaySucceed(false, msg.empty() ? kCancelled : msg);
    }
    if (auto states = take(getCardDataStatesChange_)) states(msg.empty() ? kCancelled : msg, POSStateEnded);
}

void POSAudioManager::dropCardInFlight() {
    if (auto adapter = readerAdapterOf(currentPOSType_)) adapter->dropCardInFlight();
}

void POSAudioManager::withdrawPinEntry() {
    if (auto entry = std::exchange(pinEntry_, nullptr)) entry->withdraw();
}

void POSAudioManager::resetElements() {
    withdrawPinEntry();
    detected_ = false;
    numberOnItsWay_ = false;
    heldRead_ = false;
    detectionOwed_ = false;
    currentPOSCOMMType_ = POSCOMMNone;
    getPsamNumber_ = nullptr;
    getCardNumber_ = nullptr;
    getCardDataResult_ = nullptr;
    getCardDataStatesChange_ = nullptr;
    ++readGeneration_;
}

// The ZENTA chip reader finishes its transaction with the outcome, and the Corva readers end the read that sent
// the card; the other jack readers hear nothing of it.
void POSAudioManager::posPaySucceed(bool approved, const std::string& msg) {
    const bool corva = currentPOSType_ >= 1 && currentPOSType_ <= kPOSTypeCorvaPrint;
    if (currentPOSType_ != kPOSTypeDefault && !corva) return;
    if (auto adapter = readerAdapterOf(currentPOSType_)) adapter->posPaySucceed(approved, msg);
}

void POSAudioManager::posPrint(const std::string& text) {
    if (currentPOSType_ != kPOSTypeCorvaPrint || text.empty()) return;
    if (auto adapter = readerAdapterOf(currentPOSType_)) adapter->print(text, 2);
}

// --- reports ---

void POSAudioManager::zkPOSKsn(POSType type, const std::string& ksn) {
    onMain([type, ksn](POSAudioManager& m) { m.didReadKsn(type, ksn); });
}

void POSAudioManager::zkPOSCardNo(POSType type, const std::string& cardNo) {
    zkPOSCardNo(currentRead_.load(), type, cardNo);
}

void POSAudioManager::zkPOSCardData(POSType type, const std::string& cardData,
                                    const std::optional<std::string>& password) {
    zkPOSCardData(currentRead_.load(), type, cardData, password);
}

void POSAudioManager::zkPOSPosState(POSType type, POSStateType state, const std::string& msg) {
    zkPOSPosState(currentRead_.load(), type, state, msg);
}

void POSAudioManager::zkPOSCardNo(ReadNumber read, POSType type, const std::string& cardNo) {
    onMain([read, type, cardNo](POSAudioManager& m) {
        if (m.current(read, "card number")) m.didReadCardNo(type, cardNo);
    });
}

void POSAudioManager::zkPOSCardData(ReadNumber read, POSType type, const std::string& cardData,
                                    const std::optional<std::string>& password) {
    onMain([read, type, cardData, password](POSAudioManager& m) {
        if (m.current(read, "card data")) m.didReadCardData(type, cardData, password);
    });
}

void POSAudioManager::zkPOSPosState(ReadNumber read, POSType, POSStateType state, const std::string& msg) {
    onMain([read, state, msg](POSAudioManager& m) {
        if (!m.current(read, "state")) return;
        auto states = m.getCardDataStatesChange_;
        if (!states) return;
        if (state == POSStateEnded) {
            // The read is over: pulling the reader out or cancelling afterwards has no read left to end.
            m.getCardNumber_ = nullptr;
            m.getCardDataResult_ = nullptr;
            m.getCardDataStatesChange_ = nullptr;
            ++m.readGeneration_;
            m.withdrawPinEntry();
        }
        states(msg, state);
    });
}

void POSAudioManager::didReadKsn(POSType type, const std::string& ksn) {
    numberOnItsWay_ = false;
    const bool detecting = std::exchange(detectionOwed_, false) || currentPOSCOMMType_ == POSCOMMDetect;
    if (type != kPOSTypeNone) {
        // The adapter may name another type than the one asked (a Corva reader with or without printer).
        currentPOSType_ = type;
        if (currentPOSCOMMType_ == POSCOMMGetPsam) {
            if (auto answer = take(getPsamNumber_)) answer(ksn, false);
        } else {
            detected_ = true;
            if (detecting) {
                if (auto complete = take(posDetectComplete_)) complete(currentPOSType_);
            }
        }
        // The read held for the number starts now.
        if (std::exchange(heldRead_, false)) startCardRead();
        return;
    }
    detected_ = false;
    if (currentPOSCOMMType_ == POSCOMMGetPsam) {
        if (auto answer = take(getPsamNumber_)) answer("PSAM卡号获取失败", true);
    } else if (detecting) {
        if (auto complete = take(posDetectComplete_)) complete(kPOSTypeNone);
    }
    // The read held for the number ends with the reason the reader gave none.
    if (std::exchange(heldRead_, false)) failCardRead(ksn);
}

void POSAudioManager::didReadCardNo(POSType type, const std::string& cardNo) {
    auto answer = take(getCardNumber_);
    getCardDataStatesChange_ = nullptr;
    if (answer) answer(cardNo, type == kPOSTypeNone);
}

void POSAudioManager::didReadCardData(POSType type, const std::string& cardData,
                                      const std::optional<std::string>& password) {
    if (!getCardDataResult_) return;
    if (type == kPOSTypeNone) {
        finishCardData(cardData, std::nullopt, CardDataEnd::Failed);
    } else if (pinEntry_) {
        // Another card while the PIN of the read's card is asked: neither goes on with the PIN. The reader
        // hears that the first card's read was cancelled, and the read ends with the word.
        withdrawPinEntry();
        if (auto adapter = readerAdapterOf(currentPOSType_)) adapter->stopSwipe();
        posPaySucceed(false, kAnotherCard);
        finishCardData(kAnotherCard, std::nullopt, CardDataEnd::Failed);
    } else if (password) {
        finishCardData(cardData, password, CardDataEnd::Read);
    } else {
        const uint64_t generation = readGeneration_;
        std::weak_ptr<POSAudioManager> self = weakSelf<POSAudioManager>();
        withdrawPinEntry();
        pinEntry_ = PasswordEntryTicket::open(
            [self, generation, cardData](const std::optional<std::string>& typed, bool cancelled) {
                auto manager = self.lock();
                if (!manager || manager->readGeneration_ != generation) return;
                manager->pinEntry_.reset();
                if (cancelled || !typed) {
                    manager->finishCardData(kCancelled, std::nullopt, CardDataEnd::Cancelled);
                } else {
                    manager->finishCardData(cardData, typed, CardDataEnd::Read);
                }
            });
    }
}

void POSAudioManager::finishCardData(const std::string& cardData, const std::optional<std::string>& password,
                                     CardDataEnd end) {
    auto answer = take(getCardDataResult_);
    getCardDataStatesChange_ = nullptr;
    ++readGeneration_;
    if (answer) answer(cardData, password, end);
}
