// Arbitrary sequences of reader frames into the older ChipSwipe core's reply decoder, over a link that
// records the command history. Layout: byte 0 flags (bit 0: an EMV transaction has started, bit 1: the
// presence probe runs, bit 2: the reader speaks the new command format, bit 3: a 7350 Hz reader), byte 1
// the command in flight (an index into the list below), then frames of [id, resend byte, length, data of
// that length]; a length past the end takes what is left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/World.h"
#include "reader/zenta/padswiper/ChipSwipe0Controller.h"

namespace {

struct Quiet : zenta::ChipSwipe0ControllerDelegate {};

struct Host : zenta::ChipSwipe0Host {
    void updateControllerState(int) override {}
    void resetEmvDeviceController(bool) override {}
    void stopAudioAfterPressedHome_WithoutBackgroundError() override {}
};

class Link : public zenta::ChipSwipe0_LinkEngine {
public:
    Link() : send_(fnd::Thread::startWithRunLoop("sendAndDecodeThread")), timer_(fnd::Thread::startWithRunLoop("timerThread")) {}
    void setDelegate(std::weak_ptr<zenta::GA_GenericAudioControllerDelegate> d) override {
        std::lock_guard g(lock_);
        delegate_ = std::move(d);
    }
    void setClientCode(int) override {}
    void setCmdSetDictForValidation(const fnd::Dictionary&) override {}
    void setDetectDeviceChange(bool) override {}
    bool isReleasedAudioResource() const override { return false; }
    bool startGA_GenericAudioController() override { return true; }
    void stopGA_GenericAudioController() override {}
    void forceResetIsStartedAudioPlayerAndRecorder() override {}
    void clearCommandHistory() override {
        std::lock_guard g(lock_);
        history_.clear();
    }
    fnd::Array commandHistory() const override {
        std::lock_guard g(lock_);
        return history_;
    }
    bool isDevicePresent() override { return true; }
    bool isAllowMicrophoneUsage() override { return true; }
    double receivedFrequency() const override { return frequency; }
    void setOutputFrequency(int) override {}
    fnd::Thread sendAndDecodeThread() const override { return send_; }
    fnd::Thread timerThread() const override { return timer_; }
    void GenerateCommand(uint8_t id, bool, fnd::ByteView, int) override {
        std::shared_ptr<zenta::GA_GenericAudioControllerDelegate> d;
        {
            std::lock_guard g(lock_);
            history_.push_back(fnd::Dictionary{{"cCmdID", int(id)}});
            d = delegate_.lock();
        }
        if (auto* a = dynamic_cast<zenta::GA_Delegate::OnAudioStateChange*>(d.get())) a->onAudioStateChange(2);
    }
    double getSignalPlayingTime() const override { return 0.1; }
    void receive(uint8_t id, const fnd::Bytes& data, uint8_t resendByte) {
        std::shared_ptr<zenta::GA_GenericAudioControllerDelegate> d;
        {
            std::lock_guard g(lock_);
            history_.push_back(fnd::Dictionary{{"cCmdID", int(id)}});
            d = delegate_.lock();
        }
        if (auto* r = dynamic_cast<zenta::GA_Delegate::OnDataReceivedResendByte*>(d.get()))
            r->onDataReceived(id, data, resendByte);
    }
    void startEmv() {
        std::lock_guard g(lock_);
        history_.push_back(fnd::Dictionary{{"cCmdID", 0x86}});
        history_.push_back(fnd::Dictionary{{"cCmdID", 0xF1}});
    }
    double frequency = 11025;

private:
    mutable std::mutex lock_;
    std::weak_ptr<zenta::GA_GenericAudioControllerDelegate> delegate_;
    fnd::Array history_;
    fnd::Thread send_, timer_;
};

// One world for the whole run, ended at exit before the statics it refers to.
struct Setup {
    fnd::World* world = nullptr;
    std::shared_ptr<Quiet> delegate = std::make_shared<Quiet>();
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<Link> link;
    std::shared_ptr<zenta::ChipSwipe0Controller> engine;
    zenta::ChipSwipe0_CmdTempData initial;  // the core's data before any input, which each input ends with
    Setup() {
        fnd::Log::setSink([](const fnd::LogLine&) {});
        world = new fnd::World();
        link = std::make_shared<Link>();
        engine = zenta::ChipSwipe0Controller::create(link);
        engine->setHost(host);
        engine->setDelegate(delegate);
        engine->updateCmdTempData([this](zenta::ChipSwipe0_CmdTempData& t) { initial = t; });
        // Statics met later would be destroyed before the exit handler below runs.
        (void)fnd::applicationState();
        // The crypto library starts now, so that its exit handler runs after the one below: started later on
        // a worker thread, it would clean up before the world ends that thread, whose state it would leave.
        (void)fnd::crypto::sha256({});
        std::atexit([] {
            Setup* s = &setup();
            s->engine.reset();
            s->link.reset();
            delete s->world;
            delete s;
        });
    }
    static Setup& setup();
};

Setup& Setup::setup() {
    static Setup* instance = new Setup;
    return *instance;
}

constexpr const char* kInFlight[] = {
    "kCmdSet_GetDeviceInfo_0x08",   "kCmdSet_getKsn_0x2A",         "kCmdSet_CheckCardStatus_0x7A",
    "kCmdSet_CancelCheckCard_0x7E", "kCmdSet_getEmvCardData_0x2C", "kCmdSet_GetNewDeviceInfo_0x50",
    "kCmdSet_SetAmount_0x04",       "kCmdSet_NfcDataExchange_Fast_0x3E", "",
    "kCmdSet_PowerOnNfc_0x36",      "kCmdSet_encryptData_0x42",    "kCmdSet_CAPK_updateCAPK_0x68",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& setup = Setup::setup();
    if (size < 2) return 0;
    auto& engine = *setup.engine;
    const std::string inFlight = kInFlight[data[1] % (sizeof kInFlight / sizeof kInFlight[0])];
    setup.link->frequency = data[0] & 0x08 ? 7350 : 11025;
    if (data[0] & 0x01) setup.link->startEmv();
    engine.updateCmdTempData([&](zenta::ChipSwipe0_CmdTempData& t) {
        t.currCmdName = inFlight;
        t.currCmdID = inFlight == "kCmdSet_GetNewDeviceInfo_0x50"
                          ? 0x50
                          : zenta::ChipSwipe0Controller::getCmdIdByCmdName(inFlight).value_or(0);
        t.isGettingProductInfo = data[0] & 0x02;
        t.unifiedDeviceInfoDict.set("commandFormat", data[0] & 0x04 ? 1 : -1);
        // A piece transfer of two pieces is under way for the encryption and CAPK update commands.
        t.tempEncryptDataInputArray = {"AA", "BB"};
        t.currSendEncryptDataIndex = 1;
    });
    for (size_t at = 2; at + 3 <= size;) {
        const uint8_t id = data[at], resendByte = data[at + 1];
        const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
        const fnd::Bytes frame(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        setup.link->receive(id, frame, resendByte);
    }
    setup.world->runUntilIdle();
    setup.world->advance(fnd::fromSeconds(5));
    engine.resetChipSwipe0Controller();
    setup.world->runUntilIdle();
    // Each input leaves what it found: the core's data as before any input (the device information and
    // results it keeps from one command to the next included) and no command history. What one input
    // allocates is then freed before the next, so the leak check does not run after every input.
    engine.updateCmdTempData([&](zenta::ChipSwipe0_CmdTempData& t) { t = setup.initial; });
    setup.link->clearCommandHistory();
    return 0;
}
