#pragma once
// A simulated ZENTA reader on the audio jack. It hears the left channel of what the phone plays, cuts it
// into signals at silence, and hands each signal to its own thread ("zentaReader") through a real-time
// hand-off; there the signal is decoded (the coding told from its shape, a Manchester rate measured on its
// preamble, so the phone may change rates between commands) and parsed, and the family's brain (a script
// here; the reader families' protocol brains plug in the same way) chooses a reply. Replies are
// Manchester-encoded into a preallocated buffer and played after the reply's latency. hear and speak
// allocate, lock and block nothing.
//
//   auto reader = sim::zenta::ZentaAudioReader::create({.family = ZentaFamily::ChipSwipe, .commandRate = 3000});
//   reader->brain().push({.frame = replyFrameC05(0x02, 0x00, {0x01}), .latency = 0.05, .bitRate = 4000});
//   jack->plug(reader, {.gain = 0.5, .noiseSigma = 50, .seed = 3});
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RtHandoff.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "sim/audio/JackPeer.h"
#include "sim/readers/zenta/ZentaReaderCodec.h"

namespace sim::zenta {

struct ZentaReply {
    enum class Fault {
        None,
        BadCrc,        // the frame's last byte (its CRC-8) is flipped
        WrongLength,   // the frame loses its last data byte, so its length field does not fit
        Silence,       // nothing is played
        DropMidReply,  // the signal stops after dropAfter of it
        Unplug,        // the reader is pulled out instead of answering
    };
    fnd::Bytes frame;        // the reply frame, CRC-8 included (replyFrameC05 and the like)
    double latency = 0.05;   // seconds from the end of the command to the start of the reply
    double bitRate = 4000;   // 7350, 4000 or 2000
    double amplitude = 0.6;  // of full scale
    Fault fault = Fault::None;
    double dropAfter = 0.5;
    bool unstuffed = false;  // over LE: sent as it is, even to a byte-stuffed command
};

// Chooses the reply to each command; runs on the reader's thread.
class ZentaReaderBrain {
public:
    virtual ~ZentaReaderBrain() = default;
    virtual std::optional<ZentaReply> onCommand(const ZentaCommand& command) = 0;
    // Every reply to one command, played one after the other, each after its latency from the command's
    // end; a brain whose commands draw several replies (acknowledgement, then card data) overrides it.
    virtual std::vector<ZentaReply> onCommandReplies(const ZentaCommand& command) {
        auto reply = onCommand(command);
        return reply ? std::vector<ZentaReply>{*reply} : std::vector<ZentaReply>{};
    }
};

// Answers commands with the queued replies in order, and keeps every command heard.
class ZentaScriptedBrain : public ZentaReaderBrain {
public:
    void push(ZentaReply reply);
    std::optional<ZentaReply> onCommand(const ZentaCommand& command) override;
    std::vector<ZentaCommand> heard() const;

private:
    mutable fnd::Mutex lock_;
    std::deque<ZentaReply> replies_;
    std::vector<ZentaCommand> heard_;
};

struct ZentaReaderConfig {
    ZentaFamily family = ZentaFamily::ChipSwipe;
    // The phone's Manchester command bit rate (the client's output frequency), for a command too short to
    // measure; the reader hears the 11,025 bit/s shapes and measures other rates on each command's preamble.
    double commandRate = 3000;
    bool oldFirmware = false;   // ChipSwipe: without a brain of its own, the older firmware's brain answers
};

class ZentaAudioReader : public JackPeer {
public:
    static constexpr size_t kSignalCapacity = size_t(1) << 18;  // samples of one heard signal
    static constexpr size_t kSignalSlots = 4;
    static constexpr size_t kReplyCapacity = size_t(1) << 18;

    static std::shared_ptr<ZentaAudioReader> create(ZentaReaderConfig config,
                                                    std::shared_ptr<ZentaReaderBrain> brain = nullptr);
    ~ZentaAudioReader() override;

