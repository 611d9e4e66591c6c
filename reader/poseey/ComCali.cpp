#include "reader/poseey/ComCali.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace poseey {

namespace {

constexpr size_t kBlock = 128;
constexpr uint32_t kLoudRunNeeded = 6;
constexpr uint32_t kMinTransitions = 81;
constexpr uint32_t kMaxLongRuns = 2;
constexpr size_t kMaxStartRun = 29;  // a head block must start with a half-wave shorter than this
constexpr uint16_t kKeyBits = 0x15B;  // 0x5B with its parity bit
constexpr uint8_t kKeyByte = 0x5B;
constexpr size_t kMaxDataBytes = 13;
constexpr size_t kRunCapacity = 256;  // runs in one byte window (at most one per sample)

struct RateParams {
    uint32_t half_threshold, head_period, bit_nominal, head_blocks_needed, head_periods_needed, window, bit_window,
        block_len, block_min, quiet_limit, start_limit;
};

inline bool nonNegative(int16_t x) { return x >= 0; }
inline uint32_t magnitude(int16_t x) { return static_cast<uint32_t>(std::abs(static_cast<int32_t>(x))); }

}  // namespace

int ComCali::decode_init(uint32_t block, uint32_t rate) {
    std::vector<int16_t> ring = std::move(comcali_pcm_data_buf);
    *this = ComCali{};
    const uint64_t size = uint64_t{block} * 10;
    if (size == 0) return -1;
    if (ring.size() != size) {
        try {
            ring.assign(size, 0);
        } catch (const std::bad_alloc&) {
            return -1;
        } catch (const std::length_error&) {
            return -1;
        }
    }
    comcali_pcm_data_buf = std::move(ring);
    ring_size = size;
    sample_rate = rate;
    level_threshold = 1500;

    RateParams p;
    if (rate == 44100) {
        p = {15, 44, 22, 2, 2, 250, 45, 5280, 3960, 220, 44100};
    } else if (rate == 32000) {
        p = {11, 32, 16, 2, 2, 175, 55, 3840, 2880, 160, 32000};
    } else if (rate == 16000) {
        p = {6, 16, 8, 1, 5, 85, 30, 1920, 1440, 50, 16000};
    } else {
        // At 8000 samples per second a 0 bit and the head are 4-sample half-waves and a 1 bit two of 2
        // samples, so the short/long boundary is 3, the value the 8000 bit rules compare with. A boundary
        // of 5 would take every 0 bit and the head itself for short half-waves.
        p = {3, 8, 4, 1, 5, 50, 15, 960, 720, 25, 8000};
    }
    half_threshold = p.half_threshold;
    head_period = p.head_period;
    bit_nominal = p.bit_nominal;
    head_blocks_needed = p.head_blocks_needed;
    head_periods_needed = p.head_periods_needed;
    key_window = byte_window = p.window;
    bit_window = p.bit_window;
    block_len = p.block_len;
    block_min = p.block_min;
    quiet_limit = p.quiet_limit;
    start_limit = p.start_limit;
    rules_16k = rate != 44100 && rate != 32000;
    return 0;
}

int ComCali::decode_close() {
    std::vector<int16_t>().swap(comcali_pcm_data_buf);
    ring_size = 0;
    return 0;
}

size_t ComCali::get_calidata(std::span<int16_t> samples) {
    if (samples.size() < kCaliDataSamples) return 0;
    for (size_t i = 0; i < kCaliDataSamples; ++i) samples[i] = (i % 32) < 16 ? 32767 : -32767;
    return kCaliDataSamples;
}

int ComCali::decode(std::span<const int16_t> samples, uint8_t* outcome, size_t* outcomeLen) {
    if (ring_size == 0) return 0;
    get_save_point(samples);
    if (attempts < 3) {
        // The stages run on while each completes, also after the third good sound block, whose head, key
        // byte and data are still read in this call; the calibration ends with this call. The run stops
        // when a stage waits for samples, at the end without signal, or at a fall back to state 0 once
        // the attempts are used up.
        while (cali_state != kReadData) {
            if (!runStage()) break;
            if (attempts >= 3 && (no_signal || cali_state == kWaitSignal)) break;
        }
        if (cali_state == kReadData) {
            if (check_data()) {
                if (!check_valid_data()) frame_count = 0;
                attempts = 3;
            } else if (attempts >= 3) {
                frame_count = 0;  // ending with the frame still unread: an unchecked frame is not a good one
            }
        }
    }
    if (attempts < 3) return 0;
    if (outcome) *outcome = (no_signal || frame_count == 0) ? kOutcomeBad : kOutcomeGood;
    if (outcomeLen) *outcomeLen = 1;
    return 1;
}

