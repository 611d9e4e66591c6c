/*
 * Turns command bytes and tone requests into stereo samples for the render callback. A request
 * either stores tone values or has buildCommand encode the bytes into scratch_, copy them to a
 * pooled Wave and put that in one of two slots; an update of flags_ then tells the render side
 * what to play. playerCallbackHandler picks a routine by callback code, which walks the chosen
 * samples from totalPlayedPackage_. Call counters stored around the routine tell the sending
 * thread when a replaced Wave may be rewritten.
 */
#include "reader/zenta/engine/AE1_CommandGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zenta {
namespace {

using Symbol8 = std::array<int16_t, 8>;

// Bit shapes of the 11,025 bit/s coding, by shape number: 0 rises, 1 falls, 2 and 3 are half-cycle humps.
constexpr std::array<Symbol8, 4> kShapes11025 = {{
    {0, 0, -32768, -32768, 0, 0, 32767, 32767},
    {0, 0, 32767, 32767, 0, 0, -32768, -32768},
    {0, 0, -23170, -23170, -32768, -32768, -23170, -23170},
    {0, 0, 23170, 23170, 32767, 32767, 23170, 23170},
}};
// Same numbering as the table above, so kNextShape serves both. Eight values are 4 stereo frames,
// and 44100 / 4 gives the 11,025 bits per second.
constexpr std::array<Symbol8, 4> kSquareShapes11025 = {{
    {-32768, -32768, -32768, -32768, 32767, 32767, 32767, 32767},
    {32767, 32767, 32767, 32767, -32768, -32768, -32768, -32768},
    {-32768, -32768, -32768, -32768, -32768, -32768, -32768, -32768},
    {32767, 32767, 32767, 32767, 32767, 32767, 32767, 32767},
}};
// Next shape by [bit differs from the previous bit][previous shape]: every bit boundary keeps a transition.
constexpr uint8_t kNextShape[2][4] = {{0, 1, 1, 0}, {2, 3, 3, 2}};

// One cycle of each frequency-shift tone, as stereo frames with equal channels.
constexpr Symbol8 kFsk11025 = {0, 0, -32768, -32768, 0, 0, 32767, 32767};
// The array length sets the pitch: 12 values are 6 frames, 44100 / 6 = 7350 Hz; the 16 values
// below are 8 frames, 5512.5 Hz.
constexpr std::array<int16_t, 12> kFsk7350 = {0, 0, -28416, -28416, -28416, -28416, 0, 0, 28160, 28160, 28160, 28160};
constexpr std::array<int16_t, 16> kFsk5512 = {0,     0,     -23296, -23296, -32768, -32768, -23296, -23296,
                                              0,     0,     23040,  23040,  32767,  32767,  23048,  23048};

// Builds one cycle as zeros, lows, zeros, and highs for whatever remains of N. cycle<48>(2, 22, 2)
// leaves 22 highs and lasts 24 frames, 1837.5 Hz; cycle<72>(2, 34, 0) leaves 36 highs and lasts 36
// frames, 1225 Hz.
template <size_t N>
constexpr std::array<int16_t, N> cycle(size_t zerosAtStart, size_t lows, size_t zerosInMiddle) {
    std::array<int16_t, N> values{};
    size_t i = zerosAtStart;
    for (size_t k = 0; k < lows; ++k) values[i++] = -32768;
    i += zerosInMiddle;
    while (i < N) values[i++] = 32767;
    return values;
}
constexpr auto kFsk1837 = cycle<48>(2, 22, 2);
constexpr auto kFsk1225 = cycle<72>(2, 34, 0);

constexpr int16_t kToneLevel = 32760;
constexpr int kSilenceWrap = 10001;
constexpr int64_t kIndexWrap = 1000000001;

// The phase comes from the frame number alone, so a tone runs on smoothly across render calls as
// long as the caller's frame counter does.
double toneValue(double frequency, int64_t frame) {
    return 32760.0 * std::sin(2.0 * std::numbers::pi * frequency * double(frame) / AE1_CommandGenerator::kSampleRate);
}
// There is no zero output: anything that truncates to 0 counts as low, so a tone's first frame,
// where the sine is 0, comes out as -32760.
int16_t squareOf(double v) { return std::trunc(v) > 0 ? kToneLevel : int16_t(-kToneLevel); }
// A zero sample also becomes the low level, so silent stretches inside a waveform's length play as
// -32760 in the routines that use this.
int16_t signLevel(int16_t w) { return w > 0 ? kToneLevel : int16_t(-kToneLevel); }

// The cast to unsigned keeps the sign out of the shift: -32768 is 0x8000 and goes out as 0x80,
// 0x00. The frame is not checked here; callers stay below the clamped frame count.
void put(uint8_t* out, uint32_t frame, int16_t left, int16_t right) {
    uint8_t* p = out + size_t(frame) * 4;
    p[0] = uint8_t(uint16_t(left) >> 8);
    p[1] = uint8_t(uint16_t(left));
    p[2] = uint8_t(uint16_t(right) >> 8);
    p[3] = uint8_t(uint16_t(right));
}

// Leaves the right channel's two bytes alone, which lets C01 lay a waveform beside a tone it has
// already written.
void putLeft(uint8_t* out, uint32_t frame, int16_t left) {
    uint8_t* p = out + size_t(frame) * 4;
    p[0] = uint8_t(uint16_t(left) >> 8);
    p[1] = uint8_t(uint16_t(left));
}

void zeroFrames(uint8_t* out, uint32_t from, uint32_t to) {
    if (to > from) std::fill(out + size_t(from) * 4, out + size_t(to) * 4, uint8_t(0));
}

}  // namespace

