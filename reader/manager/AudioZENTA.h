#pragma once
// The adapter of the ZENTA audio-jack swipe reader (type 4) over its PadSwiper controller: it detects the
// reader (its number) and reads a card number or the stripe data of the current order, which go up without
// PIN (the manager asks for it on the phone). Every operation ends at most once: a detection or read that
// the controller leaves open is failed ("获取失败" for the reader number, state 2 "超时，请重试" for a card
// read) and the controller stopped; later reports of an ended read say nothing.
#include <memory>
#include <optional>
#include <string>

#include "reader/manager/AudioBaseManager.h"
#include "reader/zenta/padswiper/PadSwiperController.h"

class AudioZENTA : public AudioBaseManager, public zenta::PadSwiperControllerDelegate {
public:
    // What the adapter uses of the PadSwiper controller; the application's is the shared controller, tests
    // record the calls and fire callbacks themselves.
    class Swiper {
    public:
        virtual ~Swiper() = default;
        virtual void setDelegate(std::weak_ptr<zenta::PadSwiperControllerDelegate> delegate) = 0;
        virtual void getPadSwiperKsn() = 0;
        virtual void startPadSwiper(const std::string& orderHex, const std::string& randomHex) = 0;
        virtual void stopPadSwiper() = 0;
        // The presence probe: the reader's firmware-version command, whose answer and silence the controller
        // keeps to itself.
        virtual void isDeviceHere() = 0;
        // 0 idle; a controller that is not idle reports onInterrupted when stopped.
        virtual int getPadSwiperControllerState() = 0;
        virtual void startAudio() = 0;
        virtual void stopAudio() = 0;
    };

    static std::shared_ptr<AudioZENTA> sharedAudioPosInstance();
    // Makes the next shared instance of this world use the controller (before the instance is first used).
    static void useSwiper(std::shared_ptr<Swiper> swiper);
    // Enters the adapter in the facade's table for type 4.
    static void install();

    // --- the adapter ---
    // Detaching stops the controller's audio, so that the next jack reader's library has the jack to itself;
    // attaching again starts it again.
    void setListener(const std::shared_ptr<ZkPOSDelegate>& manager) override;
    void getKsn() override;
    void getCardNo() override;
    // Stops a running swipe first; the interruption that stop reports is the adapter's own and says nothing.
    void getCardData() override;
    // Stops the controller; a card read given up is ended at the reader too, by the next command it hears.
    void stopSwipe() override;
    void dropCardInFlight() override;

    // --- controller callbacks ---
    void onGetKsnCompleted(const std::string& ksn) override;
    void onWaitingForCardSwipe() override;
    void onDecodeCompleted(const fnd::Dictionary& decodeData) override;
    void onInterrupted() override;
    void onTimeout() override;
    void onDecodeError(int decodeError) override;
    void onError(int errorCode, const std::string& message) override;
    void onIllegalStateError() override;

    Swiper& swiper() { return *swiper_; }

protected:
    void init() override;

private:
    // Stops the controller; an interruption it will report is swallowed.
    void stopController();
    // Stops the probe of a read given up, if it may still be waiting.
    void stopProbe();
    // Ends the open read: a detection with a failure report, a card read with state 2; nothing when none is open.
    void endOpen(const std::string& cardReadText, const std::string& ksnText);

    std::shared_ptr<Swiper> swiper_;
    Read read_ = Read::None;
    bool isGetCardNo_ = false;
    bool ownInterruption_ = false;
    bool audioReleased_ = false;
    // The probe that ended a card read given up may still wait for its answer.
    bool probing_ = false;
    // The person cancelled the last card read: a card that reaches the next read before the reader has said
    // it waits for one was swiped for the read cancelled.
    bool cardInFlightDropped_ = false;
    // The open card read has not heard its reader wait for the card yet, and a card then is the cancelled read's.
    bool beforeItsWait_ = false;
};