// Runs the stage of the current state; false when it needs more samples.
bool ComCali::runStage() {
    switch (cali_state) {
    case kWaitSignal: return check_valid_data_start();
    case kSoundBlock: return check_valid_block_data();
    case kFindHead: return check_head_start();
    case kHeadEnd: return check_head();
    case kReadKey: return check_key_byte();
    default: return false;
    }
}

void ComCali::endWithoutSignal() {
    no_signal = true;
    attempts = 3;
}

void ComCali::get_save_point(std::span<const int16_t> samples) {
    while (!samples.empty()) {
        const size_t pos = static_cast<size_t>(write_count % ring_size);
        const size_t n = std::min<size_t>(samples.size(), ring_size - pos);
        std::copy_n(samples.begin(), n, comcali_pcm_data_buf.begin() + pos);
        write_count += n;
        samples = samples.subspan(n);
    }
}

const int16_t* ComCali::obtain_buffer(size_t n) {
    if (write_count < read_pos || write_count - read_pos < n || n > ring_size) return nullptr;
    const size_t pos = static_cast<size_t>(read_pos % ring_size);
    if (pos + n <= ring_size) return comcali_pcm_data_buf.data() + pos;
    if (n > kWrapCapacity) return nullptr;
    const size_t first = ring_size - pos;
    std::copy_n(comcali_pcm_data_buf.begin() + pos, first, wrap_buf);
    std::copy_n(comcali_pcm_data_buf.begin(), n - first, wrap_buf + first);
    return wrap_buf;
}

// State 0: six loud samples in a row start a sound block; a second without them ends the calibration.
bool ComCali::check_valid_data_start() {
    for (;;) {
        if (read_pos >= start_limit) {
            endWithoutSignal();
            return true;
        }
        // The last block before the limit is cut at the limit, so that a second of silence ends exactly there.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, start_limit - read_pos));
        const int16_t* block = obtain_buffer(n);
        if (!block) return false;
        for (size_t i = 0; i < n; ++i) {
            if (magnitude(block[i]) <= level_threshold) {
                loud_run = 0;
                continue;
            }
            if (++loud_run == kLoudRunNeeded) {
                loud_run = 0;
                read_pos += i;
                if (read_pos >= start_limit) endWithoutSignal();
                else cali_state = kSoundBlock;
                return true;
            }
        }
        read_pos += n;
    }
}

// State 1: the burst must alternate often enough, with few long runs, for long enough.
bool ComCali::check_valid_block_data() {
    const int16_t* s = obtain_buffer(block_len);
    if (!s) return false;
    uint32_t transitions = 0, longRuns = 0, quiet = 0, runLen = 0;
    int last = 0, runClass = 0;
    size_t walked = 0;
    for (size_t i = 0; i < block_len; ++i) {
        walked = i + 1;
        const int cls = s[i] > static_cast<int32_t>(level_threshold) ? 1 : s[i] < -static_cast<int32_t>(level_threshold) ? -1 : 0;
        if (cls == 0) {
            runClass = 0;
            runLen = 0;
            if (++quiet > quiet_limit) break;
            continue;
        }
        quiet = 0;
        if (last != 0 && cls != last) ++transitions;
        last = cls;
        if (cls == runClass) {
            ++runLen;
        } else {
            runClass = cls;
            runLen = 1;
        }
        if (runLen == bit_nominal + 7) ++longRuns;  // counted once, as the run passes bit_nominal + 6
    }
    if (longRuns > kMaxLongRuns || transitions < kMinTransitions || walked < block_min) {
        read_pos += kBlock;
        cali_state = kWaitSignal;
        return true;
    }
    search_limit = read_pos + walked;
    ++attempts;
    cali_state = kFindHead;
    return true;
}

// Half-wave lengths of a 128-sample block; consecutive pairs of about one head period make a head block.
bool ComCali::check_1khead(const int16_t* block) const {
    uint32_t runs[kBlock];
    size_t count = 0;
    uint32_t run = 0, quiet = 0;
    for (size_t i = 0; i < kBlock; ++i) {
        if (i > 0 && nonNegative(block[i]) != nonNegative(block[i - 1])) {
            runs[count++] = run;
            run = 0;
        }
        ++run;
        if (magnitude(block[i]) < level_threshold) {
            if (++quiet > bit_nominal) count = 0;
        } else {
            quiet = 0;
        }
    }
    // The first entry is a partial half-wave. A lone last entry has no partner and ends the walk.
    uint32_t periods = 0;
    size_t i = 1;
    while (i + 1 < count) {
        const uint32_t sum = runs[i] + runs[i + 1];
        if (sum + 6 > head_period && sum < head_period + 6) {
            ++periods;
            i += 2;
        } else {
            periods = 0;
            i += 1;
        }
    }
    return periods >= head_periods_needed;
}

