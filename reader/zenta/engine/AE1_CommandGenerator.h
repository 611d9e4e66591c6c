#pragma once
// Everything the phone plays into the audio jack for a reader: command waveforms (Manchester at the
// client's bit rate, the 11,025 bit/s shapes, frequency shift), one- or two-part tones, silence and a
// continuous power tone, as interleaved stereo at 44,100 frames per second.
//
// Waveforms are built on the sending thread into the buffer that is not being played, then the played
// buffer is switched. playerCallbackHandler runs in the audio render callback: it allocates, locks and
// blocks nothing. The playback flags live in one atomic word, so a new buffer and its restart are seen
// together; a buffer that is replaced or cleared is not reused until every render call that may still be
// reading it has returned.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace zenta {

class AE1_CommandGenerator {
public:
    static constexpr double kSampleRate = 44100.0;
    static constexpr int kScratchSpare = 10;

    AE1_CommandGenerator();
    ~AE1_CommandGenerator();
    AE1_CommandGenerator(const AE1_CommandGenerator&) = delete;
    AE1_CommandGenerator& operator=(const AE1_CommandGenerator&) = delete;

    // Sending thread. The bit rate is only read while a waveform is built.
    void setCmdOutputFrequency(double bitsPerSecond) { cmdOutputFrequency_ = bitsPerSecond; }
    double cmdOutputFrequency() const { return cmdOutputFrequency_; }
    void setAudioCallbackCode(int code) { audioCallbackCode_.store(code, std::memory_order_relaxed); }
    int audioCallbackCode() const { return audioCallbackCode_.load(std::memory_order_relaxed); }
    double getSampleRate() const { return kSampleRate; }

    void GenerateTone_PlayZero();
    void GenerateTone_PlayNonStopPowerFreq();
    void GenerateTone_Frequency(double frequency, double playTimeInSecond);
    void GenerateTone_Frequency(double frequency1, double playTimeInSecond1, double frequency2,
                                double playTimeInSecond2);
    // A prefix tone, then the command waveform.
    void GenerateTone_FreqAndCommand(double frequency, double freqPlayTimeInSecond, fnd::ByteView wholeCmdData,
                                     int wavLength, int mode = 0);
    // wavLength counts 16-bit values (two per frame); modes 2, 3 and 4 size the waveform themselves.
    void GenerateTone_Command(fnd::ByteView wholeCmdData, int wavLength, int mode = 0);
    void Clear();

    // Render thread: fills inNumberFrames stereo frames, 16-bit big-endian, left value first. Frames that do
    // not fit in output are not written.
    void playerCallbackHandler(uint32_t inNumberFrames, std::span<uint8_t> output) noexcept;

    bool isUseWavResult1() const { return flags() & kUseWavResult1; }
    bool isNeedToResetPacket() const { return flags() & kNeedToResetPacket; }
    bool isPlayZero() const { return flags() & kPlayZero; }
    bool isPlayFrequencyAndNonCmd() const { return flags() & kPlayFrequencyAndNonCmd; }
    bool isPlayPrefixFreq() const { return flags() & kPlayPrefixFreq; }
    bool isPlayNonStopPowerFreq() const { return flags() & kPlayNonStopPowerFreq; }
    // Frames played since the current waveform or tone (re)started; owned by the render thread.
    int totalPlayedPackage() const { return totalPlayedPackage_; }
    // Waveform buffer 1 or 2 as the sending thread last set it (empty when none).
    std::span<const int16_t> wavResult(int number) const;

private:
    struct Wave {
        std::vector<int16_t> samples;
        size_t length = 0;
        bool linked = false;    // held by one of the two buffer slots
        uint64_t freeAfter = 0; // reusable once this many render calls have completed
    };

    enum Flag : uint32_t {
        kUseWavResult1 = 1u << 0,
        kNeedToResetPacket = 1u << 1,
        kPlayZero = 1u << 2,
        kPlayFrequencyAndNonCmd = 1u << 3,
        kPlayPrefixFreq = 1u << 4,
        kPlayNonStopPowerFreq = 1u << 5,
    };

    uint32_t flags() const { return flags_.load(std::memory_order_acquire); }
    void updateFlags(uint32_t set, uint32_t clear);
    void buildCommand(fnd::ByteView data, int wavLength, int mode, uint32_t alsoSet);
    Wave* acquireWave(size_t length);
    void replaceSlot(int slot, Wave* wave);

    // Waveform writers; they return the next position and never write past the scratch buffer.
    int WriteByte(uint8_t byte, int current, int mode);
    int WriteBit(int current, bool bOne);
    int WriteBit_11025(int current, bool bOne, int mode);
    int WriteSymbol_11025(int current, int symbolType, int mode);
    int WriteBit_FSK(int current, bool bOne, int mode);
    int WriteSymbol_FSK(int current, int symbolType, int mode);
    int writeValues(int current, std::span<const int16_t> values);

    // Player routines by callback code.
    void playerCallbackHandler_C01(uint32_t frames, uint8_t* out) noexcept;
    void playerCallbackHandler_C03(uint32_t frames, uint8_t* out) noexcept;
    void playerCallbackHandler_C04(uint32_t frames, uint8_t* out) noexcept;
    void playerCallbackHandler_C05(uint32_t frames, uint8_t* out) noexcept;
    void playerCallbackHandler_C06(uint32_t frames, uint8_t* out) noexcept;
    void playSilence(uint32_t frames, uint8_t* out, bool advance) noexcept;
    enum class ToneStyle { PrefixThenSecondSquare, SecondOnlySquare, PrefixThenSecondSineRight };
    void playTones(uint32_t frames, uint8_t* out, ToneStyle style) noexcept;
    uint32_t takeRestart() noexcept;
    bool clearPrefix() noexcept;
    const Wave& activeWave(uint32_t seenFlags) const noexcept;

    double cmdOutputFrequency_ = 3000.0;
    std::atomic<int> audioCallbackCode_{0};
    std::atomic<uint32_t> flags_{kUseWavResult1 | kPlayZero};
    std::atomic<double> freqRate_Prefix_{0}, freqPlayTimeInSecond_Prefix_{0};
    std::atomic<double> freqRate2_{0}, freqPlayTimeInSecond2_{0};

    // Sending thread only.
    std::array<uint8_t, 2> prevState_{};  // previous bit and previous shape of the 11,025 bit/s coding
    std::vector<int16_t> scratch_;
    std::vector<std::unique_ptr<Wave>> pool_;

    // wavResult1 and wavResult2; either points at a pooled wave or at the empty one.
    Wave noWave_;
    std::array<std::atomic<Wave*>, 2> slots_;
    std::atomic<uint64_t> callsStarted_{0};
    std::atomic<uint64_t> callsCompleted_{0};

    // Render thread only.
    int totalPlayedPackage_ = 0;
};

}  // namespace zenta
