/*
 * Calls from the core end in one of two places. Sends are packed by sent() and passed to record(),
 * which stamps them, stores them and then tells the delegate; the other calls set or return a
 * public field, give a fixed answer or do nothing. Work in the other direction goes through
 * addToThread(), deliverOn() and injectReply(), which queue it on a thread chosen by name. Only
 * the list of sends is guarded by the lock, so set the script fields while no engine thread has
 * work queued.
 */
#pragma once
// A scriptable stand-in for the link engine under the EMV device core: it records every send with its thread,
// output frequency and transport, runs work queued by name on its own three engine threads, reports audio
// state 2 after a send as the engine does (unless told not to), and hands replies and events to the core on
// a chosen thread.
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Registry.h"
#include "platform/foundation/Thread.h"
#include "reader/zenta/emvdevice/EmvDevice_EngineApi.h"
#include "reader/zenta/engine/GA_CommandFormatBuilder.h"

namespace zenta::testing {

// The main thread is tested first and always called "main", the same word that deliverOn()
// accepts.
inline std::string currentThreadName() { return fnd::isMainThread() ? "main" : fnd::Thread::current().name(); }

class FakeEngine : public EmvDevice_EngineApi {
public:
    // The transport decides which fields are filled: "tone" sets tone, "audioInit" and "btv4Init"
    // set data, and the rest set record. Thread and frequency are filled in for all of them by
    // record().
    struct Send {
        std::string transport;  // "audio", "audioInit", "tone", "btv2", "btv2Init", "btv4", "btv4Init"
        std::string thread;
        int frequency = 0;
        fnd::Dictionary record;  // the command record handed over (or the start-up dictionary)
        fnd::Bytes data;         // start-up payload
        bool isWithResponse = false;
        std::vector<double> tone;
    };

    FakeEngine()
        : send_(fnd::Thread::startWithRunLoop("sendAndDecodeThread")),
          timer_(fnd::Thread::startWithRunLoop("timerThread")),
          validate_(fnd::Thread::startWithRunLoop("cmdValidateThread")) {}

    // --- Script ---
    bool micAllowed = true;
    bool restoreVolumeInBackground = false;
    bool btv2Connected = false;
    bool btv2Zenta = false;
    bool btv4Connected = false;
    bool poweredOff = false;
    bool released = false;
    // Turn this off to hold the core in the state before the send was confirmed, or to report the
    // audio state from the test at a chosen moment.
    bool reportSentState = true;  // audio state 2 after every send, as the engine does
    double receivedFreq = 0;
    double playingTime = 0;
    std::shared_ptr<fnd::Object> peripheral;  // the connected LE peripheral the engine reports

    // --- Observations ---
    std::vector<Send> sends() {
        // Returns a copy taken under the lock, because engine threads may be adding sends
        // meanwhile.
        std::lock_guard g(lock_);
        return sends_;
    }
    std::vector<Send> takeSends() {
        std::lock_guard g(lock_);
        // Empties the list in the same locked step, so a send arriving at that moment lands either
        // in this result or in the next one and is not lost.
        return std::exchange(sends_, {});
    }
    // Stays -1 until a client code is set, which tells "never set" from code 0.
    int clientCode = -1;
    fnd::Dictionary clientOptions;
    size_t validationTableSize = 0;
    int outputFrequency = 0;
    int stopCount = 0;
    int startCount = 0;
    int resetCount = 0;  // forced resets of the audio player and recorder
    // Weak, so the fake does not keep the core alive. Once the core is gone, lock() gives null,
    // the cast gives null, and nothing is delivered.
    std::weak_ptr<GA_GenericAudioControllerDelegate> delegate;

