// Arbitrary TLV data under any reply id of the EMV device core's table into its reply decoder, with the
// resend and same-payload flags and the command in progress chosen by the input: byte 0 picks the reply
// name, byte 1 the flags; the rest is the reply's TLV data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/zenta_emvdevice_setup.h"

namespace {

// Every id of the table, and one that is not in it.
const std::vector<std::string>& replyIds() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        for (const auto& [name, id] : zenta::EmvDevice_FormatProtocol::GetCmdSetDict()) out.push_back(id.stringValue());
        out.push_back("7777");
        return out;
    }();
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& setup = zenta::fuzzing::EmvDeviceRun::shared();
    if (size < 2) return 0;
    auto core = zenta::EmvDeviceController::sharedController();
    auto t = zenta::EmvDeviceController::cmdTempData();
    const uint8_t flags = data[1];
    if (flags & 0x01) t->clearDeviceProductDict();
    else t->setDeviceProductDictWithKey(zenta::kKey_deviceProductDict_deviceProductID, "0C000001");
    t->setAllCommandData("apiCommandName", (flags & 0x02) ? "HostCmd_Init_0x50" : "HostCmd_StartEmv_0x8200");
    t->setAllCommandData(zenta::kKey_AllCommandData_IsGetMagStripeCardNumber, (flags & 0x20) != 0);
    t->setDeviceProductDictWithKey(zenta::kKey_deviceProductDict_CheckCardTimeout, int(flags >> 6));
    core->decodeTlvCommandFormat(fnd::Dictionary{{"apiCommandID", replyIds()[data[0] % replyIds().size()]},
                                                 {"apiCommandData", fnd::Bytes(data + 2, data + size)},
                                                 {"isResendFromFw", (flags & 0x04) != 0},
                                                 {"isEqualToPreviousChannelData", (flags & 0x08) != 0}});
    setup.world->runUntilIdle();
    setup.endInput();
    return 0;
}
