/*
 * Decodes the phone's command bursts and turns the model's answers into samples mixed into what
 * the phone records. hear() hands chunks to the reader's thread, where drain() and process() feed
 * the tone decoders; commandHeard() checks a finished burst and gives the model's answer to
 * sendReplies(), which renders it and has publish() fill a slot. speak() gives due slots their
 * place on the wire and adds them to its block. The audio callbacks and the reader's thread share
 * the hand-off and the slots' atomics, while m_ guards settings and logs. Until create() has made
 * the hand-off, hear() drops what it gets.
 */
#include "sim/readers/corva/SimCorvaAudioReader.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Settings.h"
#include "sim/audio/Jack.h"
#include "sim/audio/LoopbackPeer.h"
#include "sim/readers/corva/CorvaReplySignals.h"

namespace sim {

namespace {

constexpr double kPresence = 600.0;  // mean absolute level of a burst
// Storage for this many bits is reserved once per decoder, and push() drops bits beyond it. At ten
// bits a byte it holds 2000 bytes, less the preamble.
constexpr size_t kMaxBits = 20000;

// Bits of a two-tone burst: each sample's window of one bit time is compared at the mark (1) and space (0)
// frequencies; bits are taken one bit time apart, re-timed at every change of the decision. A burst ends
// after two bit times of quiet.
class ToneDecoder {
public:
    // The tone tables cover one window, rounded to whole samples, while samplesPerBit_ keeps the
    // fraction for timing: 16000 / 1200 gives a window of 13 samples but steps of 13.33.
    ToneDecoder(double rate, double markHz, double spaceHz, double bitRate)
        : samplesPerBit_(rate / bitRate), window_(size_t(std::lround(samplesPerBit_))), ring_(window_, 0) {
        for (size_t j = 0; j < window_; ++j) {
            mark_.push_back({std::cos(2 * M_PI * markHz * double(j) / rate), std::sin(2 * M_PI * markHz * double(j) / rate)});
            space_.push_back({std::cos(2 * M_PI * spaceHz * double(j) / rate), std::sin(2 * M_PI * spaceHz * double(j) / rate)});
        }
        bits_.reserve(kMaxBits);
    }

    // True when a burst has just ended; its bits are then in bits() until the next push.
    bool push(int16_t x) {
        // The bits of an ended burst stay for the caller until this next sample, so a span from
        // bits() must be used before pushing again.
        if (ended_) {
            bits_.clear();
            ended_ = false;
        }
        // Running sum over the window: the sample about to be overwritten leaves as the new one
        // enters, so the level costs the same for each window length. It stays right only while
        // sumAbs_ and ring_ change together, as they also do in reset().
        sumAbs_ += std::abs(int(x)) - std::abs(int(ring_[pos_]));
        ring_[pos_] = x;
        pos_ = (pos_ + 1) % window_;
        ++index_;
        // Both sides are sums over the window, which saves a division: with 16 samples the sum
        // must reach 9600.
        const bool present = double(sumAbs_) >= kPresence * double(window_);
        if (!inBurst_) {
            if (!present) return false;
            inBurst_ = true;
            quiet_ = 0;
            decision_ = decide();
            next_ = double(index_) + samplesPerBit_ / 2;
            return false;
        }
        // One loud sample window starts the count again, so a short dip does not split a burst.
        // With 16 samples a bit the burst ends at the 33rd quiet sample in a row. Bits taken
        // meanwhile from pure silence read as 0, too few to make up another byte.
        quiet_ = present ? 0 : quiet_ + 1;
        if (double(quiet_) > 2 * samplesPerBit_) {
            inBurst_ = false;
            ended_ = true;
            return true;
        }
        const int d = decide();
        if (d != decision_) {
            // The decision flips when the new tone fills about half the window, so the window lies
            // wholly within the new bit about half a window later. The bit is taken one sample
            // before that: 7 samples on for a window of 16, 3 for a window of 8. Restarting next_
            // here also keeps timing errors from adding up over a long burst.
            decision_ = d;
            next_ = double(index_) + double(window_) / 2 - 1;
        }
        if (double(index_) >= next_) {
            if (bits_.size() < kMaxBits) bits_.push_back(uint8_t(d));
            // Without a change of tone the next bit is a full bit time on, fraction included, so
            // runs of equal bits are counted by time alone.
            next_ += samplesPerBit_;
        }
        return false;
    }