    // --- EmvDevice_EngineApi ---
    void setDelegate(std::weak_ptr<GA_GenericAudioControllerDelegate> d) override { delegate = std::move(d); }
    void setBTv2ScanAndConnectionDelegate(std::weak_ptr<fnd::Object>) override {}
    void setBTv4ScanAndConnectionDelegate(std::weak_ptr<fnd::Object>) override {}
    void setClientCode(int code) override {
        clientCode = code;
        // Clears the options so that those of an earlier call cannot be mistaken for part of this
        // one.
        clientOptions = {};
    }
    void setClientCode(int code, const fnd::Dictionary& options) override {
        clientCode = code;
        clientOptions = options;
    }
    void setCmdSetDictForValidation(const fnd::Dictionary& d) override { validationTableSize = d.size(); }
    void updateClientSetting() override {}
    void setDetectDeviceChange(bool) override {}
    void setOutputFrequency(int hz) override { outputFrequency = hz; }
    bool isDevicePresent() override { return true; }
    bool isAllowMicrophoneUsage() override { return micAllowed; }
    void enableRestoreVolumeInBackground(bool enable) override { restoreVolumeInBackground = enable; }
    bool startGA_GenericAudioController() override {
        ++startCount;
        return true;
    }
    void stopGA_GenericAudioController() override { ++stopCount; }
    void forceResetIsStartedAudioPlayerAndRecorder() override { ++resetCount; }
    void releaseSharedController() override { released = true; }
    bool isReleasedAudioResource() override { return released; }
    double getSignalPlayingTime() override { return playingTime; }
    double receivedFrequency() override { return receivedFreq; }
    void GenerateTone_Frequency(double f1, double t1, double f2, double t2) override {
        Send s = sent("tone");
        s.tone = {f1, t1, f2, t2};
        record(std::move(s));
    }
    // The leading byte and flag are not recorded; a test sees only the payload.
    void GenerateCommand(uint8_t, bool, fnd::ByteView data) override { record(sent("audioInit", {}, data)); }
    void GenerateAudioCommand(const fnd::Dictionary& c) override { record(sent("audio", c)); }
    // Unlike the sends, this does real work: the bytes come from GA_CommandFormatBuilder, so the
    // core gets properly built channel data.
    fnd::Bytes getChannelData_C11(const fnd::Dictionary& c) override { return builder_->getChannelData_C11(c); }
    void sendBTv2Data(const fnd::Dictionary& c) override { record(sent("btv2", c)); }
    void sendBTv2Data_OldCmdFormat(const fnd::Dictionary& c) override { record(sent("btv2Init", c)); }
    void sendBTv4Data(const fnd::Dictionary& c) override { record(sent("btv4", c, {}, c["isWithResponse"].boolValue())); }
    void sendBTv4Data(uint8_t, bool, fnd::ByteView data, int, bool withResponse) override {
        record(sent("btv4Init", {}, data, withResponse));
    }
    void addToThread(const std::shared_ptr<fnd::Object>& target, std::string_view threadName,
                     std::string_view selector, const fnd::Value& data) override {
        fnd::Thread thread = threadNamed(threadName);
        // An unknown thread name drops the work without a sign, so a misspelled name shows up only
        // as a missing effect.
        if (!thread) return;
        fnd::Arguments args;
        // A colon in the selector means that the method takes an argument. With "name:" the data
        // is passed on, with "name" it is left out.
        if (selector.find(':') != std::string_view::npos) args.push_back(data);
        // The closure owns a copy of the selector, because the view may point to text that is gone
        // by the time the thread runs it. It also holds the target, which keeps that object alive
        // until then.
        fnd::performOnThread(
            thread, [target, s = std::string(selector), args] { fnd::Registry::call(*target, s, args); }, false);
    }
    // Runs `event` on the named worker thread (or the main thread for "main"), as the engine delivers a reply
    // or an event there.
    void deliverOn(std::string_view threadName, std::function<void()> event) {
        // threadNamed() knows only the three workers, so the main thread needs its own path.
        if (threadName == "main") {
            fnd::performOnMainThread(std::move(event));
            return;
        }
        fnd::Thread thread = threadNamed(threadName);
        if (thread) fnd::performOnThread(thread, std::move(event), false);
    }
    // The reply dictionary handed to the delegate's onDataReceived on the named thread.
    void injectReply(std::string_view threadName, fnd::Dictionary reply) {
        // The delegate is looked up when the event runs, not when it is queued, so a delegate
        // changed in between gets the reply. The closure holds a plain pointer to the engine,
        // which must outlive the queued work.
        deliverOn(threadName, [this, reply = std::move(reply)] {
            if (auto* d = dynamic_cast<GA_Delegate::OnDataReceivedDict*>(delegate.lock().get())) d->onDataReceived(reply);
        });
    }
    fnd::Array commandHistory() override { return {}; }
    void clearCommandHistory() override {}
    std::string getAudioEngineVersion() override { return "1168"; }
    std::string getAudioDecoderVersion() override { return "133"; }
    std::string getGA_GenericAudioControllerVersion() override { return "280.A1B0B1"; }
    bool isConnectedBTv2Device() override { return btv2Connected; }
    bool isConnectedBTv2DeviceWithProtocolOfZENTA() override { return btv2Zenta; }
    bool isConnectedBTv4Device() override { return btv4Connected; }
    std::shared_ptr<fnd::Object> getConnectedEAAccessory() override { return nullptr; }
    std::shared_ptr<fnd::Object> getConnectedPeripheral() override { return peripheral; }
    void scanBTv2Device(const std::vector<std::string>&, const std::vector<std::string>&, int) override {}
    void connectBTv2(const std::shared_ptr<fnd::Object>&) override {}
    void stopScanBTv2() override {}
    void closeBTv2SessionAndReset() override {}
    void scanBTv4Devices(const std::vector<std::string>&, int, int, float) override {}
    void stopScanBTv4() override {}
    void clearFoundPeripherals() override {}
    // No identifier resolves to a peripheral here, so connecting by UUID cannot get past the
    // lookup.
    std::optional<std::vector<dev::BlePeripheralPtr>> retrievePeripheralsWithUUID(const std::string&) override {
        return std::nullopt;
    }
    std::string convertPeripheralUUIDToNSString(const std::shared_ptr<fnd::Object>&) override { return ""; }
    // Does nothing, so an attempt stays open until the test itself calls the controller's connect,
    // error or disconnect handler.
    void connectBTv4(const std::shared_ptr<fnd::Object>&, int, int) override {}
    void disconnectBTv4() override {}
    bool isConnectingPeripheral() override { return false; }
    bool isBluetoothUnsupported() override { return false; }
    bool isCBCentralManagerStatePoweredOff() override { return poweredOff; }

private:
    // Returns an empty thread for other names; callers test for that before queuing.
    fnd::Thread threadNamed(std::string_view name) const {
        return name == "sendAndDecodeThread" ? send_
               : name == "timerThread"       ? timer_
               : name == "cmdValidateThread" ? validate_
                                             : fnd::Thread();
    }
    static Send sent(std::string transport, fnd::Dictionary record = {}, fnd::ByteView data = {}, bool withResponse = false) {
        Send s;
        s.transport = std::move(transport);
        s.record = std::move(record);
        // Copies the bytes, since the view does not own them and the record outlives the call.
        s.data = fnd::Bytes(data.begin(), data.end());
        s.isWithResponse = withResponse;
        return s;
    }
    void record(Send s) {
        s.thread = currentThreadName();
        // Taken at the moment of sending, because the output frequency may change before the test
        // looks at the record.
        s.frequency = outputFrequency;
        {
            // The lock ends with this block, before the delegate is called. The delegate may send
            // again from inside its callback, and locking a std::mutex twice on one thread is not
            // allowed.
            std::lock_guard g(lock_);
            sends_.push_back(std::move(s));
        }
        if (!reportSentState) return;
        // Called directly on the sending thread, so the core handles the state change before the
        // send call returns. A delegate without this interface is skipped.
        if (auto* d = dynamic_cast<GA_Delegate::OnAudioStateChange*>(delegate.lock().get()))
            d->onAudioStateChange(GA_AudioState_Sent);
    }

    std::mutex lock_;
    std::vector<Send> sends_;
    fnd::Thread send_, timer_, validate_;
    std::shared_ptr<GA_CommandFormatBuilder> builder_ = fnd::make<GA_CommandFormatBuilder>();
};

}  // namespace zenta::testing