// The slots point at an empty wave rather than null, so the render thread can dereference them
// without a check.
AE1_CommandGenerator::AE1_CommandGenerator() {
    slots_[0].store(&noWave_);
    slots_[1].store(&noWave_);
}

// Clear does not wait for a running render call, and the pool is freed right after it, so
// rendering must have ended before destruction.
AE1_CommandGenerator::~AE1_CommandGenerator() { Clear(); }

// The render thread clears bits in the same word, so a plain store could undo its change; a failed
// exchange reloads f and tries again. A bit named in both masks ends up set.
void AE1_CommandGenerator::updateFlags(uint32_t set, uint32_t clear) {
    uint32_t f = flags_.load();
    while (!flags_.compare_exchange_weak(f, (f & ~clear) | set)) {
    }
}

// The span points into the pooled wave, so it must not be kept past later requests, which may
// refill that wave.
std::span<const int16_t> AE1_CommandGenerator::wavResult(int number) const {
    if (number != 1 && number != 2) return {};
    const Wave* wave = slots_[size_t(number - 1)].load();
    return {wave->samples.data(), wave->length};
}

// ---- Requests from the sending thread ----

void AE1_CommandGenerator::GenerateTone_PlayZero() {
    freqRate_Prefix_ = 0;
    freqPlayTimeInSecond_Prefix_ = 0;
    freqRate2_ = 0;
    freqPlayTimeInSecond2_ = 0;
    // Silence is raised before Clear empties the slots. Together they bring the flags back to
    // their initial state: silence on and buffer 1 selected.
    updateFlags(kPlayZero, kPlayFrequencyAndNonCmd | kPlayPrefixFreq | kPlayNonStopPowerFreq);
    Clear();
}

void AE1_CommandGenerator::GenerateTone_PlayNonStopPowerFreq() {
    // No restart is requested, so the playback position carries on. Of the player routines only
    // C01 looks at this flag, and it stays up through later commands until GenerateTone_PlayZero.
    updateFlags(kPlayNonStopPowerFreq, kPlayZero | kPlayFrequencyAndNonCmd);
}

void AE1_CommandGenerator::GenerateTone_Frequency(double frequency, double playTimeInSecond) {
    freqRate_Prefix_ = 0;
    freqPlayTimeInSecond_Prefix_ = 0;
    freqRate2_ = frequency;
    freqPlayTimeInSecond2_ = playTimeInSecond;
    // The flags go up after the tone values are stored, so a render call that sees this request
    // also sees its frequencies and times.
    updateFlags(kPlayFrequencyAndNonCmd | kNeedToResetPacket, kPlayZero | kPlayPrefixFreq);
}

