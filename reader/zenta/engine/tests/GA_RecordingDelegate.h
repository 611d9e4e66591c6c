#pragma once
// A delegate of the engine facade for tests: it implements the calls a ChipSwipe-style client implements
// (events, audio states, data with the resend byte, plug and unplug) and records each with the thread it
// came on and the time it came.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Thread.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"

namespace zenta::testing {

inline std::string threadName() { return fnd::isMainThread() ? "main" : fnd::Thread::current().name(); }

class GA_RecordingDelegate : public GA_GenericAudioControllerDelegate,
                             public GA_Delegate::OnEvent,
                             public GA_Delegate::OnAudioStateChange,
                             public GA_Delegate::OnDataReceivedResendByte,
                             public GA_Delegate::OnDevicePlugged,
                             public GA_Delegate::OnDeviceUnplugged {
public:
    void onEvent(int event) override { record("event " + std::to_string(event)); }
    void onAudioStateChange(int state) override { record("state " + std::to_string(state)); }
    void onDataReceived(uint8_t id, const fnd::Bytes& data, uint8_t resend) override {
        record(fnd::format("data %02X %@ resend %02X", {int(id), fnd::toHex(data), int(resend)}));
    }
    void onDevicePlugged() override { record("plugged"); }
    void onDeviceUnplugged() override { record("unplugged"); }

    // The calls so far ("state 2 @sendAndDecodeThread"), and forgets them.
    std::vector<std::string> take() {
        std::lock_guard guard(lock_);
        times_.clear();
        return std::exchange(calls_, {});
    }
    size_t count() {
        std::lock_guard guard(lock_);
        return calls_.size();
    }
    std::vector<fnd::TimePoint> times() {
        std::lock_guard guard(lock_);
        return times_;
    }

protected:
    void record(const std::string& call) {
        std::lock_guard guard(lock_);
        calls_.push_back(call + " @" + threadName());
        times_.push_back(fnd::Clock::now());
    }

private:
    std::mutex lock_;
    std::vector<std::string> calls_;
    std::vector<fnd::TimePoint> times_;
};

}  // namespace zenta::testing
