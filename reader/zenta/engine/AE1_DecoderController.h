#pragma once
// What the audio unit feeds with captured samples: one Manchester decoder, a store of up to three finished
// frames for the engine to read, and the start and end notices of a reply signal.
//
// decodeSignal runs on the audio thread and allocates, locks and blocks nothing; getSignalResult runs on
// an engine thread. The three rotating stores are the hand-over between the two: the unread count and the
// current store number change together in one atomic word, and each store carries a sequence number so a
// frame overwritten while it is being copied is never returned torn.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/foundation/Bytes.h"

namespace zenta {

class AE1_DecoderController;
class AE1_ManchesterRealTimeDecoder;

inline constexpr char kNotif_SignalStart_AE[] = "kNotif_SignalStart_AE";
inline constexpr char kNotif_SignalEnd_AE[] = "kNotif_SignalEnd_AE";

// Receives the notices named above. Called on the audio thread, inside decodeSignal: an implementation must
// return at once without allocating, locking or blocking, and pass the news on to another thread itself.
class AE1_DecoderControllerListener {
public:
    virtual ~AE1_DecoderControllerListener() = default;
    // The receive state went from preamble to data: a reply signal has started.
    virtual void signalStart(AE1_DecoderController&) noexcept {}
    // A finished frame was stored and can be read with getSignalResult.
    virtual void signalEnd(AE1_DecoderController&) noexcept {}
};

class AE1_DecoderController {
public:
    static constexpr int kResultSize = 2000;
    static constexpr int kStoreCount = 3;

    AE1_DecoderController();
    ~AE1_DecoderController();
    AE1_DecoderController(const AE1_DecoderController&) = delete;
    AE1_DecoderController& operator=(const AE1_DecoderController&) = delete;

    // Not owned; must outlive the controller or be replaced before it goes. Set it while no samples flow.
    void setListener(AE1_DecoderControllerListener* listener) { listener_ = listener; }

    // Keeps the value and gives the decoder its integer part. The decoder settings below may be changed
    // while samples flow: they are handed over atomically and take effect at the start of the next block.
    void SetDataRate(double rate);
    double inputDataRate() const { return inputDataRate_.load(std::memory_order_relaxed); }
    void setInputDataRate(double rate) { inputDataRate_.store(rate, std::memory_order_relaxed); }

    void setDecodeMethod_EndDetectBySlience();
    void setDecodeMethod_EndDetectByLength();
    void setBatchMode(int n);
    // The signal heard so far, a frame half received included, is forgotten before the next block is
    // decoded: that block starts a new stream. Frames already stored stay to be read.
    void resetReception() { pendingReset_.store(true, std::memory_order_release); }

    // Feeds every sample, in order. Audio thread.
    void decodeSignal(std::span<const int16_t> samples) noexcept;

    // The oldest frame not read yet, or empty data when there is none.
    fnd::Bytes getSignalResult();

    const char* getAudioDecoderVersion() const;
    const AE1_ManchesterRealTimeDecoder& realtimeDecoder() const { return *realtimeDecoder_; }

private:
    struct Store {
        std::atomic<uint32_t> sequence{0};  // odd while the audio thread rewrites the store
        std::atomic<int> length{0};
        std::array<std::atomic<uint8_t>, kResultSize> data{};
    };

    void applyPendingSettings() noexcept;
    void storeResult() noexcept;
    bool copyStore(int number, fnd::Bytes& out) const;

    // The current store number (0 before the first frame, then 1…3) in the high half, the count of stored
    // frames not yet read in the low half.
    static uint64_t pack(uint32_t current, uint32_t unread) { return uint64_t(current) << 32 | unread; }

    std::unique_ptr<AE1_ManchesterRealTimeDecoder> realtimeDecoder_;
    AE1_DecoderControllerListener* listener_ = nullptr;
    std::array<uint8_t, kResultSize> realtimeDecoderResult_{};
    int realtimeDecoderResultLength_ = 0;
    std::array<Store, kStoreCount> stores_;
    std::atomic<uint64_t> storeState_{0};
    // Frames that overwrote an unread one; reported from the reading side, never from the audio thread.
    std::atomic<uint32_t> overwrites_{0};
    std::atomic<double> inputDataRate_{0.0};
    // Settings waiting for the audio thread; kNoChange (outside the int range) when there is none.
    static constexpr int64_t kNoChange = INT64_MIN;
    std::atomic<int64_t> pendingRate_{kNoChange};
    std::atomic<int64_t> pendingMethod_{kNoChange};
    std::atomic<int64_t> pendingBatch_{kNoChange};
    std::atomic<bool> pendingReset_{false};
    int realTimeDecoderState_Prev_ = 0;
    int realTimeDecoderState_Curr_ = 0;
};

}  // namespace zenta
