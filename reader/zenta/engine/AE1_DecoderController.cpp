/*
 * Passes settings and finished frames between the audio thread, which decodes samples, and the
 * threads that configure and read. A setter leaves its value in an atomic slot, and decodeSignal
 * empties the slots before the first sample of a block, so after construction the decoder is
 * changed from decodeSignal alone. When the decoder reports a frame, storeResult copies it into
 * the next store, raises the unread count and then notifies the listener. getSignalResult finds
 * the oldest unread store, copies it and lowers the count, starting over if a new frame came in
 * between.
 */
#include "reader/zenta/engine/AE1_DecoderController.h"

#include <cmath>

#include "platform/foundation/Log.h"
#include "reader/zenta/engine/AE1_ManchesterRealTimeDecoder.h"

namespace zenta {
namespace {

constexpr char kLogTag[] = "AE";

// Integer part of a rate; values outside the int range (and NaN) saturate instead of being undefined.
int rateToInt(double rate) {
    // NaN alone differs from itself; it would slip past both range tests below and reach the cast.
    if (!(rate == rate)) return 0;
    if (rate >= 2147483647.0) return 2147483647;
    if (rate <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(rate);
}

// Stores are numbered from 1, and 0 means nothing was stored yet: 0 gives 1, 1 gives 2, 2 gives 3,
// and 3 wraps to 1.
uint32_t nextStore(uint32_t current) { return current == 0 || current == 3 ? 1 : current + 1; }

}  // namespace

AE1_DecoderController::AE1_DecoderController() : realtimeDecoder_(std::make_unique<AE1_ManchesterRealTimeDecoder>()) {
    realtimeDecoder_->SetEndDetectingMethod(AE1_EndDetectingMethod_ByLength);
}

AE1_DecoderController::~AE1_DecoderController() = default;

void AE1_DecoderController::SetDataRate(double rate) {
    inputDataRate_.store(rate, std::memory_order_relaxed);
    // A rate of 4000.7 reaches the decoder as 4000. Two calls before the next block leave just the
    // later value.
    pendingRate_.store(rateToInt(rate), std::memory_order_release);
}

void AE1_DecoderController::setDecodeMethod_EndDetectBySlience() {
    pendingMethod_.store(AE1_EndDetectingMethod_BySilence, std::memory_order_release);
}

void AE1_DecoderController::setDecodeMethod_EndDetectByLength() {
    pendingMethod_.store(AE1_EndDetectingMethod_ByLength, std::memory_order_release);
}

void AE1_DecoderController::setBatchMode(int n) {
    pendingBatch_.store(n, std::memory_order_release);
}

const char* AE1_DecoderController::getAudioDecoderVersion() const { return realtimeDecoder_->getVersion(); }

void AE1_DecoderController::applyPendingSettings() noexcept {
    // The reset comes first and leaves rate, end method and batch mode alone, so settings queued
    // along with it still apply to the new stream. Each exchange also empties its slot, so a value
    // is applied once.
    if (pendingReset_.exchange(false, std::memory_order_acquire)) {
        realtimeDecoder_->resetReception();
        realTimeDecoderState_Prev_ = realTimeDecoderState_Curr_ = AE1_ManchesterState_Idle;
    }
    if (int64_t rate = pendingRate_.exchange(kNoChange, std::memory_order_acquire); rate != kNoChange)
        realtimeDecoder_->SetDataRate(int(rate));
    if (int64_t method = pendingMethod_.exchange(kNoChange, std::memory_order_acquire); method != kNoChange)
        realtimeDecoder_->SetEndDetectingMethod(unsigned(method));
    if (int64_t batch = pendingBatch_.exchange(kNoChange, std::memory_order_acquire); batch != kNoChange)
        realtimeDecoder_->startBatchMode(int(batch));
}

void AE1_DecoderController::decodeSignal(std::span<const int16_t> samples) noexcept {
    applyPendingSettings();
    auto& decoder = *realtimeDecoder_;
    for (int16_t sample : samples) {
        // InputSample keeps returning 1 until GetPacket clears the ready flag. storeResult calls
        // it at once, so one frame is not stored again on the next sample.
        if (decoder.InputSample(sample) == 1) storeResult();
        realTimeDecoderState_Curr_ = decoder.GetState();
        if (realTimeDecoderState_Prev_ == AE1_ManchesterState_Preamble &&
            realTimeDecoderState_Curr_ == AE1_ManchesterState_Data && listener_ != nullptr)
            listener_->signalStart(*this);
        realTimeDecoderState_Prev_ = realTimeDecoderState_Curr_;
    }
}

void AE1_DecoderController::storeResult() noexcept {
    // In silence mode the decoder can finish a frame of up to 2047 bytes; whatever lies beyond
    // kResultSize is cut off here.
    realtimeDecoderResultLength_ = realtimeDecoder_->GetPacket(realtimeDecoderResult_.data(), kResultSize);

    // Only this thread changes the current store number, so it can be read without a race.
    const uint64_t state = storeState_.load(std::memory_order_acquire);
    const uint32_t number = nextStore(uint32_t(state >> 32));
    // With three frames unread, the next store is the one holding the oldest of them. For example,
    // with current store 3 and three unread, store 1 is rewritten and the count goes to 4.
    if (uint32_t(state) >= kStoreCount) overwrites_.fetch_add(1, std::memory_order_relaxed);

    // Sequence-guarded write: a reader that overlaps it sees the sequence change and tries again.
    Store& store = stores_[number - 1];
    const uint32_t sequence = store.sequence.load(std::memory_order_relaxed);
    // Release stores: a reader that sees any of the new bytes also sees the odd sequence number.
    store.sequence.store(sequence + 1, std::memory_order_relaxed);
    store.length.store(realtimeDecoderResultLength_, std::memory_order_release);
    for (int i = 0; i < realtimeDecoderResultLength_; ++i)
        store.data[size_t(i)].store(realtimeDecoderResult_[size_t(i)], std::memory_order_release);
    store.sequence.store(sequence + 2, std::memory_order_release);

    // The count rises after the store is complete, so a reader never counts a frame that is still
    // being written. The exchange can fail because the reader lowered the count meanwhile;
    // expected then holds the fresh count, while number stays valid.
    uint64_t expected = state;
    while (!storeState_.compare_exchange_weak(expected, pack(number, uint32_t(expected) + 1),
                                              std::memory_order_acq_rel, std::memory_order_acquire)) {
    }
    if (listener_ != nullptr) listener_->signalEnd(*this);
}

// Returns false when the audio thread was writing the store or rewrote it during the copy. The
// contents of out may then be a mix of two frames and must be discarded.
bool AE1_DecoderController::copyStore(int number, fnd::Bytes& out) const {
    const Store& store = stores_[size_t(number - 1)];
    const uint32_t before = store.sequence.load(std::memory_order_acquire);
    if (before & 1) return false;
    // Acquire loads keep the second sequence read after the copy.
    const int length = store.length.load(std::memory_order_acquire);
    if (length < 0 || length > kResultSize) return false;
    out.resize(size_t(length));
    for (int i = 0; i < length; ++i) out[size_t(i)] = store.data[size_t(i)].load(std::memory_order_acquire);
    return store.sequence.load(std::memory_order_relaxed) == before;
}

fnd::Bytes AE1_DecoderController::getSignalResult() {
    for (uint32_t n = overwrites_.exchange(0, std::memory_order_relaxed); n > 0; --n)
        fnd::Log::error(kLogTag, "ERROR - AE index out of range 1");

    fnd::Bytes frame;
    uint64_t state = storeState_.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t current = uint32_t(state >> 32);
        const uint32_t unread = uint32_t(state);
        if (unread == 0) return {};
        // After four frames with no read, this call lowers the count from 4 to 3 and returns
        // empty, and the next call delivers the oldest surviving frame. An empty result therefore
        // does not prove that nothing is waiting.
        if (unread > kStoreCount) {
            // A frame that overwrote an unread one costs one empty read.
            if (storeState_.compare_exchange_weak(state, pack(current, unread - 1), std::memory_order_acq_rel,
                                                  std::memory_order_acquire)) {
                fnd::Log::error(kLogTag, "ERROR - AE index out of range 6");
                fnd::Log::error(kLogTag, "ERROR - AE index out of range 7");
                return {};
            }
            continue;
        }
        // The oldest unread frame sits (unread − 1) stores behind the current one.
        const int number = int((current - 1 + kStoreCount - (unread - 1)) % kStoreCount) + 1;
        const bool whole = copyStore(number, frame);
        // Taken only when no new frame arrived in the meantime; otherwise look again.
        if (whole && storeState_.compare_exchange_strong(state, pack(current, unread - 1), std::memory_order_acq_rel,
                                                         std::memory_order_acquire))
            return frame;
        // The failed exchange has already reloaded state. After a torn copy no exchange ran, so
        // the state is loaded explicitly below.
        if (whole) continue;
        state = storeState_.load(std::memory_order_acquire);
    }
}

}  // namespace zenta
