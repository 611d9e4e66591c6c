#pragma once
// The phone's remote input/output audio unit. The set-up follows the platform's steps (find the
// component, make an instance, enable input, set the stream formats and the render callback, initialise,
// start; stop, uninitialise, dispose), each recorded and scriptable to fail through
// AudioHardware::script() ("unit.find", "unit.new", "unit.enableIO", "unit.setStreamFormat",
// "unit.setRenderCallback", "unit.initialize", "unit.start", "unit.stop", "unit.uninitialize",
// "unit.dispose").
//
// While started, a render driver on the platform thread "audio.io" runs one cycle every N frames of
// (virtual) time, N = AudioHardware::framesPerCycle() at start: it captures N frames of input from the
// jack (covering the cycle that just ended), calls the render callback, in which render() on bus 1 hands
// over that input, and then plays the N frames the callback wrote (covering the next cycle). The cycle
// allocates nothing and takes no lock. A driver that is late (a busy machine) runs the cycles it missed
// back to back, each with its own times, as the hardware kept its pace: every input cycle is delivered,
// late ones in a burst. When the unit stops, the jack hears that its output ended.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/device/AudioTypes.h"
#include "platform/foundation/Clock.h"

namespace fnd {
class PeriodicTask;
}

namespace dev {

class AudioHardware;

enum class UnitScope : uint32_t { Global = 0, Input = 1, Output = 2 };

inline constexpr uint32_t kUnitTypeOutput = uint32_t(fourCC("auou"));
inline constexpr uint32_t kUnitSubTypeRemoteIO = uint32_t(fourCC("rioc"));

// Which component to find; zero fields match anything.
struct ComponentDescription {
    uint32_t componentType = 0;
    uint32_t componentSubType = 0;
    uint32_t componentManufacturer = 0;
    uint32_t componentFlags = 0;
    uint32_t componentFlagsMask = 0;
};

struct AudioComponent {
    ComponentDescription description;
};

// Called on the render thread for every cycle: fill ioData (bus 0, numberFrames frames in the output
// format); a non-zero result plays silence for the cycle.
using RenderCallback = OSStatus (*)(void* refCon, uint32_t* actionFlags, const AudioTimeStamp* timeStamp,
                                    uint32_t busNumber, uint32_t numberFrames, AudioBufferList* ioData);

// The remote I/O component, or nullptr when none matches (or the find is scripted to fail).
const AudioComponent* findAudioComponent(const ComponentDescription& description);

class IoAudioUnit {
public:
    static OSStatus newInstance(const AudioComponent* component, std::shared_ptr<IoAudioUnit>& out);

    // Input: input scope, element 1 (off by default). Output: output scope, element 0 (on by default).
    OSStatus enableIO(UnitScope scope, uint32_t element, bool enable);
    // Output format: input scope, element 0. Input format: output scope, element 1.
    OSStatus setStreamFormat(UnitScope scope, uint32_t element, const StreamFormat& format);
    OSStatus getStreamFormat(UnitScope scope, uint32_t element, StreamFormat& out) const;
    // Input scope (or global), element 0.
    OSStatus setRenderCallback(UnitScope scope, uint32_t element, RenderCallback proc, void* refCon);
    OSStatus initialize();
    OSStatus start();
    OSStatus stop();
    OSStatus uninitialize();
    OSStatus dispose();

    // Inside the render callback only: the input captured for this cycle, on bus 1, in the input format.
    OSStatus render(uint32_t* actionFlags, const AudioTimeStamp* timeStamp, uint32_t busNumber,
                    uint32_t numberFrames, AudioBufferList* ioData) noexcept;

    bool isInitialized() const { return initialized_; }
    bool isRunning() const { return running_; }
    uint64_t cycles() const;

    IoAudioUnit();
    ~IoAudioUnit();
    IoAudioUnit(const IoAudioUnit&) = delete;
    IoAudioUnit& operator=(const IoAudioUnit&) = delete;

private:
    void cycle(uint64_t k) noexcept;
    void stopDriver();

    bool disposed_ = false;
    bool initialized_ = false;
    std::atomic<bool> running_{false};
    bool inputEnabled_ = false;
    bool outputEnabled_ = true;
    StreamFormat outputFormat_ = StreamFormat::pcm16(44100, 2);
    StreamFormat inputFormat_ = StreamFormat::pcm16(44100, 1);
    RenderCallback callback_ = nullptr;
    void* refCon_ = nullptr;

    // Render driver state, set up before the driver starts.
    std::unique_ptr<fnd::PeriodicTask> driver_;
    std::shared_ptr<AudioHardware> hardware_;
    fnd::TimePoint start_;
    uint32_t frames_ = 0;
    uint32_t rate_ = 0;
    std::vector<int16_t> input_;
    std::vector<int16_t> output_;
    std::vector<uint8_t> outputBytes_;
    bool inCycle_ = false;  // touched by the render thread only
    uint32_t cycleFrames_ = 0;
};

}  // namespace dev
