// Talking to a card through the reader outside the EMV flow: the contact chip's power and APDUs, the
// contactless field and its data, Felica reads, and APDUs passed through to the reader's secure
// application one at a time or as a batch; and the filter of chip-card tags for the server.
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvDevice_CommandInput.h"
#include "reader/zenta/emvdevice/EmvDevice_TlvPayload.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

namespace {

// These names do double duty: isAllowToSendCommand checks them before a send, and sendTlvCommand
// looks up the command id by the same string. An unmatched name gives an empty id, so the
// spelling, "PowerOfIcc" included, must stay as the protocol table has it.
constexpr char kPowerOnIcc[] = "HostCmd_APDU_PowerOnIcc_0x8250";
constexpr char kPowerOffIcc[] = "HostCmd_APDU_PowerOfIcc_0x8252";
constexpr char kExchangeApdu[] = "HostCmd_APDU_ExchangeCommand_0x8254";
constexpr char kPowerOnNfc[] = "HostCmd_NFC_PowerOnNfc_0x8260";
constexpr char kPowerOffNfc[] = "HostCmd_NFC_PowerOfNfc_0x8262";
constexpr char kNfcExchange[] = "HostCmd_NFC_ExchangeCommand_0x8264";
constexpr char kTarvoExchange[] = "HostCmd_tarvoExchangeApdu_0x8234";
constexpr char kInvalidHex[] = "ErrorType_InvalidInput_InvalidDataFormat: Invalid hex format.";
constexpr char kEmptyData[] = "GlobalEmvEnum_ErrorType_InvalidInput: Data cannot be empty.";
// The padding choice that asks the reader for PKCS#7 padding; the public contactless methods pass 5.
constexpr int kPkcs7Padding = 6;
// Only 6 is ever tested for, so any other value takes the unpadded route; 5 is simply what the
// public methods pass.
constexpr int kNoPadding = 5;

// High byte first: 300 is 0x012C and gives 01 2C. Only the low 16 bits survive, so a length above
// 65535 wraps, 65536 giving 00 00.
fnd::Bytes twoBytes(int value) { return {uint8_t(value >> 8), uint8_t(value)}; }

// The tags tarvoGetIccData lets through. The list is built once, on the first call, and the
// returned reference stays valid afterwards.
const std::vector<std::string>& iccDataTags() {
    static const std::vector<std::string> kTags = {"9F26", "9F27", "9F10", "9F37", "9F36", "95",   "9A",
                                                   "9C",   "9F02", "5F2A", "82",   "9F1A", "9F03", "9F33",
                                                   "9F34", "9F35", "9F1E", "84",   "9F09", "9F41", "91",
                                                   "71",   "72",   "DF31", "9F74", "9F63"};
    return kTags;
}

}  // namespace

// --- Contact chip ---

void EmvDeviceController::powerOnIcc() {
    // Each command here passes this gate before anything else, with its name, the calling method
    // and its input; a refusal ends the call with nothing sent.
    if (!isAllowToSendCommand(kPowerOnIcc, "powerOnIcc", {})) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->powerOnIcc();
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->powerOnIcc();
            break;
        case ApiCoreFormat_TlvCommandFormat:
            sendTlvCommand(kPowerOnIcc, {});
            break;
        // With a format not listed, or a legacy core that is not there, the call ends without
        // sending and without an error report.
        default:
            break;
    }
}

void EmvDeviceController::powerOffIcc() {
    if (!isAllowToSendCommand(kPowerOffIcc, "powerOffIcc", {})) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->powerOffIcc();
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->powerOffIcc();
            break;
        case ApiCoreFormat_TlvCommandFormat:
            sendTlvCommand(kPowerOffIcc, {});
            break;
        default:
            break;
    }
}

// Reads the padding choice, the APDU as hex text and its length from the wrapper keys, then sends
// by the core format in use. The length matters to a legacy core only when no padding is asked
// for.
void EmvDeviceController::sendApdu(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kExchangeApdu, "sendApdu:", input)) return;
    const int padding = getDictData_GlobalEmvEnum(input, kKey_Wrapper_EnumValue1);
    const std::string apdu = getDictData_StringData(input, kKey_Wrapper_StringData1);
    const int length = getDictData_IntValue(input, kKey_Wrapper_IntValue1);
    // Generic because the two legacy cores are different types that share these method names. The
    // padded call takes no length; the unpadded one hands it on.
    auto legacy = [&](auto& core) {
        if (padding == kPkcs7Padding) core.sendApduWithPkcs7Padding(apdu);
        else core.sendApdu(apdu, length);
    };
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) legacy(*core);
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) legacy(*core);
            break;
        case ApiCoreFormat_TlvCommandFormat: {
            // Two hex digits make one byte, so an odd count such as "00A40" cannot be encoded. The
            // test sits in this branch because only here is the text turned into payload bytes;
            // the legacy cores take the string as it is.
            if (apdu.size() % 2 != 0) {
                reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
                return;
            }
            EmvDevice_TlvPayload payload;
            // DF44 is 01 for PKCS#7 padding and 00 for none. DF43 follows in both cases here,
            // whereas nfcDataExchange_Internal leaves it out when padding is asked for.
            payload.addByte("DF44", padding == kPkcs7Padding ? 0x01 : 0x00);
            payload.add("DF43", twoBytes(length));
            payload.addHex("DF14", apdu);
            sendTlvCommand(kExchangeApdu, payload.take());
            break;
        }
        default:
            break;
    }
}

