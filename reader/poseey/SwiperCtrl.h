#pragma once
// The application's interface to the Poseey reader: detects it (KSN, battery, versions), reads a card
// number or an encrypted swipe for an order, and stops a read, keeping a small state machine and a swipe
// time-out and turning the device control's callbacks into text results for its listener. Main thread only.
//
// States: 0 no reader known, 1 plugged in, 2 detected and idle, 3 card request in progress.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "reader/poseey/PoseeyCtrl.h"

namespace poseey {

// Status values are the reader's status bytes (0 success); texts are absent where a result has none.
class SwiperListener {
public:
    virtual ~SwiperListener() = default;
    virtual void onPlugged() {}
    virtual void onUnplugged() {}
    virtual void onDetectedComplete(int /*status*/, const std::string& /*tsn*/, const std::string& /*battery*/) {}
    virtual void onGetTrackInfoComplete(int /*status*/, const std::optional<std::string>& /*pan*/,
                                        const std::optional<std::string>& /*encryptTrack*/) {}
    virtual void onGetPanComplete(int /*status*/, const std::optional<std::string>& /*pan*/) {}
    virtual void onStatusChange(int /*state*/) {}
    virtual void onEncryptPinComplete(int /*status*/, const std::optional<std::string>& /*random*/,
                                      const std::optional<std::string>& /*encryptPin*/) {}
    virtual void onInitialComplete(int /*result*/) {}
    virtual void onTimeout() {}
};

class SwiperCtrl : public fnd::Object,
                   public PoseeyPluggedDelegate,
                   public PoseeyUnpluggedDelegate,
                   public BootDelegate,
                   public GetPanDelegate,
                   public DesMsrDelegate,
                   public GetMsrDelegate,
                   public DesPinDelegate,
                   public InitialDelegate,
                   public CancelCmdDelegate {
public:
    static constexpr int kSwipeFailedNoData = 20;

    void setSwiperCtrlListener(std::weak_ptr<SwiperListener> listener);
    void setDetectTimeout(int seconds);
    void setTimeout(int seconds) { swiperTimeout = seconds; }
    void startConn();
    // 0 started, -1 refused (not in state 2).
    int startSwipe(const std::string& orderId, const std::string& traceNo);
    int getPan();
    void stop();
    int getSwiperState() const { return state; }
    bool isDetected() const { return isPoseeyPlugged; }
    std::optional<std::string> getKsn() const;
    std::optional<std::string> getBattery() const;
    int getHwVersion() const { return state != 0 ? hwVer : -1; }
    int getSfVersion() const { return state != 0 ? sfVer : -1; }
    void releaseSwiper();
    static std::string getErrMsg(int code);

    // Reads `count` hexadecimal characters in pairs into count / 2 bytes; -1 at the first character that
    // is not a hexadecimal digit (the bytes before it stay written), else 0.
    static int str2hex(const std::string& text, uint8_t* output, size_t count);

    // The record behind a successful swipe's encryptTrack text.
    struct TrackFields {
        int track2Len = 0;
        int track3Len = 0;
        fnd::ByteView expiryDate;   // 2 bytes
        fnd::ByteView maskedPan;    // the characters before the first zero, at most 20
        fnd::ByteView trackRandom;  // 4 bytes
        fnd::ByteView macRandom;    // 4 bytes
        fnd::ByteView mac;          // 4 bytes
        fnd::ByteView encrypTracks;
        fnd::ByteView ksn;          // 8 bytes
    };
    static fnd::Bytes trackRecord(const TrackFields& fields);

    // Device control callbacks.
    void poseeyPluggedCallback() override;
    void poseeyUnpluggedCallback() override;
    void bootCallback(uint8_t status, fnd::ByteView psamNo, uint8_t battery, const std::string& softVersion,
                      const std::string& hardwareVersion) override;
    void getPanCallback(uint8_t status, const uint8_t* pan, uint8_t panLen) override;
    void desMsrCallback(uint8_t status, int track2Len, int track3Len, const uint8_t* expiryDate,
                        const uint8_t* maskedPan, const uint8_t* trackRandom, const uint8_t* macRandom,
                        const uint8_t* mac, const uint8_t* encrypTracks, int encrypTracksLen) override;
    void getMsrCallback(uint8_t, const uint8_t*, int, const uint8_t*, int) override {}
    void desPinCallback(uint8_t status, const uint8_t* data, uint8_t dataLen) override;
    void initialCallback(uint8_t status) override;
    void cancelCmdCallback(uint8_t status) override;

    void msrTimeout(fnd::Timer& timer);
    bool timerRunning() const { return msrTimer_ != nullptr; }

    ~SwiperCtrl() override;

protected:
    void init() override;

private:
    void setState(int newState);
    void startMsrTimer();
    void stopMsrTimer();
    int refused();
    template <class F>
    void tell(F&& f) {
        if (auto l = swiperCtrlListener.lock()) f(*l);
    }

    std::shared_ptr<PoseeyCtrl> poseey;
    bool isPoseeyPlugged = false;
    int state = 0;
    int swiperTimeout = 30;
    bool isTimeout = false;
    std::weak_ptr<SwiperListener> swiperCtrlListener;
    std::array<char, 17> ksn{};
    uint8_t iBattery = 0;
    int hwVer = 0;
    int sfVer = 0;
    std::shared_ptr<fnd::Timer> msrTimer_;
};

}  // namespace poseey
