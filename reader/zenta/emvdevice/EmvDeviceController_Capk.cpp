// The certification-authority keys and EMV reports kept in the reader: list, read, locate and write keys,
// list and read reports, on the core's own protocol or through a legacy core.
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvDevice_CommandInput.h"
#include "reader/zenta/emvdevice/EmvDevice_TlvPayload.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

using EmvDevice_CommandInput::has;

namespace {

constexpr char kGetCAPKList[] = "HostCmd_CAPK_getCAPKList_0x8280";
constexpr char kGetCAPKDetail[] = "HostCmd_CAPK_getCAPKDetail_0x8282";
constexpr char kFindCAPKLocation[] = "HostCmd_CAPK_findCAPKLocation_0x8284";
constexpr char kUpdateCAPK[] = "HostCmd_CAPK_updateCAPK_0x8286";
constexpr char kGetEmvReportList[] = "HostCmd_CAPK_getEmvReportList_0x8288";
constexpr char kGetEmvReport[] = "HostCmd_CAPK_getEmvReport_0x828A";
// Exclusive limit: 0x31 (49) is the last location accepted, 0x32 (50) the first refused.
constexpr uint32_t kLocationLimit = 0x32;

}  // namespace

// The common last step of the key and report commands: it picks one route by the core format. The
// callables run only when their legacy core exists, and the command name is used only on the
// core's own protocol. Callers check permission and input beforehand, as nothing is checked here.
void EmvDeviceController::routeCapkCommand(const std::string& cmdName, fnd::Bytes tlv,
                                           const std::function<void(ChipSwipe0Api&, const fnd::Bytes&)>& chipSwipe0,
                                           const std::function<void(ZazuDad0Api&, const fnd::Bytes&)>& zazuDad0) {
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) chipSwipe0(*core, tlv);
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) zazuDad0(*core, tlv);
            break;
        case ApiCoreFormat_TlvCommandFormat:
            // The payload was taken by value, so it can be moved on here; the legacy routes only
            // lend it to the callable.
            sendTlvCommand(cmdName, std::move(tlv));
            break;
        default:
            break;
    }
}

void EmvDeviceController::getCAPKList() { getCAPKList_Internal({}); }

void EmvDeviceController::getCAPKList_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kGetCAPKList, "getCAPKList_Internal:", input)) return;
    // One generic lambda serves as both callables, which works because the two legacy APIs share
    // the method name. It ignores the payload, since a list request carries none.
    const auto op = [](auto& legacy, const fnd::Bytes&) { legacy.getCAPKList(); };
    routeCapkCommand(kGetCAPKList, {}, op, op);
}

void EmvDeviceController::getCAPKDetail(const fnd::Dictionary& input) { getCAPKDetail_Internal(input); }

void EmvDeviceController::getCAPKDetail_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kGetCAPKDetail, "getCAPKDetail_Internal:", input)) return;
    const std::string location = input["location"].stringValue();
    // Exactly two hex digits, one byte: "05" passes and "5" is refused. Testing this first also
    // keeps the number read below within 0 to 255.
    if (location.size() != 2) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput, "ErrorType_InvalidInput: Invalid location input.");
        return;
    }
    // "31" reads as 49 and passes; "32" reads as 50 and is reported as out of range, an error type
    // separate from the one for a wrong length.
    if (GA_DataConversions::hexStringToInt(location) >= kLocationLimit) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InputValueOutOfRange,
                    "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange: location should be within 0x00 to 0x31");
        return;
    }
    const auto op = [](auto& legacy, const fnd::Bytes& tlv) { legacy.getCAPKDetail(tlv); };
    routeCapkCommand(kGetCAPKDetail, EmvDevice_TlvPayload().addHex(getTagIdByTagName("CAPK_location"), location).take(), op, op);
}

void EmvDeviceController::findCAPKLocation(const fnd::Dictionary& input) { findCAPKLocation_Internal(input); }

