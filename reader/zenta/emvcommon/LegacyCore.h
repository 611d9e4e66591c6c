#pragma once
// What the two legacy reader cores (ChipSwipe0Controller, ZazuDad0Controller) share of their transport: the
// link engine, the scratch record and its lock, the delegate and host, the reports on the main queue, the
// hand-over of settings to the link, the end of the send check, the reply wait with its resends and its
// table, and the intake of frames. Each core derives from it with its own type and its family, a struct
// naming the family's types:
//
//   struct ChipSwipe0Family {
//       using Api = ChipSwipe0Api;                        // the operations the EMV device core calls
//       using Delegate = ChipSwipe0ControllerDelegate;    // the reports
//       using Host = ChipSwipe0Host;                      // the controller state, reset
//       using Link = ChipSwipe0_LinkEngine;               // the link engine, and GALink its production form
//       using GALink = ChipSwipe0_GALinkEngine;
//       using TempData = ChipSwipe0_CmdTempData;          // the scratch record, and TimerInfo its timer record
//       using TimerInfo = ChipSwipe0_TimerInfo;
//       using Format = ChipSwipe0_FormatProtocol;         // the command table
//   };
//
// What differs stays in each core, where the shared code reaches it: kClientCode; kOnError (the delegate's
// error call); kDecode and kReceivedResendByte (the family's reply decoder and where the resend byte of a
// received frame is kept); the tables kUnwaitedCommands, kAwaitingResultAfterAck, kSeparatedIntoPieces and
// kCancelledWithTimer; kTimerNeedsWait; waitRule (the wait table), waitingState, onWaitExpired,
// initAllObject, handleTimeout and GenerateCommandUsingTempDataWithIsResendStatus.
//
// The members are defined in LegacyCoreOperations.h and instantiated by the two cores' sources only.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Sync.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/Value.h"
#include "reader/zenta/engine/GA_GenericAudioController.h"

namespace zenta {

template <class Core, class Family>
class LegacyCore : public fnd::Object,
                   public Family::Api,
                   public GA_GenericAudioControllerDelegate,
                   public GA_Delegate::OnEvent,
                   public GA_Delegate::OnAudioStateChange,
                   public GA_Delegate::OnDataReceivedResendByte,
                   public GA_Delegate::OnDevicePlugged,
                   public GA_Delegate::OnDeviceUnplugged {
public:
    using Delegate = typename Family::Delegate;
    using Host = typename Family::Host;
    using Link = typename Family::Link;
    using TempData = typename Family::TempData;
    using TimerInfo = typename Family::TimerInfo;
    using Format = typename Family::Format;

    // One wait of the wait table: the commands it is for, how often the command is resent, and how long each
    // wait lasts (after the frame has played when `afterSignal`). `names` is read only while the table that
    // holds the row is searched.
    struct WaitRule {
        std::initializer_list<std::string_view> names;
        int resends = 0;
        double seconds = 0;
        bool afterSignal = true;
    };

    // Over the shared GA_GenericAudioController.
    static std::shared_ptr<Core> sharedController();
    // Over any link (tests).
    static std::shared_ptr<Core> create(std::shared_ptr<Link> link);

    // ===== Delegate, link engine callbacks =====
    void setDelegate(std::weak_ptr<Delegate> delegate) override;
    std::shared_ptr<Delegate> delegate() const {
        std::lock_guard guard(lock_);
        return delegate_.lock();
    }
    bool isAllowMicrophoneUsage() { return link_->isAllowMicrophoneUsage(); }
    void onAudioStateChange(int state) override;
    void onDataReceived(uint8_t cmdID, const fnd::Bytes& data, uint8_t cResendByte) override;

    // ===== Command table and scratch record =====
    static std::optional<uint8_t> getCmdIdByCmdName(std::string_view name) { return Format::getCmdIdByCmdName(name); }
    static std::string getCmdNameByCmdID(uint8_t id) { return Format::getCmdNameByCmdID(id); }
    // A copy of the scratch record, and a change made under its lock (the change must not call out).
    TempData cmdTempData() const {
        std::lock_guard guard(lock_);
        return temp_;
    }
    void updateCmdTempData(const std::function<void(TempData&)>& change) {
        std::lock_guard guard(lock_);
        change(temp_);
    }

    // ===== Reply wait and resends =====
    // Arms the wait of the wait table for the command whose frame has just gone out; an acknowledgement, a
    // resend and the commands that take no reply arm none.
    void handleWaitingForResultCmd();
    void Timer_StartTimerWithMaxResendCount();
    void Timer_CheckAndNotifyTimeout(uint64_t generation);
    bool Timer_isTimeout();
    void Timer_StopTimer();
    void stopTimerInAllThread();
    bool isWaitingResultCmdAndReceivedAck() const;
    static bool isCmdSeparatedIntoPieces(std::string_view cmdName);

    Link& link() const { return *link_; }
    // The generation of the reply wait: moves on every timer stop.
    uint64_t generation() const { return generation_.load(); }

protected:
    explicit LegacyCore(std::shared_ptr<Link> link) : link_(std::move(link)) {}

    // One received frame as every handler sees it.
    struct Reply {
        std::string name;
        uint8_t id = 0;
        fnd::Bytes data;
        std::string hex;   // the data as upper-case hex
        std::string sent;  // the command in flight when the frame arrived
    };

    Core& core() { return static_cast<Core&>(*this); }
    std::shared_ptr<Host> host() const {
        std::lock_guard guard(lock_);
        return host_.lock();
    }
    void storeHost(std::weak_ptr<Host> host) {
        std::lock_guard guard(lock_);
        host_ = std::move(host);
    }
    void updateControllerState(int state);
    // Queues a delegate call on the main queue; the delegate is read when it runs.
    void report(std::function<void(Delegate&)> call);
    void triggerCallback_onError(int errorType, const std::string& message);
    void postToMain(std::function<void(Core&)> block);
    void onThread(const fnd::Thread& thread, std::function<void(Core&)> work);
    const void* target() const { return static_cast<const fnd::Object*>(this); }
    template <class Names>
    static bool isOneOf(std::string_view name, const Names& names) {
        return std::find(std::begin(names), std::end(names), name) != std::end(names);
    }
    static bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // The rule of the first row naming the command; `otherwise` for any other command.
    static WaitRule pickWait(std::string_view name, std::initializer_list<WaitRule> rows, WaitRule otherwise) {
        for (const WaitRule& row : rows)
            if (isOneOf(name, row.names)) return row;
        return otherwise;
    }
    // Hands the link this core as its delegate, the client code and the command table (and device-change
    // detection when `detectDeviceChange`); nothing without a delegate.
    void applyLinkSettings(bool detectDeviceChange);
    // The end of every send check: an unknown command name clears the command in flight and is refused with
    // Err_URCID_1; a known one stops the reply wait and hands the link its settings.
    bool passCommandTableCheck(const std::string& cmdName);
    void armTimer(int maxResendCount, float seconds);
    // Schedules the timer check after `seconds`, dropped when the generation has moved.
    void scheduleTimerCheck(float seconds);

    std::shared_ptr<Link> link_;
    mutable fnd::Mutex lock_;
    TempData temp_;                      // under lock_
    std::weak_ptr<Delegate> delegate_;  // under lock_
    std::weak_ptr<Host> host_;          // under lock_
    // Moves on every stop of the reply timer (and, in a core that says so, every reset): a check, send or
    // report queued before finds it moved and does nothing.
    std::atomic<uint64_t> generation_{0};
};

}  // namespace zenta
