#pragma once
// The Poseey command layer: builds every request as a frame, keeps the send queue (one command on the air,
// a stop may pre-empt it), encodes the head of the queue into samples that AudioIO plays every second
// until the reader answers, and turns recorded audio back into replies: through the calibration decoder
// while the first calibration is pending, else through the demodulator, accepting a reply only when it
// answers the command on the air. Two replies are made here: the stop reply 0.3 s after a stop went out,
// and the swipe-failure reply when card-read audio cannot be decoded. Main thread only.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"
#include "reader/poseey/AudioIO.h"
#include "reader/poseey/PoseeyCmd.h"

namespace poseey {

class AtCmdRspDelegate {
public:
    virtual ~AtCmdRspDelegate() = default;
    virtual void cmdRspDelegate(PoseeyCmd_T rsp) = 0;
};

class AtCmd : public fnd::Object, public AudioReadDelegate {
public:
    static constexpr size_t kPcmSamples = 10240;
    static constexpr size_t kQueueSize = 10;
    static constexpr double kStopSeconds = 0.3;
    static constexpr uint32_t kDecodeBlock = 10240;
    static constexpr uint32_t kCaliBlock = 20480;
    static constexpr uint32_t kRecordRate = 44100;
    // The local replies.
    static constexpr uint8_t kStopReply[6] = {0x5B, 0x00, 0x01, 0xFE, 0x00, 0xA4};
    static constexpr uint8_t kSwipeFailureReply[6] = {0x5B, 0x00, 0x02, 0x03, 0xFE, 0xA5};

    static std::shared_ptr<AtCmd> getAtCmd();

    void initAtCmd();
    void startAudioCalibrate();
    uint8_t getCmdHead() const { return kCmdHead; }
    uint8_t plusSerial();
    uint32_t getPoseeyCmdCount() const { return poseeyCmdCount; }

    // Builders: each builds one frame, offers it to the queue and returns it. A frame whose `len` would
    // exceed 64 (its signal would not fit the sample buffer) is neither built nor queued: the result is
    // all zero.
    PoseeyCmd_T audioLevelCmd(int level);
    PoseeyCmd_T getPoseeyStatusCmd();
    PoseeyCmd_T desMsrCmd(uint8_t b);
    PoseeyCmd_T msrBeginCmd(uint8_t mode, fnd::ByteView orderId, size_t len);
    PoseeyCmd_T getPanCmd();
    PoseeyCmd_T encryptDataCmd(uint8_t type, uint8_t index, fnd::ByteView data, size_t len);
    PoseeyCmd_T updateRecordCmd(uint8_t count, const PSAMRecord_T* recordList);
    PoseeyCmd_T updateTKeyCmd(fnd::ByteView key, fnd::ByteView inKey);
    PoseeyCmd_T generateTKeyCmd(fnd::ByteView psamNo, size_t len);
    PoseeyCmd_T sendPsamCmd(uint8_t cla, uint8_t ins, uint8_t p1, uint8_t p2, uint8_t lc, uint8_t le, fnd::ByteView data);
    PoseeyCmd_T devicePowerOffCmd();
    PoseeyCmd_T setPoseeyIDCmd(fnd::ByteView id, size_t len);
    PoseeyCmd_T getPoseeyIDCmd();
    PoseeyCmd_T getRsaPublicKeyCmd(uint8_t b);
    PoseeyCmd_T initialCmd(fnd::ByteView data, size_t len);
    PoseeyCmd_T confirmRecvCmd();
    PoseeyCmd_T stopSwiper();
    PoseeyCmd_T cancelCmd();

    void done(const PoseeyCmd_T& cmd);
    void execCmd();
    void execNextCmd();
    void cmdListRemove();
    void clearAllCmd();
    // The stop timer.
    void stopResend(fnd::Timer& timer);
    void readComplete(const int16_t* samples, unsigned long count) override;
    void parseAtCmd(const uint8_t* bytes, size_t len);
    void close();
    // Diagnostics: appends samples to "PcmRecord.pcm" in Documents.
    void writePcmFile(const int16_t* samples, size_t count);

    std::shared_ptr<AudioIO> mIO;
    std::weak_ptr<AtCmdRspDelegate> cmdRspDelegate;
    std::atomic<bool> isFirstCali{true};

    // Observers for tests and diagnostics.
    const PoseeyCmd_T& entry(size_t i) const { return poseeyCmdList[i]; }
    uint8_t serialNo() const { return serialNo_; }
    std::span<const int16_t> pcm() const { return {pcm_.data(), pcmLen}; }
    int readFrequency = 8000;
    // Diagnostics switch: recorded blocks are also appended to "PcmRecord.pcm". Off.
    bool dumpPcm = false;

    ~AtCmd() override;

protected:
    void init() override { initAtCmd(); }

private:
    template <class Fill>
    PoseeyCmd_T build(size_t len, Fill fill);
    void deliver(const PoseeyCmd_T& rsp);

    std::vector<int16_t> pcm_;
    uint16_t pcmLen = 0;
    uint8_t serialNo_ = 0;
    uint32_t poseeyCmdCount = 0;
    std::array<PoseeyCmd_T, kQueueSize> poseeyCmdList{};
    uint8_t stopSerial_ = 0;  // the stop whose timer fires
};

}  // namespace poseey
