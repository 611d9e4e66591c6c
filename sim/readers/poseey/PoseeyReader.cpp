#include "sim/readers/poseey/PoseeyReader.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {
constexpr uint8_t kCmdHead = 0x9B;
constexpr int64_t kReplyDelayNs = 5'000'000;  // the reader answers 5 ms after a command ends
constexpr size_t kPreambleBits = 48;
constexpr size_t kClosingOnes = 20;

uint8_t xorOf(const uint8_t* p, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= p[i];
    return x;
}

bool preambleBit(size_t i) {
    if (i < 32 || i >= 40) return true;
    return (i - 32) % 2 == 1;
}

// Samples a render may add at most: three calibration attempts, or a card read with the high tone and
// the longest reply.
constexpr size_t kRenderReserve = 80000;
}  // namespace

PoseeyReader::PoseeyReader(PoseeyReaderOptions options) : options_(std::move(options)), gen_(options_.seed, options_.jitter) {
    gen_.reserve(size_t(1) << 18);
}

// --- Output thread: the phone's command frames ---

void PoseeyReader::hear(std::span<const int16_t> samples, const dev::AudioBlock& block) noexcept {
    if (block.systemVolume < options_.minPowerVolume || block.sampleRate == 0) {
        runLength_ = 0;
        runSign_ = 0;
        bitCount_ = 0;
        broken_ = longPending_ = false;
        shorts_ = 0;
        return;
    }
    longHalf_ = std::max<uint32_t>(2, (6 * block.sampleRate + 8000) / 16000);
    const int64_t start = block.time.time_since_epoch().count();
    for (size_t i = 0; i < samples.size(); ++i) {
        const int sign = samples[i] > 0 ? 1 : samples[i] < 0 ? -1 : 0;
        if (sign == runSign_) {
            if (sign != 0) ++runLength_;
            continue;
        }
        if (runSign_ != 0) halfWave(runLength_);
        runSign_ = sign;
        runLength_ = sign != 0 ? 1 : 0;
        if (sign == 0) endBurst(start + int64_t((unsigned __int128)i * 1'000'000'000u / block.sampleRate));
    }
}

void PoseeyReader::halfWave(uint32_t length) {
    if (broken_) return;
    if (length >= longHalf_) {
        if (shorts_ != 0) {
            broken_ = true;
        } else if (longPending_) {
            longPending_ = false;
            bit(1);
        } else {
            longPending_ = true;
        }
    } else {
        if (longPending_) {
            broken_ = true;
        } else if (++shorts_ == 4) {
            shorts_ = 0;
            bit(0);
        }
    }
}

void PoseeyReader::bit(uint8_t value) {
    if (bitCount_ < bits_.size())
        bits_[bitCount_++] = value;
    else
        broken_ = true;
}

void PoseeyReader::endBurst(int64_t endTime) {
    const size_t count = bitCount_;
    const bool whole = !broken_ && !longPending_ && shorts_ == 0;
    bitCount_ = 0;
    broken_ = longPending_ = false;
    shorts_ = 0;
    if (count == 0) return;
    if (!whole || count < kPreambleBits + kClosingOnes || (count - kPreambleBits - kClosingOnes) % 8 != 0) {
        rejected_.fetch_add(1);
        return;
    }
    for (size_t i = 0; i < kPreambleBits; ++i)
        if (bits_[i] != uint8_t(preambleBit(i))) return void(rejected_.fetch_add(1));
    for (size_t i = count - kClosingOnes; i < count; ++i)
        if (bits_[i] != 1) return void(rejected_.fetch_add(1));
    const size_t bytes = (count - kPreambleBits - kClosingOnes) / 8;
    if (bytes > kMaxFrame) return void(rejected_.fetch_add(1));
    std::array<uint8_t, kMaxFrame> frame{};
    for (size_t k = 0; k < bytes * 8; ++k)
        if (bits_[kPreambleBits + k]) frame[k / 8] |= uint8_t(1u << (k % 8));
    take({frame.data(), bytes}, endTime);
}

void PoseeyReader::take(fnd::ByteView frame, int64_t endTime) {
    if (frame.size() < 4 || frame[0] != kCmdHead || size_t(frame[2]) + 4 != frame.size() ||
        xorOf(frame.data(), frame.size() - 1) != frame.back()) {
        rejected_.fetch_add(1);
        return;
    }
    if (frame[1] == lastSerial_) {
        repeats_.fetch_add(1);
        return;
    }
    lastSerial_ = frame[1];
    const size_t n = logCount_.load(std::memory_order_relaxed);
    if (n < kLogCapacity) {
        log_[n][0] = uint8_t(frame.size());
        std::copy(frame.begin(), frame.end(), log_[n].begin() + 1);
        logCount_.store(n + 1, std::memory_order_release);
    }

    std::array<uint8_t, 160> reply{};
    const size_t len = replyInto(frame, reply.data());
    if (len > 0) {
        if (options_.wrongSerial) reply[1] = uint8_t(reply[1] + 2);
        if (options_.wrongChecksum) reply[len - 1] ^= 0x01;
    }
    const fnd::ByteView answer(reply.data(), len);
    const int64_t at = endTime + kReplyDelayNs;
    switch (frame[3]) {
        case 0x00:
            audioLevels_.fetch_add(1);
            if (++audioLevelSeen_ >= options_.answerAudioLevelFrom) post(Kind::Reply, at, answer);
            break;
        case 0x03:
            if (options_.cardAfterSeconds >= 0)
                post(Kind::CardRead, at + int64_t(options_.cardAfterSeconds * 1e9), answer);
            break;
        case 0xFE:
            post(Kind::Cancel, endTime);
            if (options_.answerStop) post(Kind::Reply, at, answer);
            break;
        case 0xFD:
            break;
        default:
            post(Kind::Reply, at, answer);
            break;
    }
}

void PoseeyReader::post(Kind kind, int64_t time, fnd::ByteView bytes) {
    const size_t tail = ringTail_.load(std::memory_order_relaxed);
    const size_t next = (tail + 1) % kRing;
    if (next == ringHead_.load(std::memory_order_acquire)) return;  // full: the reader misses it
    Request& r = ring_[tail];
    r.kind = kind;
    r.time = time;
    r.len = uint8_t(std::min(bytes.size(), r.bytes.size()));
    std::copy_n(bytes.begin(), r.len, r.bytes.begin());
    ringTail_.store(next, std::memory_order_release);
}

fnd::Bytes PoseeyReader::replyTo(fnd::ByteView frame) const {
    std::array<uint8_t, 160> reply{};
    const size_t len = replyInto(frame, reply.data());
    return fnd::Bytes(reply.begin(), reply.begin() + std::ptrdiff_t(len));
}

// The reader's answer: 0x5B, serial + 1, n, code, status 0, the code's data, XOR.
size_t PoseeyReader::replyInto(fnd::ByteView frame, uint8_t* out) const {
    if (frame.size() < 4) return 0;
    const uint8_t code = frame[3];
    size_t k = 5;
    auto put = [&](uint8_t b) {
        if (k < 158) out[k++] = b;
    };
    auto putAll = [&](fnd::ByteView bytes, size_t width) {
        for (size_t i = 0; i < width; ++i) put(i < bytes.size() ? bytes[i] : 0);
    };
    switch (code) {
        case 0x00:
            put(0x1E);
            put(0x00);
            putAll(options_.psamNo, 8);
            put(options_.battery);
            putAll(options_.hardwareVersion, 2);
            putAll(options_.softwareVersion, 2);
            break;
        case 0x03:
            if (frame.size() > 5 && frame[4] == 0x00 && frame[5] == 0xFF) {  // the card number
                put(uint8_t(std::min<size_t>(options_.pan.size(), 20)));
                putAll(fnd::view(options_.pan), std::min<size_t>(options_.pan.size(), 20));
            } else {  // the encrypted swipe
                const int n = std::clamp(options_.swipeBlockLength, 0, 140);
                put(uint8_t(n));
                if (n > 0) {
                    const uint8_t head[] = {uint8_t(options_.track2Length), uint8_t(options_.track3Length)};
                    putAll(head, 2);
                    putAll(options_.expiryDate, 2);
                    putAll(fnd::view(options_.maskedPan), 20);
                    const uint8_t fill[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xA0, 0xB1, 0xC2};
                    putAll(fill, 12);  // track random, MAC random, MAC
                    for (int i = 36; i < n; ++i) put(uint8_t(0x30 + i % 64));
                }
            }
            break;
        case 0x05: {
            const uint8_t type = frame.size() > 4 ? frame[4] : 0;
            if (type == 0x02) {
                put(0x01);
                for (uint8_t i = 0; i < 8; ++i) put(uint8_t(0xC0 + i));
            } else {
                put(16);
                for (uint8_t i = 0; i < 16; ++i) put(uint8_t(0x10 + i));
            }
            break;
        }
        case 0x0E:
            for (int i = 0; i < 64; ++i) put(uint8_t(0x20 + i));
            break;
        default:
            break;
    }
    out[0] = 0x5B;
    out[1] = uint8_t(frame[1] + 1);
    out[2] = uint8_t(k - 3);
    out[3] = code;
    out[4] = 0x00;
    out[k] = xorOf(out, k);
    return k + 1;
}

// --- Input thread: the reader's signal ---

void PoseeyReader::admit(const Request& r) {
    if (r.kind == Kind::Cancel) {
        // A stop ends a card read, waiting or under way.
        size_t kept = 0;
        for (size_t i = 0; i < waitingCount_; ++i)
            if (waiting_[i].kind != Kind::CardRead) waiting_[kept++] = waiting_[i];
        waitingCount_ = kept;
        if (playing_ && playingKind_ == Kind::CardRead) {
            playing_ = false;
            gen_.restart();
            playPos_ = 0;
        }
        return;
    }
    if (waitingCount_ < waiting_.size()) waiting_[waitingCount_++] = r;
}

void PoseeyReader::render(const Request& r) {
    gen_.restart();
    playPos_ = 0;
    if (gen_.capacity() < kRenderReserve) return;
    const fnd::ByteView bytes(r.bytes.data(), r.len);
    switch (r.kind) {
        case Kind::Calibration: {
            static constexpr uint8_t kWrongKey[] = {0x5A, 0x00, 0x01, 0x3C, 0x66};
            static constexpr uint8_t kGoodKey[] = {0x5B, 0x00, 0x01, 0x3C, 0x67};  // XOR 0x01: a good burst
            for (int attempt = 1; attempt <= options_.calibrationKeyAttempt; ++attempt) {
                gen_.silence(4000);
                gen_.caliReply(attempt == options_.calibrationKeyAttempt ? fnd::ByteView(kGoodKey) : fnd::ByteView(kWrongKey),
                               100, 60);
                gen_.silence(attempt == options_.calibrationKeyAttempt ? 2000 : 11000);
            }
            break;
        }
        case Kind::CardRead:
            gen_.silence(200);
            if (options_.highTone) {
                gen_.halfWaves(7, 2000);
                gen_.silence(2000);
            }
            if (options_.badCardFrames) {
                std::array<uint8_t, 160> bad{};
                std::copy(bytes.begin(), bytes.end(), bad.begin());
                if (!bytes.empty()) bad[bytes.size() - 1] ^= 0x01;
                for (int i = 0; i < 3; ++i) {
                    gen_.reply({bad.data(), bytes.size()});
                    gen_.silence(9000);
                }
            } else {
                gen_.reply(bytes);
            }
            gen_.silence(400);
            break;
        default:
            gen_.silence(200);
            gen_.reply(bytes);
            gen_.silence(400);
            break;
    }
    playingKind_ = r.kind;
    playing_ = !gen_.samples().empty();
}

void PoseeyReader::speak(std::span<int16_t> out, const dev::AudioBlock& block) noexcept {
    for (size_t head = ringHead_.load(std::memory_order_relaxed); head != ringTail_.load(std::memory_order_acquire);
         head = (head + 1) % kRing) {
        admit(ring_[head]);
        ringHead_.store((head + 1) % kRing, std::memory_order_release);
    }
    const int64_t start = block.time.time_since_epoch().count();
    if (block.discontinuity) {
        // A new capture stream: what was being said is cut off, and calibration bursts begin.
        playing_ = false;
        if (options_.calibrationKeyAttempt > 0) {
            Request cali;
            cali.kind = Kind::Calibration;
            cali.time = start;
            if (waitingCount_ < waiting_.size()) {
                std::move_backward(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(waitingCount_),
                                   waiting_.begin() + std::ptrdiff_t(waitingCount_ + 1));
                waiting_[0] = cali;
                ++waitingCount_;
            }
        }
    }
    const uint32_t rate = block.sampleRate ? block.sampleRate : kReplyRate;
    for (size_t i = 0; i < out.size(); ++i) {
        if (!playing_ && waitingCount_ > 0) {
            const int64_t t = start + int64_t((unsigned __int128)i * 1'000'000'000u / rate);
            if (t >= waiting_[0].time) {
                render(waiting_[0]);
                std::move(waiting_.begin() + 1, waiting_.begin() + std::ptrdiff_t(waitingCount_), waiting_.begin());
                --waitingCount_;
            }
        }
        if (playing_) {
            out[i] = gen_.samples()[playPos_++];
            if (playPos_ >= gen_.samples().size()) playing_ = false;
        } else {
            out[i] = 0;
        }
    }
}

std::vector<fnd::Bytes> PoseeyReader::framesTaken() const {
    std::vector<fnd::Bytes> frames;
    const size_t n = logCount_.load(std::memory_order_acquire);
    for (size_t i = 0; i < n; ++i)
        frames.emplace_back(log_[i].begin() + 1, log_[i].begin() + 1 + log_[i][0]);
    return frames;
}

}  // namespace sim