    // The scripted brain (when the reader was created without a brain of its own).
    ZentaScriptedBrain& brain() { return *scripted_; }
    // The brain that answers: the one given, the older firmware's, or the scripted one.
    std::shared_ptr<ZentaReaderBrain> answeringBrain() const { return brain_; }
    // What "pulling the reader out" does (the jack's unplug); called on the reader's thread.
    void setUnplugAction(std::function<void()> unplug);
    // Replies the reader sends of itself, not in answer to a command heard (the card a person presents while
    // the reader waits for one): played as if a command had ended now. Any thread.
    void deliver(std::vector<ZentaReply> replies);
    // From now on every reply goes so (None: as its own fault says), whatever command or card it answers, as a
    // reader failing in the middle of a read would: silent, its check byte wrong, or cut off mid-reply. Any thread.
    void setLinkFault(ZentaReply::Fault fault);
    // What passes between the phone and the reader, as it goes: each command heard (before the brain answers
    // it) and each reply as the reader sends it (before the link's fault changes it). Called on the reader's
    // thread, so it may set the link's fault that the message then meets.
    using LinkTap = std::function<void(bool fromReader, const fnd::Bytes& data)>;
    void setLinkTap(LinkTap tap);

    void hear(std::span<const int16_t> samples, const dev::AudioBlock& block) noexcept override;
    void speak(std::span<int16_t> out, const dev::AudioBlock& block) noexcept override;

    // Loud samples heard so far (anything the phone played), and replies played to their end.
    size_t loudSamplesHeard() const { return loud_.load(); }
    size_t repliesPlayed() const { return repliesPlayed_.load(); }
    size_t signalsDropped() const;
    fnd::Thread thread() const { return thread_; }

    ZentaAudioReader(ZentaReaderConfig config, std::shared_ptr<ZentaReaderBrain> brain);

private:
    struct SignalNotice {
        uint32_t slot = 0;
        uint32_t length = 0;
        int64_t endNanos = 0;  // when the signal's last sample was on the wire
    };
    enum ReplyState : int { kIdle, kArmed, kPlaying };

    void closeSignal(int64_t endNanos) noexcept;
    void onSignals();
    void handleSignal(std::span<const int16_t> samples, int64_t endNanos);
    std::optional<ZentaCommand> decode(std::span<const int16_t> samples, bool shaped) const;
    void answer(const ZentaCommand& command, int64_t endNanos);
    void answer(ZentaReply reply, int64_t endNanos);
    void arm(const ZentaReply& reply, int64_t startNanos);
    LinkTap linkTap() const;

    ZentaReaderConfig config_;
    std::shared_ptr<ZentaScriptedBrain> scripted_;
    std::shared_ptr<ZentaReaderBrain> brain_;
    std::function<void()> unplug_;
    std::atomic<ZentaReply::Fault> linkFault_{ZentaReply::Fault::None};
    mutable fnd::Mutex tapLock_;
    LinkTap tap_;
    fnd::Thread thread_;
    std::unique_ptr<fnd::RtHandoff<SignalNotice>> signals_;

    // Hearing (the phone's output thread only), into preallocated slots.
    std::vector<std::vector<int16_t>> slots_;
    std::vector<std::atomic<bool>> slotBusy_;
    uint32_t currentSlot_ = 0;
    size_t length_ = 0;
    size_t silentRun_ = 0;
    bool inSignal_ = false;
    bool dropping_ = false;
    std::atomic<size_t> loud_{0};
    std::atomic<size_t> droppedSignals_{0};

    // Speaking: the reader's thread fills the buffer while idle; speak plays it once armed.
    std::vector<int16_t> reply_;
    std::atomic<size_t> replyLength_{0};
    std::atomic<int64_t> replyStartNanos_{0};
    std::atomic<int> replyState_{kIdle};
    size_t playPosition_ = 0;
    std::atomic<size_t> repliesPlayed_{0};
};

}  // namespace sim::zenta