size_t ComCali::find_start_point(const int16_t* block, size_t n) const {
    size_t run = 1;
    while (run < n && nonNegative(block[run]) == nonNegative(block[0])) ++run;
    return run;
}

// State 2: enough head blocks in a row; the head then continues from the first sign change of the block
// (at 16000 samples per second, from the first one after its 32nd sample).
bool ComCali::check_head_start() {
    const size_t skip = sample_rate == 16000 ? 32 : 0;
    for (;;) {
        if (read_pos >= search_limit) {
            endWithoutSignal();
            return true;
        }
        const int16_t* block = obtain_buffer(kBlock);
        if (!block) return false;
        if (check_1khead(block)) {
            if (++freq_cnt >= head_blocks_needed) {
                const size_t start = find_start_point(block + skip, kBlock - skip);
                if (start < kMaxStartRun) {
                    read_pos += skip + start;
                    cali_state = kHeadEnd;
                    freq_cnt = 0;
                    return true;
                }
                freq_cnt = 0;
            }
        } else {
            freq_cnt = 0;
        }
        read_pos += kBlock;
    }
}

// State 3: the head ends at the first short half-wave, the first half of the key byte's first 1 bit.
bool ComCali::check_head() {
    if (read_pos >= search_limit) {
        endWithoutSignal();
        return true;
    }
    const size_t n = static_cast<size_t>(search_limit - read_pos);
    const int16_t* s = obtain_buffer(n);
    if (!s) return false;
    uint32_t run = 0, previous = 0;
    bool found = false;
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && nonNegative(s[i]) != nonNegative(s[i - 1])) {
            if (run < half_threshold) {
                found = true;
                start = i - run;
                break;
            }
            previous = run;
            run = 0;
        }
        ++run;
    }
    if (!found) {
        read_pos += n;
        cali_state = kWaitSignal;
        return true;
    }
    // A head half-wave barely longer than a short one may be the key byte's first half-wave stretched.
    head_adjust = (previous == half_threshold || previous == half_threshold + 1) ? half_threshold : 0;
    timing_error = 0;
    frame_count = 0;
    cali_state = kReadKey;
    read_pos += start - head_adjust;
    return true;
}

ComCali::KeyRuns ComCali::keyRuns(const int16_t* samples, size_t available) const {
    const size_t window = std::min<size_t>(bit_window, available);
    int64_t found[3] = {};
    size_t runs = 0;
    int64_t run = 0;
    for (size_t i = 0; i < window && runs < 3; ++i) {
        if (i > 0 && nonNegative(samples[i]) != nonNegative(samples[i - 1])) {
            found[runs++] = run;
            run = 0;
        }
        ++run;
    }
    if (runs < 3 && run > 0) found[runs] = run;  // a half-wave still running at the window's end
    return {found[0], found[1], found[2]};
}

// Key-byte bit at 44100 and 32000 samples per second, after the reset at a nominal-length half-wave.
bool ComCali::keyBit441k(const KeyRuns& r) const {
    const int64_t t = half_threshold, nominal = bit_nominal;
    const int64_t e = r.a + timing_error;
    return e <= t && (r.a < t || r.b < t) && r.b <= nominal - 2;
}

// The 8000 samples per second key-byte rule for a first half-wave that ends right at the boundary
// (`e`, its end measured from where the bit should have started, at least half_threshold).
bool ComCali::keyBit8k(const KeyRuns& r, int64_t e) const {
    if (e != half_threshold) return false;
    const int64_t v = timing_error + r.a;
    return v < 3 || (v == 3 && r.b < 3);
}

// The first key-byte rule. At 16000 and 8000 samples per second it judges the first half-wave with the
// timing error carried over from the previous bit and resets it for a nominal-length half-wave only
// afterwards, so that a borderline end is settled by the half-wave's own length.
bool ComCali::check_onebit2(const int16_t* samples, size_t available, size_t* used) {
    const KeyRuns r = keyRuns(samples, available);
    const int64_t t = half_threshold, nominal = bit_nominal;
    const bool nominalLength = r.a == nominal || r.a == nominal / 2;
    bool one;
    if (!rules_16k) {
        if (nominalLength) timing_error = 0;
        one = keyBit441k(r);
    } else {
        const int64_t e = r.a + timing_error;
        if (nominalLength) timing_error = 0;
        if (e < t) {
            one = true;
        } else if (sample_rate != 16000) {
            one = keyBit8k(r, e);
        } else if (r.a == t || r.a == t - 1) {
            // A first half-wave between the two lengths: a 1 when the bit closes near its nominal end. When
            // b and the half-wave after it are both short they are a 1 bit and are counted together, so
            // that a 0 bit followed by a 1 ends a whole bit late and reads 0.
            int64_t v = r.b;
            if (r.b < 6 && r.c < 6) v += r.c;
            v = timing_error + v - 8 + r.a;
            one = v < 7 && v + r.b < 12;
        } else {
            one = false;
        }
    }
    *used = static_cast<size_t>(one ? r.a + r.b : r.a);
    timing_error += static_cast<int64_t>(*used) - nominal;
    return one;
}

