// Commands outside the EMV flow: device information, terminal settings, phone-number entry, encryption by
// the reader, direct chip-card access, switching an LE reader off and dropping a classic Bluetooth link.
#include <algorithm>
#include <cctype>

#include "reader/zenta/emvcommon/GlobalEmvEnum.h"
#include "reader/zenta/engine/GA_DataConversions.h"
#include "reader/zenta/zazudad/ZazuDad0Controller.h"

namespace zenta {
namespace {

constexpr uint8_t kPrefix = 0x10;
// Two hex digits make a byte, so a block carries at most 240 bytes.
constexpr size_t kBlockDigits = 480;
// The block count and block number each travel in one payload byte, so 255 is the largest total
// that can be expressed.
constexpr size_t kMaxBlocks = 255;

// Empty text passes, so callers that need content test for that first. The cast matters because
// isxdigit is undefined for negative char values.
bool isHexDigits(std::string_view text) {
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

fnd::Bytes prefixed(uint8_t first, fnd::ByteView rest) {
    fnd::Bytes out(1 + rest.size());
    out[0] = first;
    std::copy(rest.begin(), rest.end(), out.begin() + 1);
    return out;
}

}  // namespace

void ZazuDad0Controller::getDeviceInfo() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_GetDeviceInfo_0x08")) return;
    // Old entries are removed once the check has passed and before the send, so the duplicate
    // check cannot match this command's reply against an earlier exchange.
    link_->clearCommandHistory();
    sendCommandUsingTempData("kCmdSet_GetDeviceInfo_0x08", {kPrefix});
}

void ZazuDad0Controller::readTerminalSetting(const std::string& tlv) {
    using namespace GlobalEmvEnum;
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_ReadTerminalSetting_0x48")) return;
    link_->clearCommandHistory();
    // Tested before the format because an empty string has even length and would pass isHexDigits,
    // which would send the prefix alone.
    if (tlv.empty()) return refuseInput(ErrorType_InvalidInput_InputValueOutOfRange,
                                        "ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.");
    if (tlv.size() % 2 != 0 || !isHexDigits(tlv))
        return refuseInput(ErrorType_InvalidInput_InvalidDataFormat,
                           "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.");
    // The bytes follow the prefix directly: "9F1A" goes out as 10 9F 1A.
    sendCommandUsingTempData("kCmdSet_ReadTerminalSetting_0x48",
                             prefixed(kPrefix, GA_DataConversions::hexStringToBytes(tlv)));
}

void ZazuDad0Controller::updateTerminalSetting(const std::string& tlv) {
    using namespace GlobalEmvEnum;
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_UpdateTerminalSetting_0x46")) return;
    link_->clearCommandHistory();
    if (tlv.empty()) return refuseInput(ErrorType_InvalidInput_InputValueOutOfRange,
                                        "ErrorType_InvalidInput_InputValueOutOfRange: TLV is empty.");
    // The limit counts hex digits, two per byte. It comes before the format test, so 241 digits
    // are refused as out of range and not as badly formed.
    if (tlv.size() > 240)
        return refuseInput(ErrorType_InvalidInput_InputValueOutOfRange,
                           "ErrorType_InvalidInput_InputValueOutOfRange: Max TLV length is 120 bytes.");
    if (tlv.size() % 2 != 0 || !isHexDigits(tlv))
        return refuseInput(ErrorType_InvalidInput_InvalidDataFormat,
                           "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.");
    sendCommandUsingTempData("kCmdSet_UpdateTerminalSetting_0x46",
                             prefixed(kPrefix, GA_DataConversions::hexStringToBytes(tlv)));
}

void ZazuDad0Controller::startGetPhoneNumber() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_GetPhoneNumber_0x72")) return;
    link_->clearCommandHistory();
    sendCommandUsingTempData("kCmdSet_GetPhoneNumber_0x72", {kPrefix});
}

void ZazuDad0Controller::cancelGetPhoneNumber() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_CancelGetPhoneNumber_0x74")) return;
    // The payload is 0x02 here, not the usual prefix. If no reply comes, handleTimeout reports 196
    // with an empty phone number.
    sendCommandUsingTempData("kCmdSet_CancelGetPhoneNumber_0x74", {0x02});
}

// Cuts the digits into pieces of 480, so 1000 digits give 480, 480 and 40. The loop body runs at
// least once, so empty input yields one empty block and not an empty list.
std::optional<std::vector<std::string>> ZazuDad0Controller::splitIntoBlocks(const std::string& hex) {
    std::vector<std::string> blocks;
    size_t at = 0;
    do {
        // Tested before each new block: 255 full blocks, 122400 digits, still fit, and one digit
        // more returns nullopt.
        if (blocks.size() == kMaxBlocks) return std::nullopt;
        blocks.push_back(hex.substr(at, kBlockDigits));
        at += kBlockDigits;
    } while (at < hex.size());
    return blocks;
}

