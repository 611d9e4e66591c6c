#pragma once
// The Poseey reader's device control: watches the headset route for the reader being plugged in and
// pulled out (saving, setting and restoring the output volume), detects the reader with an audio-level
// request guarded by a detect timer and a 3 s volume re-adaptation, remembers the volume index in
// "poseey.ini", issues the reader's requests through AtCmd and decodes each reply into a call on one of
// eleven single-purpose delegates. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/device/AudioSession.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "reader/poseey/AtCmd.h"

namespace poseey {

class BootDelegate {
public:
    virtual ~BootDelegate() = default;
    // psamNo is empty when the result carries no PSAM number.
    virtual void bootCallback(uint8_t status, fnd::ByteView psamNo, uint8_t battery, const std::string& softVersion,
                              const std::string& hardwareVersion) = 0;
};
class GetPanDelegate {
public:
    virtual ~GetPanDelegate() = default;
    virtual void getPanCallback(uint8_t status, const uint8_t* pan, uint8_t panLen) = 0;
};
class DesMsrDelegate {
public:
    virtual ~DesMsrDelegate() = default;
    virtual void desMsrCallback(uint8_t status, int track2Len, int track3Len, const uint8_t* expiryDate,
                                const uint8_t* maskedPan, const uint8_t* trackRandom, const uint8_t* macRandom,
                                const uint8_t* mac, const uint8_t* encrypTracks, int encrypTracksLen) = 0;
};
class GetMsrDelegate {
public:
    virtual ~GetMsrDelegate() = default;
    virtual void getMsrCallback(uint8_t status, const uint8_t* track2, int track2Len, const uint8_t* track3,
                                int track3Len) = 0;
};
class CancelCmdDelegate {
public:
    virtual ~CancelCmdDelegate() = default;
    virtual void cancelCmdCallback(uint8_t status) = 0;
};
class DesPinDelegate {
public:
    virtual ~DesPinDelegate() = default;
    virtual void desPinCallback(uint8_t status, const uint8_t* data, uint8_t dataLen) = 0;
};
class InitialDelegate {
public:
    virtual ~InitialDelegate() = default;
    virtual void initialCallback(uint8_t status) = 0;
};
class CalMacDelegate {
public:
    virtual ~CalMacDelegate() = default;
    virtual void calMacCallback(uint8_t status, const uint8_t* data, int dataLen) = 0;
};
class PowerOffDelegate {
public:
    virtual ~PowerOffDelegate() = default;
    virtual void powerOffCallback(uint8_t status) = 0;
};
class PoseeyPluggedDelegate {
public:
    virtual ~PoseeyPluggedDelegate() = default;
    virtual void poseeyPluggedCallback() = 0;
};
class PoseeyUnpluggedDelegate {
public:
    virtual ~PoseeyUnpluggedDelegate() = default;
    virtual void poseeyUnpluggedCallback() = 0;
};

class PoseeyCtrl : public fnd::Object, public AtCmdRspDelegate {
public:
    static constexpr int kVolumeSteps = 13;
    static constexpr std::array<int, kVolumeSteps> recvAutoAdapterVolume = {25, 20, 16, 12, 10, 8, 7, 6, 5, 4, 3, 2, 1};
    static constexpr double kAutoAdapterSeconds = 3.0;
    static constexpr float kReaderVolume = 0.8f;
    static constexpr const char* kIniName = "poseey.ini";
    // The status reported when the PIN cannot be encrypted under the reader's public key.
    static constexpr uint8_t kRsaFailure = 0xFF;

    static std::shared_ptr<PoseeyCtrl> getPoseeyCtrl();

    void initPoseeyCtrl();