// The second key-byte rule: the reset at a nominal-length half-wave comes first; at 16000 samples per
// second a first half-wave between the two lengths is judged by the second one.
bool ComCali::check_onebit3(const int16_t* samples, size_t available, size_t* used) {
    const KeyRuns r = keyRuns(samples, available);
    const int64_t t = half_threshold, nominal = bit_nominal;
    if (r.a == nominal || r.a == nominal / 2) timing_error = 0;
    const int64_t e = r.a + timing_error;
    bool one;
    if (!rules_16k) one = keyBit441k(r);
    else if (e < t) one = true;
    else if (sample_rate != 16000) one = keyBit8k(r, e);
    else if (r.a == t || r.a == t - 1) one = r.b > t ? false : r.b < t ? true : r.a < t;
    else one = false;
    *used = static_cast<size_t>(one ? r.a + r.b : r.a);
    timing_error += static_cast<int64_t>(*used) - nominal;
    return one;
}

uint16_t ComCali::readKeyBits(const int16_t* samples, size_t available, bool secondRule, size_t* used) {
    uint16_t bits = 0;
    size_t pos = 0;
    for (int k = 0; k < 9; ++k) {
        size_t u = 0;
        const bool one = secondRule ? check_onebit3(samples + pos, available - pos, &u)
                                    : check_onebit2(samples + pos, available - pos, &u);
        if (one) bits |= 1u << k;
        pos = std::min(pos + u, available);
    }
    *used = pos;
    return bits;
}

// State 4: the key byte, tried from the head's end, again with a fresh timing error and the second rule,
// and then from the later start when the head's end was adjusted.
bool ComCali::check_key_byte() {
    const size_t need = std::max<size_t>(key_window, size_t{9} * bit_window + head_adjust);
    const int16_t* s = obtain_buffer(need);
    if (!s) return false;
    size_t used = 0, offset = 0;
    bool found = readKeyBits(s, need, false, &used) == kKeyBits;
    if (!found) {
        timing_error = 0;
        found = readKeyBits(s, need, true, &used) == kKeyBits;
    }
    if (!found) {
        offset = head_adjust;
        timing_error = 0;
        found = readKeyBits(s + offset, need - offset, true, &used) == kKeyBits;
    }
    if (!found) {
        read_pos = search_limit;
        cali_state = kWaitSignal;
        return true;
    }
    std::fill(std::begin(frame), std::end(frame), uint8_t{0});
    frame[0] = kKeyByte;
    frame_count = 1;
    cali_state = kReadData;
    read_pos += offset + used;
    return true;
}

// Half-wave lengths of a window: the first (possibly partial) run included, the unfinished last left out.
size_t ComCali::get_sample_point(const int16_t* samples, size_t n, uint32_t* runs) const {
    size_t count = 0;
    uint32_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && nonNegative(samples[i]) != nonNegative(samples[i - 1]) && count < kRunCapacity) {
            runs[count++] = run;
            run = 0;
        }
        ++run;
    }
    return count;
}

