// The response timer with its resends and block NACKs, and the two acknowledgements the core sends: the
// channel ACK/NACK of one block and the host acknowledgement of a reader request or result.
#include <algorithm>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Registry.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"

namespace zenta {

namespace {

constexpr char kTimerThread[] = "timerThread";
constexpr char kSendAndDecodeThread[] = "sendAndDecodeThread";
constexpr char kCheckTimeout[] = "Timer_CheckAndNotifyTimeout";
constexpr char kSendAck[] = "sendAckInSubThread:";

// Sends one acknowledgement record (an immutable snapshot taken when it was made) on the transport of the
// current communication mode.
void sendAck(const fnd::Dictionary& ack) {
    // Audio is chosen by the flag stored when the acknowledgement was made, but the Bluetooth kind
    // by the mode at the time of sending. If none of them applies, nothing is sent.
    auto e = EmvDeviceController::engine();
    auto mode = EmvDeviceController::commModeController();
    if (ack["isAudioCommand"].boolValue()) {
        fnd::Dictionary audio = ack;
        audio.set("isFSK", false);
        e->GenerateAudioCommand(audio);
    } else if (mode->isBTv2Mode()) {
        e->sendBTv2Data(ack);
    } else if (mode->isBTv4Mode()) {
        e->sendBTv4Data(ack);
    }
}

// The handler the acknowledgements are queued under on "sendAndDecodeThread".
void registerAckSender() {
    // Both acknowledgement methods call this before queuing, because the queued call finds its
    // handler by name; the flag keeps the registration to one per process.
    static std::once_flag once;
    std::call_once(once, [] {
        fnd::Registry::define<EmvDeviceController>("EmvDeviceController")
            .method(kSendAck, [](EmvDeviceController&, const fnd::Arguments& a) {
                // A call without an argument, or with one that is not a dictionary, is ignored.
                if (const fnd::Dictionary* ack = a.empty() ? nullptr : a.front().dictionary()) sendAck(*ack);
            });
    });
}

fnd::Dictionary ackRecord(const std::string& commandID, int status, int blockIndex, int maxBlockIndex) {
    return fnd::Dictionary{{"apiCommandID", commandID},
                           {"apiCommandData", fnd::Bytes()},
                           {"currentBlockIndex", blockIndex},
                           {"maxBlockIndex", maxBlockIndex},
                           {"intChannelStatus", status},
                           {"isResend", false},
                           {"isAudioCommand", EmvDeviceController::commModeController()->isAudioMode()},
                           {"isRequireChannelEncryption", false}};
}

}  // namespace

// --- Arming and checking ---

void EmvDeviceController::startNewTimer(double timeout, int resendCount, bool isSendNackAfterTimeout,
                                        const std::string& triggerFrom) {
    // Stores what the timer needs and then queues its start on "timerThread", which reads the data
    // back from there; the dictionary must therefore be stored before the call is queued. The
    // resend count replaces sendTryLeft, and both 0 and 1 mean that the first expiry is final.
    auto data = cmdTempData();
    data->setSendTryLeft(resendCount);
    fnd::Dictionary timer;
    timer.set("TimerDict_TimerStartTime", int64_t(fnd::Clock::now().time_since_epoch().count()));
    timer.set("TimerDict_maxResendCount", resendCount);
    // The time the signal takes to play is added, so a time-out of 2.0 with 0.5 seconds of playing
    // waits 2.5 seconds.
    timer.set("TimerDict_maxSecondToWait", double(float(timeout + engine()->getSignalPlayingTime())));
    timer.set("isSendNackAfterTimeout", isSendNackAfterTimeout);
    // What the wait is for, so that its end can be told as what it means (a person who did not act, a reader
    // that stopped answering).
    timer.set("TimerDict_TriggerFrom", triggerFrom);
    data->setTimerInfoDict(std::move(timer));
    {
        std::lock_guard guard(lock_);
        ++armedCount_;
        // Only a wait without resends is remembered; arming a timer with resends forgets the
        // previous one.
        lastReplyWait_.reset();
        if (resendCount == 0) lastReplyWait_ = ReplyWait{timeout, triggerFrom};
    }
    timerRunning_ = true;
    engine()->addToThread(sharedSelf(), kTimerThread, "Timer_StartTimerWithMaxResendCount", {});
}

void EmvDeviceController::rearmWaitOfLastMessage() {
    // Copied under the lock and used after its release, because startNewTimer takes the same lock.
    std::optional<ReplyWait> wait;
    {
        std::lock_guard guard(lock_);
        wait = waitOfLastMessage_;
    }
    if (wait) startNewTimer(wait->timeout, 0, false, wait->triggerFrom);
}

// Removes the check still pending on this thread first, so that an earlier timer cannot fire into
// the new wait. If the timer data was cleared before this call ran, no check is scheduled.
void EmvDeviceController::Timer_StartTimerWithMaxResendCount() {
    Timer_StopTimer();
    const fnd::Value wait = cmdTempData()->timerInfoDict()["TimerDict_maxSecondToWait"];
    if (wait.isNil()) return;
    std::weak_ptr<EmvDeviceController> w = sharedSelf<EmvDeviceController>();
    fnd::performAfterDelay(std::static_pointer_cast<const void>(sharedSelf<EmvDeviceController>()), kCheckTimeout, {},
                           fnd::fromSeconds(wait.doubleValue()), [w] {
                               if (auto self = w.lock()) self->Timer_CheckAndNotifyTimeout();
                           });
}

void EmvDeviceController::Timer_CheckAndNotifyTimeout() {
    // Read first, because Timer_isTimeout clears the timer data when the last try has expired.
    const std::string wait = cmdTempData()->timerInfoDict()["TimerDict_TriggerFrom"].stringValue();
    if (!Timer_isTimeout()) return;
    stopTimerInAllThread();
    timerRunning_ = false;
    handleTimeout(wait);
}

// More than a test: while tries are left it also resends or sends a NACK, schedules the next check
// and returns false. With 4 tries and a wait of 1 second, the checks after about 1, 2 and 3
// seconds resend and leave 3, 2 and 1 tries; the one after about 4 seconds returns true. The start
// time is not moved, so later checks pass the elapsed test as well.
bool EmvDeviceController::Timer_isTimeout() {
    auto data = cmdTempData();
    const fnd::Dictionary timer = data->timerInfoDict();
    const fnd::Value* wait = timer.find("TimerDict_maxSecondToWait");
    if (!wait) return false;
    const fnd::TimePoint start{fnd::Duration(timer["TimerDict_TimerStartTime"].integerValue())};
    const double elapsedMs = fnd::toSeconds(fnd::Clock::now() - start) * 1000.0;
    const double waitSeconds = wait->doubleValue();
    if (!(elapsedMs > waitSeconds * 1000.0)) return false;

    if (data->sendTryLeft() < 2) {
        restartAudioAfterTimeout();
        data->setTimerInfoDict({});
        data->setSendTryLeft(0);
        return true;
    }
    if (timer["isSendNackAfterTimeout"].boolValue()) {
        // Each NACK spends one try, so a reader lost in the middle of a reply ends in a time-out.
        data->setSendTryLeft(data->sendTryLeft() - 1);
        const fnd::Dictionary received = data->allReceivedDataDict();
        const int maxBlockIndex = received["maxBlockIndex"].intValue();
        // Limited to the last block index: a received index of 3 with a maximum of 2 asks for
        // block 2.
        const int missing = std::min(received["currMaxReceivedIndex"].intValue(), maxBlockIndex);
        generateChannelAck(6, missing, maxBlockIndex, "Timer_isTimeout");
    } else {
        // Spends one try but arms no new timer, since the next check is scheduled below.
        GenerateCommand(true, true, false);
    }
    std::weak_ptr<EmvDeviceController> w = sharedSelf<EmvDeviceController>();
    fnd::performAfterDelay(std::static_pointer_cast<const void>(sharedSelf<EmvDeviceController>()), kCheckTimeout, {},
                           fnd::fromSeconds(waitSeconds), [w] {
                               if (auto self = w.lock()) self->Timer_CheckAndNotifyTimeout();
                           });
    return false;
}

// --- Stopping ---

void EmvDeviceController::Timer_StopTimer() {
    const void* self = static_cast<const void*>(this);
    fnd::cancelPreviousPerformRequests(self, kCheckTimeout);
    fnd::cancelPreviousPerformRequests(self, "GenerateCommandInSubThreadWithDelay");
}

// Timer_StopTimer cancels on the thread it runs on, so it is called here and also queued on
// "timerThread", where startNewTimer has the check scheduled.
void EmvDeviceController::stopTimerInAllThread() {
    timerRunning_ = false;
    Timer_StopTimer();
    engine()->addToThread(sharedSelf(), kTimerThread, "Timer_StopTimer", {});
}

// --- Audio restart after the last try ---

void EmvDeviceController::restartAudioAfterTimeout() {
    // Bluetooth needs no restart. For audio the started state is reset first, and then the start
    // is queued on "timerThread".
    if (!commModeController()->isAudioMode()) return;
    auto e = engine();
    e->forceResetIsStartedAudioPlayerAndRecorder();
    e->addToThread(sharedSelf(), kTimerThread, "startGA_GenericAudioController", {});
}

void EmvDeviceController::startGA_GenericAudioController() { (void)engine()->startGA_GenericAudioController(); }

// --- Acknowledgements ---

void EmvDeviceController::generateChannelAck(int channelStatus, int currentBlockIndex, int maxBlockIndex,
                                             const std::string& /*triggerFrom*/) {
    // Leaves apiCommandName untouched, so the command whose reply is being received stays the
    // current one for the state and time-out handling.
    registerAckSender();
    fnd::Dictionary ack = ackRecord("", channelStatus, currentBlockIndex, maxBlockIndex);
    cmdTempData()->setAckCommandDataDict(ack);
    engine()->addToThread(sharedSelf(), kSendAndDecodeThread, kSendAck, fnd::Value(std::move(ack)));
}

void EmvDeviceController::generateResponseAck(const std::string& hostAckName) {
    registerAckSender();
    auto data = cmdTempData();
    // The acknowledgement becomes the current command, so handleWaitingForResultCmd goes to Idle
    // after it if its name contains "Ack".
    data->setAllCommandData("apiCommandName", hostAckName);
    // A name without a known ID gives an empty command ID, and the record is still queued.
    fnd::Dictionary ack = ackRecord(EmvDevice_FormatProtocol::getCmdIdByName(hostAckName).value_or(""), 0, 0, 0);
    data->setAckCommandDataDict(ack);
    engine()->addToThread(sharedSelf(), kSendAndDecodeThread, kSendAck, fnd::Value(std::move(ack)));
}

}  // namespace zenta