    bool inBurst() const { return inBurst_; }
    std::span<const uint8_t> bits() const { return bits_; }
    // Silence that surely ends an open burst: one window for the old samples to leave the level
    // sum, then more than two bit times of quiet. F2F needs 48 + 16 = 64 samples.
    size_t quietNeeded() const { return size_t(3 * samplesPerBit_) + window_; }
    // pos_ may stay where it is because the whole ring is zero, and quiet_, decision_ and next_
    // are set afresh when a burst begins.
    void reset() {
        std::fill(ring_.begin(), ring_.end(), int16_t(0));
        sumAbs_ = 0;
        inBurst_ = ended_ = false;
        bits_.clear();
    }

private:
    struct Tone {
        double c, s;
    };
    // Correlates the window with one tone. Squaring and adding the cosine and sine sums makes the
    // result independent of the phase at which the tone arrives. After a push pos_ points at the
    // oldest sample, so j runs in time order.
    double power(const std::vector<Tone>& tone) const {
        double re = 0, im = 0;
        for (size_t j = 0; j < window_; ++j) {
            const double x = ring_[(pos_ + j) % window_];
            re += x * tone[j].c;
            im += x * tone[j].s;
        }
        return re * re + im * im;
    }
    // Equal powers, as in a window of zeros, count as a 0 bit.
    int decide() const { return power(mark_) > power(space_) ? 1 : 0; }

