/*
 * Cuts the samples the phone plays into signals, decodes them into commands and plays the brain's
 * replies back as samples. hear fills a slot and closeSignal queues a notice of it; on the
 * reader's thread onSignals takes it through handleSignal, decode and the two answer methods to
 * arm, which fills the one reply buffer that speak plays from. Two kinds of flag pass memory
 * between the threads: a slot belongs to the reader's thread while its slotBusy_ is true, and the
 * reply buffer belongs to speak from kArmed until it is kIdle again.
 */
#include "sim/readers/zenta/ZentaAudioReader.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "sim/readers/zenta/ZentaChipSwipe0Brain.h"

namespace sim::zenta {
namespace {

constexpr char kLogTag[] = "SimZentaReader";
// Silence that ends a heard signal. A tone and the command behind it are parted by a single silent frame,
// so they arrive as one signal and are split on the reader's thread.
constexpr size_t kSignalGap = 64;
// How long arm waits before it looks again whether the reply buffer is free.
constexpr double kRetrySeconds = 0.01;

// The time of a sample by its index in the block; a negative index is a sample of the blocks before it.
int64_t nanosAt(const dev::AudioBlock& block, int64_t index) {
    // At 48,000 samples a second, index 480 lies 10,000,000 ns after the block's time and index
    // -64 lies 1,333,333 ns before it.
    return block.time.time_since_epoch().count() + int64_t(double(index) * 1e9 / double(block.sampleRate));
}

}  // namespace

// --- Scripted brain ------------------------------------------------------------------------------------------

void ZentaScriptedBrain::push(ZentaReply reply) {
    std::lock_guard guard(lock_);
    replies_.push_back(std::move(reply));
}

std::optional<ZentaReply> ZentaScriptedBrain::onCommand(const ZentaCommand& command) {
    std::lock_guard guard(lock_);
    // The command is recorded before the queue is looked at, so heard() also shows commands that
    // got no reply.
    heard_.push_back(command);
    if (replies_.empty()) return std::nullopt;
    ZentaReply reply = std::move(replies_.front());
    replies_.pop_front();
    return reply;
}

std::vector<ZentaCommand> ZentaScriptedBrain::heard() const {
    std::lock_guard guard(lock_);
    return heard_;
}

// --- Reader --------------------------------------------------------------------------------------------------

std::shared_ptr<ZentaAudioReader> ZentaAudioReader::create(ZentaReaderConfig config, std::shared_ptr<ZentaReaderBrain> brain) {
    // A brain passed in wins over oldFirmware, and the flag changes nothing for other families. A
    // brain still null here becomes the scripted one in the constructor.
    if (!brain && config.oldFirmware && config.family == ZentaFamily::ChipSwipe)
        brain = std::make_shared<ZentaChipSwipe0Brain>();
    return std::make_shared<ZentaAudioReader>(config, std::move(brain));
}

ZentaAudioReader::ZentaAudioReader(ZentaReaderConfig config, std::shared_ptr<ZentaReaderBrain> brain)
    : config_(config), scripted_(std::make_shared<ZentaScriptedBrain>()), brain_(std::move(brain)),
      slots_(kSignalSlots, std::vector<int16_t>(kSignalCapacity)), slotBusy_(kSignalSlots), reply_(kReplyCapacity) {
    if (!brain_) brain_ = scripted_;
    thread_ = fnd::Thread::startWithRunLoop("zentaReader");
    // A slot stays busy from its notice's push until it has been handled, so at most kSignalSlots
    // notices are outstanding; the queue is given twice that.
    signals_ = std::make_unique<fnd::RtHandoff<SignalNotice>>(kSignalSlots * 2, thread_, [this] { onSignals(); });
}

ZentaAudioReader::~ZentaAudioReader() {
    // The hand-off goes on its consumer's thread, so no drain is running while it goes.
    fnd::performOnThread(thread_, [this] { signals_.reset(); }, true);
    signals_.reset();
    thread_.cancel();
}

void ZentaAudioReader::setUnplugAction(std::function<void()> unplug) { unplug_ = std::move(unplug); }

// The time is taken once, on the reader's thread, so all latencies count from the same moment:
// 0.05 and 0.2 start 50 ms and 200 ms after it. The brain is not asked, but the tap and the link's
// fault apply as to any reply.
void ZentaAudioReader::deliver(std::vector<ZentaReply> replies) {
    if (replies.empty()) return;
    fnd::performOnThread(
        thread_,
        [this, replies = std::move(replies)] {
            const int64_t now = fnd::Clock::now().time_since_epoch().count();
            for (const auto& reply : replies) answer(reply, now);
        },
        false);
}

size_t ZentaAudioReader::signalsDropped() const {
    // Two separate losses are added: signals that found their slot busy, counted in hear, and
    // notices the hand-off refused, which closeSignal leaves to the hand-off's own count.
    return droppedSignals_.load() + (signals_ ? signals_->dropped() : 0);
}

void ZentaAudioReader::hear(std::span<const int16_t> samples, const dev::AudioBlock& block) noexcept {
    for (size_t i = 0; i < samples.size(); ++i) {
        const int16_t s = samples[i];
        if (s != 0) loud_.fetch_add(1, std::memory_order_relaxed);
        if (!inSignal_) {
            if (s == 0) continue;
            inSignal_ = true;
            length_ = 0;
            silentRun_ = 0;
            // Decided once, at the signal's first loud sample, so a slot freed midway never
            // receives only the rest of a signal. The acquire pairs with the release in onSignals:
            // the old samples have been read before they are overwritten.
            dropping_ = slotBusy_[currentSlot_].load(std::memory_order_acquire);
            if (dropping_) droppedSignals_.fetch_add(1, std::memory_order_relaxed);
        }
        silentRun_ = s == 0 ? silentRun_ + 1 : 0;
        // Past the capacity samples are no longer stored but length_ still counts, so that
        // closeSignal can take the silence off the true length before it clips.
        if (!dropping_ && length_ < kSignalCapacity) slots_[currentSlot_][length_] = s;
        ++length_;
        // The silence that ends the signal may have begun in the block before.
        if (silentRun_ >= kSignalGap) closeSignal(nanosAt(block, int64_t(i + 1) - int64_t(silentRun_)));
    }
}

void ZentaAudioReader::closeSignal(int64_t endNanos) noexcept {
    inSignal_ = false;
    if (dropping_) return;
    // The closing silence is not part of the signal: 5,064 samples counted with a silent run of 64
    // leave 5,000.
    const size_t length = std::min(length_ - silentRun_, kSignalCapacity);
    // Must come before the push: the reader's thread may handle the notice and clear the flag at
    // once, and a flag set after that would keep the slot busy for good.
    slotBusy_[currentSlot_].store(true, std::memory_order_release);
    if (!signals_->push({currentSlot_, uint32_t(length), endNanos})) {
        // No one will handle this slot, so it is freed here; currentSlot_ stays, and the next
        // signal overwrites it.
        slotBusy_[currentSlot_].store(false, std::memory_order_release);
        return;
    }
    currentSlot_ = uint32_t((currentSlot_ + 1) % kSignalSlots);
}

void ZentaAudioReader::onSignals() {
    SignalNotice notice;
    while (signals_ && signals_->pop(notice)) {
        handleSignal(std::span<const int16_t>(slots_[notice.slot]).first(notice.length), notice.endNanos);
        // The samples handled are a view into the slot, so it may be given back only after
        // handleSignal has returned.
        slotBusy_[notice.slot].store(false, std::memory_order_release);
    }
}

void ZentaAudioReader::handleSignal(std::span<const int16_t> samples, int64_t endNanos) {
    // The reader tells the two codings apart by their shape, as the phone switches between them from one
    // command to the next. The 11,025 bit/s shapes have silent frames inside and are taken whole; Manchester
    // commands hold no silent sample, so any silence parts a lead-in tone from its command.
    const bool shaped = isSlotShaped(samples);
    std::vector<std::span<const int16_t>> parts;
    if (shaped) {
        parts.push_back(samples);
    } else {
        size_t begin = 0;
        // Runs one step past the end to close a part that reaches it. For 5 5 0 7 7 the parts are
        // the first two samples and the last two; neighbouring zeros give no empty part.
        for (size_t i = 0; i <= samples.size(); ++i) {
            if (i == samples.size() || samples[i] == 0) {
                if (i > begin) parts.push_back(samples.subspan(begin, i - begin));
                begin = i + 1;
            }
        }
    }
    std::vector<ZentaCommand> commands, tones;
    for (auto part : parts) {
        if (auto command = decode(part, shaped)) {
            if (!tones.empty()) command->leadInHz = tones.back().toneHz;
            commands.push_back(*command);
        } else {
            // Whatever does not decode as a command counts as a tone, described by its frequency
            // and duration.
            ZentaCommand tone;
            tone.format = ZentaCommand::Format::Tone;
            tone.toneHz = toneFrequency(part);
            tone.toneSeconds = double(part.size()) / kSampleRate;
            tones.push_back(tone);
        }
    }
    // Tones reach the brain by themselves only when the signal held no command; otherwise they
    // serve just as lead-ins.
    for (const auto& command : commands.empty() ? tones : commands) answer(command, endNanos);
}

std::optional<ZentaCommand> ZentaAudioReader::decode(std::span<const int16_t> samples, bool shaped) const {
    std::vector<std::vector<uint8_t>> candidates;
    if (shaped) {
        // The shape alone does not say which of these two codings was used, so both are tried, and
        // the first that has a sync and parses wins.
        candidates.push_back(decodeSlotBits(samples));
        candidates.push_back(decodeFskBits(samples));
    } else {
        const double measured = manchesterBitRate(samples);
        candidates.push_back(decodeManchesterBits(samples, measured > 0 ? measured : config_.commandRate));
    }
    for (const auto& bits : candidates) {
        auto bytes = bytesAfterSync(bits);
        if (!bytes) continue;
        if (auto command = parseCommand(config_.family, *bytes)) return command;
    }
    return std::nullopt;
}

void ZentaAudioReader::answer(const ZentaCommand& command, int64_t endNanos) {
    if (const LinkTap tap = linkTap()) {
        fnd::Bytes heard;
        heard.reserve(1 + command.data.size());
        heard.push_back(command.cmdID);
        heard.insert(heard.end(), command.data.begin(), command.data.end());
        tap(false, heard);
    }
    // Every reply gets the same endNanos, so latencies do not add up from one reply to the next.
    for (auto& reply : brain_->onCommandReplies(command)) answer(reply, endNanos);
}

void ZentaAudioReader::setLinkFault(ZentaReply::Fault fault) { linkFault_.store(fault); }

void ZentaAudioReader::setLinkTap(LinkTap tap) {
    std::lock_guard lock(tapLock_);
    tap_ = std::move(tap);
}

ZentaAudioReader::LinkTap ZentaAudioReader::linkTap() const {
    // Returns a copy, so the tap runs outside tapLock_ and may itself call setLinkTap.
    std::lock_guard lock(tapLock_);
    return tap_;
}

void ZentaAudioReader::answer(ZentaReply reply, int64_t endNanos) {
    using Fault = ZentaReply::Fault;
    if (const LinkTap tap = linkTap()) tap(true, reply.frame);
    // The link's fault fills in only where the reply has none; a fault set on the reply itself
    // stays.
    if (const Fault link = linkFault_.load(); link != Fault::None && reply.fault == Fault::None) reply.fault = link;
    switch (reply.fault) {
        case Fault::Silence: return;
        case Fault::Unplug:
            if (unplug_) unplug_();
            return;
        case Fault::BadCrc:
            if (!reply.frame.empty()) reply.frame.back() ^= 0xFF;
            break;
        case Fault::WrongLength:
            // The last byte but one goes and the check byte stays last: 02 00 01 5A becomes 02 00
            // 5A.
            if (reply.frame.size() >= 2) reply.frame.erase(reply.frame.end() - 2);
            break;
        default: break;
    }
    arm(reply, endNanos + int64_t(reply.latency * 1e9));
}

void ZentaAudioReader::arm(const ZentaReply& reply, int64_t startNanos) {
    // The acquire pairs with speak's release of kIdle, so the buffer is rewritten only after speak
    // has finished copying from it.
    if (replyState_.load(std::memory_order_acquire) != kIdle) {
        // The previous reply is still playing: this one follows when it has ended.
        fnd::RunLoop::current().performAfterDelay(fnd::fromSeconds(kRetrySeconds), [this, reply, startNanos] {
            arm(reply, std::max(startNanos, fnd::Clock::now().time_since_epoch().count()));
        });
        return;
    }
    // The clamp keeps the product within 16 bits; 0.6 gives 19,660.
    const int16_t amplitude = int16_t(std::clamp(reply.amplitude, 0.0, 1.0) * 32767.0);
    const size_t signal = encodeReply(reply.frame, reply.bitRate, amplitude, reply_);
    // A silent tail of two bytes' time, so the phone hears the signal end.
    size_t length = std::min(signal + size_t(kSampleRate / reply.bitRate * 16), reply_.size());
    // The buffer still holds samples of earlier replies, so the tail must be written as zeros. At
    // 4,000 bit/s its 16 bits last 4 ms.
    std::fill(reply_.begin() + ptrdiff_t(signal), reply_.begin() + ptrdiff_t(length), int16_t(0));
    if (reply.fault == ZentaReply::Fault::DropMidReply) length = size_t(double(length) * reply.dropAfter);
    if (length > kReplyCapacity) fnd::Log::error(kLogTag, "reply cut to the buffer");
    replyLength_.store(length, std::memory_order_relaxed);
    replyStartNanos_.store(startNanos, std::memory_order_relaxed);
    // Stored last, with release: once speak sees kArmed, it also sees the samples, length and
    // start time written above.
    replyState_.store(kArmed, std::memory_order_release);
}

void ZentaAudioReader::speak(std::span<int16_t> out, const dev::AudioBlock& block) noexcept {
    std::fill(out.begin(), out.end(), int16_t(0));
    size_t at = 0;
    if (replyState_.load(std::memory_order_acquire) == kArmed) {
        // Samples from this block's start to the reply's. A reply due in 5 ms at 48,000 samples a
        // second is 240 ahead: a block of 128 stays silent and leaves it armed, a block of 512
        // starts it at sample 240. A reply already due starts at 0 and loses none of its
        // beginning.
        const double ahead = double(replyStartNanos_.load(std::memory_order_relaxed) - nanosAt(block, 0)) *
                             double(block.sampleRate) / 1e9;
        if (ahead >= double(out.size())) return;
        at = ahead > 0 ? size_t(ahead) : 0;
        playPosition_ = 0;
        replyState_.store(kPlaying, std::memory_order_release);
    }
    if (replyState_.load(std::memory_order_acquire) != kPlaying) return;
    const size_t length = replyLength_.load(std::memory_order_relaxed);
    // at is non-zero only in the block where the reply starts. 1,000 samples from 240 in blocks of
    // 512 go out as 272, 512 and 216.
    const size_t n = std::min(out.size() - at, length - playPosition_);
    std::copy_n(reply_.begin() + ptrdiff_t(playPosition_), n, out.begin() + ptrdiff_t(at));
    playPosition_ += n;
    if (playPosition_ >= length) {
        repliesPlayed_.fetch_add(1, std::memory_order_relaxed);
        replyState_.store(kIdle, std::memory_order_release);
    }
}

}  // namespace sim::zenta
