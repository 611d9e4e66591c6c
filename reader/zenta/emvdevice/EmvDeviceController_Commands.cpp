// What every public command of the core's own protocol ends with: the command record filled and handed to
// the block sender, and the generic cancel.
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvDevice_TlvPayload.h"

namespace zenta {

void EmvDeviceController::sendTlvCommand(const std::string& cmdName, fnd::Bytes payload) {
    resetAllCommandDataDict();
    auto data = cmdTempData();
    data->setAllCommandData("apiCommandID", EmvDevice_FormatProtocol::getCmdIdByName(cmdName).value_or(""));
    data->setAllCommandData("apiCommandName", cmdName);
    data->setAllCommandData("apiCommandData", std::move(payload));
    handleSendHugeData();
}

void EmvDeviceController::sendGenericCancel(const std::string& cancelledCmdName) {
    EmvDevice_TlvPayload payload;
    payload.addHex("DF59", EmvDevice_FormatProtocol::getCmdIdByName(cancelledCmdName).value_or(""));
    sendTlvCommand("HostCmd_GenericCancel_0x8010", payload.take());
}

}  // namespace zenta
