#pragma once
// A simulated Corva reader on the headset jack: it hears the phone's commands (F2F or FSK at 16000
// samples/s, 4k at 32000), decodes them with code of its own, checks the XOR byte and the FSK MAC, asks
// its reader model for the replies and speaks them back after its latency: F2F or FSK at 8000 samples/s
// (as the phone records them), 4k at 32000. A command takes the place of the one before: replies to that one
// not yet begun when the new command ends are never sent.
//
// hear() and speak() run on audio threads and allocate, lock and block nothing: heard samples go through a
// hand-off to the reader's own thread, which decodes, runs the model and renders each reply into one of a
// few preallocated reply slots that speak() reads by wire time.
//
// The wire is what the phone takes from it, and speak() puts each reply on it when it falls due: never over
// the reply before it (a reader sends one thing at a time), and never into audio the phone has already
// taken, which happens when the reader's thread (or the phone's output) ran late on a busy machine: such a
// reply starts at the next sample the phone takes, whole, as from a reader a little slower to answer. A
// reply due while the phone was not listening keeps its time, and the phone hears only what is left of it.
//
//   auto reader = sim::SimCorvaAudioReader::create();
//   reader->model()->setCardNumber("6222021234567890");
//   jack->plug(reader, {.gain = 0.5, .noiseSigma = 200, .seed = 3});
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RtHandoff.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "sim/audio/JackPeer.h"
#include "sim/readers/corva/SimCorvaReader.h"

namespace sim {

class Jack;

class SimCorvaAudioReader : public JackPeer, public std::enable_shared_from_this<SimCorvaAudioReader> {
public:
    // The modem of the replies to F2F and FSK commands; 4k commands are always answered in 4k.
    enum class ReplyModem { F2F, Fsk };

    struct HeardCommand {
        fnd::Bytes frame;    // as heard: 'M', length, payload, (FSK) MAC, XOR
        fnd::Bytes command;  // 0x00, class, code, time-out, length, payload
        SimCorvaReader::Modem modem = SimCorvaReader::Modem::F2F;
    };

    static std::shared_ptr<SimCorvaAudioReader> create(std::shared_ptr<SimCorvaReader> model = nullptr);
    ~SimCorvaAudioReader() override;

    std::shared_ptr<SimCorvaReader> model() const { return model_; }
    // Presents a card to a reader whose model takes one card per read: a read already waiting gets it now.
    // False when the reader does not take it (its read has its card, see SimCorvaReader::presentCard).
    bool presentCard();
    // Types a PIN on the pad of a reader whose model has one: a read waiting for it answers now. False when the
    // PIN goes nowhere (the pad asks for no PIN of a read, see SimCorvaReader::setPinPad).
    bool enterPin(std::string pin);

    void setReplyModem(ReplyModem modem);
    // From the end of a command to the start of its first reply (250 ms unless set).
    void setLatency(fnd::Duration latency);
    // Peak amplitude of the replies (20000 unless set).
    void setLevel(int level);
    // Replies carry a wrong XOR check byte.
    void setBadXor(bool bad);
    // From now on, whatever the command or the read under way: the reader takes no card and no PIN and sends
    // nothing but a waiting read's own time-out, or it sends each reply cut short, its length saying more than
    // it carries.
    void setSilent(bool silent);
    void setCutShort(bool cut);
    // A command answered with several replies sends them back to back in one burst, without the model's
    // delays between them.
    void setRepliesAtOnce(bool atOnce);
    // Below this system volume the reader has no power and hears nothing (0 unless set).
    void setMinimumVolume(float volume);
    // What passes between the phone and the reader, as it goes: each command heard (before the model answers
    // it), each reply as the reader renders it (before a fault changes it). Called on the reader's thread with no
    // lock held, so it may set a fault that the message then meets.
    using LinkTap = std::function<void(bool fromReader, const fnd::Bytes& data)>;
    void setLinkTap(LinkTap tap);
    // Pulls the plug out of `jack` as soon as a command has been heard, before any reply.
    void unplugAfterCommand(std::weak_ptr<Jack> jack);

    // The reader's own thread, which decodes what it hears and renders its replies.
    const fnd::Thread& thread() const { return worker_; }

