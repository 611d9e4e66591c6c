#pragma once
// Calibration decoder of the Poseey reader. While the phone adapts its volume, the reader answers with a
// burst: a head of about 1 kHz, the key byte 0x5B and up to 13 more bytes in a two-frequency code (a 0 bit
// is one long half-wave, a 1 bit two short ones; 9 bits per byte, least significant first, even parity).
// The decoder waits for the burst, checks it is a block of alternating half-waves, finds the head, reads
// the key byte and the data and reports one outcome byte: 'E' for a good frame, 'U' otherwise. It gives
// up after a second without signal or after three sound blocks.
//
// Everything is preallocated by decode_init; decode allocates nothing. One thread feeds an instance.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace poseey {

class ComCali {
public:
    static constexpr uint8_t kOutcomeGood = 'E';
    static constexpr uint8_t kOutcomeBad = 'U';
    static constexpr size_t kFrameCapacity = 160;
    static constexpr size_t kWrapCapacity = 5800;
    static constexpr size_t kCaliDataSamples = 12800;

    // States of the calibration.
    enum CaliState { kWaitSignal = 0, kSoundBlock = 1, kFindHead = 2, kHeadEnd = 3, kReadKey = 4, kReadData = 5 };

    // Starts a calibration afresh: clears the state, allocates a ring of 10 x `block` samples (an existing
    // ring of that size is reused) and sets the parameters of `rate`: 44100, 32000 and 16000 have their
    // own, any other rate gets those of 8000. Returns 0, or -1 without a ring.
    int decode_init(uint32_t block, uint32_t rate);

    // Adds one recorded block and advances the calibration. Returns 0 while it goes on; 1 once it has
    // ended, with the outcome byte ('U' or 'E') in *outcome and 1 in *outcomeLen.
    int decode(std::span<const int16_t> samples, uint8_t* outcome, size_t* outcomeLen);

    int decode_close();

    // The calibration tone the phone can play: 400 periods of a 500 Hz square wave at 16000 samples per
    // second. Returns the number of samples written (12800), or 0 when `samples` is too small.
    static size_t get_calidata(std::span<int16_t> samples);

    // Observers for tests and diagnostics.
    int caliState() const { return cali_state; }
    uint32_t attemptCount() const { return attempts; }
    bool noSignal() const { return no_signal; }
    std::span<const uint8_t> frameBytes() const { return {frame, frame_count}; }

private:
    void get_save_point(std::span<const int16_t> samples);
    const int16_t* obtain_buffer(size_t n);
    bool runStage();
    void endWithoutSignal();
    bool check_valid_data_start();
    bool check_valid_block_data();
    bool check_head_start();
    bool check_1khead(const int16_t* block) const;
    size_t find_start_point(const int16_t* block, size_t n) const;
    bool check_head();
    bool check_key_byte();
    // The first three half-wave lengths from a key-byte bit's start (0 where the bit window ends first).
    struct KeyRuns {
        int64_t a = 0, b = 0, c = 0;
    };
    KeyRuns keyRuns(const int16_t* samples, size_t available) const;
    uint16_t readKeyBits(const int16_t* samples, size_t available, bool secondRule, size_t* used);
    bool check_onebit2(const int16_t* samples, size_t available, size_t* used);
    bool check_onebit3(const int16_t* samples, size_t available, size_t* used);
    bool keyBit441k(const KeyRuns& r) const;
    bool keyBit8k(const KeyRuns& r, int64_t e) const;
    bool check_data();
    size_t get_sample_point(const int16_t* samples, size_t n, uint32_t* runs) const;
    uint16_t convert_pointtobit(const uint32_t* runs, size_t count, int invertBit, bool recordCandidates,
                                bool* refused, size_t* used);
    static bool convert_bittobyte(uint16_t bits, uint8_t* byte);
    bool check_valid_data() const;

    std::vector<int16_t> comcali_pcm_data_buf;  // the ring
    uint64_t write_count = 0;
    uint64_t read_pos = 0;
    uint64_t ring_size = 0;
    uint8_t frame[kFrameCapacity] = {};
    size_t frame_count = 0;
    int16_t wrap_buf[kWrapCapacity] = {};
    int cali_state = kWaitSignal;
    uint32_t level_threshold = 1500;
    uint32_t quiet_limit = 0;
    uint32_t loud_run = 0;
    uint32_t block_len = 0, block_min = 0;
    uint64_t search_limit = 0;
    uint32_t attempts = 0;
    uint64_t start_limit = 0;
    bool no_signal = false;
    uint32_t head_period = 0;
    uint32_t half_threshold = 0;
    uint32_t sample_rate = 0;
    uint32_t head_blocks_needed = 0;
    uint32_t key_window = 0;
    uint32_t byte_window = 0;
    uint32_t bit_window = 0;
    uint32_t head_periods_needed = 0;
    uint32_t head_adjust = 0;
    uint32_t bit_nominal = 0;
    int64_t timing_error = 0;
    uint8_t candidates[100] = {};
    size_t candidate_count = 0;
    int64_t saved_timing_error = 0;
    uint32_t freq_cnt = 0;  // consecutive head blocks
    bool rules_16k = false; // the bit rules of 16000 and 8000 samples per second

    friend struct ComCaliProbe;  // the tests' view of the bit rules
};

// The process-wide calibration decoder that the command layer drives.
ComCali& comcali();
int comcali_decode_init(uint32_t block, uint32_t rate);
int comcali_decode(std::span<const int16_t> samples, uint8_t* outcome, size_t* outcomeLen);
int comcali_decode_close();
size_t comcali_get_calidata(std::span<int16_t> samples);

}  // namespace poseey