// Both the rid and the index are needed to look a key up. The rid is tested first and each failure
// returns, so with both missing only the rid is reported.
void EmvDeviceController::findCAPKLocation_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kFindCAPKLocation, "findCAPKLocation_Internal:", input)) return;
    if (!has(input, "rid")) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput, "ErrorType_InvalidInput: Invalid rid input.");
        return;
    }
    if (!has(input, "index")) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput, "ErrorType_InvalidInput: Invalid index input.");
        return;
    }
    EmvDevice_TlvPayload payload;
    // The values go in as the caller's dictionary holds them, through addValue, while the location
    // and the key record's fields go in as hex text through addHex.
    payload.addValue(getTagIdByTagName("CAPK_rid"), input["rid"]);
    payload.addValue(getTagIdByTagName("CAPK_index"), input["index"]);
    const auto op = [](auto& legacy, const fnd::Bytes& tlv) { legacy.findCAPKLocation(tlv); };
    routeCapkCommand(kFindCAPKLocation, payload.take(), op, op);
}

// Wraps the record under the key that updateCAPK_Internal reads. A null pointer is not refused
// here; the internal method deals with it.
void EmvDeviceController::updateCAPK(const std::shared_ptr<CAPK>& capk) {
    fnd::Dictionary input;
    input.set("objCAPK", capk);
    updateCAPK_Internal(input);
}

void EmvDeviceController::updateCAPK_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kUpdateCAPK, "updateCAPK_Internal:", input)) return;
    // No record writes a key of empty fields, as a record whose fields were never set would.
    std::shared_ptr<CAPK> capk = input["objCAPK"].handleAs<CAPK>();
    if (!capk) capk = fnd::make<CAPK>();
    EmvDevice_TlvPayload payload;
    // All seven fields are added whatever they hold, in this fixed order, and one payload serves
    // the legacy cores and the own protocol alike. Tag ids are looked up by name, so a field's
    // name here must match the tag table.
    payload.addHex(getTagIdByTagName("CAPK_location"), capk->location());
    payload.addHex(getTagIdByTagName("CAPK_rid"), capk->rid());
    payload.addHex(getTagIdByTagName("CAPK_exponent"), capk->exponent());
    payload.addHex(getTagIdByTagName("CAPK_modulus"), capk->modulus());
    payload.addHex(getTagIdByTagName("CAPK_checksum"), capk->checksum());
    payload.addHex(getTagIdByTagName("CAPK_size"), capk->size());
    payload.addHex(getTagIdByTagName("CAPK_index"), capk->index());
    const auto op = [](auto& legacy, const fnd::Bytes& tlv) { legacy.updateCAPK(tlv); };
    routeCapkCommand(kUpdateCAPK, payload.take(), op, op);
}

void EmvDeviceController::getEmvReportList() { getEmvReportList_Internal({}); }

void EmvDeviceController::getEmvReportList_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kGetEmvReportList, "getEmvReportList_Internal:", input)) return;
    // As with the key list, there is no input to check and the empty payload is ignored by the
    // legacy call.
    const auto op = [](auto& legacy, const fnd::Bytes&) { legacy.getEmvReportList(); };
    routeCapkCommand(kGetEmvReportList, {}, op, op);
}

void EmvDeviceController::getEmvReport(const std::string& applicationIndex) {
    getEmvReport_Internal(fnd::Dictionary{{"applicationIndex", applicationIndex}});
}

void EmvDeviceController::getEmvReport_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kGetEmvReport, "getEmvReport_Internal:", input)) return;
    // Only the presence of the index is tested, before any payload is built; its value goes to the
    // reader as given.
    if (!has(input, "applicationIndex")) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput, "ErrorType_InvalidInput: Missing applicationIndex input.");
        return;
    }
    const auto op = [](auto& legacy, const fnd::Bytes& tlv) { legacy.getEmvReport(tlv); };
    // The payload object is a temporary that lives until the end of this statement, so take() can
    // hand its bytes over within the same chain.
    routeCapkCommand(kGetEmvReport, EmvDevice_TlvPayload().addValue(getTagIdByTagName("applicationIndex"), input["applicationIndex"]).take(), op, op);
}

}  // namespace zenta