void AE1_CommandGenerator::GenerateTone_Frequency(double frequency1, double playTimeInSecond1, double frequency2,
                                                  double playTimeInSecond2) {
    freqRate_Prefix_ = frequency1;
    freqPlayTimeInSecond_Prefix_ = playTimeInSecond1;
    freqRate2_ = frequency2;
    freqPlayTimeInSecond2_ = playTimeInSecond2;
    updateFlags(kPlayFrequencyAndNonCmd | kPlayPrefixFreq | kNeedToResetPacket, kPlayZero);
}

void AE1_CommandGenerator::GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond,
                                                       fnd::ByteView wholeCmdData, int wavLength, int mode) {
    freqRate_Prefix_ = frequency;
    freqPlayTimeInSecond_Prefix_ = freqPlayTimeInSecond;
    freqRate2_ = 0;
    freqPlayTimeInSecond2_ = 0;
    buildCommand(wholeCmdData, wavLength, mode, kPlayPrefixFreq | kNeedToResetPacket);
}

void AE1_CommandGenerator::GenerateTone_Command(fnd::ByteView wholeCmdData, int wavLength, int mode) {
    buildCommand(wholeCmdData, wavLength, mode, 0);
}

void AE1_CommandGenerator::buildCommand(fnd::ByteView data, int wavLength, int mode, uint32_t alsoSet) {
    // With nothing to encode, the output goes silent and both buffers keep their contents.
    if (data.empty() || wavLength <= 0) {
        updateFlags(kPlayZero | alsoSet, kPlayFrequencyAndNonCmd);
        return;
    }
    size_t length = size_t(wavLength);
    // These sizes allow for a byte of all ones, the longer symbol: 8 bits of 72, 16 or 12 values.
    // Zeros are shorter and leave a silent tail: 0xF0 in mode 2 fills 4 × 12 + 4 × 8 = 80 of its
    // 96 values.
    if (mode == 4) length = 576 * data.size();
    else if (mode == 3) length = 128 * data.size();
    else if (mode == 2) length = 96 * data.size();

    // Everything the writers do not reach stays silent; the spare values take the end of the last bit.
    scratch_.assign(length + kScratchSpare, 0);
    // The shape coding depends on the previous bit, so without this reset the same bytes could
    // give a different waveform after another command.
    prevState_ = {0, 0};
    int position = 0;
    for (uint8_t byte : data) position = WriteByte(byte, position, mode);

    Wave* wave = acquireWave(length);
    wave->samples.assign(scratch_.begin(), scratch_.begin() + ptrdiff_t(length));
    wave->length = length;

    // The buffer not being played takes the waveform; then one flag update switches to it, restarts playback
    // and ends silence, so the render thread never sees the new buffer without its restart.
    const int target = (flags() & kUseWavResult1) ? 1 : 0;
    replaceSlot(target, wave);
    // Toggling from the value last read is sound because only the sending thread changes
    // kUseWavResult1; a retry just picks up restart or prefix bits the render thread has cleared.
    uint32_t f = flags_.load();
    uint32_t next;
    do {
        next = ((f ^ kUseWavResult1) | kNeedToResetPacket | alsoSet) & ~(kPlayZero | kPlayFrequencyAndNonCmd);
    } while (!flags_.compare_exchange_weak(f, next));
}

// Drops both waveforms and a restart not yet taken. Silence and tone flags are untouched, so a
// tone in progress goes on.
void AE1_CommandGenerator::Clear() {
    replaceSlot(0, &noWave_);
    replaceSlot(1, &noWave_);
    updateFlags(kUseWavResult1, kNeedToResetPacket);
}

// Finds a wave that is in no slot and that no render call can still be reading, preferring one
// whose capacity already fits. When none is free the pool grows instead of waiting for the render
// thread.
AE1_CommandGenerator::Wave* AE1_CommandGenerator::acquireWave(size_t length) {
    const uint64_t completed = callsCompleted_.load();
    Wave* best = nullptr;
    for (auto& wave : pool_) {
        if (wave->linked || completed < wave->freeAfter) continue;
        if (best == nullptr || (wave->samples.capacity() >= length && best->samples.capacity() < length))
            best = wave.get();
    }
    if (best == nullptr) {
        pool_.push_back(std::make_unique<Wave>());
        best = pool_.back().get();
    }
    return best;
}

