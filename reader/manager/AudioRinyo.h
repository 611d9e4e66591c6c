#pragma once
// The adapter of the Poseey audio-jack swipe reader (type 5) over its swipe controller: it detects the
// reader (its number), reads the card number or the encrypted tracks for the current order, and cancels,
// turning the controller's callbacks into the base class's reports. The card data goes up without PIN.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "reader/manager/AudioBaseManager.h"
#include "reader/poseey/SwiperCtrl.h"

class AudioRinyo : public AudioBaseManager, public poseey::SwiperListener {
public:
    // What the adapter uses of the swipe controller; the application's is the controller itself, tests
    // script one.
    class Swiper {
    public:
        virtual ~Swiper() = default;
        virtual void setSwiperCtrlListener(std::weak_ptr<poseey::SwiperListener> listener) = 0;
        virtual void setDetectTimeout(int seconds) = 0;
        virtual void startConn() = 0;
        // 0 started, else refused.
        virtual int startSwipe(const std::string& orderId, const std::string& traceNo) = 0;
        virtual int getPan() = 0;
        virtual void stop() = 0;
    };
    // The analytics service's custom event (name, label).
    using EventRecorder = std::function<void(const std::string& name, const std::string& label)>;

    static constexpr int kDetectSeconds = 6;

    // The one adapter of the world, listening to its own controller.
    static std::shared_ptr<AudioRinyo> sharedAudioPosInstance();
    // Makes the next shared instance of this world use the controller (before the instance is first used).
    static void useSwiper(std::shared_ptr<Swiper> swiper);
    // Where the card-data reads are counted; per world.
    static void setEventRecorder(EventRecorder recorder);
    // Enters the adapter in the facade's table for type 5.
    static void install();

    // --- the adapter ---
    // Detaching stops a running read first.
    void setListener(const std::shared_ptr<ZkPOSDelegate>& manager) override;
    // Starts the detection 0.1 s later on the main run loop.
    void getKsn() override;
    void getCardNo() override;
    void getCardData() override;
    void stopSwipe() override;

    // --- controller callbacks ---
    void onDetectedComplete(int status, const std::string& tsn, const std::string& battery) override;
    void onStatusChange(int state) override;
    void onGetTrackInfoComplete(int status, const std::optional<std::string>& pan,
                                const std::optional<std::string>& encryptTrack) override;
    void onGetPanComplete(int status, const std::optional<std::string>& pan) override;
    void onTimeout() override;

    Swiper& posInstance() { return *posInstance_; }

    ~AudioRinyo() override;

protected:
    void init() override;

private:
    enum class Read { None, CardNo, CardData };
    void detectionNotAnswered();
    void startCardNo();
    void startCardData();
    // Starts the read held while the controller ended the one cancelled before it.
    void startHeld();

    std::shared_ptr<Swiper> posInstance_;
    // The controller's last state, and whether it is still ending a read cancelled while it was reading (it
    // refuses a new read until the stop is answered, within 0.3 s). A read asked meanwhile is held, not refused.
    int swiperState_ = 0;
    bool stopping_ = false;
    Read held_ = Read::None;
    std::shared_ptr<fnd::Timer> holdGuard_;
    // The controller answers a detection within its time-out, except after an audio-level reply too short to
    // name the reader, which ends it without a word; this fails it a second after that time-out instead.
    std::shared_ptr<fnd::Timer> detectGuard_;
};