    double samplesPerBit_;
    size_t window_;
    std::vector<int16_t> ring_;
    std::vector<Tone> mark_, space_;
    size_t pos_ = 0;
    int64_t sumAbs_ = 0;
    uint64_t index_ = 0;
    bool inBurst_ = false;
    bool ended_ = false;
    size_t quiet_ = 0;
    int decision_ = 0;
    double next_ = 0;
    std::vector<uint8_t> bits_;
};

// The bytes after the preamble (ten or more 1 bits): a 0 start bit, 8 data bits least significant first and
// a stop bit each, while another start bit follows.
fnd::Bytes bytesOf(std::span<const uint8_t> bits) {
    fnd::Bytes out;
    // Ten is more than bytes sent back to back can hold: 0xFF with its stop bit gives only nine 1
    // bits in a row. A 0 after a shorter run therefore starts the count again, and the first 0
    // after a long enough run is the first start bit.
    size_t i = 0, ones = 0;
    for (; i < bits.size(); ++i) {
        if (bits[i]) ++ones;
        else if (ones >= 10) break;
        else ones = 0;
    }
    while (i + 10 <= bits.size() && bits[i] == 0) {
        uint8_t byte = 0;
        // The byte 0x4D arrives as 0, then 1 0 1 1 0 0 1 0, then 1. An incomplete group of fewer
        // than ten bits at the end is left out.
        for (int k = 0; k < 8; ++k) byte |= uint8_t(bits[i + 1 + size_t(k)] << k);
        out.push_back(byte);
        i += 10;
    }
    return out;
}

// The command frame at the start of the bytes: 'M', big-endian length, payload, XOR check.
std::optional<fnd::ByteView> checkedCommand(fnd::ByteView bytes) {
    if (bytes.size() < 4 || bytes[0] != 0x4D) return std::nullopt;
    const size_t length = size_t(bytes[1]) << 8 | bytes[2];
    // The 4 are the marker, two length bytes and the check. For 4D 00 02 00 01 4E the length is 2,
    // the check stands at index 5 and the XOR of the five bytes before it is 4E. Further bytes
    // after the check are ignored, and the returned view points into the caller's bytes.
    if (length + 4 > bytes.size()) return std::nullopt;
    uint8_t check = 0;
    for (size_t i = 0; i < length + 3; ++i) check ^= bytes[i];
    if (check != bytes[length + 3]) return std::nullopt;
    return bytes.subspan(3, length);
}

// The FSK command MAC: the payload's 8-byte blocks XORed, encrypted with single DES, first 4 bytes.
bool macMatches(fnd::ByteView payload, fnd::ByteView mac, fnd::ByteView key) {
    // The block starts at zero, so a short last block counts as padded with zeros. Of a 10-byte
    // payload, bytes 8 and 9 are XORed onto bytes 0 and 1. If the encryption gives no result,
    // nothing matches.
    std::array<uint8_t, 8> block{};
    for (size_t i = 0; i < payload.size(); ++i) block[i % 8] ^= payload[i];
    const auto cipher = fnd::crypto::desEncrypt(key, block);
    return cipher && cipher->size() >= 4 && std::equal(mac.begin(), mac.end(), cipher->begin());
}

int64_t indexAt(fnd::TimePoint t, uint32_t rate) { return LoopbackPeer::sampleIndex(t, rate); }
// The product needs 128 bits: in 64 it would overflow beyond about 9.2e9 samples, some 80 hours at
// 32000 samples/s.
fnd::TimePoint timeOf(int64_t index, uint32_t rate) {
    return fnd::TimePoint(fnd::Duration(int64_t((__int128)index * 1'000'000'000 / rate)));
}

}  // namespace

// The three command decoders: F2F and FSK share the 16000 samples/s stream, 4k has its own.
class SimCorvaAudioReader::Decoders {
public:
    // At these rates a bit spans 16, 13.33 and 8 samples. In F2F and 4k a 1 bit is one full cycle
    // of the mark tone and a 0 bit two full cycles of the other, which matches the square waves'
    // fundamentals.
    ToneDecoder f2f{16000, 1000, 2000, 1000};
    ToneDecoder fsk{16000, 1200, 2200, 1200};
    ToneDecoder fourK{32000, 4000, 8000, 4000};
    uint32_t rate = 0;
    int64_t nextIndex = 0;

    void reset() {
        f2f.reset();
        fsk.reset();
        fourK.reset();
    }
};

std::shared_ptr<SimCorvaAudioReader> SimCorvaAudioReader::create(std::shared_ptr<SimCorvaReader> model) {
    if (!model) model = std::make_shared<SimCorvaReader>();
    auto reader = std::make_shared<SimCorvaAudioReader>(std::move(model), fnd::Thread::startWithRunLoop("sim.corva"));
    std::weak_ptr<SimCorvaAudioReader> weak = reader;
    // The hand-off is built on the worker because it takes the current thread as the one to wake.
    // The task uses the local `reader` by reference, so it must finish before create() returns.
    // The callback holds a weak pointer, as a shared one inside the reader's own member would keep
    // the reader alive for ever.
    fnd::performOnThread(reader->worker_, [&reader, weak] {
        reader->handoff_ = std::make_unique<fnd::RtHandoff<Chunk>>(256, fnd::Thread::current(), [weak] {
            if (auto self = weak.lock()) self->drain();
        });
    }, true);
    return reader;
}

SimCorvaAudioReader::SimCorvaAudioReader(std::shared_ptr<SimCorvaReader> model, fnd::Thread worker)
    : model_(std::move(model)), worker_(std::move(worker)), decoders_(std::make_unique<Decoders>()),
      macKey_(fnd::Settings::current().hexBytes("corva.fskMacKey").value_or(fnd::Bytes{})) {
    // Sample storage is allocated here once, so neither publish() nor speak() has to allocate. A
    // slot holds 131072 samples, 16.4 s at 8000 samples/s or 4.1 s at 32000.
    for (auto& slot : slots_) {
        // Value-initialised: every sample zero, in one pass.
        slot.samples.reset(new std::atomic<int16_t>[kSlotSamples]());
    }
}

SimCorvaAudioReader::~SimCorvaAudioReader() { worker_.cancel(); }

void SimCorvaAudioReader::hear(std::span<const int16_t> samples, const dev::AudioBlock& block) noexcept {
    if (!handoff_ || block.systemVolume < minimumVolume_.load(std::memory_order_relaxed)) return;
    Chunk chunk;
    const int64_t first = indexAt(block.time, block.sampleRate);
    // A block of 2500 samples goes out as chunks of 1024, 1024 and 452. An empty block pushes
    // nothing, which matters because a count of 0 is the end mark of hearEnded().
    for (size_t at = 0; at < samples.size(); at += kChunk) {
        chunk.firstIndex = first + int64_t(at);
        chunk.rate = block.sampleRate;
        chunk.count = uint32_t(std::min(kChunk, samples.size() - at));
        std::copy_n(samples.begin() + std::ptrdiff_t(at), chunk.count, chunk.samples.begin());
        handoff_->push(chunk);
    }
}

void SimCorvaAudioReader::speak(std::span<int16_t> out, const dev::AudioBlock& block) noexcept {
    std::fill(out.begin(), out.end(), int16_t(0));
    const uint32_t rate = block.sampleRate;
    const int64_t first = indexAt(block.time, rate);
    const int64_t end = first + int64_t(out.size());
    // A run goes on only while each block starts exactly where the last one ended at the same
    // rate. placeDue() relies on wireStart_ to tell a late reply from one due while nobody
    // listened.
    if (block.discontinuity || rate != wireRate_ || first != wireEnd_) wireStart_ = first;
    wireRate_ = rate;
    wireEnd_ = end;
    // Placing comes before mixing, so a reply that falls due within this block is already heard in
    // it.
    placeDue(first, end, rate);
    for (auto& slot : slots_) {
        const uint64_t version = slot.version.load(std::memory_order_acquire);
        // Version 0 is a slot never filled, an odd one is being written.
        if (version == 0 || version % 2) continue;
        if (slot.rate.load(std::memory_order_relaxed) != rate) continue;
        const int64_t start = slot.placed.load(std::memory_order_acquire);
        if (start < 0) continue;
        const int64_t length = slot.length.load(std::memory_order_relaxed);
        // Only the overlap of reply and block is mixed; without one, `from` is not below `to` and
        // the loop does not run. A reply longer than a block continues in the next calls from the
        // same placed index.
        const int64_t from = std::max(first, start), to = std::min(end, start + length);
        for (int64_t i = from; i < to; ++i) {
            const int value = out[size_t(i - first)] + slot.samples[size_t(i - start)].load(std::memory_order_relaxed);
            out[size_t(i - first)] = int16_t(std::clamp(value, -32768, 32767));
        }
    }
}

void SimCorvaAudioReader::placeDue(int64_t first, int64_t end, uint32_t rate) noexcept {
    std::array<Slot*, kSlots> due{};
    size_t count = 0;
    for (auto& slot : slots_) {
        const uint64_t version = slot.version.load(std::memory_order_acquire);
        if (version == 0 || version % 2 || slot.rate.load(std::memory_order_relaxed) != rate) continue;
        if (slot.placed.load(std::memory_order_acquire) != kUnplaced) continue;
        if (slot.startIndex.load(std::memory_order_relaxed) >= end) continue;
        // In the order they fall due.
        size_t at = count++;
        // Insertion sort in a fixed array, which needs no allocation; there are at most kSlots
        // entries. Without the order a later reply could be placed first and push back an earlier
        // one.
        while (at > 0 && due[at - 1]->startIndex.load(std::memory_order_relaxed) > slot.startIndex.load(std::memory_order_relaxed)) {
            due[at] = due[at - 1];
            --at;
        }
        due[at] = &slot;
    }
    for (size_t k = 0; k < count; ++k) {
        Slot& slot = *due[k];
        // busyUntilNanos_ is kept as time, not as an index, because successive replies may differ
        // in rate.
        int64_t at = std::max(slot.startIndex.load(std::memory_order_relaxed),
                              indexAt(fnd::TimePoint(fnd::Duration(busyUntilNanos_)), rate));
        // Due within the audio the phone has taken of this run: the reader was late, and starts now.
        if (at >= wireStart_) at = std::max(at, first);
        // Fails if the reader's thread withdrew the reply first; busyUntilNanos_ then stays, so a
        // reply never sent delays no other. A reply placed at 16000 with 8000 samples at 8000
        // samples/s ends at 3.0 s, and the next starts at 3.1 s at the earliest.
        int64_t expected = kUnplaced;
        if (!slot.placed.compare_exchange_strong(expected, at, std::memory_order_acq_rel)) continue;
        const int64_t after = at + int64_t(slot.length.load(std::memory_order_relaxed));
        busyUntilNanos_ = (timeOf(after, rate) + kReplyGap).time_since_epoch().count();
    }
}

void SimCorvaAudioReader::hearEnded(const dev::AudioBlock& block) noexcept {
    if (!handoff_) return;
    Chunk end;
    end.firstIndex = indexAt(block.time, block.sampleRate);
    end.rate = block.sampleRate;
    end.count = 0;
    handoff_->push(end);
}

void SimCorvaAudioReader::drain() {
    Chunk chunk;
    while (handoff_->pop(chunk)) {
        // The player may stop right after the last bits: a burst still open is ended by the silence after.
        if (chunk.count == 0) {
            // At another rate than the decoders last heard there is no burst of that rate to
            // close.
            if (chunk.rate == decoders_->rate) flushBurst();
            continue;
        }
        process(chunk);
    }
}

void SimCorvaAudioReader::flushBurst() {
    Chunk quiet;
    auto& d = *decoders_;
    quiet.rate = d.rate;
    // The silence continues the index where the last chunk ended, so the command's end time stays
    // on the wire's clock. The rate must be the decoders' own, or process() would reset them and
    // lose the open burst.
    quiet.firstIndex = d.nextIndex;
    const size_t needed = std::max({d.f2f.quietNeeded(), d.fsk.quietNeeded(), d.fourK.quietNeeded()});
    quiet.count = uint32_t(std::min(kChunk, needed));
    process(quiet);
}

void SimCorvaAudioReader::process(const Chunk& chunk) {
    auto& d = *decoders_;
    // A half-heard burst cannot continue at another rate, so the decoders start again. The initial
    // rate of 0 brings the first chunk through here too.
    if (chunk.rate != d.rate) {
        d.reset();
        d.rate = chunk.rate;
    }
    d.nextIndex = chunk.firstIndex + int64_t(chunk.count);
    for (uint32_t i = 0; i < chunk.count; ++i) {
        const int16_t x = chunk.samples[i];
        // When a push ends a burst, this index is a little over two bit times after its sound.
        // That is the command's end from which the reply latency counts.
        const int64_t index = chunk.firstIndex + int64_t(i);
        if (chunk.rate == 32000) {
            if (d.fourK.push(x)) commandHeard(bytesOf(d.fourK.bits()), SimCorvaReader::Modem::F2F4k, index, chunk.rate);
        } else if (chunk.rate == 16000) {
            if (d.f2f.push(x)) commandHeard(bytesOf(d.f2f.bits()), SimCorvaReader::Modem::F2F, index, chunk.rate);
            if (d.fsk.push(x)) commandHeard(bytesOf(d.fsk.bits()), SimCorvaReader::Modem::Fsk, index, chunk.rate);
        }
    }
}

void SimCorvaAudioReader::commandHeard(fnd::ByteView bytes, SimCorvaReader::Modem modem, int64_t endIndex,
                                       uint32_t rate) {
    const auto payload = checkedCommand(bytes);
    // The F2F and FSK decoders both hear every 16000 samples/s burst; only the one that fits its frame counts.
    if (!payload) {
        // Bytes without the 'M' are taken as the wrong decoder's reading of a burst and not
        // counted.
        if (bytes.size() >= 4 && bytes[0] == 0x4D) {
            std::lock_guard lock(m_);
            ++rejected_;
        }
        return;
    }
    fnd::ByteView command = *payload;
    if (modem == SimCorvaReader::Modem::Fsk) {
        // The last 4 payload bytes are the MAC over those before them: a 14-byte payload is a
        // 10-byte command and its MAC.
        if (command.size() < 4 || !macMatches(command.first(command.size() - 4), command.last(4), macKey_)) {
            std::lock_guard lock(m_);
            ++rejected_;
            return;
        }
        command = command.first(command.size() - 4);
    }
    const fnd::TimePoint end = timeOf(endIndex, rate);
    std::weak_ptr<Jack> unplug;
    LinkTap tap;
    {
        // The tap and the jack are copied out so that both are used after the lock is released; a
        // tap may call the setters, which take m_ themselves.
        std::lock_guard lock(m_);
        const auto frame = bytes.first(payload->size() + 4);
        heard_.push_back({fnd::Bytes(frame.begin(), frame.end()), fnd::Bytes(command.begin(), command.end()), modem});
        unplug = unplugJack_;
        tap = tap_;
    }
    if (tap) tap(false, fnd::Bytes(command.begin(), command.end()));
    // The reader takes one command at a time: what it had still to send for the one before is dropped.
    withdrawRepliesAfter(end);
    if (auto jack = unplug.lock()) {
        fnd::performOnMainThread([jack] { jack->unplug(); });
        return;
    }
    sendReplies(model_->answer(command, modem), modem, end);
}

void SimCorvaAudioReader::withdrawRepliesAfter(fnd::TimePoint t) {
    for (auto& slot : slots_) {
        const uint64_t version = slot.version.load(std::memory_order_acquire);
        if (version == 0 || version % 2) continue;
        if (timeOf(slot.startIndex.load(std::memory_order_relaxed), slot.rate.load(std::memory_order_relaxed)) <= t)
            continue;
        // Succeeds only on a reply speak() has not yet placed; one already placed plays to its
        // end.
        int64_t expected = kUnplaced;
        slot.placed.compare_exchange_strong(expected, kWithdrawn, std::memory_order_acq_rel);
    }
}

// The model takes the card or the PIN as it is given, so the giver learns whether it was taken; the replies it
// brings are rendered on the reader's thread.
bool SimCorvaAudioReader::presentCard() {
    if (silent()) return true;
    return deliver(model_->presentCard());
}

bool SimCorvaAudioReader::enterPin(std::string pin) {
    if (silent()) return true;
    return deliver(model_->enterPin(std::move(pin)));
}

bool SimCorvaAudioReader::deliver(SimCorvaReader::Delivery delivery) {
    // The result is returned at once, while the replies wait for the reader's thread. Their
    // latency therefore counts from when that thread takes them up.
    if (!delivery.replies.empty()) {
        std::weak_ptr<SimCorvaAudioReader> weak = weak_from_this();
        fnd::performOnThread(worker_, [weak, replies = delivery.replies, modem = delivery.carriedBy] {
            if (auto self = weak.lock()) self->sendReplies(replies, modem, fnd::Clock::now());
        }, false);
    }
    return delivery.taken;
}

void SimCorvaAudioReader::sendReplies(const std::vector<SimCorvaReader::Reply>& replies, SimCorvaReader::Modem modem,
                                      fnd::TimePoint start) {
    ReplyModem replyModem;
    fnd::Duration latency;
    int level;
    bool badXor, atOnce, cutShort, silent;
    LinkTap tap;
    // The faults as they stand when a reply goes (the tap may set one as it passes).
    auto readFaults = [&] {
        std::lock_guard lock(m_);
        silent = silent_;
        replyModem = replyModem_;
        latency = latency_;
        level = level_;
        badXor = badXor_;
        atOnce = atOnce_;
        cutShort = cutShort_;
        tap = tap_;
    };
    readFaults();
    const bool fourK = modem == SimCorvaReader::Modem::F2F4k;
    const uint32_t replyRate = fourK ? 32000 : 8000;
    auto render = [&](const fnd::Bytes& data) {
        // Cutting comes before framing, so the outer length and check still fit the shortened
        // data. The XOR is spoiled after framing, and as 0x5A is not zero the check byte is sure
        // to be wrong.
        auto frame = corva_signal::replyFrame(cutShort ? cut(data) : data);
        if (badXor) frame.back() ^= 0x5A;
        return !fourK && replyModem == ReplyModem::Fsk ? corva_signal::fskReply(frame, level)
                                                      : corva_signal::squareReply(frame, level);
    };
    fnd::TimePoint at = start + latency;
    std::vector<int16_t> burst;
    for (const auto& reply : replies) {
        // The tap sees the reply before the faults are read again, so it can silence, cut or spoil
        // the very reply it is shown. A time-out reply is shown later, when it is really sent.
        if (tap && reply.waitToken == 0) {
            tap(true, reply.data);
            readFaults();
        }
        if (reply.waitToken != 0) {
            // The reader's own time-out goes out only if no card came meanwhile: decided shortly before.
            at += reply.after;
            const auto samples = render(reply.data);
            const int64_t index = indexAt(at, replyRate);
            const auto lead = std::chrono::milliseconds(200);
            // The decision falls 200 ms before the reply is due, which leaves time to publish it.
            // With a latency of 250 ms and a time-out of 10 s it is made 10.05 s after the command
            // and heard at 10.25 s. A wait already past becomes zero.
            const auto wait = std::max(fnd::Duration{}, fnd::Duration(at - fnd::Clock::now()) - lead);
            std::weak_ptr<SimCorvaAudioReader> weak = weak_from_this();
            fnd::RunLoop::current().performAfterDelay(wait, [weak, samples, index, replyRate, token = reply.waitToken,
                                                             data = reply.data] {
                auto self = weak.lock();
                // The model decides whether this read is still waiting; if not, the samples
                // rendered ahead are discarded.
                if (!self || !self->model_->timeOutWaitingRead(token)) return;
                LinkTap tap;
                {
                    std::lock_guard lock(self->m_);
                    tap = self->tap_;
                }
                if (tap) tap(true, data);
                self->publish(samples, index, replyRate);
            });
            continue;
        }
        if (silent) continue;
        if (!atOnce) {
            at += reply.after;
            const auto samples = render(reply.data);
            publish(samples, indexAt(at, replyRate), replyRate);
            // `at` moves on by the reply's own length, so the next reply's delay counts from the
            // end of this one: 4000 samples at 8000 samples/s add 500 ms.
            at += fnd::Duration(int64_t(samples.size()) * 1'000'000'000 / replyRate);
            continue;
        }
        const auto samples = render(reply.data);
        burst.insert(burst.end(), samples.begin(), samples.end());
        burst.insert(burst.end(), replyRate / 100, 0);  // 10 ms apart
    }
    // The joined burst takes a single slot, so the gap kept between replies on the wire does not
    // come between its parts.
    if (!burst.empty()) publish(burst, indexAt(at, replyRate), replyRate);
}

void SimCorvaAudioReader::publish(std::span<const int16_t> samples, int64_t startIndex, uint32_t rate) {
    // Slots are used in turn, so the ninth reply takes over the slot of the first, whatever its
    // state.
    Slot& slot = slots_[nextSlot_++ % kSlots];
    // The version is odd while the fields change, and speak() passes over the slot. The last
    // increment releases, so whoever reads the even version also sees the samples and fields
    // stored before it.
    slot.version.fetch_add(1, std::memory_order_acq_rel);
    const size_t length = std::min(samples.size(), kSlotSamples);
    for (size_t i = 0; i < length; ++i) slot.samples[i].store(samples[i], std::memory_order_relaxed);
    slot.startIndex.store(startIndex, std::memory_order_relaxed);
    slot.rate.store(rate, std::memory_order_relaxed);
    slot.length.store(uint32_t(length), std::memory_order_relaxed);
    slot.placed.store(kUnplaced, std::memory_order_relaxed);
    slot.version.fetch_add(1, std::memory_order_release);
}

void SimCorvaAudioReader::setLinkTap(LinkTap tap) {
    std::lock_guard lock(m_);
    tap_ = std::move(tap);
}

void SimCorvaAudioReader::setReplyModem(ReplyModem modem) {
    std::lock_guard lock(m_);
    replyModem_ = modem;
}
// sendReplies() adds the latency once, before the first reply, so a change made by the tap counts
// from the next command on.
void SimCorvaAudioReader::setLatency(fnd::Duration latency) {
    std::lock_guard lock(m_);
    latency_ = latency;
}
void SimCorvaAudioReader::setLevel(int level) {
    std::lock_guard lock(m_);
    level_ = level;
}
void SimCorvaAudioReader::setBadXor(bool bad) {
    std::lock_guard lock(m_);
    badXor_ = bad;
}
void SimCorvaAudioReader::setSilent(bool silent) {
    std::lock_guard lock(m_);
    silent_ = silent;
}
void SimCorvaAudioReader::setCutShort(bool cut) {
    std::lock_guard lock(m_);
    cutShort_ = cut;
}
bool SimCorvaAudioReader::silent() const {
    std::lock_guard lock(m_);
    return silent_;
}
// The reply's header and at most one byte of its data, the length still saying four bytes more than it had.
fnd::Bytes SimCorvaAudioReader::cut(const fnd::Bytes& data) {
    // Bytes 4 and 5 are the data's own length, so anything shorter has no header to falsify and
    // passes unchanged. With a length of 10 the result keeps 7 bytes and says 14; the sum is
    // capped at what two bytes can hold.
    if (data.size() < 6) return data;
    const size_t length = size_t(data[4]) << 8 | data[5];
    fnd::Bytes out(data.begin(), data.begin() + std::ptrdiff_t(std::min(data.size(), size_t(7))));
    const size_t said = std::min(length + 4, size_t(0xFFFF));
    out[4] = uint8_t(said >> 8);
    out[5] = uint8_t(said & 0xFF);
    return out;
}
void SimCorvaAudioReader::setRepliesAtOnce(bool atOnce) {
    std::lock_guard lock(m_);
    atOnce_ = atOnce;
}
// An atomic rather than a field under m_, because hear() reads it on the audio thread and must not
// lock.
void SimCorvaAudioReader::setMinimumVolume(float volume) { minimumVolume_.store(volume, std::memory_order_relaxed); }
// The jack is kept after use, so each later accepted command pulls the plug again as long as the
// jack exists.
void SimCorvaAudioReader::unplugAfterCommand(std::weak_ptr<Jack> jack) {
    std::lock_guard lock(m_);
    unplugJack_ = std::move(jack);
}

// Returns a copy made under the lock, as the reader's thread may append while the caller looks
// through it.
std::vector<SimCorvaAudioReader::HeardCommand> SimCorvaAudioReader::heard() const {
    std::lock_guard lock(m_);
    return heard_;
}

size_t SimCorvaAudioReader::rejected() const {
    std::lock_guard lock(m_);
    return rejected_;
}

}  // namespace sim
