/*
 * Carries a command from the send check to its reply or timeout for both legacy cores. Once the
 * link reports a frame as sent, a wait is armed on the timer thread; each expiry either resends
 * the command or gives up and calls the core's timeout handler. Stopping the timer moves a
 * generation counter, which makes checks scheduled earlier drop out. The scratch record, delegate
 * and host are shared between threads under one lock, while queued work holds the core weakly and
 * does nothing once it is gone.
 */
#pragma once
// The shared transport of the legacy reader cores (LegacyCore.h). Included by the two cores' life-cycle
// sources, each of which instantiates the template for itself; nothing else includes it.
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Shared.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/emvcommon/LegacyCore.h"

namespace zenta {

// ===== Creation =====

template <class Core, class Family>
std::shared_ptr<Core> LegacyCore<Core, Family>::sharedController() {
    // Local to the template function, so each core has its own holder type and therefore its own
    // shared instance.
    struct SharedCore {
        std::shared_ptr<Core> controller = Core::create(std::make_shared<typename Family::GALink>());
    };
    return fnd::Shared<SharedCore>::instance()->controller;
}

template <class Core, class Family>
std::shared_ptr<Core> LegacyCore<Core, Family>::create(std::shared_ptr<Link> link) {
    return fnd::make<Core>(std::move(link));
}

// ===== Host, delegate, threads =====

template <class Core, class Family>
void LegacyCore<Core, Family>::updateControllerState(int state) {
    if (auto h = host()) h->updateControllerState(state);
}

template <class Core, class Family>
void LegacyCore<Core, Family>::report(std::function<void(Delegate&)> call) {
    fnd::DispatchQueue::main().async([w = this->template weakSelf<Core>(), call = std::move(call)] {
        auto self = w.lock();
        if (!self) return;
        if (auto d = self->delegate()) call(*d);
    });
}

template <class Core, class Family>
void LegacyCore<Core, Family>::triggerCallback_onError(int errorType, const std::string& message) {
    report([errorType, message](Delegate& d) { (d.*Core::kOnError)(errorType, message); });
}

template <class Core, class Family>
void LegacyCore<Core, Family>::postToMain(std::function<void(Core&)> block) {
    fnd::DispatchQueue::main().async([w = this->template weakSelf<Core>(), block = std::move(block)] {
        if (auto self = w.lock()) block(*self);
    });
}

template <class Core, class Family>
void LegacyCore<Core, Family>::onThread(const fnd::Thread& thread, std::function<void(Core&)> work) {
    // Without a thread the work is dropped, not run on the caller.
    if (!thread) return;
    fnd::performOnThread(
        thread,
        [w = this->template weakSelf<Core>(), work = std::move(work)] {
            if (auto self = w.lock()) work(*self);
        },
        false);
}

template <class Core, class Family>
void LegacyCore<Core, Family>::setDelegate(std::weak_ptr<Delegate> delegate) {
    // Must be read before the move below, which empties the parameter.
    const bool detach = delegate.expired();
    {
        std::lock_guard guard(lock_);
        delegate_ = std::move(delegate);
    }
    if (detach) {
        link_->setDelegate({});
        return;
    }
    // Runs before the settings are handed over, so they reach the link after the core has set
    // itself up again.
    if (link_->isReleasedAudioResource()) core().initAllObject();
    applyLinkSettings(true);
}

template <class Core, class Family>
void LegacyCore<Core, Family>::applyLinkSettings(bool detectDeviceChange) {
    if (!delegate()) return;
    link_->setDelegate(this->template weakSelf<Core>());
    link_->setClientCode(Core::kClientCode);
    link_->setCmdSetDictForValidation(Format::GetCmdSetDict());
    if (detectDeviceChange) link_->setDetectDeviceChange(true);
}

// ===== Link engine callbacks =====

template <class Core, class Family>
void LegacyCore<Core, Family>::onAudioStateChange(int state) {
    if (state == GA_AudioState_Sent) handleWaitingForResultCmd();
}

template <class Core, class Family>
void LegacyCore<Core, Family>::onDataReceived(uint8_t cmdID, const fnd::Bytes& data, uint8_t cResendByte) {
    // With no delegate to report to, the frame is dropped before it can touch the scratch record.
    if (!delegate()) return;
    updateCmdTempData([&](TempData& t) {
        t.currReceivedCmdID = cmdID;
        t.*Core::kReceivedResendByte = cResendByte;
    });
    // The id and resend byte travel with the frame: a second frame may arrive before the first is decoded.
    onThread(link_->sendAndDecodeThread(),
             [cmdID, data, cResendByte](Core& self) { (self.*Core::kDecode)(cmdID, data, cResendByte); });
}

// ===== Send check =====

template <class Core, class Family>
bool LegacyCore<Core, Family>::passCommandTableCheck(const std::string& cmdName) {
    if (!getCmdIdByCmdName(cmdName)) {
        updateCmdTempData([](TempData& t) { t.currCmdName.clear(); });
        triggerCallback_onError(GlobalEmvEnum::ErrorType_CommError, "GlobalEmvEnum_ErrorType_CommError: Err_URCID_1");
        return false;
    }
    // Ends the previous command's wait, so its pending check cannot resend or time out during the
    // new command.
    stopTimerInAllThread();
    applyLinkSettings(true);
    return true;
}

// ===== Reply wait =====

template <class Core, class Family>
void LegacyCore<Core, Family>::handleWaitingForResultCmd() {
    std::string name;
    WaitRule rule;
    {
        std::lock_guard guard(lock_);
        if (isOneOf(temp_.currCmdName, Core::kUnwaitedCommands)) return;
        // The flag covers one sent event: it is cleared here, so the next frame can arm a wait
        // again.
        if (temp_.isJustSendAck) {
            temp_.isJustSendAck = false;
            return;
        }
        // A nonzero count means a resend went out, and Timer_isTimeout schedules its next check
        // itself. Arming here would zero the count through Timer_StopTimer, and the resends would
        // never run out.
        if (temp_.resentCmdCount > 0) return;
        name = temp_.currCmdName;
        rule = Core::waitRule(temp_);
    }
    const double p = link_->getSignalPlayingTime();
    // With a playing time of 1.5 s and a rule of 3 s, the wait is 4.5 s when afterSignal is set
    // and 3 s otherwise.
    armTimer(rule.resends, float(rule.afterSignal ? p + rule.seconds : rule.seconds));
    updateControllerState(Core::waitingState(name));
}

template <class Core, class Family>
void LegacyCore<Core, Family>::armTimer(int maxResendCount, float seconds) {
    // The record is stored before the start is queued, because Timer_StartTimerWithMaxResendCount
    // reads its wait from there.
    updateCmdTempData([&](TempData& t) { t.timerInfoDict = TimerInfo{fnd::Clock::now(), maxResendCount, seconds}; });
    onThread(link_->timerThread(), [](Core& self) { self.Timer_StartTimerWithMaxResendCount(); });
}

template <class Core, class Family>
void LegacyCore<Core, Family>::Timer_StartTimerWithMaxResendCount() {
    // Drops the check of any earlier wait and zeroes the resend count; timerInfoDict is left
    // alone, so the record armTimer stored is still there to read.
    Timer_StopTimer();
    std::optional<TimerInfo> timer;
    {
        std::lock_guard guard(lock_);
        timer = temp_.timerInfoDict;
    }
    if (timer) scheduleTimerCheck(timer->TimerDict_maxSecondToWait);
}

template <class Core, class Family>
void LegacyCore<Core, Family>::scheduleTimerCheck(float seconds) {
    // Taken now, not when the check fires, so any stop in between makes the two differ.
    const uint64_t generation = generation_.load();
    fnd::performAfterDelay(this->template sharedSelf<fnd::Object>(), "Timer_CheckAndNotifyTimeout", nullptr,
                           fnd::fromSeconds(double(seconds)), [w = this->template weakSelf<Core>(), generation] {
                               if (auto self = w.lock()) self->Timer_CheckAndNotifyTimeout(generation);
                           });
}

template <class Core, class Family>
void LegacyCore<Core, Family>::Timer_CheckAndNotifyTimeout(uint64_t generation) {
    if (generation_.load() != generation) return;
    if (!Timer_isTimeout()) return;
    // Stopped before the handler runs, so a wait that the handler arms for a new command is not
    // cancelled by this stop.
    stopTimerInAllThread();
    core().handleTimeout();
}

template <class Core, class Family>
bool LegacyCore<Core, Family>::Timer_isTimeout() {
    // Decided under the lock but acted on after it is released, since the calls into the core
    // below read and change the same record.
    bool givingUp = false;
    int resendCount = 0, maxResendCount = 0;
    float wait = 0;
    {
        std::lock_guard guard(lock_);
        if (!temp_.timerInfoDict) return false;
        const auto& timer = *temp_.timerInfoDict;
        wait = timer.TimerDict_maxSecondToWait;
        // In a core with kTimerNeedsWait, a zero or negative wait never expires.
        if (Core::kTimerNeedsWait && wait <= 0) return false;
        // The same float the check was scheduled with: a check that fires on time is past the wait.
        if (fnd::Clock::now() - timer.TimerDict_TimerStartTime <= fnd::fromSeconds(double(wait))) return false;
        maxResendCount = timer.TimerDict_maxResendCount;
        // With a maximum of 2, the first and second expiry raise the count to 1 and 2 and resend;
        // the third finds 2 >= 2 and gives up. A maximum of 0 gives up at the first expiry.
        if (temp_.resentCmdCount >= maxResendCount) {
            // With the record gone, a further check returns false at the top instead of timing out
            // twice.
            temp_.timerInfoDict.reset();
            temp_.resentCmdCount = 0;
            givingUp = true;
        } else {
            resendCount = ++temp_.resentCmdCount;
        }
    }
    core().onWaitExpired(givingUp, resendCount, maxResendCount);
    if (givingUp) return true;
    core().GenerateCommandUsingTempDataWithIsResendStatus(true);
    // The start time is not renewed here, so elapsed time still counts from the first arming and
    // the next check is past the wait as well.
    scheduleTimerCheck(wait);
    return false;
}

template <class Core, class Family>
void LegacyCore<Core, Family>::Timer_StopTimer() {
    // Moved before the cancelling below, so a check that has already left the queue but not yet
    // compared generations is dropped too.
    generation_.fetch_add(1);
    updateCmdTempData([](TempData& t) { t.resentCmdCount = 0; });
    for (std::string_view name : Core::kCancelledWithTimer) fnd::cancelPreviousPerformRequests(target(), name);
}

template <class Core, class Family>
void LegacyCore<Core, Family>::stopTimerInAllThread() {
    Timer_StopTimer();
    // Repeated on the timer thread to undo a start that runs there after the stop above.
    onThread(link_->timerThread(), [](Core& self) { self.Timer_StopTimer(); });
}

// ===== Checks for the reply decoder =====

template <class Core, class Family>
bool LegacyCore<Core, Family>::isWaitingResultCmdAndReceivedAck() const {
    std::lock_guard guard(lock_);
    // Both must hold: the acknowledgement alone says nothing for a command outside the table.
    return temp_.isReceivedAck && isOneOf(temp_.currCmdName, Core::kAwaitingResultAfterAck);
}

template <class Core, class Family>
bool LegacyCore<Core, Family>::isCmdSeparatedIntoPieces(std::string_view cmdName) {
    return isOneOf(cmdName, Core::kSeparatedIntoPieces);
}

}  // namespace zenta
