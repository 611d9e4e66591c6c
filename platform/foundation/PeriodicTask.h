#pragma once
// A periodic real-time task on its own platform thread, paced like an audio device: cycle k (from 0) is
// due at start + (k + 1) · framesPerCycle / sampleRate seconds, computed from k in integer nanoseconds, so
// no rounding accumulates (512 frames at 44 100 Hz is 11 609 977.3 ns; cycle 44 099 is due exactly 512 s
// after the start). The callback runs at the due time itself (a device clock, not a deadline).
//
//   fnd::PeriodicTask render("render", 512, 44100, [&](uint64_t cycle) { ...no allocation, no lock... });
//   render.start();  ...  render.stop();
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Thread.h"

namespace fnd {

class PeriodicTask {
public:
    PeriodicTask(std::string name, uint64_t framesPerCycle, uint32_t sampleRate,
                 std::function<void(uint64_t cycle)> callback);
    ~PeriodicTask();
    PeriodicTask(const PeriodicTask&) = delete;
    PeriodicTask& operator=(const PeriodicTask&) = delete;

    void start();
    // Ends the thread and waits for it (not from the callback). No callback runs after it returns.
    void stop();
    bool running() const { return thread_ && !stopRequested_.load(); }
    uint64_t cycles() const { return cycles_.load(); }

    // When cycle `cycle` of a task started at `start` is due.
    static TimePoint dueTime(TimePoint start, uint64_t cycle, uint64_t framesPerCycle, uint32_t sampleRate);

private:
    std::string name_;
    uint64_t frames_;
    uint32_t rate_;
    std::function<void(uint64_t)> callback_;
    Thread thread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<uint64_t> cycles_{0};
};

}  // namespace fnd
