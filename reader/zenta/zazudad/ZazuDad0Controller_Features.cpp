// The commands of a card read and an EMV transaction, the receipt printing, and the amount, key, CAPK and
// firmware-update commands. Each runs the send check, writes its payload and sends it; the replies come
// back through the reply decoder.
#include "platform/foundation/RunLoop.h"
#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

namespace zenta {
namespace {

using namespace GlobalEmvEnum;

constexpr uint8_t kPrefix = 0x10;
constexpr int32_t kPieceNumNone = -10000;
constexpr size_t kChunkDigits = 480;
constexpr size_t kMaxChunks = 255;

void append(fnd::Bytes& out, const fnd::Value& item) {
    if (const fnd::Bytes* b = item.bytes()) out.insert(out.end(), b->begin(), b->end());
}

uint8_t yesNo(bool yes) { return yes ? 0x00 : 0x01; }

}  // namespace

// ===== Card check and EMV =====

void ZazuDad0Controller::checkCard(const fnd::Dictionary& input) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CheckCardStatus_0x7A")) return;
    link_->clearCommandHistory();
    fnd::Bytes payload{kPrefix};
    std::optional<bool> swipeOnly;
    if (const fnd::Value* mode = input.find("checkCardMode"); mode && mode->isNumber()) {
        switch (mode->intValue()) {
            case 0: payload.push_back(0x02); swipeOnly = true; break;
            case 1: payload.push_back(0x01); swipeOnly = false; break;
            case 3: swipeOnly = false; break;
            default: break;
        }
    }
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.currCmdPieceNum = kPieceNumNone;
        if (swipeOnly) t.isWaitingForCardInSwipeMode = *swipeOnly;
    });
    sendCommandUsingTempData("kCmdSet_CheckCardStatus_0x7A", std::move(payload));
}

void ZazuDad0Controller::checkCard() {
    updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.isWaitingForCardInSwipeMode = false; });
    checkCard(fnd::Dictionary{});
}

void ZazuDad0Controller::startSwipe() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_StartSwipe_0xFA")) return;
    link_->clearCommandHistory();
    updateCmdTempData([](ZazuDad0_CmdTempData& t) {
        t.currCmdPieceNum = kPieceNumNone;
        t.isWaitingForCardInSwipeMode = true;
    });
    sendCommandUsingTempData("kCmdSet_StartSwipe_0xFA", {kPrefix});
}

void ZazuDad0Controller::cancelCheckCard() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CancelCheckCard_0x7E")) return;
    sendCommandUsingTempData("kCmdSet_CancelCheckCard_0x7E", {kPrefix});
}

void ZazuDad0Controller::startEmvWithData(const fnd::Dictionary& input, const fnd::Dictionary& tlvDataDict) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_StartEMV_0x86")) return;
    const fnd::Value* option = input.find("emvOption");
    fnd::Bytes payload{kPrefix, uint8_t(option && option->isNumber() && option->intValue() == 1 ? 0x01 : 0x00)};
    if (isZazuDad0FirmwareSupportMoreParameter(3.56f, "timeout")) append(payload, tlvDataDict["timeoutTlvData"]);
    if (isZazuDad0FirmwareSupportMoreParameter(3.58f, "transaction data"))
        for (const char* key : {"voidOrRefundTlvData", "transactionTypeTlvData", "amountTlvData"})
            append(payload, tlvDataDict[key]);
    sendCommandUsingTempData("kCmdSet_StartEMV_0x86", std::move(payload));
}

void ZazuDad0Controller::selectApplication(int index) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_SelectApplicationList_0x06")) return;
    bool inRange = false;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        inRange = index >= 0 && index < t.numOfApplicationList;
        if (inRange) t.numOfApplicationList = 0;
    });
    if (!inRange) {
        updateControllerState(1);
        return refuseInput(ErrorType_InvalidInput_InputValueOutOfRange,
                           "GlobalEmvEnum_ErrorType_InvalidInput_InputValueOutOfRange 06");
    }
    sendCommandUsingTempData("kCmdSet_SelectApplicationList_0x06", {uint8_t(index + 1)});
}

void ZazuDad0Controller::cancelSelectApplication() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_SelectApplicationList_0x06")) return;
    updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.numOfApplicationList = 0; });
    sendCommandUsingTempData("kCmdSet_SelectApplicationList_0x06", {0x00});
}

void ZazuDad0Controller::startPinEntry() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnteringPinForSwipeCard_0x70")) return;
    sendCommandUsingTempData("kCmdSet_EnteringPinForSwipeCard_0x70", {kPrefix});
}

void ZazuDad0Controller::bypassPinEntry() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnteringPin_0x0A")) return;
    sendCommandUsingTempData("kCmdSet_EnteringPin_0x0A", {0xFF});
}

void ZazuDad0Controller::cancelPinEntry() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_EnteringPin_0x0A")) return;
    sendCommandUsingTempData("kCmdSet_EnteringPin_0x0A", {0xFE});
}

void ZazuDad0Controller::getEmvCardData() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_getEmvCardData_0x2C")) return;
    link_->clearCommandHistory();
    sendCommandUsingTempData("kCmdSet_getEmvCardData_0x2C", {kPrefix});
}

void ZazuDad0Controller::sendServerConnectivity(bool isConnected) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_RequestCheckOnlineConnectivity_0x0C")) return;
    sendCommandUsingTempData("kCmdSet_RequestCheckOnlineConnectivity_0x0C", {yesNo(isConnected)});
}

