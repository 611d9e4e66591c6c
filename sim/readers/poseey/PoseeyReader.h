#pragma once
// The simulated Poseey reader on the headset jack. It decodes the phone's 16 kHz command frames as it hears
// them, drops the once-a-second repeats of a command it has taken (same serial), and answers in the
// reader's 44.1 kHz half-wave code: a head, the reply frame (0x5B, serial + 1, n, code, status, data,
// XOR) and a closing run. At the start of each capture stream it can send calibration bursts. hear and
// speak allocate, lock and block nothing: frames pass from the output thread to the input thread through
// a preallocated ring, and replies are rendered into reserved buffers.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "sim/audio/JackPeer.h"
#include "sim/readers/poseey/ReplyGenerator.h"

namespace sim {

struct PoseeyReaderOptions {
    // Calibration bursts at the start of each capture stream; the one with the right key byte comes on this
    // attempt (1 or 3; the attempts before carry a wrong key). 0: no bursts.
    int calibrationKeyAttempt = 1;
    // Audio-level requests before this one (counted from 1) are not answered.
    int answerAudioLevelFrom = 1;
    // A card is swiped this long after a card-read command; negative: no card comes.
    double cardAfterSeconds = 0.5;
    // The high tone the reader sends while it reads the card, before its reply.
    bool highTone = false;
    // Card reads are answered with three frames that fail their check instead of the reply.
    bool badCardFrames = false;
    // n, the length of the encrypted-swipe block (0 = no card data, else 36 + the encrypted tracks).
    int swipeBlockLength = 60;
    bool answerStop = true;
    // Every reply carries a wrong serial, or a wrong checksum.
    bool wrongSerial = false;
    bool wrongChecksum = false;
    // Below this output volume the jack does not power the reader: it hears nothing.
    float minPowerVolume = 0.0f;
    // Seeded edge jitter of the reader's half-waves (+-1 sample with 1).
    int jitter = 0;
    uint64_t seed = 1;

    fnd::Bytes psamNo = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};
    uint8_t battery = 87;
    fnd::Bytes hardwareVersion = {0x01, 0x02};
    fnd::Bytes softwareVersion = {0x02, 0x15};
    std::string pan = "6222021234567890123";
    std::string maskedPan = "622202******0123";
    int track2Length = 37;
    int track3Length = 0;
    fnd::Bytes expiryDate = {0x25, 0x12};
};

class PoseeyReader : public JackPeer {
public:
    static constexpr size_t kMaxFrame = 72;
    static constexpr size_t kLogCapacity = 256;
    static constexpr uint32_t kReplyRate = 44100;

    explicit PoseeyReader(PoseeyReaderOptions options = {});

    void hear(std::span<const int16_t> samples, const dev::AudioBlock& block) noexcept override;
    void speak(std::span<int16_t> out, const dev::AudioBlock& block) noexcept override;

    // Command frames taken (repeats not counted), oldest first. Read while the audio threads are idle.
    std::vector<fnd::Bytes> framesTaken() const;
    size_t repeatsHeard() const { return repeats_.load(); }
    size_t audioLevelRequests() const { return audioLevels_.load(); }
    size_t framesRejected() const { return rejected_.load(); }

    // The reply bytes this reader gives for a command frame (before any wrong-serial or checksum option).
    fnd::Bytes replyTo(fnd::ByteView frame) const;

private:
    enum class Kind : uint8_t { Reply, CardRead, Cancel, Calibration };
    struct Request {
        Kind kind = Kind::Reply;
        int64_t time = 0;  // wire time, nanoseconds
        uint8_t len = 0;
        std::array<uint8_t, 160> bytes{};
    };

    // Phone code decoder (output thread).
    void halfWave(uint32_t length);
    void bit(uint8_t value);
    void endBurst(int64_t endTime);
    void take(fnd::ByteView frame, int64_t endTime);
    void post(Kind kind, int64_t time, fnd::ByteView bytes = {});
    size_t replyInto(fnd::ByteView frame, uint8_t* out) const;

    // Renderer (input thread).
    void admit(const Request& r);
    void render(const Request& r);

    const PoseeyReaderOptions options_;

    // Output thread.
    uint32_t runLength_ = 0;
    int runSign_ = 0;
    uint32_t longHalf_ = 6;
    bool longPending_ = false;
    int shorts_ = 0;
    bool broken_ = false;
    std::array<uint8_t, 1024> bits_{};
    size_t bitCount_ = 0;
    int lastSerial_ = -1;
    int audioLevelSeen_ = 0;

    // Output -> input ring.
    static constexpr size_t kRing = 16;
    std::array<Request, kRing> ring_{};
    std::atomic<size_t> ringHead_{0}, ringTail_{0};

    // Input thread.
    poseey::testing::ReplyGenerator gen_;
    size_t playPos_ = 0;
    bool playing_ = false;
    Kind playingKind_ = Kind::Reply;
    std::array<Request, kRing> waiting_{};  // due later, in time order of arrival
    size_t waitingCount_ = 0;

    // Log of taken frames.
    std::array<std::array<uint8_t, kMaxFrame + 1>, kLogCapacity> log_{};
    std::atomic<size_t> logCount_{0};
    std::atomic<size_t> repeats_{0}, audioLevels_{0}, rejected_{0};
};

}  // namespace sim
