// Arbitrary channel results into the EMV device core's receive path: the channel fields (block indexes,
// status, length, resend, channel error, start-up and old-firmware flags) and the command in progress come
// from the first bytes, the rest is the channel payload. The core must neither crash nor read outside the
// payload, whatever the blocks, lengths and API frames claim.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/zenta_emvdevice_setup.h"

namespace {

constexpr const char* kPending[] = {"HostCmd_StartEmv_0x8200", "HostCmd_Init_0x50", "kCmdSet_BluetoothStartUp_0x55",
                                    "HostCmd_CheckCardMode_0x8100", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& setup = zenta::fuzzing::EmvDeviceRun::shared();
    if (size < 4) return 0;
    auto core = zenta::EmvDeviceController::sharedController();
    auto t = zenta::EmvDeviceController::cmdTempData();
    const uint8_t flags = data[0], blocks = data[1], header = data[2];
    const std::string pending = kPending[data[3] % (sizeof kPending / sizeof kPending[0])];
    if (flags & 0x01) t->clearDeviceProductDict();
    else t->setDeviceProductDictWithKey(zenta::kKey_deviceProductDict_deviceProductID, "0C000001");
    zenta::EmvDeviceController::commModeController()->setCommMode((flags >> 1) & 3);
    t->setAllCommandData("apiCommandName", pending);

    const fnd::Bytes payload(data + 4, data + size);
    fnd::Dictionary result;
    if (flags & 0x08) result.set("SwitchAPI_isReceivedOldFirmwareCommand", true), result.set("SwitchAPI_OldCommandData", payload);
    if (flags & 0x10) result.set("ChannelValidationError", "ChannelValidationError_Crc");
    if (flags & 0x20) result.set("SwitchAPI_isBT0x66StartUpResponse", true);
    result.set("currentBlockIndex", blocks & 0x0F);
    result.set("maxBlockIndex", blocks >> 4);
    result.set("channelStatus", header & 0x07);
    result.set("isResend", (header & 0x40) != 0);
    result.set("channelDataLength", (flags & 0x40) ? 0 : int(payload.size()));
    result.set("channelData", payload);
    result.set("wholeReceivedData", fnd::Bytes(data, data + size));
    core->onDataReceived(result);
    setup.world->runUntilIdle();
    if (flags & 0x80) {  // start over now and then, as a new command would
        core->ResetTimerAndResetTempData();
        core->resetAllCommandDataDict();
        setup.world->runUntilIdle();
    }
    setup.endInput();
    return 0;
}