    // Commands heard with a good check (and, over FSK, a good MAC), in order.
    std::vector<HeardCommand> heard() const;
    // Frames heard whose check or MAC failed.
    size_t rejected() const;

    void hear(std::span<const int16_t> samples, const dev::AudioBlock& block) noexcept override;
    void speak(std::span<int16_t> out, const dev::AudioBlock& block) noexcept override;
    // The phone stopped playing: a command still open ends in the silence that follows.
    void hearEnded(const dev::AudioBlock& block) noexcept override;

    SimCorvaAudioReader(std::shared_ptr<SimCorvaReader> model, fnd::Thread worker);

private:
    static constexpr size_t kChunk = 1024;
    static constexpr size_t kSlots = 8;
    static constexpr size_t kSlotSamples = 1 << 17;

    struct Chunk {
        int64_t firstIndex = 0;  // wire sample index of samples[0] at rate
        uint32_t rate = 0;
        uint32_t count = 0;  // none: the phone's output ended there
        std::array<int16_t, kChunk> samples{};
    };
    // `placed` of a reply not yet on the wire, and of one withdrawn before it was.
    static constexpr int64_t kUnplaced = -1;
    static constexpr int64_t kWithdrawn = -2;
    // Between two replies on the wire.
    static constexpr auto kReplyGap = std::chrono::milliseconds(100);

    // One rendered reply: written by the reader's thread, read by speak(). An odd version is being written.
    // speak() places it on the wire (its first sample's wire index); the reader's thread may withdraw it
    // before that. Both go through `placed`, so one of them wins.
    struct Slot {
        std::atomic<uint64_t> version{0};
        std::atomic<int64_t> startIndex{0};  // when it is due
        std::atomic<int64_t> placed{kUnplaced};
        std::atomic<uint32_t> rate{0};
        std::atomic<uint32_t> length{0};
        std::unique_ptr<std::atomic<int16_t>[]> samples;
    };
    class Decoders;

    void drain();
    void process(const Chunk& chunk);
    void flushBurst();
    void commandHeard(fnd::ByteView frame, SimCorvaReader::Modem modem, int64_t endIndex, uint32_t rate);
    void publish(std::span<const int16_t> samples, int64_t startIndex, uint32_t rate);
    // Withdraws the replies not yet on the wire that are due after `t`; on the reader's thread.
    void withdrawRepliesAfter(fnd::TimePoint t);
    // Real-time: places the replies due by the end of the block the phone takes now, [first, end).
    void placeDue(int64_t first, int64_t end, uint32_t rate) noexcept;
    bool silent() const;
    static fnd::Bytes cut(const fnd::Bytes& data);
    // Sends a card's or a PIN's replies from the reader's thread; whether it was taken.
    bool deliver(SimCorvaReader::Delivery delivery);
    // Renders and publishes the replies from `start` on; on the reader's thread.
    void sendReplies(const std::vector<SimCorvaReader::Reply>& replies, SimCorvaReader::Modem modem,
                     fnd::TimePoint start);

    std::shared_ptr<SimCorvaReader> model_;
    fnd::Thread worker_;
    std::unique_ptr<fnd::RtHandoff<Chunk>> handoff_;
    std::array<Slot, kSlots> slots_;
    std::atomic<float> minimumVolume_{0.0f};

    // The reader's thread only.
    std::unique_ptr<Decoders> decoders_;
    fnd::Bytes macKey_;
    size_t nextSlot_ = 0;

    // speak()'s: the phone's current run of consecutive blocks, and the end of the last reply placed.
    uint32_t wireRate_ = 0;
    int64_t wireStart_ = 0, wireEnd_ = 0;
    int64_t busyUntilNanos_ = 0;

    mutable fnd::Mutex m_;
    ReplyModem replyModem_ = ReplyModem::F2F;
    fnd::Duration latency_ = std::chrono::milliseconds(250);
    int level_ = 20000;
    bool badXor_ = false;
    bool silent_ = false;
    bool cutShort_ = false;
    bool atOnce_ = false;
    std::weak_ptr<Jack> unplugJack_;
    LinkTap tap_;
    std::vector<HeardCommand> heard_;
    size_t rejected_ = 0;
};

}  // namespace sim