// The timing-corrected data bit rule. `invertBit` (or -1) flips one ambiguous bit; with it, a 1 made of
// half-waves longer than bit_nominal + 4 refuses the byte. Half-waves past the list read as 0.
uint16_t ComCali::convert_pointtobit(const uint32_t* runs, size_t count, int invertBit, bool recordCandidates,
                                     bool* refused, size_t* used) {
    const int64_t t = half_threshold, nominal = bit_nominal;
    auto at = [&](size_t i) -> int64_t { return i < count ? runs[i] : 0; };
    uint16_t bits = 0;
    size_t index = 0, samples = 0;
    // At 16000 and 8000 samples per second, after a long 1 was judged a 0, the next bit keeps the timing
    // error even when its first half-wave has the nominal length. The mark does not pass into the next
    // byte, which starts from the timing error this one leaves.
    bool keepTiming = false;
    if (refused) *refused = false;
    for (int k = 0; k < 9; ++k) {
        const int64_t a = at(index), b = at(index + 1);
        if ((a == nominal && !keepTiming) || a == nominal / 2) timing_error = 0;
        keepTiming = false;
        const int64_t e = a + timing_error;
        bool one;
        if (!rules_16k) {
            if (e > t + 1) {
                one = false;
            } else if (e < t - 1) {
                one = true;
            } else {
                if (recordCandidates && candidate_count < sizeof candidates) candidates[candidate_count++] = static_cast<uint8_t>(k);
                if (b > t + 1) one = false;
                else if (b < t - 1) one = true;
                else one = a < t;
            }
        } else {
            if (e > t) {
                one = false;
            } else if (e < t - 1) {
                one = true;
            } else {
                if (recordCandidates && candidate_count < sizeof candidates) candidates[candidate_count++] = static_cast<uint8_t>(k);
                one = b <= t && (b < t || a < t);
            }
            // A 1 longer than a bit stays a 1 only when its first half-wave is long yet, with the timing
            // error, ends before the boundary; otherwise it is a 0 and b starts the next bit.
            if (one && a + b > nominal + 2 && !(a > t && e < t)) {
                one = false;
                keepTiming = e - nominal < b;
            }
        }
        if (k == invertBit) one = !one;
        if (one) keepTiming = false;
        if (invertBit >= 0 && one && a + b > nominal + 4 && refused) *refused = true;
        const int64_t u = one ? a + b : a;
        samples += static_cast<size_t>(u);
        index += one ? 2 : 1;
        timing_error += u - nominal;
        if (one) bits |= 1u << k;
    }
    *used = samples;
    return bits;
}

bool ComCali::convert_bittobyte(uint16_t bits, uint8_t* byte) {
    *byte = static_cast<uint8_t>(bits & 0xFF);
    return std::popcount(static_cast<unsigned>(bits & 0x1FF)) % 2 == 0;
}

// State 5: data bytes, one per byte window; true once the frame is complete.
bool ComCali::check_data() {
    uint32_t runs[kRunCapacity];
    for (;;) {
        const int16_t* s = obtain_buffer(byte_window);
        if (!s) return false;
        saved_timing_error = timing_error;
        const size_t count = get_sample_point(s, byte_window, runs);
        candidate_count = 0;

        size_t used1 = 0;
        const uint16_t bits1 = convert_pointtobit(runs, count, -1, true, nullptr, &used1);
        uint8_t byte = 0;
        size_t used = used1;
        bool accepted = convert_bittobyte(bits1, &byte);
        for (size_t c = 0; !accepted && c < candidate_count; ++c) {
            timing_error = saved_timing_error;
            bool refused = false;
            size_t u = 0;
            const uint16_t bits = convert_pointtobit(runs, count, candidates[c], false, &refused, &u);
            if (!refused && convert_bittobyte(bits, &byte)) {
                accepted = true;
                used = u;
            }
        }
        if (!accepted) {
            size_t u = 0;
            const uint16_t bits = convert_pointtobit(runs, count, -1, false, nullptr, &u);
            if (convert_bittobyte(bits, &byte)) {
                accepted = true;
                used = u;
            }
        }
        if (!accepted) {
            byte = static_cast<uint8_t>(bits1 & 0xFF);
            used = used1;
        }
        read_pos += used;
        frame[frame_count++] = byte;
        if ((frame_count > 4 && frame_count == size_t{frame[2]} + 4) || frame_count > kMaxDataBytes) return true;
    }
}

// Good when the bytes XOR to 1, or when seven or more 0xBB bytes follow one another.
bool ComCali::check_valid_data() const {
    uint8_t x = 0;
    size_t bbRun = 0, longestBb = 0;
    for (size_t i = 0; i < frame_count; ++i) {
        x ^= frame[i];
        bbRun = frame[i] == 0xBB ? bbRun + 1 : 0;
        longestBb = std::max(longestBb, bbRun);
    }
    return x == 1 || longestBb >= 7;
}

ComCali& comcali() {
    static ComCali instance;
    return instance;
}
int comcali_decode_init(uint32_t block, uint32_t rate) { return comcali().decode_init(block, rate); }
int comcali_decode(std::span<const int16_t> samples, uint8_t* outcome, size_t* outcomeLen) {
    return comcali().decode(samples, outcome, outcomeLen);
}
int comcali_decode_close() { return comcali().decode_close(); }
size_t comcali_get_calidata(std::span<int16_t> samples) { return ComCali::get_calidata(samples); }

}  // namespace poseey