    // Requests: each does nothing unless a reader is plugged in and the command queue is empty. The card
    // requests say whether they were sent.
    bool checkExecAble() const;
    void audioLevelRequest(int level);
    void getPSAMInfoRequest();
    bool getDesMsrRequest(fnd::ByteView data, size_t dataLen);
    bool getPanRequest();
    void desMsrRequest();
    void desPinRequest(fnd::ByteView data, size_t dataLen);
    void calMacRequest(fnd::ByteView data, size_t macLen);
    void initialRequest(fnd::ByteView data, size_t dataLen);
    void powerOffRequest();
    void getRsaPublicKeyRequest();
    void desPinRequestSecurity(fnd::ByteView data, size_t dataLen);
    // Needs only a plugged reader: drops the command on the air and sends a stop.
    void cancelMsrRequest();

    void startConn();
    // For a worker thread: runs bootRequestMainThread on the main thread and waits for it.
    void bootRequestTask();
    void bootRequestMainThread();
    void restart();
    void close();
    void mediaInit();
    std::string currentRoute() const;
    void startDetectedTimer();
    void stopDetectedTimer();
    void TimerForDetected(fnd::Timer& timer);
    void startAutoAdapter();
    void TimerForAutoAdapter(fnd::Timer& timer);
    void readAutoAdapter();
    void audioRouteChangeListenerCallback(const dev::SessionEvent& event);
    void cmdRspDelegate(PoseeyCmd_T rsp) override;
    // Encrypts data under the reader's RSA key: produces no output and returns 0.
    int rsaPublicEncry(fnd::ByteView modulus, fnd::ByteView exponent, fnd::ByteView data, uint8_t* output);

    // Two upper-case hexadecimal characters per byte, high nibble first.
    static std::string Split(fnd::ByteView bytes);

    bool getPoseeyFlag() const { return poseeyFlag; }
    void setPoseeyFlag(bool flag) { poseeyFlag = flag; }
    float getMusicVolume() const { return musicVolume; }
    void setMusicVolume(float volume) { musicVolume = volume; }
    const uint8_t* getPinDesBefore() const { return pinDesBefore.data(); }
    void setPinDesBefore(const uint8_t* pin) { std::copy_n(pin, pinDesBefore.size(), pinDesBefore.begin()); }
    int recvAutoAdapterVolumeIndex() const { return volumeIndex; }
    int detectTimeout = 15;
    int msrType = 2;
    uint8_t desDataType = 0;

    std::shared_ptr<AtCmd> mAtCmd;
    std::weak_ptr<BootDelegate> bootDelegate;
    std::weak_ptr<GetPanDelegate> getPanDelegate;
    std::weak_ptr<DesMsrDelegate> desMsrDelegate;
    std::weak_ptr<GetMsrDelegate> getMsrDelegate;
    std::weak_ptr<CancelCmdDelegate> cancelCmdDelegate;
    std::weak_ptr<DesPinDelegate> desPinDelegate;
    std::weak_ptr<InitialDelegate> initialDelegate;
    std::weak_ptr<CalMacDelegate> calMacDelegate;
    std::weak_ptr<PowerOffDelegate> powerOffDelegate;
    std::weak_ptr<PoseeyPluggedDelegate> poseeyPluggedDelegate;
    std::weak_ptr<PoseeyUnpluggedDelegate> poseeyUnpluggedDelegate;

    // Observers for tests and diagnostics.
    bool autoAdapting() const { return autoAdapterFlag; }
    bool detecting() const { return detectTimer_ != nullptr; }
    static std::string iniPath();

    ~PoseeyCtrl() override;

protected:
    void init() override { initPoseeyCtrl(); }

private:
    void plugged(bool setVolume);
    void writeAutoAdapter();

    bool poseeyFlag = false;
    float musicVolume = 0;
    std::array<uint8_t, 8> pinDesBefore{};
    bool autoAdapterFlag = false;
    int volumeIndex = 0;
    std::shared_ptr<fnd::Timer> autoAdapterTimer_;
    std::shared_ptr<fnd::Timer> detectTimer_;
};

}  // namespace poseey
