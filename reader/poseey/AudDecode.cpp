/*
 * Turns recorded samples into checked reply frames with a state machine that keeps its place
 * between calls. decode() appends to a ring; state 0 searches for enough head blocks, state 1
 * turns sign changes into half-wave lengths, and state 4 rebuilds and checks the bytes, then
 * returns to state 0. One call may pass through all three states but delivers at most one result,
 * while later samples wait in the ring. decode_init has to come first, since it sizes the ring and
 * picks the thresholds and bit rule for the sample rate.
 */
#include "reader/poseey/AudDecode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace poseey {

namespace {

constexpr size_t kHeadBlock = 128;   // head-search block
constexpr size_t kPeakBlock = 200;   // half-wave collection block
constexpr size_t kBadFrameSkip = 160;
constexpr uint32_t kPeakLimit = 4095;
constexpr uint32_t kClosingRun = 30;
constexpr size_t kHalfWavesPerByte = 18;

// Entry i is the CRC of the single byte i. For i = 1, seven shifts take 0x0100 to 0x8000, and the
// eighth gives 0x1021.
constexpr std::array<uint16_t, 256> makeCrcTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
        table[i] = crc;
    }
    return table;
}
constexpr std::array<uint16_t, 256> kCrcTable = makeCrcTable();

// decode_init fills this by position, so the order of the members fixes what each number in its
// rows means.
struct RateParams {
    uint32_t half_threshold, head_min, head_max, tone_min, tone_max, head_blocks_needed, tone_blocks_needed,
        bit_nominal, pair_limit, tone_run_needed, head_run_needed;
};

}  // namespace

// Running on over the CRC itself, high byte first, gives 0, which check_lrc relies on: byte 0x01
// gives 0x1021, and then 0x10 and 0x21 bring it back to 0.
uint16_t do_crc_table(fnd::ByteView bytes) {
    uint16_t crc = 0;
    for (uint8_t b : bytes) crc = static_cast<uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ b) & 0xFF]);
    return crc;
}

