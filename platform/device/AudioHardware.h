#pragma once
// The phone's audio hardware behind the session, the I/O unit and the audio queues: the headset socket
// with whatever endpoint is plugged into it, the hardware's frames per render cycle, and the scripts that
// make audio unit and queue calls fail (script(), call names "unit.<call>" and "queue.<call>").
//
// Output reaches the plugged endpoint only; input comes from the endpoint when the plugged headset has a
// microphone, and is silence (the built-in microphone in a quiet room) otherwise. The two real-time entry
// points take no lock and allocate nothing; unplugging waits until no real-time call is inside the endpoint.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/device/AudioTypes.h"
#include "platform/device/CallScript.h"

namespace dev {

class SystemVolume;

class AudioHardware {
public:
    static std::shared_ptr<AudioHardware> shared();

    // Plugs an endpoint into the headset socket (replacing any) and changes the session's route (named
    // `routeName` when one is given).
    void plugHeadset(std::shared_ptr<AudioEndpoint> endpoint, bool hasMicrophone, std::string routeName = {});
    void unplugHeadset();
    bool headsetPlugged() const { return endpoint_.load() != nullptr; }

    // Real-time side. Output blocks reach the endpoint with the system volume filled in, so a simulated
    // reader can tell whether the jack would power it.
    void captureInput(const AudioBlock& block, std::span<int16_t> out) noexcept;
    void playOutput(const AudioBlock& block, std::span<const int16_t> samples) noexcept;
    // The output stream stopped or ran dry at block.time: the endpoint hears silence from then on.
    void endOutput(const AudioBlock& block) noexcept;

    // Frames per render cycle of the I/O unit (the hardware buffer duration); default 1024.
    void setFramesPerCycle(uint32_t frames) { framesPerCycle_ = frames; }
    uint32_t framesPerCycle() const { return framesPerCycle_; }

    // Makes the I/O unit's input render fail with `status` for the next `cycles` render calls.
    void failInputRender(OSStatus status, int cycles) {
        renderFailureStatus_ = status;
        renderFailures_ = cycles;
    }
    // Real-time: the scripted status of the next input render (0 when none).
    OSStatus nextInputRenderStatus() noexcept;

    CallScript& script() { return script_; }

    AudioHardware();

private:
    std::shared_ptr<SystemVolume> volume_;
    CallScript script_;
    std::mutex plugMutex_;  // serialises plugging; never taken on the real-time side
    std::atomic<AudioEndpoint*> endpoint_{nullptr};
    std::atomic<bool> microphone_{false};
    std::atomic<int> inFlight_{0};
    std::shared_ptr<AudioEndpoint> held_;
    std::vector<std::shared_ptr<AudioEndpoint>> retired_;
    std::atomic<uint32_t> framesPerCycle_{1024};
    std::atomic<OSStatus> renderFailureStatus_{0};
    std::atomic<int> renderFailures_{0};
};

}  // namespace dev