void AE1_CommandGenerator::replaceSlot(int slot, Wave* wave) {
    if (wave != &noWave_) wave->linked = true;
    // The exchange must come before callsStarted_ is read, just as a render call counts itself
    // before it loads a slot. With sequentially consistent order, either that call gets the new
    // wave or its number is in freeAfter. If call 7 is running, freeAfter is 7 and the wave is
    // free once callsCompleted_ reaches 7.
    Wave* old = slots_[size_t(slot)].exchange(wave);
    if (old == &noWave_ || old == wave) return;
    old->linked = false;
    // Render calls that started before the exchange may still read the old wave.
    old->freeAfter = callsStarted_.load();
}

// ---- Waveform writers ----

int AE1_CommandGenerator::WriteByte(uint8_t byte, int current, int mode) {
    const double f = cmdOutputFrequency_;
    for (int bit = 7; bit >= 0; --bit) {
        const bool one = (byte >> bit) & 1;
        // Bits go out highest first. The position counts frames in WriteBit but 16-bit values in
        // the other writers; mode and rate stay the same during a build, so the two units never
        // mix.
        if (mode < 2 && f > 11024.0 && f < 11026.0) current = WriteBit_11025(current, one, mode);
        else if (mode < 2) current = WriteBit(current, one);
        else current = WriteBit_FSK(current, one, mode);
    }
    return current;
}

int AE1_CommandGenerator::WriteBit(int current, bool bOne) {
    const double f = cmdOutputFrequency_;
    const int frames = int(scratch_.size() / 2);
    // At 3000 bit/s a bit lasts 14.7 frames. Starting from 0, the ends fall at 14, 29, 44 and 58,
    // so bits take 14 or 15 frames and the rounding never adds up.
    const int p = current;
    // Every bit ends on the absolute grid k / f, so a fractional number of frames per bit does not drift.
    // The product is formed in single precision, which moves a boundary by a frame on very long frames.
    const double k = std::ceil(double(p) * f / kSampleRate);
    // The bit's own end E; a rate that cannot place it lets the bit run past the scratch. Capped at twice the
    // scratch, which still puts the middle past the scratch.
    int64_t end = 2 * int64_t(frames);
    // The range test also turns away NaN and infinity. At rate 0 the first bit gets an infinite
    // end, keeps the doubled cap and fills the whole scratch with its first-half levels.
    if (k >= 0.0 && k < 1e9) {
        const float product = float(k + 1.0) * 44100.0f;
        const double exact = double(product) / f;
        // An end before the start makes the bit empty. Comparing with the cap first keeps the
        // conversion to an integer in range.
        if (!(exact >= double(p))) end = p;
        else if (exact < double(end)) end = int64_t(exact);
    }
    // The middle follows from E even when the scratch ends first, so what fits is written as if it did not.
    const int m = int(std::min<int64_t>(p + (end - p) / 2, frames));
    const int e = int(std::min<int64_t>(end, frames));
    for (int j = std::max(p, 0); j < e && j < frames; ++j) {
        // The left value is high then low for either bit, like a clock. The right value carries
        // the data: it goes low then high for a one and high then low for a zero.
        const bool firstHalf = j < m;
        scratch_[size_t(2 * j)] = firstHalf ? 32767 : -32768;
        scratch_[size_t(2 * j + 1)] = (firstHalf == bOne) ? -32768 : 32767;
    }
    return e;
}

// Values past the scratch are dropped and the returned position stops at its size, so a message
// too long for wavLength is cut off, not written out of bounds.
int AE1_CommandGenerator::writeValues(int current, std::span<const int16_t> values) {
    const int size = int(scratch_.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const int at = current + int(i);
        if (at >= 0 && at < size) scratch_[size_t(at)] = values[i];
    }
    return std::min(current + int(values.size()), size);
}

// A repeated bit gets a shape that changes sign midway, a changed bit one that keeps its sign.
// After the reset, bits 1, 1, 0 take shapes 2, 1 and 3.
int AE1_CommandGenerator::WriteBit_11025(int current, bool bOne, int mode) {
    const uint8_t bit = bOne ? 1 : 0;
    const uint8_t shape = kNextShape[bit != prevState_[0]][prevState_[1] & 3];
    prevState_ = {bit, shape};
    return WriteSymbol_11025(current, shape, mode);
}

