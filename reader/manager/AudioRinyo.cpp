#include "reader/manager/AudioRinyo.h"

#include <utility>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "protocol/ModelQmOrder.h"
#include "reader/manager/CardInfoString.h"
#include "reader/manager/POSAdapterTable.h"

namespace {

constexpr int kReading = 3;
// The controller answers a stop within 0.3 s; a read held for it waits no longer than this.
constexpr auto kHoldLimit = std::chrono::seconds(1);
constexpr int kCancelled = 1;
constexpr const char* kCancelledText = "取消刷卡成功！";

// The application's controller: the Poseey swipe controller.
class SwiperDriver : public AudioRinyo::Swiper {
public:
    void setSwiperCtrlListener(std::weak_ptr<poseey::SwiperListener> listener) override {
        ctrl_->setSwiperCtrlListener(std::move(listener));
    }
    void setDetectTimeout(int seconds) override { ctrl_->setDetectTimeout(seconds); }
    void startConn() override { ctrl_->startConn(); }
    int startSwipe(const std::string& orderId, const std::string& traceNo) override {
        return ctrl_->startSwipe(orderId, traceNo);
    }
    int getPan() override { return ctrl_->getPan(); }
    void stop() override { ctrl_->stop(); }

private:
    std::shared_ptr<poseey::SwiperCtrl> ctrl_ = fnd::make<poseey::SwiperCtrl>();
};

// The controller's track text is the hex of the reader's record: a zero byte, the big-endian count of the
// bytes that follow, and those bytes. Anything else would reach the server as card data it cannot read.
bool wellFormedTrack(const std::string& hex) {
    if (hex.size() < 6 || hex.size() % 2 != 0 || hex.compare(0, 2, "00") != 0) return false;
    size_t count = 0;
    for (size_t i = 0; i < hex.size(); ++i) {
        const int digit = fnd::hexDigitValue(hex[i]);
        if (digit < 0) return false;
        if (i >= 2 && i < 6) count = count * 16 + size_t(digit);
    }
    return hex.size() == 6 + 2 * count;
}

struct RinyoWorld {
    std::shared_ptr<AudioRinyo::Swiper> swiper;
    AudioRinyo::EventRecorder recorder;
};

}  // namespace

std::shared_ptr<AudioRinyo> AudioRinyo::sharedAudioPosInstance() { return fnd::Shared<AudioRinyo>::instance(); }

void AudioRinyo::useSwiper(std::shared_ptr<Swiper> swiper) {
    fnd::Shared<RinyoWorld>::instance()->swiper = std::move(swiper);
}

void AudioRinyo::setEventRecorder(EventRecorder recorder) {
    fnd::Shared<RinyoWorld>::instance()->recorder = std::move(recorder);
}

void AudioRinyo::install() { POSAdapterTable::setAdapter(5, [] { return sharedAudioPosInstance(); }); }

void AudioRinyo::init() {
    AudioBaseManager::init();
    setCurrentPosType(5);
    posInstance_ = fnd::Shared<RinyoWorld>::instance()->swiper;
    if (!posInstance_) posInstance_ = std::make_shared<SwiperDriver>();
    posInstance_->setSwiperCtrlListener(weakSelf<AudioRinyo>());
    posInstance_->setDetectTimeout(kDetectSeconds);
}

// --- the adapter ---

void AudioRinyo::setListener(const std::shared_ptr<ZkPOSDelegate>& manager) {
    if (manager) {
        posInstance_->setSwiperCtrlListener(weakSelf<AudioRinyo>());
    } else {
        stopSwipe();
        posInstance_->setSwiperCtrlListener({});
    }
    AudioBaseManager::setListener(manager);
}

AudioRinyo::~AudioRinyo() {
    if (detectGuard_) detectGuard_->invalidate();
    if (holdGuard_) holdGuard_->invalidate();
}

void AudioRinyo::getKsn() {
    std::weak_ptr<AudioRinyo> self = weakSelf<AudioRinyo>();
    fnd::RunLoop::main().performAfterDelay(std::chrono::milliseconds(100), [self] {
        auto adapter = self.lock();
        if (!adapter) return;
        if (adapter->detectGuard_) adapter->detectGuard_->invalidate();
        adapter->detectGuard_ = fnd::Timer::schedule(std::chrono::seconds(kDetectSeconds + 1), false, [self](fnd::Timer&) {
            if (auto a = self.lock()) a->detectionNotAnswered();
        });
        adapter->posInstance_->startConn();
    });
}

