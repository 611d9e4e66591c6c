// What every public command of the core's own protocol ends with: the command record filled and handed to
// the block sender; the generic cancel; and the delayed report of a decoded reply.
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvDevice_TlvPayload.h"

namespace zenta {

namespace {
constexpr double kReportDelaySeconds = 0.12;
}  // namespace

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

void EmvDeviceController::reportAfterDelay(void (EmvDeviceController::*reporter)(fnd::Dictionary),
                                           const char* reporterName, fnd::Dictionary record) {
    std::weak_ptr<EmvDeviceController> w = sharedSelf<EmvDeviceController>();
    fnd::performAfterDelay(std::static_pointer_cast<const void>(sharedSelf<EmvDeviceController>()), reporterName, {},
                           fnd::fromSeconds(kReportDelaySeconds), [w, reporter, record = std::move(record)] {
                               if (auto self = w.lock()) ((*self).*reporter)(record);
                           });
}

}  // namespace zenta
