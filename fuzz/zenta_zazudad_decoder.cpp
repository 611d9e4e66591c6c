// Arbitrary sequences of reader frames into the ZazuDad engine's reply decoder, over the link engine with no
// reader attached. Layout: byte 0 the link (audio, classic Bluetooth, LE), byte 1 the command in flight (an
// index into the list below), then frames of [id, resend byte, length, data of that length]; a length past
// the end takes what is left.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/device/AudioSession.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/World.h"
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

namespace {

struct Quiet : zenta::ZazuDad0ControllerDelegate {};

struct Host : zenta::ZazuDadHost {
    void updateControllerState(int) override {}
    void resetEmvDeviceController(bool) override {}
    int commMode() const override { return mode; }
    void setCommMode(int m) override { mode = m; }
    int mode = 3;
};

// One world for the whole run, ended at exit before the statics it refers to.
struct Setup {
    fnd::World* world = nullptr;
    std::shared_ptr<Quiet> delegate = std::make_shared<Quiet>();
    std::shared_ptr<Host> host = std::make_shared<Host>();
    zenta::ZazuDad0_CmdTempData initial;  // the engine's data before any input, which each input ends with
    Setup() {
        fnd::Log::setSink([](const fnd::LogLine&) {});
        world = new fnd::World();
        auto engine = zenta::ZazuDad0Controller::sharedController();
        engine->setHost(host);
        engine->setDelegate(delegate);
        engine->updateCmdTempData([this](zenta::ZazuDad0_CmdTempData& t) { initial = t; });
        // The crypto library starts now, so that its exit handler runs after the one below: started later on
        // a worker thread, it would clean up before the world ends that thread, whose state it would leave.
        (void)fnd::crypto::sha256({});
        std::atexit([] {
            auto& s = setup();
            delete s.world;
            s.world = nullptr;
        });
    }
    static Setup& setup();
};

Setup& Setup::setup() {
    static Setup instance;
    return instance;
}

constexpr const char* kInFlight[] = {
    "kCmdSet_CheckCardStatus_0x7A",      "kCmdSet_APDU_Send_0x78",          "kCmdSet_CheckFirmwareVersion_0x50",
    "kCmdSet_GetPhoneNumber_0x72",       "kCmdSet_CancelGetPhoneNumber_0x74", "kCmdSet_PowerOff_0x34",
    "kCmdSet_EnableInputAmount_0x5C",    "kCmdSet_encryptData_0x42",        "kCmdSet_StartEMV_0x86",
    "",
    "kCmdSet_PrintCommand_0x5E",         "kCmdSet_InjectSessionKey_0x90",   "kCmdSet_OTA_0x90",
    "kCmdSet_CAPK_updateCAPK_0x68",      "kCmdSet_EnteringPin_0x0A",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& setup = Setup::setup();
    if (size < 2) return 0;
    auto engine = zenta::ZazuDad0Controller::sharedController();
    setup.host->mode = 1 + data[0] % 3;
    const std::string inFlight = kInFlight[data[1] % (sizeof kInFlight / sizeof kInFlight[0])];
    engine->updateCmdTempData([&](zenta::ZazuDad0_CmdTempData& t) {
        t.currCmdName = inFlight;
        t.currCmdID = zenta::ZazuDad0Controller::getCmdIdByCmdName(inFlight).value_or(0);
        t.isSendApduWithPkcs7 = data[0] & 0x80;
    });
    for (size_t at = 2; at + 3 <= size;) {
        const uint8_t id = data[at], resendByte = data[at + 1];
        const size_t length = std::min<size_t>(data[at + 2], size - at - 3);
        const fnd::Bytes frame(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        engine->onDataReceived(id, frame, resendByte);
    }
    setup.world->runUntilIdle();
    setup.world->advance(fnd::fromSeconds(5));
    engine->resetZazuDad0Controller();
    setup.world->runUntilIdle();
    // Each input leaves what it found: the engine's data as before any input (the device information and
    // results it keeps from one command to the next included), and no record of the simulated audio
    // session's calls. What one input allocates is then freed before the next, so the leak check does not
    // run after every input. The engine's plug poll stays scheduled, as it is in use.
    engine->updateCmdTempData([&](zenta::ZazuDad0_CmdTempData& t) { t = setup.initial; });
    dev::AudioSession::shared()->script().clearRecords();
    return 0;
}