// --- Contactless ---

void EmvDeviceController::powerOnNfc(const std::string& pollingData) {
    powerOnNfc_Internal(fnd::Dictionary{{kKey_Wrapper_StringData1, pollingData}});
}

// The polling data is checked before the format is looked at, so both routes refuse an odd number
// of digits, while an empty string has an even length and passes. ZazuDad0 has no contactless
// branch and falls to the default, which sends nothing.
void EmvDeviceController::powerOnNfc_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kPowerOnNfc, "powerOnNfc_Internal:", input)) return;
    const std::string polling = input[kKey_Wrapper_StringData1].stringValue();
    if (polling.size() % 2 != 0) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
        return;
    }
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->powerOnNfc(polling);
            break;
        case ApiCoreFormat_TlvCommandFormat: {
            EmvDevice_TlvPayload payload;
            payload.addHex("DF33", polling);
            // This value is a constant of the host side, not something the caller can choose.
            payload.addHex("DF39", EmvDevice_CommandInput::kMaxDeviceTransmitBlockSize);
            sendTlvCommand(kPowerOnNfc, payload.take());
            break;
        }
        default:
            break;
    }
}

void EmvDeviceController::powerOffNfc() {
    if (!isAllowToSendCommand(kPowerOffNfc, "powerOffNfc", {})) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->powerOffNfc();
            break;
        case ApiCoreFormat_TlvCommandFormat:
            sendTlvCommand(kPowerOffNfc, {});
            break;
        default:
            break;
    }
}

// Fixes the padding choice at 5, so this entry takes the unpadded route and its length is sent.
// For a padded exchange the enum value 6 has to come in through nfcDataExchange_Internal.
void EmvDeviceController::nfcDataExchange(const std::string& data, int dataLength) {
    nfcDataExchange_Internal(fnd::Dictionary{
        {kKey_Wrapper_StringData1, data}, {kKey_Wrapper_EnumValue1, kNoPadding}, {kKey_Wrapper_IntValue1, dataLength}});
}

void EmvDeviceController::nfcDataExchange_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kNfcExchange, "nfcDataExchange_Internal:", input)) return;
    const std::string data = input[kKey_Wrapper_StringData1].stringValue();
    const int padding = input[kKey_Wrapper_EnumValue1].intValue();
    const int length = input[kKey_Wrapper_IntValue1].intValue();
    if (data.size() % 2 != 0) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
        return;
    }
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            // The legacy core is used only for unpadded data; a request for padding ends here with
            // nothing sent and no error.
            if (auto core = chipSwipe0Controller(); core && padding != kPkcs7Padding) core->nfcDataExchange(data, length);
            break;
        case ApiCoreFormat_TlvCommandFormat: {
            EmvDevice_TlvPayload payload;
            // The length goes along only when the reader is not asked to pad. With length 16 the
            // unpadded payload starts with DF44 = 00 and DF43 = 00 10; the padded one has DF44 =
            // 01 and goes straight on to DF17.
            if (padding != kPkcs7Padding) {
                payload.addByte("DF44", 0x00);
                payload.add("DF43", twoBytes(length));
            } else {
                payload.addByte("DF44", 0x01);
            }
            payload.addHex("DF17", data);
            sendTlvCommand(kNfcExchange, payload.take());
            break;
        }
        default:
            break;
    }
}

void EmvDeviceController::readFelicaCardData(const std::string& data) {
    readFelicaCardData_Internal(fnd::Dictionary{{kKey_Wrapper_StringData1, data}, {kKey_Wrapper_EnumValue1, kNoPadding}});
}

// Asks permission under the name of the contactless exchange, as it has no command name of its
// own.
void EmvDeviceController::readFelicaCardData_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kNfcExchange, "readFelicaCardData_Internal:", input)) return;
    const std::string data = input[kKey_Wrapper_StringData1].stringValue();
    if (data.size() % 2 != 0) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput_InvalidDataFormat, kInvalidHex);
        return;
    }
    // Only a ChipSwipe0 core without padding goes further. The check comes after the hex test, so
    // malformed data is reported on the other formats as well.
    if (getApiCoreFormat() != ApiCoreFormat_ChipSwipe0 || input[kKey_Wrapper_EnumValue1].intValue() == kPkcs7Padding) return;
    if (auto core = chipSwipe0Controller()) core->readFelicaCardData(data);
}

// --- Pass-through to the reader's secure application ---

void EmvDeviceController::tarvoExchangeApdu(const std::string& apdu) {
    tarvoExchangeApdu_Internal(fnd::Dictionary{{kKey_Wrapper_StringData1, apdu}});
}

