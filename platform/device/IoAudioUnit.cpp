/*
 * Simulates a remote I/O audio unit, with element 1 as the microphone side and element 0 as the
 * speaker side. A client finds the component, creates a unit, sets directions, formats and
 * callback, then initializes and starts it. From then on a periodic task runs cycle(), which
 * captures input, lets the callback pull it through render() and fill the output, and plays the
 * result. Control calls first ask the call script for a status, so a test can make a step fail
 * before it changes anything.
 */
#include "platform/device/IoAudioUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/device/AudioHardware.h"
#include "platform/foundation/RealtimeCheck.h"
#include "platform/foundation/PeriodicTask.h"

namespace dev {
namespace {

const AudioComponent kRemoteIo{{kUnitTypeOutput, kUnitSubTypeRemoteIO, 0, 0, 0}};

CallScript& script() { return AudioHardware::shared()->script(); }

// Builds the detail text for the call record, such as "input/1". The remainder keeps the index
// inside the table for any scope value.
std::string where(UnitScope scope, uint32_t element) {
    const char* names[] = {"global", "input", "output"};
    return std::string(names[uint32_t(scope) % 3]) + "/" + std::to_string(element);
}

bool matches(uint32_t wanted, uint32_t have) { return wanted == 0 || wanted == have; }

}  // namespace

// Zero in the type or subtype matches anything; the other description fields are not compared. A
// scripted failure shows as null, since there is no status to return.
const AudioComponent* findAudioComponent(const ComponentDescription& d) {
    if (script().enter("unit.find")) return nullptr;
    if (!matches(d.componentType, kUnitTypeOutput) || !matches(d.componentSubType, kUnitSubTypeRemoteIO))
        return nullptr;
    return &kRemoteIo;
}

// `out` is cleared first, so every failure leaves it null. The component is compared by address,
// so it has to be the pointer that findAudioComponent() returned.
OSStatus IoAudioUnit::newInstance(const AudioComponent* component, std::shared_ptr<IoAudioUnit>& out) {
    out.reset();
    if (OSStatus s = script().enter("unit.new")) return s;
    if (component != &kRemoteIo) return kParamErr;
    out = std::make_shared<IoAudioUnit>();
    return kNoErr;
}

IoAudioUnit::IoAudioUnit() = default;

IoAudioUnit::~IoAudioUnit() { stopDriver(); }

// Only two pairs can be switched: input scope on element 1 and output scope on element 0.
// Directions are fixed once the unit is initialized; uninitialize() opens them again.
OSStatus IoAudioUnit::enableIO(UnitScope scope, uint32_t element, bool enable) {
    if (OSStatus s = script().enter("unit.enableIO", where(scope, element) + (enable ? "=1" : "=0"))) return s;
    if (disposed_) return kParamErr;
    if (initialized_) return kUnitErrCannotDoInCurrentContext;
    if (scope == UnitScope::Input && element == 1) {
        inputEnabled_ = enable;
    } else if (scope == UnitScope::Output && element == 0) {
        outputEnabled_ = enable;
    } else {
        return scope == UnitScope::Global ? kUnitErrInvalidScope : kUnitErrInvalidElement;
    }
    return kNoErr;
}

OSStatus IoAudioUnit::setStreamFormat(UnitScope scope, uint32_t element, const StreamFormat& format) {
    if (OSStatus s = script().enter("unit.setStreamFormat", where(scope, element))) return s;
    if (disposed_) return kParamErr;
    if (initialized_) return kUnitErrCannotDoInCurrentContext;
    if (!format.supported()) return kUnitErrFormatNotSupported;
    // The scopes look swapped but describe the client's side of each element: what goes into the
    // speaker element is the output format, and what comes out of the microphone element is the
    // input format.
    if (scope == UnitScope::Input && element == 0) {
        outputFormat_ = format;
    } else if (scope == UnitScope::Output && element == 1) {
        inputFormat_ = format;
    } else {
        return kUnitErrInvalidElement;
    }
    return kNoErr;
}

OSStatus IoAudioUnit::getStreamFormat(UnitScope scope, uint32_t element, StreamFormat& out) const {
    if (scope == UnitScope::Input && element == 0) {
        out = outputFormat_;
    } else if (scope == UnitScope::Output && element == 1) {
        out = inputFormat_;
    } else {
        return kUnitErrInvalidElement;
    }
    return kNoErr;
}

// Refused while running, because cycle() reads the callback and its context without a lock. The
// context is kept as a raw pointer, so the caller must keep it valid while the unit can run.
OSStatus IoAudioUnit::setRenderCallback(UnitScope scope, uint32_t element, RenderCallback proc, void* refCon) {
    if (OSStatus s = script().enter("unit.setRenderCallback", where(scope, element))) return s;
    if (disposed_) return kParamErr;
    if (running_) return kUnitErrCannotDoInCurrentContext;
    if (element != 0 || scope == UnitScope::Output) return kUnitErrInvalidElement;
    callback_ = proc;
    refCon_ = refCon;
    return kNoErr;
}

OSStatus IoAudioUnit::initialize() {
    if (OSStatus s = script().enter("unit.initialize")) return s;
    if (disposed_) return kParamErr;
    // The hardware runs both directions at one rate.
    if (inputEnabled_ && inputFormat_.sampleRate != outputFormat_.sampleRate) return kUnitErrFormatNotSupported;
    // start() converts the rate to an integer, so a fractional one is refused here: 44100.0 passes
    // and 22050.5 does not.
    if (outputFormat_.sampleRate != std::floor(outputFormat_.sampleRate)) return kUnitErrFormatNotSupported;
    initialized_ = true;
    return kNoErr;
}

// Needs initialize() first; starting a running unit succeeds and changes nothing.
OSStatus IoAudioUnit::start() {
    if (OSStatus s = script().enter("unit.start")) return s;
    if (disposed_) return kParamErr;
    if (!initialized_) return kUnitErrUninitialized;
    if (running_) return kNoErr;
    hardware_ = AudioHardware::shared();
    frames_ = std::max<uint32_t>(1, hardware_->framesPerCycle());
    rate_ = uint32_t(outputFormat_.sampleRate);
    // All buffers are sized before the driver starts, so that cycle() has no need to allocate.
    input_.assign(frames_, 0);
    output_.assign(frames_, 0);
    outputBytes_.assign(size_t(frames_) * outputFormat_.bytesPerFrame, 0);
    driver_ = std::make_unique<fnd::PeriodicTask>("audio.io", frames_, rate_, [this](uint64_t k) { cycle(k); });
    // The start time is the origin of every cycle's timestamps, so it must be set before the
    // driver can run its first cycle.
    start_ = fnd::Clock::now();
    running_ = true;
    driver_->start();
    return kNoErr;
}

// Does nothing without a driver, so stop, uninitialize, dispose and the destructor can all call it
// in any state.
void IoAudioUnit::stopDriver() {
    if (driver_) {
        // Stopped before its cycle count is read, since that count places the end of the output.
        // After 3 cycles the last k is 2; its output began at dueTime(2) and so ends at
        // dueTime(3).
        driver_->stop();
        // The last cycle's output covers the cycle after it; silence follows.
        if (outputEnabled_ && driver_->cycles() > 0)
            hardware_->endOutput({fnd::PeriodicTask::dueTime(start_, driver_->cycles(), frames_, rate_), rate_, false});
    }
    driver_.reset();
    running_ = false;
}

// The unit stays initialized, so start() may follow directly and counts cycles from 0 again.
OSStatus IoAudioUnit::stop() {
    if (OSStatus s = script().enter("unit.stop")) return s;
    if (disposed_) return kParamErr;
    stopDriver();
    return kNoErr;
}

OSStatus IoAudioUnit::uninitialize() {
    if (OSStatus s = script().enter("unit.uninitialize")) return s;
    if (disposed_) return kParamErr;
    stopDriver();
    initialized_ = false;
    return kNoErr;
}

// Final: disposed_ is never cleared, so later control calls, a second dispose included, answer
// kParamErr unless the script answers first.
OSStatus IoAudioUnit::dispose() {
    if (OSStatus s = script().enter("unit.dispose")) return s;
    if (disposed_) return kParamErr;
    stopDriver();
    initialized_ = false;
    disposed_ = true;
    return kNoErr;
}

uint64_t IoAudioUnit::cycles() const { return driver_ ? driver_->cycles() : 0; }

// Runs once per period on the driver. Input covers the time from the previous due point to this
// one, while output begins at this one; cycle 0 has no previous point and takes its input from
// start_.
void IoAudioUnit::cycle(uint64_t k) noexcept {
    fnd::RealtimeScope realtime;
    auto& hardware = *hardware_;
    const fnd::TimePoint inputStart = k == 0 ? start_ : fnd::PeriodicTask::dueTime(start_, k - 1, frames_, rate_);
    const fnd::TimePoint due = fnd::PeriodicTask::dueTime(start_, k, frames_, rate_);
    if (inputEnabled_) hardware.captureInput({inputStart, rate_, k == 0}, input_);

    // Cleared beforehand, so a callback that writes nothing, or no callback at all, plays silence.
    std::memset(outputBytes_.data(), 0, outputBytes_.size());
    AudioBufferList list;
    list.buffers[0] = {outputFormat_.channelsPerFrame, uint32_t(outputBytes_.size()), outputBytes_.data()};
    // The sample time counts frames since the start, so with 512 frames per cycle, cycle 3 is
    // stamped 1536.
    AudioTimeStamp stamp{double(k * frames_), uint64_t(due.time_since_epoch().count())};
    uint32_t flags = 0;
    OSStatus status = kNoErr;
    if (callback_) {
        // render() is allowed only while this flag is set, when input_ holds this cycle's samples.
        inCycle_ = true;
        cycleFrames_ = frames_;
        status = callback_(refCon_, &flags, &stamp, 0, frames_, &list);
        inCycle_ = false;
    }
    // A failed callback may have written part of the buffer, so all of it is cleared again.
    if (status != kNoErr) std::memset(outputBytes_.data(), 0, outputBytes_.size());
    if (outputEnabled_) {
        readLeftChannel(outputFormat_, outputBytes_.data(), output_);
        hardware.playOutput({due, rate_, k == 0}, output_);
    }
}

// Called by the client from inside its render callback to fetch the microphone samples of the
// current cycle. A shorter request gets the first numberFrames of them; asking for more than the
// cycle holds is refused, since input_ has no further samples.
OSStatus IoAudioUnit::render(uint32_t*, const AudioTimeStamp*, uint32_t busNumber, uint32_t numberFrames,
                             AudioBufferList* ioData) noexcept {
    if (!inCycle_) return kUnitErrCannotDoInCurrentContext;
    if (busNumber != 1 || !inputEnabled_) return kUnitErrNoConnection;
    if (numberFrames > cycleFrames_) return kUnitErrTooManyFramesToProcess;
    // Asked only after the context, bus and frame count have passed, so a call refused above never
    // reaches the hardware's status.
    if (OSStatus s = hardware_->nextInputRenderStatus()) return s;
    if (!ioData || ioData->numberBuffers < 1 || !ioData->buffers[0].data) return kParamErr;
    const uint32_t bytes = numberFrames * inputFormat_.bytesPerFrame;
    if (ioData->buffers[0].dataByteSize < bytes) return kParamErr;
    writeSamples(inputFormat_, std::span<const int16_t>(input_.data(), numberFrames), ioData->buffers[0].data);
    // Shrinks the size to what was written: 256 frames of 2 bytes leave 512. A caller that reuses
    // the list must restore the full size before a larger request, or the check above refuses it.
    ioData->buffers[0].dataByteSize = bytes;
    ioData->buffers[0].numberChannels = inputFormat_.channelsPerFrame;
    return kNoErr;
}

}  // namespace dev
