#include "reader/manager/AudioZENTA.h"

#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Text.h"
#include "protocol/ModelQmOrder.h"
#include "reader/manager/CardInfoString.h"
#include "reader/manager/POSAdapterTable.h"
#include "reader/manager/ZentaReadTexts.h"

namespace {

constexpr const char* kNoCardNumberRead = "30303030303030303030303030303030";
constexpr const char* kTimeout = "超时，请重试";
constexpr const char* kParseError = "数据解析出错";
constexpr size_t kKsnLength = 20;

// The application's controller: the shared PadSwiper controller.
class PadSwiperDriver : public AudioZENTA::Swiper {
public:
    void setDelegate(std::weak_ptr<zenta::PadSwiperControllerDelegate> delegate) override {
        swiper_->setDelegate(std::move(delegate));
    }
    void getPadSwiperKsn() override { swiper_->getPadSwiperKsn(); }
    void startPadSwiper(const std::string& orderHex, const std::string& randomHex) override {
        swiper_->startPadSwiper(std::optional<std::string>(orderHex), randomHex);
    }
    void stopPadSwiper() override { swiper_->stopPadSwiper(); }
    void isDeviceHere() override { swiper_->isDeviceHere(); }
    int getPadSwiperControllerState() override { return swiper_->getPadSwiperControllerState(); }
    void startAudio() override { swiper_->startAudio(); }
    void stopAudio() override { swiper_->stopAudio(); }

private:
    std::shared_ptr<zenta::PadSwiperController> swiper_ = zenta::PadSwiperController::sharedController();
};

struct ZentaSwipeWorld {
    std::shared_ptr<AudioZENTA::Swiper> swiper;
};

const char* decodeErrorText(int code) {
    switch (code) {
    case 0:
        return "刷卡失败";
    case 1:
        return "CRC校验出错";
    case 2:
        return "指令出错";
    case 3:
    case 4:
    case 5:
        return "磁道解析出错";
    default:
        return kParseError;
    }
}

}  // namespace

std::shared_ptr<AudioZENTA> AudioZENTA::sharedAudioPosInstance() { return fnd::Shared<AudioZENTA>::instance(); }

void AudioZENTA::useSwiper(std::shared_ptr<Swiper> swiper) {
    fnd::Shared<ZentaSwipeWorld>::instance()->swiper = std::move(swiper);
}

void AudioZENTA::install() { POSAdapterTable::setAdapter(4, [] { return sharedAudioPosInstance(); }); }

void AudioZENTA::init() {
    AudioBaseManager::init();
    setCurrentPosType(4);
    swiper_ = fnd::Shared<ZentaSwipeWorld>::instance()->swiper;
    if (!swiper_) swiper_ = std::make_shared<PadSwiperDriver>();
    swiper_->setDelegate(weakSelf<AudioZENTA>());
}

// --- the adapter ---

void AudioZENTA::setListener(const std::shared_ptr<ZkPOSDelegate>& manager) {
    if (!manager) read_ = Read::None;
    swiper_->setDelegate(manager ? weakSelf<AudioZENTA>() : std::weak_ptr<AudioZENTA>());
    if (!manager) {
        swiper_->stopAudio();
        audioReleased_ = true;
    } else if (std::exchange(audioReleased_, false)) {
        swiper_->startAudio();
    }
    AudioBaseManager::setListener(manager);
}

void AudioZENTA::getKsn() {
    stopProbe();
    read_ = Read::Ksn;
    swiper_->getPadSwiperKsn();
}

void AudioZENTA::getCardNo() {
    stopProbe();
    beforeItsWait_ = std::exchange(cardInFlightDropped_, false);
    read_ = Read::CardNo;
    isGetCardNo_ = true;
    swiper_->startPadSwiper(kNoCardNumberRead, "000000");
}

void AudioZENTA::getCardData() {
    probing_ = false;
    stopController();
    beforeItsWait_ = std::exchange(cardInFlightDropped_, false);
    read_ = Read::CardData;
    isGetCardNo_ = false;
    const auto order = ModelQmOrder::shareModelOrder();
    swiper_->startPadSwiper(ReaderOrderID(order->orderId()), order->transLogo);
}