int AudDecode::decode_init(uint32_t block, uint32_t rate) {
    decode_close();
    *this = AudDecode{};
    const uint64_t ring = uint64_t{block} * 10;
    if (ring == 0) return -1;
    try {
        pcm_data_buf.assign(ring, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::length_error&) {
        return -1;
    }
    ring_size = ring;
    sample_rate = rate;
    level_threshold = 1500;

    RateParams p;
    if (rate == 44100) {
        // Lengths count samples. Here a short half-wave is nominally 7 and a long one 14, so 11
        // separates them, and the pair limit of 20 lies between 7 + 7 = 14 and 14 + 14 = 28. The
        // head needs 9 blocks of 128 samples, about 26 ms.
        p = {11, 11, 17, 5, 10, 9, 9, 14, 20, 16, 6};
        bit_rule = &AudDecode::convert_pointtobit3_441k;
    } else if (rate == 32000) {
        p = {11, 12, 20, 6, 11, 17, 10, 16, 23, 5, 6};
        bit_rule = &AudDecode::convert_pointtobit3_441k;
    } else if (rate == 16000) {
        p = {6, 6, 10, 3, 5, 8, 5, 8, 11, 13, 14};
        bit_rule = &AudDecode::convert_pointtobit3_16k;
    } else {
        p = {3, 3, 6, 1, 3, 3, 2, 4, 11, 13, 29};
        bit_rule = &AudDecode::convert_pointtobit3_8k;
    }
    half_threshold = p.half_threshold;
    head_min = p.head_min;
    head_max = p.head_max;
    tone_min = p.tone_min;
    tone_max = p.tone_max;
    head_blocks_needed = p.head_blocks_needed;
    tone_blocks_needed = p.tone_blocks_needed;
    bit_nominal = p.bit_nominal;
    pair_limit = p.pair_limit;
    tone_run_needed = p.tone_run_needed;
    head_run_needed = p.head_run_needed;
    return 0;
}

void AudDecode::decode_close() {
    std::vector<int16_t>().swap(pcm_data_buf);
    ring_size = 0;
}

// Call this after decode_init, which clears the mark. The failure count restarts so that earlier
// failures do not count toward kFailures.
int AudDecode::mgcardread_mark() {
    mgcard_mode = true;
    fail_count = 0;
    return 1;
}

int AudDecode::mgcardread_unmark() {
    mgcard_mode = false;
    fail_count = 0;
    return 0;
}

int AudDecode::decode(std::span<const int16_t> samples, std::span<uint8_t> out, size_t* outLen) {
    if (ring_size == 0) return kNothing;
    get_save_point(samples);

    if (state == 0) {
        check_head_start();
        if (tone_detected) {
            tone_detected = false;
            return kHighTone;
        }
    }
    if (state == 1) get_peaks();
    if (state == 4) {
        const size_t n = check_data();
        if (n == 0) {
            ++fail_count;
            state = 0;
        } else if (check_lrc({frame, n}) == 0) {
            // The length is reported even when `out` is too small and nothing was copied, so a
            // caller must compare it with its buffer.
            if (n <= out.size()) std::copy_n(frame, n, out.begin());
            if (outLen) *outLen = n;
            state = 0;
            return kFrame;
        } else {
            // This may move read_pos past write_count; if it is still ahead at the next search,
            // obtain_buffer returns null and check_head_start resets both to 0.
            read_pos += kBadFrameSkip;
            state = 0;
            ++fail_count;
        }
        // A good frame does not clear fail_count, so the third failure since the mark reports
        // kFailures, and so does each later one.
        if (mgcard_mode && fail_count > 2) return kFailures;
    }
    return kNothing;
}

// Appends samples at write_count, wrapping around the ring.
void AudDecode::get_save_point(std::span<const int16_t> samples) {
    while (!samples.empty()) {
        const size_t pos = static_cast<size_t>(write_count % ring_size);
        const size_t n = std::min<size_t>(samples.size(), ring_size - pos);
        std::copy_n(samples.begin(), n, pcm_data_buf.begin() + pos);
        write_count += n;
        samples = samples.subspan(n);
    }
}

// n unread samples from read_pos, not consumed: in place when contiguous, else copied to wrap_buf.
const int16_t* AudDecode::obtain_buffer(size_t n) {
    if (write_count < read_pos || write_count - read_pos < n || n > ring_size) return nullptr;
    const size_t pos = static_cast<size_t>(read_pos % ring_size);
    if (pos + n <= ring_size) return pcm_data_buf.data() + pos;
    if (n > kWrapCapacity) return nullptr;
    // With a ring of 102400, 200 samples from position 102300 take 100 from the end and 100 from
    // the start.
    const size_t first = ring_size - pos;
    std::copy_n(pcm_data_buf.begin() + pos, first, wrap_buf);
    std::copy_n(pcm_data_buf.begin(), n - first, wrap_buf + first);
    return wrap_buf;
}

bool AudDecode::check_start(const int16_t* block) const {
    int64_t sum = 0;
    for (size_t i = 0; i < kHeadBlock; ++i) sum += std::abs(static_cast<int32_t>(block[i]));
    // Dividing the sum of 128 magnitudes by 64 gives twice their mean, so a threshold of 1500
    // needs a mean above about 750.
    return sum / 64 > level_threshold;
}

// Cuts the block into runs of one sign, zero counting as positive, and judges their lengths.
// posi_cnt and nega_cnt carry over, so the first run may have begun in an earlier block, and the
// run still open at the end is left for the next.
AudDecode::Block AudDecode::check_1khead(const int16_t* block) {
    uint32_t runs[kHeadBlock];
    size_t count = 0;
    uint32_t quiet = 0;
    for (size_t i = 0; i < kHeadBlock; ++i) {
        const int16_t x = block[i];
        if (x >= 0) {
            if (nega_cnt) {
                runs[count++] = nega_cnt;
                nega_cnt = 0;
            }
            ++posi_cnt;
        } else {
            if (posi_cnt) {
                runs[count++] = posi_cnt;
                posi_cnt = 0;
            }
            ++nega_cnt;
        }
        if (static_cast<uint32_t>(std::abs(static_cast<int32_t>(x))) < level_threshold) {
            if (++quiet > bit_nominal) count = 0;
        } else {
            quiet = 0;
        }
    }
    // A run of the wrong length restarts the counter, so the final values describe only the end of
    // the list: at 44100, lengths 14, 14, 30, 14 leave headRun at 1.
    uint32_t headRun = 0, toneRun = 0;
    for (size_t i = 0; i < count; ++i) {
        headRun = (runs[i] >= head_min && runs[i] <= head_max) ? headRun + 1 : 0;
        toneRun = (runs[i] >= tone_min && runs[i] <= tone_max) ? toneRun + 1 : 0;
    }
    if (toneRun >= tone_run_needed) return Block::Tone;
    if (headRun >= head_run_needed) return Block::Head;
    return Block::Neither;
}

void AudDecode::check_head_start() {
    for (;;) {
        const int16_t* block = obtain_buffer(kHeadBlock);
        if (!block) {
            // Nothing in progress: drop the remainder and start the ring over.
            if (head_blocks == 0) read_pos = write_count = 0;
            return;
        }
        // A quiet block leaves both block counts as they are; only a loud block of another kind
        // clears them.
        if (!check_start(block)) {
            read_pos += kHeadBlock;
            continue;
        }
        switch (check_1khead(block)) {
        case Block::Head:
            tone_blocks = 0;
            if (++head_blocks >= head_blocks_needed) {
                // read_pos stays put, so get_peaks measures this block again from its first
                // sample; without clearing the counters, its last run would be counted twice.
                posi_cnt = nega_cnt = 0;
                head_blocks = tone_blocks = 0;
                peak_count = 0;
                state = 1;
                return;  // collection starts at this block
            }
            break;
        case Block::Tone:
            if (++tone_blocks >= tone_blocks_needed) {
                tone_blocks = 0;
                if (mgcard_mode) {
                    read_pos += kHeadBlock;
                    head_blocks = 0;
                    tone_detected = true;
                    return;
                }
            }
            head_blocks = 0;
            break;
        case Block::Neither:
            head_blocks = tone_blocks = 0;
            break;
        }
        read_pos += kHeadBlock;
    }
}

void AudDecode::endRun(uint32_t length) {
    const uint8_t stored = static_cast<uint8_t>(length);  // lengths wrap at 256
    if (peak_count < kPeakCapacity) peaks[peak_count++] = stored;
    short_run = stored < half_threshold ? short_run + 1 : 0;
}

void AudDecode::get_peaks() {
    while (state == 1) {
        const int16_t* block = obtain_buffer(kPeakBlock);
        if (!block) return;
        size_t examined = kPeakBlock;
        for (size_t i = 0; i < kPeakBlock; ++i) {
            bool ended = false;
            if (block[i] >= 0) {
                if (nega_cnt) {
                    endRun(nega_cnt);
                    nega_cnt = 0;
                    ended = true;
                }
                ++posi_cnt;
            } else {
                if (posi_cnt) {
                    endRun(posi_cnt);
                    posi_cnt = 0;
                    ended = true;
                }
                ++nega_cnt;
            }
            // Thirty-one short half-waves in a row count as the closing run. Without one,
            // collection ends at 4096 lengths, which still fit in kPeakCapacity.
            if (ended && (peak_count > kPeakLimit || short_run > kClosingRun)) {
                short_run = 0;
                state = 4;
                examined = i + 1;
                break;
            }
        }
        read_pos += examined;
    }
}

// Skips the first two lengths, then wants 11 head-length half-waves in a row; a run of just 10
// passes only when it ends the list.
bool AudDecode::get_data_start_peak() {
    if (peak_count < 3) return false;
    uint32_t count = 0;
    for (size_t i = 2; i < peak_count; ++i) {
        count = (peaks[i] >= head_min && peaks[i] <= head_max) ? count + 1 : 0;
        if (count > 10) break;
    }
    if (count < 10) return false;

    size_t j = 2;
    while (j < peak_count && peaks[j] >= half_threshold) ++j;
    if (j >= peak_count || peak_count - j < 50) return false;
    // For example, 7 short half-waves starting at j = 20 give data_start 19, so lengths 19 and 20
    // form the first pair.
    size_t run = 0;
    while (j + run < peak_count && peaks[j + run] < half_threshold) ++run;
    // Short half-waves come in pairs; an odd run means the first 1 bit began one half-wave earlier.
    data_start = (run % 2) ? j - 1 : j;
    return true;
}

size_t AudDecode::check_data() {
    frame_count = 0;
    if (!get_data_start_peak()) {
        state = 0;
        return 0;
    }
    while (data_start < peak_count) {
        if (peak_count - data_start < kHalfWavesPerByte) return 0;  // frame cut short
        frame[frame_count++] = decode_byte(peaks + data_start);
        data_start += kHalfWavesPerByte;
        // The third byte gives the frame length less four, so a value of 5 completes the frame at
        // 9 bytes. Above 147 the total would exceed kMaxFrame; collection then stops at 151 bytes
        // and check_lrc judges those.
        if (frame_count >= 4 && frame_count == size_t{frame[2]} + 4) return frame_count;
        if (frame_count >= kMaxFrame) {
            state = 0;
            return frame_count;
        }
    }
    return 0;
}

// Tries the bit rules in order and keeps the byte of the first whose parity checks; when none does, the
// byte of rule B is kept and only the frame check can reject it.
uint8_t AudDecode::decode_byte(const uint8_t* hw) {
    saved_timing_error = timing_error;
    uint8_t byte = 0;
    if (convert_bittobyte(convert_pointtobit_new(hw), &byte)) return byte;
    uint8_t byteB = 0;
    if (convert_bittobyte(convert_pointtobit_new2(hw), &byteB)) return byteB;
    if (convert_bittobyte((this->*bit_rule)(hw), &byte)) return byte;
    // The rejected attempt may have moved timing_error; restoring it keeps that drift out of the
    // following bytes.
    timing_error = saved_timing_error;
    if (convert_bittobyte(convert_pointtobit(hw), &byte)) return byte;
    return byteB;
}

// Writes the byte even when parity fails, which lets decode_byte fall back on byteB. Byte 0x07 has
// three 1 bits, so its nine bits must be 0x107.
bool AudDecode::convert_bittobyte(uint16_t bits, uint8_t* byte) {
    *byte = static_cast<uint8_t>(bits & 0xFF);
    return std::popcount(static_cast<unsigned>(bits & 0x1FF)) % 2 == 0;
}

uint16_t AudDecode::convert_pointtobit_new(const uint8_t* hw) {
    uint16_t bits = 0;
    for (int k = 0; k < 9; ++k) {
        const uint32_t a = hw[2 * k], b = hw[2 * k + 1];
        if (a < half_threshold || b < half_threshold) bits |= 1u << k;
    }
    return bits;
}

// Decides by a short first half-wave, then by a long second one, then by the sum. With threshold
// 11, the pair 12, 9 sums to 21, below 22, and is a 1; 14, 10 sums to 24 and is a 0.
uint16_t AudDecode::convert_pointtobit_new2(const uint8_t* hw) {
    const uint32_t t = half_threshold;
    uint16_t bits = 0;
    for (int k = 0; k < 9; ++k) {
        const uint32_t a = hw[2 * k], b = hw[2 * k + 1];
        bool one;
        if (a < t) one = true;
        else if (b > t) one = false;
        else one = a + b < 2 * t;
        if (one) bits |= 1u << k;
    }
    return bits;
}

// Corrects the first half-wave by the drift of earlier bits, which carries over from byte to byte.
// At 44100, the pair 8, 8 is a 1 and leaves a drift of 16 - 14 = 2; a following 13 then counts as
// 15, a clear 0, and the drift falls to 1. An exact nominal or half-nominal length clears old
// drift first.
uint16_t AudDecode::convert_pointtobit3_441k(const uint8_t* hw) {
    const int64_t t = half_threshold, nominal = bit_nominal;
    uint16_t bits = 0;
    for (int k = 0; k < 9; ++k) {
        const int64_t a = hw[2 * k], b = hw[2 * k + 1];
        if (a == nominal || a == nominal / 2) timing_error = 0;
        const int64_t e = a + timing_error;
        bool one;
        if (e > t + 1) one = false;
        else if (e < t - 1) one = true;
        else if (b > t + 1) one = false;
        else if (b < t - 1) one = true;
        else one = a < t;
        timing_error += one ? a + b - nominal : a - nominal;
        if (one) bits |= 1u << k;
    }
    return bits;
}

// Like the 44100 rule, but a 1 whose pair is too long becomes a 0. With threshold 6 and nominal 8,
// the pair 4, 7 first reads as a 1, but 11 exceeds 10. This has to precede the drift update, which
// depends on the final bit.
uint16_t AudDecode::convert_pointtobit3_16k(const uint8_t* hw) {
    const int64_t t = half_threshold, nominal = bit_nominal;
    uint16_t bits = 0;
    for (int k = 0; k < 9; ++k) {
        const int64_t a = hw[2 * k], b = hw[2 * k + 1];
        if (a == nominal || a == nominal / 2) timing_error = 0;
        const int64_t e = a + timing_error;
        bool one;
        if (e > t) one = false;
        else if (e < t - 1) one = true;
        else if (b > t) one = false;
        else if (b < t) one = true;
        else one = a < t;
        if (one && a + b > nominal + 2) one = false;
        timing_error += one ? a + b - nominal : a - nominal;
        if (one) bits |= 1u << k;
    }
    return bits;
}

// Only a corrected length equal to the threshold leaves the choice to the second half-wave. The
// pair 2, 5 first reads as a 1, but 7 exceeds 6, so it becomes a 0.
uint16_t AudDecode::convert_pointtobit3_8k(const uint8_t* hw) {
    const int64_t t = half_threshold, nominal = bit_nominal;
    uint16_t bits = 0;
    for (int k = 0; k < 9; ++k) {
        const int64_t a = hw[2 * k], b = hw[2 * k + 1];
        if (a == nominal || a == nominal / 2) timing_error = 0;
        const int64_t e = a + timing_error;
        bool one;
        if (e > t) one = false;
        else if (e < t) one = true;
        else if (b > t) one = false;
        else if (b < t) one = true;
        else one = a < t;
        if (one && a + b > nominal + 2) one = false;
        timing_error += one ? a + b - nominal : a - nominal;
        if (one) bits |= 1u << k;
    }
    return bits;
}

uint16_t AudDecode::convert_pointtobit(const uint8_t* hw) {
    uint16_t bits = 0;
    for (int k = 0; k < 9; ++k) {
        const uint32_t a = hw[2 * k], b = hw[2 * k + 1];
        if (a == bit_nominal || a == bit_nominal / 2) timing_error = 0;
        if (a + b <= pair_limit) bits |= 1u << k;
    }
    return bits;
}

// The CRC test runs over all but the last byte and expects 0, because the CRC is part of that
// range. The last byte then has to bring the XOR of the whole frame to 0.
int AudDecode::check_lrc(fnd::ByteView frame) {
    const size_t n = frame.size();
    if (n >= 5 && frame[n - 5] == 0x55 && frame[n - 4] == 0xAA && do_crc_table(frame.first(n - 1)) != 0) return 1;
    uint8_t x = 0;
    for (uint8_t b : frame) x ^= b;
    return x == 0 ? 0 : 1;
}

// Created on the first call and shared by the functions below, so a decode_init or mode change
// through one affects them all.
AudDecode& auddecode() {
    static AudDecode instance;
    return instance;
}
int auddecode_decode_init(uint32_t block, uint32_t rate) { return auddecode().decode_init(block, rate); }
int auddecode_decode(std::span<const int16_t> samples, std::span<uint8_t> out, size_t* outLen) {
    return auddecode().decode(samples, out, outLen);
}
int auddecode_mgcardread_mark() { return auddecode().mgcardread_mark(); }
int auddecode_mgcardread_unmark() { return auddecode().mgcardread_unmark(); }
void auddecode_decode_restart() { auddecode().decode_restart(); }
void auddecode_decode_close() { auddecode().decode_close(); }

}  // namespace poseey
