#pragma once
// The adapter of the Corva audio-jack readers (types 1, 2 and 3) over the Corva audio driver: it asks for
// the reader number, the card number and the card data, cancels (at the reader too, so that the next card
// serves the next read) and prints, and turns the driver's callbacks into the base class's reports. Callbacks may come on the main thread, the driver's capture
// thread or main-loop timers; each is reported on the thread it came on (the manager moves it to main).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "reader/corva/PadSwiperStateChangedListener.h"
#include "reader/manager/AudioBaseManager.h"

class AudioCorva : public AudioBaseManager, public corva::PadSwiperStateChangedListener {
public:
    // What the adapter uses of the audio driver; the application's is the driver itself, tests script one.
    class Driver {
    public:
        virtual ~Driver() = default;
        virtual void setEventListener(std::weak_ptr<corva::PadSwiperStateChangedListener> listener) = 0;
        virtual void open() = 0;
        // 1 while the route is a headset with microphone.
        virtual int hasHeadset() = 0;
        virtual void MicIn() = 0;
        virtual void setMode(int sendMode, int recvMode) = 0;
        virtual int Request_GetKsn() = 0;
        virtual int Request_GetExtKsn() = 0;
        virtual int Request_GetCardNo(int timeout) = 0;
        virtual int Request_Exit() = 0;
        virtual int startDetector(int ctrlMode, fnd::ByteView random, fnd::ByteView data, int time) = 0;
        virtual int Request_ExtCtrlConOper(int mode, int PINKeyIndex, int DESKeyInex, int MACKeyIndex, int CtrlMode,
                                           fnd::ByteView random, fnd::ByteView cash, fnd::ByteView appendData,
                                           int time) = 0;
        virtual int rmPrint3(const std::vector<std::string>& lines, int pCnt, int pakLen) = 0;
        virtual void StartRec() = 0;
        virtual void StopRec() = 0;
        // What the line carries before the next command has been played is no answer to it.
        virtual void dropReplyInFlight() {}
    };

    static constexpr size_t kOrderBytes = 16;

    // The one adapter of the world; creating it attaches it to the driver and opens the driver.
    static std::shared_ptr<AudioCorva> sharedAudioPosInstance();
    // Makes the next shared instance of this world use the driver (before the instance is first used).
    static void useDriver(std::shared_ptr<Driver> driver);
    // Enters the adapter in the facade's table for types 1, 2 and 3.
    static void install();

    // The 16 order bytes sent with a card read: the order text (two decimal digits and more per character)
    // read as hexadecimal, zero bytes after a short or unreadable text.
    static fnd::Bytes orderBytes(const std::string& orderId);
    // The bytes of a hexadecimal text up to the first pair that is not hexadecimal, at most maxBytes.
    static fnd::Bytes hexPrefix(const std::string& hex, size_t maxBytes);
    // The print lines of a receipt text: split at ",", each line's two format characters kept and control
    // bytes taken out of the rest.
    static std::vector<std::string> printLines(const std::string& text);

    // --- the adapter ---
    void setListener(const std::shared_ptr<ZkPOSDelegate>& manager) override;
    void getKsn() override;
    void getExtKsn() override;
    void getCardNo() override;
    void getCardData() override;
    void stopSwipe() override;
    void dropCardInFlight() override;
    void posPaySucceed(bool approved, const std::string& msg) override;
    using AudioBaseManager::print;
    void print(const std::string& text, int pCnt) override;

    // --- driver callbacks ---
    void onWaitingForCardSwipe() override;
    void onWaitingForCardSwipeForDeZero() override;
    void onTimeout() override;
    void onError(int errorCode, const std::string& ErrorMessage) override;
    void onGetKsnCompleted(const std::string& ksn) override;
    void onDecodeCompleted(const corva::CorvaDecodeResult& result) override;
    void dataArrive(const corva::CorvaReplyRecord* record, int status) override;

protected:
    void init() override;

private:
    void refreshHeadset();
    void reportCardNo(const char* digits, size_t count);

    std::shared_ptr<Driver> driver_;
    std::atomic<bool> isGetCardNo_{false};
    std::atomic<Read> lastRead_{Read::None};
};
