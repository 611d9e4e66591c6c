// Arbitrary replies of the swipe reader with PIN pad into the controller's reply decoder, with the pending
// command, the engine's raw frame and the generic reply's command set chosen by the input. Layout: byte 0
// the reply id, byte 1 the pending command (an index into the list below), byte 2 byte 1 of the raw frame
// (the payload length, or FF for the flagged layouts), byte 3 the command set of a generic reply (0001,
// 0002 or another); the rest is the payload.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/World.h"
#include "reader/zenta/engine/GA_TrackDataPackets.h"
#include "reader/zenta/padswiper/PadSwiperController.h"

namespace {

struct Quiet : zenta::PadSwiperControllerDelegate {};

// One world for the whole run, ended at exit before the statics it refers to.
struct Setup {
    fnd::World* world = nullptr;
    std::shared_ptr<Quiet> delegate = std::make_shared<Quiet>();
    Setup() {
        fnd::Log::setSink([](const fnd::LogLine&) {});  // malformed replies are expected here
        world = new fnd::World();
        fnd::Settings::current().set(zenta::kSetting_TransportKey, "A1B2C3D4E5F60718293A4B5C6D7E8F90");
        zenta::PadSwiperController::sharedController()->setDelegate(delegate);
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

constexpr const char* kPending[] = {
    "kCmdSet_PadSwiper_SwipeMode_Cmd_WithWorkingKey_0x07", "kCmdSet_CPin_SwipeMode_Freq",
    "kCmdSet_CPin_SwipeMode_Cmd_WithWorkingKey_0x1D",      "kCmdSet_CPin_PinEntryMode_Freq",
    "kCmdSet_CPin_PinEntryMode_0x10",                      "kCmdSet_CPin_SendPINKeyLocation_0x20",
    "kCmdSet_PadSwiper_GetFirmwareVersion_0x00",           "kCmdSet_PadSwiper_BatchExchangeAPDU_0x21",
    "kCmdSet_EncryptData_0x22",                            "kCmdSet_PadSwiper_SetKey_0x23",
    "",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& setup = Setup::setup();
    if (size < 4) return 0;
    auto swiper = zenta::PadSwiperController::sharedController();
    const uint8_t id = data[0];
    const std::string pending = kPending[data[1] % (sizeof kPending / sizeof kPending[0])];
    const fnd::Bytes payload(data + 4, data + size);
    fnd::Bytes raw(data, data + size);  // the id, the length byte, then the payload
    raw.erase(raw.begin() + 1);
    raw.erase(raw.begin() + 2);
    const char* sets[] = {"0001", "0002", "0003"};
    const fnd::Dictionary cmdDataDict{{"cmdSetID", sets[data[3] % 3]}};

    auto& t = swiper->mutableCmdTempData();
    t.currCmdName = pending;
    if (pending == "kCmdSet_PadSwiper_BatchExchangeAPDU_0x21") {
        t.totalNumberOfBatch = 2;
        t.currKeyOfSentBatch = fnd::Value("a");
    }
    swiper->updateControllerState(zenta::PadSwiperControllerState_WaitingForDevice);
    swiper->DecodeCommandData(id, payload, cmdDataDict, raw);
    swiper->ResetTimerAndResetTempData();
    setup.world->runUntilIdle();
    return 0;
}
