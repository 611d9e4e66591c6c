// Arbitrary decoded reply frames into the Poseey command layer's reply acceptance and the device control's
// reply dispatch, with the queue, msrType and desDataType chosen by the input. Layout: byte 0 msrType
// (low 2 bits), byte 1 desDataType, byte 2 the command on the air (0 none, 1 audio level, 2 card number,
// 3 card read, 4 encrypt data, 5 stop, 6 public key, 7 a card read pre-empted by a stop), byte 3 how many
// serials to skip first; then frames, each a length byte and that many bytes (cut short by the input's
// end), each offered to reply acceptance and then dispatched as a record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/foundation/Crypto.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/World.h"
#include "reader/poseey/AudDecode.h"
#include "reader/poseey/ComCali.h"
#include "reader/poseey/PoseeyCtrl.h"

namespace {

// One world for the whole run: made on first use, after the decoders' process-wide instances, and ended
// at exit before the statics it refers to (the handler is registered once every shared instance exists).
struct Setup {
    fnd::World* world = nullptr;
    Setup() {
        poseey::auddecode();
        poseey::comcali();
        const auto dir = std::filesystem::temp_directory_path() / ("poseey-fuzz-" + std::to_string(::getpid()));
        fnd::Sandbox::setRoot(dir.string());
        world = new fnd::World();
        auto at = poseey::PoseeyCtrl::getPoseeyCtrl()->mAtCmd;
        at->audioLevelCmd(30);
        at->close();
        // The crypto library starts now, so that its exit handler runs after the one below: started later on
        // a worker thread, it would clean up before the world ends that thread, whose state it would leave.
        (void)fnd::crypto::sha256({});
        std::atexit([] {
            auto& s = setup();
            std::error_code ec;
            std::filesystem::remove_all(fnd::Sandbox::home(), ec);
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

void queueCommand(poseey::AtCmd& at, uint8_t which) {
    const uint8_t data[] = {0x41, 0x42, 0x43, 0x44};
    switch (which % 8) {
        case 1: at.audioLevelCmd(30); break;
        case 2: at.getPanCmd(); break;
        case 3: at.msrBeginCmd(0x02, data, sizeof data); break;
        case 4: at.encryptDataCmd(0x00, 0xFF, data, sizeof data); break;
        case 5: at.stopSwiper(); break;
        case 6: at.getRsaPublicKeyCmd(0x01); break;
        case 7:
            at.msrBeginCmd(0x02, data, sizeof data);
            at.stopSwiper();
            break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup::setup();
    if (size < 4) return 0;
    auto ctrl = poseey::PoseeyCtrl::getPoseeyCtrl();
    auto at = ctrl->mAtCmd;
    ctrl->close();
    ctrl->setPoseeyFlag(true);
    at->isFirstCali = false;
    for (uint8_t i = 0; i < data[3]; ++i) at->plusSerial();
    queueCommand(*at, data[2]);

    size_t pos = 4;
    while (pos < size) {
        ctrl->msrType = data[0] & 3;
        ctrl->desDataType = data[1];
        const size_t len = std::min<size_t>(data[pos], size - pos - 1);
        const uint8_t* frame = data + pos + 1;
        pos += 1 + len;
        at->parseAtCmd(len ? frame : nullptr, len);
        poseey::PoseeyCmd_T record;
        for (size_t k = 0; k < len && k < poseey::PoseeyCmd_T::kSize; ++k) record.at(k) = frame[k];
        ctrl->cmdRspDelegate(record);
        if (at->getPoseeyCmdCount() > 2) __builtin_trap();
    }
    ctrl->close();
    // A stop command's timer fires now, not in a later input (where it would stay scheduled until then).
    Setup::setup().world->advance(fnd::fromSeconds(1));
    ctrl->close();
    return 0;
}