int AE1_CommandGenerator::WriteSymbol_11025(int current, int symbolType, int mode) {
    const auto& table = mode == 1 ? kSquareShapes11025 : kShapes11025;
    return writeValues(current, table[size_t(symbolType & 3)]);
}

int AE1_CommandGenerator::WriteBit_FSK(int current, bool bOne, int mode) {
    return WriteSymbol_FSK(current, bOne ? 1 : 0, mode);
}

// Each bit is a single cycle of its tone, so ones last longer than zeros. Modes 2 and 3 share the
// 11,025 Hz zero; other modes that get here use the 1225 and 1837.5 Hz pair.
int AE1_CommandGenerator::WriteSymbol_FSK(int current, int symbolType, int mode) {
    if (mode == 2) return writeValues(current, symbolType ? std::span<const int16_t>(kFsk7350) : kFsk11025);
    if (mode == 3) return writeValues(current, symbolType ? std::span<const int16_t>(kFsk5512) : kFsk11025);
    return writeValues(current, symbolType ? std::span<const int16_t>(kFsk1225) : kFsk1837);
}

// ---- Render thread ----

void AE1_CommandGenerator::playerCallbackHandler(uint32_t inNumberFrames, std::span<uint8_t> output) noexcept {
    // The smaller of request and buffer wins: 512 frames asked with 1024 bytes of output gives
    // 256. The routines rely on this and do no bounds check of their own.
    const uint32_t frames = std::min<uint64_t>(inNumberFrames, output.size() / 4);
    const uint64_t call = callsStarted_.load(std::memory_order_relaxed) + 1;
    // Must be stored before a routine loads a slot, and callsCompleted_ only after its last read;
    // replaceSlot and acquireWave depend on that order.
    callsStarted_.store(call);
    uint8_t* out = output.data();
    switch (audioCallbackCode_.load(std::memory_order_relaxed)) {
        case 1: playerCallbackHandler_C01(frames, out); break;
        case 3: playerCallbackHandler_C03(frames, out); break;
        case 4: playerCallbackHandler_C04(frames, out); break;
        case 5: playerCallbackHandler_C05(frames, out); break;
        case 6: playerCallbackHandler_C06(frames, out); break;
        // Other codes, including the initial 0, leave the output bytes as they were.
        default: break;
    }
    callsCompleted_.store(call);
}

// Returns the very flag word from which the restart was taken, so the caller picks the buffer that
// belongs to it. Call it before making a Cursor, which copies the position this may reset.
uint32_t AE1_CommandGenerator::takeRestart() noexcept {
    uint32_t f = flags_.load();
    while (f & kNeedToResetPacket) {
        if (flags_.compare_exchange_weak(f, f & ~kNeedToResetPacket)) {
            f &= ~kNeedToResetPacket;
            totalPlayedPackage_ = 0;
            break;
        }
    }
    return f;
}

bool AE1_CommandGenerator::clearPrefix() noexcept {
    // A prefix raised again by a newer request (which also asks for a restart) belongs to that request.
    uint32_t f = flags_.load();
    while ((f & kPlayPrefixFreq) && !(f & kNeedToResetPacket)) {
        if (flags_.compare_exchange_weak(f, f & ~kPlayPrefixFreq)) return true;
    }
    return false;
}

// Load the slot once per call and keep the reference: the sending thread may swap the slot midway,
// but the wave stays intact until the call is counted as completed.
const AE1_CommandGenerator::Wave& AE1_CommandGenerator::activeWave(uint32_t seenFlags) const noexcept {
    return *slots_[(seenFlags & kUseWavResult1) ? 0 : 1].load();
}

void AE1_CommandGenerator::playSilence(uint32_t frames, uint8_t* out, bool advance) noexcept {
    zeroFrames(out, 0, frames);
    // Keeps the counter small however long the silence lasts; the test precedes the addition, so
    // it can pass the limit by up to one call's frames.
    if (totalPlayedPackage_ >= kSilenceWrap) totalPlayedPackage_ = 0;
    if (advance) totalPlayedPackage_ += int(frames);
}