// The swipe reader has no command that cancels: it waits for its card until it hears its next command. A card
// read given up is ended at the reader with the lightest command it answers, the presence probe; left waiting
// there, the read would take the next card swiped and answer a phone that no longer listens, and the next
// read would wait for a card that is gone.
void AudioZENTA::stopSwipe() {
    const bool cardRead = read_ == Read::CardNo || read_ == Read::CardData;
    read_ = Read::None;
    stopController();
    if (!cardRead) return;
    probing_ = true;
    swiper_->isDeviceHere();
}

// The swiper sends a card's data as it is swiped: one swiped in the instant the person cancels is on the line
// after the read has ended and may reach the next read before the reader has heard that read's command. Such
// data go with the read cancelled (the card may be another person's): the next read drops them and asks the
// reader again.
void AudioZENTA::dropCardInFlight() {
    cardInFlightDropped_ = true;
    beforeItsWait_ = false;
}

void AudioZENTA::stopProbe() {
    // A command asked while the probe waits for its answer would be refused as the controller is busy.
    if (std::exchange(probing_, false)) stopController();
}

void AudioZENTA::stopController() {
    if (swiper_->getPadSwiperControllerState() != zenta::PadSwiperControllerState_Idle) ownInterruption_ = true;
    swiper_->stopPadSwiper();
}

void AudioZENTA::endOpen(const std::string& cardReadText, const std::string& ksnText) {
    const Read read = std::exchange(read_, Read::None);
    if (read == Read::Ksn) {
        didGetKsnFaield(ksnText);
    } else if (read != Read::None) {
        didPOSStateTypeChange(POSStateEnded, cardReadText);
    }
}

// --- controller callbacks ---

void AudioZENTA::onGetKsnCompleted(const std::string& ksn) {
    if (read_ != Read::Ksn) return;
    read_ = Read::None;
    if (ksn.size() < kKsnLength || fnd::text::utf16Length(ksn) != ksn.size()) return didGetKsnFaield(zentaread::kFetchFailed);
    didGetKsn(ksn.substr(4, 16));
}

void AudioZENTA::onWaitingForCardSwipe() {
    beforeItsWait_ = false;
    if (read_ == Read::CardNo || read_ == Read::CardData) didPOSStateTypeChange(POSStateWaitingForCard, "请刷卡");
}

void AudioZENTA::onDecodeCompleted(const fnd::Dictionary& decodeData) {
    if (read_ != Read::CardNo && read_ != Read::CardData) return;
    if (std::exchange(beforeItsWait_, false)) {
        fnd::Log::info("reader", "a card swiped for the read the person cancelled is dropped; the read starts again");
        if (isGetCardNo_) {
            getCardNo();
        } else {
            getCardData();
        }
        return;
    }
    if (isGetCardNo_) {
        read_ = Read::None;
        const std::string pan = zentaread::textOf(decodeData, "maskedPAN");
        if (fnd::text::utf16Length(pan) < 9) return didGetCardNoFaield(zentaread::kBadCardNumber);
        return didGetCardNo(pan);
    }
    // A swipe without card data would reach the server as the marker alone.
    const auto card = CardInfoString::zentaStripe(4, decodeData);
    if (!card || card->cardInfo.size() <= 2) return endOpen(kParseError, kParseError);
    read_ = Read::None;
    didGetCardData(card->cardInfo);
}

void AudioZENTA::onInterrupted() {
    if (std::exchange(ownInterruption_, false)) return;
    endOpen("中断，已取消", zentaread::kFetchFailed);
}

void AudioZENTA::onTimeout() { endOpen(kTimeout, zentaread::kFetchFailed); }

void AudioZENTA::onDecodeError(int decodeError) {
    endOpen(decodeErrorText(decodeError), zentaread::kFetchFailed);
}

void AudioZENTA::onError(int errorCode, const std::string&) {
    if (errorCode == -3) {
        // The reader number failed, whatever was open.
        if (read_ == Read::Ksn) read_ = Read::None;
        return didGetKsnFaield(zentaread::kFetchFailed);
    }
    const bool open = read_ != Read::None;
    endOpen(kTimeout, zentaread::kFetchFailed);
    if (open) stopController();
}

void AudioZENTA::onIllegalStateError() {
    const bool open = read_ != Read::None;
    endOpen(kTimeout, zentaread::kFetchFailed);
    if (open) stopController();
}
