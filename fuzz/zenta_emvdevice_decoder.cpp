// Arbitrary TLV data under any reply id of the EMV device core's table into its reply decoder, with the
// resend and same-payload flags and the command in progress chosen by the input: byte 0 picks the reply
// name, byte 1 the flags; the rest is the reply's TLV data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/World.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/tests/EmvReplyEngine.h"

namespace {

struct Quiet : zenta::EmvDeviceControllerDelegate {};

struct Setup {
    fnd::World* world = nullptr;
    std::shared_ptr<Quiet> delegate = std::make_shared<Quiet>();
    std::shared_ptr<zenta::replytest::ReplyEngine> engine;
    std::vector<std::string> ids;
    Setup() {
        fnd::Log::setSink([](const fnd::LogLine&) {});
        world = new fnd::World();
        engine = std::make_shared<zenta::replytest::ReplyEngine>();
        zenta::EmvDeviceController::registerClass();
        zenta::EmvDevice_EngineApi::install(engine);
        zenta::EmvDeviceController::sharedController()->setDelegate(delegate);
        for (const auto& [name, id] : zenta::EmvDevice_FormatProtocol::GetCmdSetDict()) ids.push_back(id.stringValue());
        ids.push_back("7777");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& setup = Setup::setup();
    if (size < 2) return 0;
    auto core = zenta::EmvDeviceController::sharedController();
    auto t = zenta::EmvDeviceController::cmdTempData();
    const uint8_t flags = data[1];
    if (flags & 0x01) t->clearDeviceProductDict();
    else t->setDeviceProductDictWithKey(zenta::kKey_deviceProductDict_deviceProductID, "0C000001");
    t->setAllCommandData("apiCommandName", (flags & 0x02) ? "HostCmd_Init_0x50" : "HostCmd_StartEmv_0x8200");
    t->setAllCommandData(zenta::kKey_AllCommandData_IsGetMagStripeCardNumber, (flags & 0x20) != 0);
    t->setDeviceProductDictWithKey(zenta::kKey_deviceProductDict_CheckCardTimeout, int(flags >> 6));
    core->decodeTlvCommandFormat(fnd::Dictionary{{"apiCommandID", setup.ids[data[0] % setup.ids.size()]},
                                                 {"apiCommandData", fnd::Bytes(data + 2, data + size)},
                                                 {"isResendFromFw", (flags & 0x04) != 0},
                                                 {"isEqualToPreviousChannelData", (flags & 0x08) != 0}});
    setup.world->runUntilIdle();
    core->ResetTimerAndResetTempData();
    setup.engine->take();
    return 0;
}