namespace {

// Per-call view of the waveform position: q is the right value of the frame, and the frame counter starts
// again from 0 when it would grow past a billion values.
struct Cursor {
    // Position of the call's frame 0. It goes negative when a prefix ends midway, so that the
    // following frame counts as 0.
    int64_t base;
    int64_t frame(uint32_t i) const { return base + i; }
    int64_t index(uint32_t i) {
        const int64_t q = 2 * (base + i) + 1;
        if (q >= kIndexWrap) base = 0;
        return q;
    }
};

}  // namespace

// Puts the waveform, limited to two levels, on the left channel and the power tone or silence on
// the right.
void AE1_CommandGenerator::playerCallbackHandler_C01(uint32_t frames, uint8_t* out) noexcept {
    if (flags() & kPlayZero) return playSilence(frames, out, true);
    // The power tone rides on the right channel, starting from phase 0 in every call.
    const bool power = flags() & kPlayNonStopPowerFreq;
    for (uint32_t i = 0; i < frames; ++i) put(out, i, 0, power ? squareOf(toneValue(5000.0, i)) : int16_t(0));

    const Wave& wave = activeWave(takeRestart());
    Cursor cursor{totalPlayedPackage_};
    for (uint32_t i = 0; i < frames; ++i) {
        // Read again for each frame so that silence takes effect within the call; the right
        // channel keeps its tone until the call ends.
        if (flags() & kPlayZero) {
            putLeft(out, i, 0);
            continue;
        }
        // Only the right value of each stored frame is played. A wave of 8 values gives indexes 1,
        // 3, 5 and 7; the next, 9, is past the length and plays as 0.
        const int64_t q = cursor.index(i);
        putLeft(out, i, q < int64_t(wave.length) ? signLevel(wave.samples[size_t(q)]) : int16_t(0));
    }
    totalPlayedPackage_ = int(cursor.base + frames);
}

// Plays the stored levels unchanged on both channels. It ignores the tone flags, and a silence
// request takes effect from the next call.
void AE1_CommandGenerator::playerCallbackHandler_C03(uint32_t frames, uint8_t* out) noexcept {
    if (flags() & kPlayZero) return playSilence(frames, out, true);
    const Wave& wave = activeWave(takeRestart());
    Cursor cursor{totalPlayedPackage_};
    for (uint32_t i = 0; i < frames; ++i) {
        const int64_t q = cursor.index(i);
        const int16_t w = q < int64_t(wave.length) ? wave.samples[size_t(q)] : int16_t(0);
        put(out, i, w, w);
    }
    totalPlayedPackage_ = int(cursor.base + frames);
}

void AE1_CommandGenerator::playerCallbackHandler_C04(uint32_t frames, uint8_t* out) noexcept {
    const uint32_t seen = flags();
    // Silence here does not end the routine: the command part below stops at once instead.
    if (seen & kPlayZero) playSilence(frames, out, false);
    if (seen & kPlayFrequencyAndNonCmd) {
        takeRestart();
        playTones(frames, out, ToneStyle::PrefixThenSecondSquare);
        return;
    }
    const Wave& wave = activeWave(takeRestart());
    const double prefixFrequency = freqRate_Prefix_;
    // Counted in values, two per frame, to compare with q: 0.01 s gives 882, which q stays below
    // for 441 frames.
    const double prefixLimit = freqPlayTimeInSecond_Prefix_ * kSampleRate * 2.0;
    Cursor cursor{totalPlayedPackage_};
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t now = flags();
        if (now & kPlayZero) {
            // Returning here skips storing the cursor, so the position stays where this call found
            // it.
            zeroFrames(out, i, frames);
            return;
        }
        const int64_t q = cursor.index(i);
        if (now & kPlayPrefixFreq) {
            if (q < prefixLimit) {
                const int16_t v = squareOf(toneValue(prefixFrequency, cursor.frame(i)));
                put(out, i, v, v);
                continue;
            }
            // The prefix ends on a silent frame; the waveform starts from its first frame on the next one.
            clearPrefix();
            put(out, i, 0, 0);
            // If the prefix ends at i = 99, base becomes -100, frame 100 counts as 0, and a
            // 512-frame call ends at position 412.
            cursor.base = -int64_t(i) - 1;
            continue;
        }
        const int16_t w = q < int64_t(wave.length) ? wave.samples[size_t(q)] : int16_t(0);
        put(out, i, w, w);
    }
    totalPlayedPackage_ = int(cursor.base + frames);
}