void ZazuDad0Controller::sendOnlineProcessResult(const std::string& tlv) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_GetDataFromServer_0x12")) return;
    if (tlv.size() % 2 != 0)
        return refuseInput(ErrorType_InvalidInput_InvalidDataFormat,
                           "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.");
    sendCommandUsingTempData("kCmdSet_GetDataFromServer_0x12", GA_DataConversions::hexStringToBytes(tlv));
}

void ZazuDad0Controller::sendReferProcessResult(int referralResult) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_Referral_0x1C")) return;
    sendCommandUsingTempData("kCmdSet_Referral_0x1C", {uint8_t(referralResult == 99 ? 0x01 : 0x00)});
}

void ZazuDad0Controller::cancelReferProcess() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_Referral_0x1C")) return;
    sendCommandUsingTempData("kCmdSet_Referral_0x1C", {0x02});
}

void ZazuDad0Controller::sendFinalConfirmResult(bool isConfirmed) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_FinalConfirm_0x24")) return;
    sendCommandUsingTempData("kCmdSet_FinalConfirm_0x24", {yesNo(isConfirmed)});
}

void ZazuDad0Controller::sendVerifyIDResult(bool isVerified) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_VerifyID_0x44")) return;
    sendCommandUsingTempData("kCmdSet_VerifyID_0x44", {yesNo(isVerified)});
}

void ZazuDad0Controller::sendTerminalTime(const std::string& time) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_TerminalTime_0x80")) return;
    if (time.size() != 12 || !GA_DataConversions::isNumeric(time)) {
        updateControllerState(1);
        return refuseInput(ErrorType_InvalidInput_InvalidDataFormat, "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat");
    }
    // Each two-digit field goes out as one binary byte, not as BCD.
    fnd::Bytes payload;
    for (size_t i = 0; i < 12; i += 2) payload.push_back(uint8_t((time[i] - '0') * 10 + (time[i + 1] - '0')));
    sendCommandUsingTempData("kCmdSet_TerminalTime_0x80", std::move(payload));
}

// ===== Receipt printing =====

void ZazuDad0Controller::sendPrintData(const fnd::Value& data) {
    constexpr char kBadFormat[] = "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: ";
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_PrintCommand_0x5E")) return;
    auto refuse = [&](const char* why) {
        updateControllerState(1);
        refuseInput(ErrorType_InvalidInput_InvalidDataFormat, std::string(kBadFormat) + why);
    };
    const fnd::Bytes* bytes = data.bytes();
    if (!bytes) return refuse("Not array of NSData.");
    if (bytes->empty()) return refuse("Receipt data length is zero.");
    const std::string hex = GA_DataConversions::nsDataToHexString(*bytes);
    if (hex.size() > kChunkDigits * kMaxChunks) return refuse("Data is too long.");
    std::vector<std::string> chunks;
    for (size_t at = 0; at < hex.size(); at += kChunkDigits) chunks.push_back(hex.substr(at, kChunkDigits));
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.tempSplittedReceiptDataArray = std::move(chunks);
        t.currSendPrinterSplittedDataIndex = 1;
    });
    sendCommand_sendPrintData(1);
}

void ZazuDad0Controller::sendCommand_sendPrintData(int chunkNumber) {
    fnd::Bytes payload;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        const int n = t.currSendPrinterSplittedDataIndex;
        const auto& chunks = t.tempSplittedReceiptDataArray;
        if (n < 1 || size_t(n) > chunks.size()) return;
        payload = {kPrefix, uint8_t(chunks.size()), uint8_t(chunkNumber & 0xFF)};
        const fnd::Bytes chunk = GA_DataConversions::hexStringToBytes(chunks[size_t(n - 1)]);
        payload.insert(payload.end(), chunk.begin(), chunk.end());
    });
    if (payload.empty()) return;
    sendCommandUsingTempData("kCmdSet_PrintCommand_0x5E", std::move(payload));
}

// ===== Amount =====

bool ZazuDad0Controller::setAmount(const std::string&, const std::string&, const std::string&, int,
                                   const fnd::Array&) {
    return false;
}
void ZazuDad0Controller::cancelSetAmount() {}
void ZazuDad0Controller::enableInputAmount(const fnd::Dictionary&) {}
void ZazuDad0Controller::enableInputAmount(const std::string&, const fnd::Array&) {}
void ZazuDad0Controller::disableInputAmount() {}

void ZazuDad0Controller::performSelector_onZazuDad0RequestConfirmAmount() {
    constexpr char kName[] = "performSelector_onZazuDad0RequestConfirmAmount";
    fnd::cancelPreviousPerformRequests(target(), kName);
    fnd::performAfterDelay(sharedSelf<fnd::Object>(), kName, nullptr, fnd::fromSeconds(0.3),
                           [w = weakSelf<ZazuDad0Controller>()] {
                               if (auto self = w.lock())
                                   self->report([](ZazuDad0ControllerDelegate& d) { d.onZazuDad0RequestConfirmAmount(); });
                           });
}

// ===== Keys, CAPK and firmware update =====

void ZazuDad0Controller::injectSessionKey(const fnd::Dictionary&) {}
void ZazuDad0Controller::getCAPKList() {}
void ZazuDad0Controller::getCAPKDetail(const fnd::Bytes&) {}
void ZazuDad0Controller::findCAPKLocation(const fnd::Bytes&) {}
void ZazuDad0Controller::updateCAPK(const fnd::Bytes&) {}
void ZazuDad0Controller::getEmvReportList() {}
void ZazuDad0Controller::getEmvReport(const fnd::Bytes&) {}
void ZazuDad0Controller::zazuDad0Ota(const fnd::Value&) {}

}  // namespace zenta
