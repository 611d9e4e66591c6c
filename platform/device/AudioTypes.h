#pragma once
// Plain audio types of the device substitute: status codes, stream formats, sample buffers, and the seam
// to whatever is plugged into the headset jack (AudioEndpoint, implemented by the simulated jack).
#include <cstdint>
#include <span>

#include "platform/foundation/Clock.h"

namespace dev {

using OSStatus = int32_t;

// A four-character code as the audio services spell their statuses and identifiers ("!ini").
constexpr OSStatus fourCC(const char (&c)[5]) {
    return OSStatus((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
                    (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3])));
}

inline constexpr OSStatus kNoErr = 0;

// Audio session statuses.
inline constexpr OSStatus kSessionNotInitialized = fourCC("!ini");
inline constexpr OSStatus kSessionAlreadyInitialized = fourCC("init");
inline constexpr OSStatus kSessionNotActive = fourCC("!act");
inline constexpr OSStatus kSessionInitializationError = fourCC("ini?");
inline constexpr OSStatus kSessionUnsupportedProperty = fourCC("pty?");
inline constexpr OSStatus kSessionBadPropertySize = fourCC("!siz");
inline constexpr OSStatus kServicesNoHardware = fourCC("nohw");
inline constexpr OSStatus kSessionNoCategorySet = fourCC("?cat");
inline constexpr OSStatus kSessionIncompatibleCategory = fourCC("!cat");
inline constexpr OSStatus kSessionUnspecifiedError = fourCC("what");

// Audio unit and audio queue statuses.
inline constexpr OSStatus kUnitErrInvalidProperty = -10879;
inline constexpr OSStatus kUnitErrInvalidElement = -10877;
inline constexpr OSStatus kUnitErrNoConnection = -10876;
inline constexpr OSStatus kUnitErrTooManyFramesToProcess = -10874;
inline constexpr OSStatus kUnitErrFormatNotSupported = -10868;
inline constexpr OSStatus kUnitErrUninitialized = -10867;
inline constexpr OSStatus kUnitErrInvalidScope = -10866;
inline constexpr OSStatus kUnitErrCannotDoInCurrentContext = -10863;
inline constexpr OSStatus kComponentErrNotFound = -66748;
inline constexpr OSStatus kQueueErrInvalidBuffer = -66687;
inline constexpr OSStatus kQueueErrBufferEmpty = -66686;
inline constexpr OSStatus kQueueErrInvalidParameter = -66680;
inline constexpr OSStatus kQueueErrDisposalPending = -66678;
inline constexpr OSStatus kFormatUnsupportedDataFormat = fourCC("fmt?");
inline constexpr OSStatus kParamErr = -50;

// Linear PCM stream description.
inline constexpr uint32_t kFormatLinearPCM = uint32_t(fourCC("lpcm"));
inline constexpr uint32_t kFormatFlagIsFloat = 1u << 0;
inline constexpr uint32_t kFormatFlagIsBigEndian = 1u << 1;
inline constexpr uint32_t kFormatFlagIsSignedInteger = 1u << 2;
inline constexpr uint32_t kFormatFlagIsPacked = 1u << 3;

struct StreamFormat {
    double sampleRate = 0;
    uint32_t formatID = kFormatLinearPCM;
    uint32_t formatFlags = 0;
    uint32_t bytesPerPacket = 0;
    uint32_t framesPerPacket = 0;
    uint32_t bytesPerFrame = 0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 0;

    // Packed signed 16-bit integers, interleaved channels.
    static StreamFormat pcm16(double rate, uint32_t channels, bool bigEndian = false) {
        uint32_t flags = kFormatFlagIsSignedInteger | kFormatFlagIsPacked | (bigEndian ? kFormatFlagIsBigEndian : 0);
        return {rate, kFormatLinearPCM, flags, 2 * channels, 1, 2 * channels, channels, 16};
    }
    // The formats the substitute renders: packed (or single-channel) signed 16-bit linear PCM, 1 or 2
    // channels, at a positive rate.
    bool supported() const {
        return formatID == kFormatLinearPCM && bitsPerChannel == 16 && (channelsPerFrame == 1 || channelsPerFrame == 2) &&
               (formatFlags & kFormatFlagIsSignedInteger) && !(formatFlags & kFormatFlagIsFloat) &&
               bytesPerFrame == 2 * channelsPerFrame && framesPerPacket == 1 && bytesPerPacket == bytesPerFrame &&
               sampleRate > 0;
    }
};

// One interleaved buffer of samples.
struct AudioBuffer {
    uint32_t numberChannels = 0;
    uint32_t dataByteSize = 0;
    void* data = nullptr;
};
// The substitute passes one interleaved buffer per list.
struct AudioBufferList {
    uint32_t numberBuffers = 1;
    AudioBuffer buffers[1];
};

struct AudioTimeStamp {
    double sampleTime = 0;  // frames since the stream started
    uint64_t hostTime = 0;  // the platform clock, in nanoseconds
};

// A block of samples on the wire of the headset jack.
struct AudioBlock {
    fnd::TimePoint time;          // when the first sample is on the wire
    uint32_t sampleRate = 44100;  // of this block
    bool discontinuity = false;   // the first block of a stream, or one after a gap
    float systemVolume = 1.0f;    // output blocks: the system output volume while they play
};

// The far side of the headset jack (a simulated reader, a test peer). Both calls come on real-time audio
// threads and must allocate nothing, lock nothing and never block.
class AudioEndpoint {
public:
    virtual ~AudioEndpoint() = default;
    // The phone's output reaching the plug (mono: the left channel of a stereo stream).
    virtual void phoneOutput(const AudioBlock& block, std::span<const int16_t> samples) noexcept = 0;
    // Fills what the plug's microphone line carries into the phone for this block.
    virtual void phoneInput(const AudioBlock& block, std::span<int16_t> out) noexcept = 0;
    // The phone's output stopped (or ran dry): from block.time the plug hears silence, until the next output
    // block (whose discontinuity is set). An output that is only late sends no such notice.
    virtual void phoneOutputEnded(const AudioBlock& block) noexcept { (void)block; }
};

// Converts between the substitute's mono 16-bit samples and a stream in `format` (16-bit, 1 or 2
// channels, either byte order). Real-time safe.
void writeSamples(const StreamFormat& format, std::span<const int16_t> mono, void* data) noexcept;
void readLeftChannel(const StreamFormat& format, const void* data, std::span<int16_t> mono) noexcept;

}  // namespace dev