// Sends the two-level waveform to both channels and plays no prefix, neither before a command nor
// before a tone.
void AE1_CommandGenerator::playerCallbackHandler_C05(uint32_t frames, uint8_t* out) noexcept {
    if (flags() & kPlayZero) return playSilence(frames, out, true);
    if (flags() & kPlayFrequencyAndNonCmd) {
        takeRestart();
        playTones(frames, out, ToneStyle::SecondOnlySquare);
        return;
    }
    const Wave& wave = activeWave(takeRestart());
    Cursor cursor{totalPlayedPackage_};
    for (uint32_t i = 0; i < frames; ++i) {
        if (flags() & kPlayZero) {
            zeroFrames(out, i, frames);
            return;
        }
        const int64_t q = cursor.index(i);
        if (q < int64_t(wave.length)) {
            const int16_t v = signLevel(wave.samples[size_t(q)]);
            put(out, i, v, v);
        } else {
            // Past the end of the waveform the output is a true 0, unlike zeros inside it, which
            // signLevel turns into the low level.
            put(out, i, 0, 0);
        }
    }
    totalPlayedPackage_ = int(cursor.base + frames);
}

// Keeps commands and tones apart: the two-level waveform goes to the left channel, tones go to the
// right as a plain sine.
void AE1_CommandGenerator::playerCallbackHandler_C06(uint32_t frames, uint8_t* out) noexcept {
    if (flags() & kPlayZero) return playSilence(frames, out, true);
    if (flags() & kPlayFrequencyAndNonCmd) {
        takeRestart();
        playTones(frames, out, ToneStyle::PrefixThenSecondSineRight);
        return;
    }
    const Wave& wave = activeWave(takeRestart());
    Cursor cursor{totalPlayedPackage_};
    for (uint32_t i = 0; i < frames; ++i) {
        // Unlike C05, the loop goes on through silence, so the position still advances by the
        // whole call.
        if (flags() & kPlayZero) {
            put(out, i, 0, 0);
            continue;
        }
        const int64_t q = cursor.index(i);
        put(out, i, q < int64_t(wave.length) ? signLevel(wave.samples[size_t(q)]) : int16_t(0), 0);
    }
    totalPlayedPackage_ = int(cursor.base + frames);
}

// Callers take a pending restart first. Frequencies and times are read once, so one call keeps to
// one set of values, and silence is not checked until the next call.
void AE1_CommandGenerator::playTones(uint32_t frames, uint8_t* out, ToneStyle style) noexcept {
    const double prefixFrequency = freqRate_Prefix_;
    const double prefixLimit = freqPlayTimeInSecond_Prefix_ * kSampleRate * 2.0;
    const double frequency = freqRate2_;
    const double limit = freqPlayTimeInSecond2_ * kSampleRate * 2.0;
    const bool withPrefix = style != ToneStyle::SecondOnlySquare;
    auto emit = [&](uint32_t i, double v) {
        if (style == ToneStyle::PrefixThenSecondSineRight) put(out, i, 0, int16_t(v));
        else put(out, i, squareOf(v), squareOf(v));
    };
    Cursor cursor{totalPlayedPackage_};
    for (uint32_t i = 0; i < frames; ++i) {
        const int64_t q = cursor.index(i);
        if (withPrefix && (flags() & kPlayPrefixFreq)) {
            if (q < prefixLimit) {
                emit(i, toneValue(prefixFrequency, cursor.frame(i)));
                continue;
            }
            // Even a prefix of zero length passes through here and costs one silent frame before
            // the second tone starts at phase 0.
            clearPrefix();
            put(out, i, 0, 0);
            cursor.base = -int64_t(i) - 1;
            continue;
        }
        if (q < limit) emit(i, toneValue(frequency, cursor.frame(i)));
        else put(out, i, 0, 0);
    }
    totalPlayedPackage_ = int(cursor.base + frames);
}

}  // namespace zenta