void AudioRinyo::detectionNotAnswered() {
    detectGuard_.reset();
    didGetKsnFaield("设备号获取失败");
}

void AudioRinyo::getCardNo() {
    if (stopping_) {
        held_ = Read::CardNo;
        return;
    }
    startCardNo();
}

void AudioRinyo::startCardNo() {
    // A reader that is not idle takes no read; without this answer the read would wait for ever.
    if (posInstance_->getPan() != 0) didGetCardNoFaield("设备启动失败");
}

void AudioRinyo::getCardData() {
    if (const auto& recorder = fnd::Shared<RinyoWorld>::instance()->recorder) {
        recorder("rinyo", "0_" + fnd::Bundle::infoValue("CFBundleDisplayName").stringValue());
    }
    if (stopping_) {
        held_ = Read::CardData;
        return;
    }
    startCardData();
}

void AudioRinyo::startCardData() {
    const auto order = ModelQmOrder::shareModelOrder();
    if (posInstance_->startSwipe(order->orderId(), order->transLogo) != 0) didGetCardDataFaield("设备启动失败");
}

// A read started again at once after 取消 finds the controller still ending the cancelled one: it waits for
// the stop's answer (a second at most) and then starts, instead of failing at once as if the reader were gone.
void AudioRinyo::stopSwipe() {
    held_ = Read::None;
    if (swiperState_ == kReading && !stopping_) {
        stopping_ = true;
        std::weak_ptr<AudioRinyo> self = weakSelf<AudioRinyo>();
        if (holdGuard_) holdGuard_->invalidate();
        holdGuard_ = fnd::Timer::schedule(kHoldLimit, false, [self](fnd::Timer&) {
            if (auto adapter = self.lock()) adapter->startHeld();
        });
    }
    posInstance_->stop();
}

void AudioRinyo::startHeld() {
    stopping_ = false;
    if (auto guard = std::exchange(holdGuard_, nullptr)) guard->invalidate();
    switch (std::exchange(held_, Read::None)) {
    case Read::CardNo:
        startCardNo();
        break;
    case Read::CardData:
        startCardData();
        break;
    case Read::None:
        break;
    }
}

// --- controller callbacks ---

void AudioRinyo::onDetectedComplete(int status, const std::string& tsn, const std::string&) {
    if (auto guard = std::exchange(detectGuard_, nullptr)) guard->invalidate();
    if (status == 0) {
        didGetKsn(tsn);
    } else {
        didGetKsnFaield("设备号获取失败");
    }
}

void AudioRinyo::onStatusChange(int state) {
    swiperState_ = state;
    if (state == kReading) {
        didPOSStateTypeChange(POSStateWaitingForCard, "请刷卡");
    } else if (stopping_) {
        // The stop is answered: idle, the held read starts; pulled out (or never detected), it is refused.
        startHeld();
    }
}

void AudioRinyo::onGetTrackInfoComplete(int status, const std::optional<std::string>&,
                                        const std::optional<std::string>& encryptTrack) {
    if (status == 0 && encryptTrack && wellFormedTrack(*encryptTrack)) {
        didGetCardData(CardInfoString::poseeyStripe(*encryptTrack).cardInfo);
    } else if (status == kCancelled) {
        didGetCardDataFaield(kCancelledText);
    } else {
        didGetCardDataFaield("刷卡失败，请重试！");
    }
}

void AudioRinyo::onGetPanComplete(int status, const std::optional<std::string>& pan) {
    if (status == 0) {
        if (pan && pan->size() > 8) {
            didGetCardNo(*pan);
        } else {
            didGetCardNoFaield("卡号数据错误，请重试");
        }
    } else if (status == kCancelled) {
        didGetCardNoFaield(kCancelledText);
    } else {
        didGetCardNoFaield("卡号获取失败，请重试");
    }
}

void AudioRinyo::onTimeout() { didPOSStateTypeChange(POSStateEnded, "超时，请重试"); }