void ZazuDad0Controller::encryptData(const std::string& dataHex) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_encryptData_0x42")) return;
    auto blocks = splitIntoBlocks(dataHex);
    if (!blocks) {
        updateControllerState(1);
        return refuseInput(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                           "ErrorType_InvalidInput_InvalidDataFormat: Data is too long.");
    }
    // Blocks, index and the emptied result are set in one update, before the first block is sent,
    // so sendSplitBlock finds a complete transfer and output of an earlier run is not mixed in.
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        t.tempEncryptDataResult.clear();
        t.currSendEncryptDataIndex = 1;
        t.tempEncryptDataInputArray = std::move(*blocks);
    });
    sendCommand_encryptData(1);
}

void ZazuDad0Controller::sendCommand_encryptData(int blockNumber) { sendSplitBlock("kCmdSet_encryptData_0x42", blockNumber); }

// Builds and sends one block. The data is chosen by currSendEncryptDataIndex, while blockNumber
// only fills the header, so the caller has to keep the two equal, as encryptData does with 1 and
// 1.
void ZazuDad0Controller::sendSplitBlock(const std::string& cmdName, int blockNumber) {
    fnd::Bytes payload;
    bool hasBlock = false;
    updateCmdTempData([&](ZazuDad0_CmdTempData& t) {
        const int index = t.currSendEncryptDataIndex;
        const auto& blocks = t.tempEncryptDataInputArray;
        // The index counts from 1. An index below 1 or past the last block leaves hasBlock false
        // and nothing is sent; testing for less than 1 first also keeps the unsigned conversion
        // from wrapping.
        if (index < 1 || size_t(index - 1) >= blocks.size()) return;
        hasBlock = true;
        // Header of prefix, total and number: the third block of a 1000-digit input starts 10 03
        // 03, followed by its 20 bytes.
        payload = {kPrefix, uint8_t(blocks.size()), uint8_t(blockNumber)};
        const fnd::Bytes block = GA_DataConversions::hexStringToBytes(blocks[size_t(index - 1)]);
        payload.insert(payload.end(), block.begin(), block.end());
    });
    if (!hasBlock) return;
    // The send check runs again for every block, and outside the update, because
    // sendCommandUsingTempData updates the temp data itself.
    if (!isPassedCheckingBeforeSendCommand(cmdName)) return;
    sendCommandUsingTempData(cmdName, std::move(payload));
}

void ZazuDad0Controller::powerOnIcc() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_PowerOnIcc_0x26")) return;
    sendCommandUsingTempData("kCmdSet_PowerOnIcc_0x26", {kPrefix});
}

void ZazuDad0Controller::powerOffIcc() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_PowerOffIcc_0x28")) return;
    sendCommandUsingTempData("kCmdSet_PowerOffIcc_0x28", {kPrefix});
}

void ZazuDad0Controller::sendApdu(const std::string& apdu, int apduLength) {
    // The length must fit the two bytes written below, and an odd number of digits would leave
    // half a byte.
    if (apduLength < 0 || apduLength > 65535 || apdu.size() % 2 != 0)
        return refuseInput(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat,
                           "GlobalEmvEnum_ErrorType_InvalidInput_InvalidDataFormat: Invalid APDU length.");
    // Both APDU methods send under the same command name, so this flag is what tells the two kinds
    // apart in the temp data.
    updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.isSendApduWithPkcs7 = false; });
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_APDU_Send_0x78")) return;
    // The length goes high byte first: 261 becomes 01 05.
    fnd::Bytes payload{uint8_t(apduLength >> 8), uint8_t(apduLength & 0xFF)};
    const fnd::Bytes body = GA_DataConversions::hexStringToBytes(apdu);
    payload.insert(payload.end(), body.begin(), body.end());
    sendCommandUsingTempData("kCmdSet_APDU_Send_0x78", std::move(payload));
}

void ZazuDad0Controller::sendApduWithPkcs7Padding(const std::string& apdu) {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_APDU_Send_0x78")) return;
    updateCmdTempData([](ZazuDad0_CmdTempData& t) { t.isSendApduWithPkcs7 = true; });
    // Two zero bytes take the place where sendApdu puts the length.
    fnd::Bytes payload{0x00, 0x00};
    const fnd::Bytes body = GA_DataConversions::hexStringToBytes(apdu);
    payload.insert(payload.end(), body.begin(), body.end());
    sendCommandUsingTempData("kCmdSet_APDU_Send_0x78", std::move(payload));
}

void ZazuDad0Controller::BTv4PowerOff() {
    if (!isPassedCheckingBeforeSendCommand("kCmdSet_PowerOff_0x34")) return;
    // No payload at all, not even the prefix. If the reader stays silent, handleTimeout drops the
    // LE link.
    sendCommandUsingTempData("kCmdSet_PowerOff_0x34", {});
}

void ZazuDad0Controller::forceDisconnectBTv2_OldCmdFormat() {
    // The link goes, so the command in flight can no longer be answered: its timer ends here rather than
    // resending the disconnect under its name.
    stopTimerInAllThread();
    // Sent without the send check, so neither the Bluetooth state nor the command table can hold
    // it back. The transport still follows the current communication mode.
    sendCommandUsingTempData("kCmdSet_ForceDisconnectBT_0x60", {kPrefix});
}

}  // namespace zenta
