#pragma once
// Reader -> phone audio decoder of the Poseey reader. The reader answers with a head tone, the reply frame
// and a closing run of 1 bits; every bit is one period (two half-waves): short for a 1, long for a 0. A
// byte is 9 bits, the 8 data bits least significant first and an even-parity bit. The decoder measures
// half-wave lengths from recorded blocks, turns pairs into bits, bits into bytes and bytes into a frame
// checked with an XOR and, for some frames, a CRC. In magnetic-read mode it also reports the high tone
// the reader sends while a card is read, and repeated failures.
//
// Everything is preallocated by decode_init; decode allocates nothing. One thread feeds an instance.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"

namespace poseey {

class AudDecode {
public:
    // decode() results.
    static constexpr int kNothing = 0;
    static constexpr int kFrame = 1;
    static constexpr int kHighTone = 2;
    static constexpr int kFailures = 3;

    static constexpr size_t kFrameCapacity = 152;
    static constexpr size_t kMaxFrame = 151;
    static constexpr size_t kPeakCapacity = 4100;
    static constexpr size_t kWrapCapacity = 520;

    // Clears the state, allocates a ring of 10 x `block` samples and sets the timing parameters of `rate`.
    // Returns 0, or -1 when the ring cannot be allocated.
    int decode_init(uint32_t block, uint32_t rate);

    // Adds one recorded block and decodes as far as it can. On kFrame the frame's length goes to
    // `outLen` and its bytes to `out` when `out` holds them (the frame never exceeds kMaxFrame bytes).
    int decode(std::span<const int16_t> samples, std::span<uint8_t> out, size_t* outLen);

    int mgcardread_mark();
    int mgcardread_unmark();
    void decode_restart() { state = 0; }
    void decode_close();

    // Frame check: 0 good, 1 bad. Frames whose fifth and fourth bytes from the end are 0x55 0xAA also
    // carry a CRC-16/XMODEM of the bytes before it in the two bytes after, high byte first.
    static int check_lrc(fnd::ByteView frame);

    // Observers for tests and diagnostics.
    int decodeState() const { return state; }
    uint32_t failCount() const { return fail_count; }
    uint64_t writeCount() const { return write_count; }
    uint64_t readPos() const { return read_pos; }

private:
    enum class Block { Neither, Head, Tone };
    using BitRule = uint16_t (AudDecode::*)(const uint8_t* halfWaves);

    void get_save_point(std::span<const int16_t> samples);
    const int16_t* obtain_buffer(size_t n);
    void check_head_start();
    bool check_start(const int16_t* block) const;
    Block check_1khead(const int16_t* block);
    void get_peaks();
    size_t check_data();
    bool get_data_start_peak();
    uint8_t decode_byte(const uint8_t* halfWaves);
    uint16_t convert_pointtobit_new(const uint8_t* hw);
    uint16_t convert_pointtobit_new2(const uint8_t* hw);
    uint16_t convert_pointtobit3_441k(const uint8_t* hw);
    uint16_t convert_pointtobit3_16k(const uint8_t* hw);
    uint16_t convert_pointtobit3_8k(const uint8_t* hw);
    uint16_t convert_pointtobit(const uint8_t* hw);
    static bool convert_bittobyte(uint16_t bits, uint8_t* byte);
    void endRun(uint32_t length);

    std::vector<int16_t> pcm_data_buf;  // the ring
    uint64_t write_count = 0;
    uint64_t read_pos = 0;
    uint64_t ring_size = 0;
    uint8_t frame[kFrameCapacity] = {};
    size_t frame_count = 0;
    int16_t wrap_buf[kWrapCapacity] = {};
    int state = 0;
    uint32_t head_blocks = 0;
    uint32_t tone_blocks = 0;
    uint32_t level_threshold = 1500;
    uint32_t head_min = 0, head_max = 0;
    uint32_t tone_min = 0, tone_max = 0;
    uint32_t half_threshold = 0;
    uint32_t sample_rate = 0;
    uint32_t head_blocks_needed = 0;
    uint32_t tone_blocks_needed = 0;
    uint32_t pair_limit = 0;
    uint32_t bit_nominal = 0;
    int64_t timing_error = 0;  // wide so that long garbage cannot overflow it
    uint32_t tone_run_needed = 0;
    uint32_t head_run_needed = 0;
    int64_t saved_timing_error = 0;
    uint8_t peaks[kPeakCapacity] = {};
    size_t peak_count = 0;
    uint32_t short_run = 0;
    size_t data_start = 0;
    bool tone_detected = false;
    bool mgcard_mode = false;
    uint32_t fail_count = 0;
    BitRule bit_rule = nullptr;
    // Current run of non-negative and of negative samples; they continue across blocks and calls.
    uint32_t posi_cnt = 0;
    uint32_t nega_cnt = 0;
};

// CRC-16/XMODEM (polynomial 0x1021, initial value 0, no reflection, no final XOR), table driven.
uint16_t do_crc_table(fnd::ByteView bytes);

// The process-wide decoder that the command layer drives.
AudDecode& auddecode();
int auddecode_decode_init(uint32_t block, uint32_t rate);
int auddecode_decode(std::span<const int16_t> samples, std::span<uint8_t> out, size_t* outLen);
int auddecode_mgcardread_mark();
int auddecode_mgcardread_unmark();
void auddecode_decode_restart();
void auddecode_decode_close();

}  // namespace poseey