void EmvDeviceController::tarvoExchangeApdu_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kTarvoExchange, "tarvoExchangeApdu_Internal:", input)) return;
    const std::string apdu = input[kKey_Wrapper_StringData1].stringValue();
    // Tested before the batch key is touched, so a refused call leaves the temporary data as it
    // was.
    if (apdu.empty()) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput, kEmptyData);
        return;
    }
    // A single APDU belongs to no batch entry. Without this the key set by the last
    // sendOneTarvoBatchApduCommand would remain and tie this exchange to that entry.
    cmdTempData()->setCurrKeyOfSentBatch(fnd::Value());
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->tarvoExchangeApdu(apdu);
            break;
        case ApiCoreFormat_TlvCommandFormat:
            sendTlvCommand(kTarvoExchange, EmvDevice_TlvPayload().addHex("DF2B", apdu).take());
            break;
        default:
            break;
    }
}

// Checks the whole batch before sending any of it, so one bad entry refuses them all and no
// half-sent batch results. Each entry is an array of three: key index, date-time field and APDU,
// in that order.
void EmvDeviceController::tarvoBatchExchangeApdu(const fnd::Dictionary& batch) {
    if (!isAllowToSendCommand(kTarvoExchange, "tarvoBatchExchangeApdu:", batch)) return;
    if (batch.empty()) {
        reportError(GlobalEmvEnum::ErrorType_InvalidInput, kEmptyData);
        return;
    }
    for (const auto& [key, entry] : batch) {
        // A value that is not an array gives a null pointer, which must be tested before its size
        // is read.
        const fnd::Array* fields = entry.array();
        if (!fields || fields->size() != 3) {
            reportError(GlobalEmvEnum::ErrorType_InvalidInput, "ERROR_INVALID_INPUT_DATA: Array of dataDict count is not 3.");
            return;
        }
        // Upper limits only: an index of "7" passes and is padded when sent, and a date-time field
        // shorter than 14 characters passes too.
        if ((*fields)[0].stringValue().size() > 2) {
            reportError(GlobalEmvEnum::ErrorType_InvalidInput,
                        "ERROR_INVALID_INPUT_DATA: Length of encryptKeyIdex is larger than 2.");
            return;
        }
        if ((*fields)[1].stringValue().size() > 14) {
            reportError(GlobalEmvEnum::ErrorType_InvalidInput, "ERROR_INVALID_INPUT_DATA: Length of dateTimeField is invalid.");
            return;
        }
    }
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            if (auto core = chipSwipe0Controller()) core->tarvoBatchExchangeApdu(batch);
            break;
        case ApiCoreFormat_TlvCommandFormat: {
            // Clearing comes first so that it cannot wipe what is set next. A batch of three
            // starts with a total of 3, sent 0 and received 0, and the dictionary must be stored
            // before the send below, which takes its entry from there.
            auto data = cmdTempData();
            data->clearTarvoBatchExApduTempData();
            data->setTotalNumberOfBatch(int(batch.size()));
            data->setCurrNumOfSentBatch(0);
            data->setCurrNumOfReceicedBatch(0);
            data->setBatchDataDict(batch);
            // Sends the first entry only; each further entry needs another call, which picks up
            // whatever is left in the stored dictionary.
            sendOneTarvoBatchApduCommand(kTarvoExchange);
            break;
        }
        default:
            break;
    }
}

// Sends the first stored entry and drops it from the store, so repeated calls walk through the
// batch: with entries A and B, the first call sends A and leaves B, the second sends B, and a
// third finds nothing and returns. The sent and received counters are not changed here.
void EmvDeviceController::sendOneTarvoBatchApduCommand(const std::string& cmdName) {
    auto data = cmdTempData();
    fnd::Dictionary remaining = data->batchDataDict();
    if (remaining.empty()) return;
    // Entries go in the order they were given.
    const auto& [key, entry] = *remaining.begin();
    // Key and value are copied because the binding refers into the dictionary, and removing the
    // entry below would leave it dangling.
    const std::string entryKey = key;
    const fnd::Value fields = entry;
    data->setCurrKeyOfSentBatch(entryKey);
    EmvDevice_TlvPayload payload;
    // A one-character key index is sent with a leading zero.
    const std::string keyIndex = fields[0].stringValue();
    // Index "7" becomes the byte 07, since a lone digit is only half a byte; two characters go
    // unchanged and an empty index stays empty.
    payload.addHex("DF2E", keyIndex.size() == 1 ? "0" + keyIndex : keyIndex);
    payload.addHex("DF4F", fields[1].stringValue());
    payload.addHex("DF2B", fields[2].stringValue());
    // The shortened dictionary is stored before the send, so the next call starts at the following
    // entry instead of repeating this one.
    remaining.remove(entryKey);
    data->setBatchDataDict(std::move(remaining));
    sendTlvCommand(cmdName, payload.take());
}

// Works on the given TLV text alone: no command is sent and no controller state is used.
std::string EmvDeviceController::tarvoGetIccData(const std::string& tlv) {
    return GA_DataConversions::filterTlv(tlv, iccDataTags());
}

}  // namespace zenta
