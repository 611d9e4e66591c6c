// Phone-number entry on the reader's keypad, and printing: print mode, the print job cut into pieces that
// the reader pulls one by one, and the printer command builders as the core offers them.
#include "platform/foundation/Format.h"
#include "reader/zenta/emvdevice/EmvDeviceController.h"
#include "reader/zenta/emvdevice/EmvDevice_PrinterUtility.h"
#include "reader/zenta/emvdevice/EmvDevice_TlvPayload.h"
#include "reader/zenta/engine/GA_DataConversions.h"

namespace zenta {

namespace {

constexpr char kGetPhoneNumber[] = "HostCmd_GetPhoneNumber_0x823A";
constexpr char kGenericCancel[] = "HostCmd_GenericCancel_0x8010";
constexpr char kStartPrintMode[] = "HostCmd_StartPrintMode_0x8108";
constexpr char kSendPrintData[] = "HostCmd_SendPrintData_0x8116";
constexpr int kPhoneNumberEntryTimeout = 120;
constexpr size_t kPrintPieceBytes = 512;
constexpr int kDefaultImageThreshold = 150;

// One byte written with "%02X" (a value above 255 gives more digits, as the format does).
std::string hexByte(int value) { return fnd::format("%02X", value); }

}  // namespace

// --- Phone number ---

void EmvDeviceController::startGetPhoneNumber() {
    if (!isAllowToSendCommand(kGetPhoneNumber, "startGetPhoneNumber", {})) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->startGetPhoneNumber();
            break;
        case ApiCoreFormat_TlvCommandFormat:
            sendTlvCommand(kGetPhoneNumber, EmvDevice_TlvPayload().addDecimal("DF66", kPhoneNumberEntryTimeout, 4).take());
            break;
        default:
            break;
    }
}

void EmvDeviceController::cancelGetPhoneNumber() {
    if (!isAllowToSendCommand(kGenericCancel, "cancelGetPhoneNumber", {})) return;
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->cancelGetPhoneNumber();
            break;
        case ApiCoreFormat_TlvCommandFormat:
            sendGenericCancel(kGetPhoneNumber);
            break;
        default:
            break;
    }
}

// --- Print mode and print data ---

void EmvDeviceController::startPrinting(int numOfReceipts, int printNextDataTimeout) {
    startPrinting_Internal(fnd::Dictionary{{kKey_Wrapper_IntValue1, numOfReceipts}, {kKey_Wrapper_IntValue2, printNextDataTimeout}});
}

void EmvDeviceController::startPrinting_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kStartPrintMode, "startPrinting_Internal:", input)) return;
    // Print mode is the session this core opens with its reader and the reader closes when it is done. A
    // reader on a legacy core asks for each receipt and ends it by itself, with nothing that would close
    // print mode here again: entering it would refuse every later command.
    if (getApiCoreFormat() != ApiCoreFormat_TlvCommandFormat) return;
    const int receipts = input[kKey_Wrapper_IntValue1].intValue();
    const int seconds = input[kKey_Wrapper_IntValue2].intValue();
    auto data = cmdTempData();
    data->setPrintModeData("isCalledStartPrinting", true);
    data->setPrintModeData("printNextDataTimeout", seconds);
    EmvDevice_TlvPayload payload;
    payload.addHex("DF19", hexByte(receipts));
    payload.addDecimal("DF62", seconds, 4);
    sendTlvCommand(kStartPrintMode, payload.take());
}

void EmvDeviceController::sendPrintData(const fnd::Bytes& data) {
    if (data.empty()) return;
    if (getApiCoreFormat() == ApiCoreFormat_ZazuDad0) {
        // The legacy core cuts the job into its own chunks, so it gets all of it.
        sendPrintData_Internal(fnd::Dictionary{{kKey_Wrapper_NSDataData, data}, {kKey_Wrapper_IntValue1, 0},
                                               {kKey_Wrapper_IntValue2, 0}});
        return;
    }
    fnd::Array pieces;
    for (size_t at = 0; at < data.size(); at += kPrintPieceBytes)
        pieces.push_back(fnd::toHex(fnd::ByteView(data).subspan(at, std::min(kPrintPieceBytes, data.size() - at))));
    const int lastIndex = int(pieces.size()) - 1;
    cmdTempData()->setPrinterCommandData("Printer_xByteDataStringArray", pieces);
    sendPrintData_Internal(fnd::Dictionary{{kKey_Wrapper_NSDataData, GA_DataConversions::hexStringToBytes(pieces[0].stringValue())},
                                           {kKey_Wrapper_IntValue1, 0},
                                           {kKey_Wrapper_IntValue2, lastIndex}});
}

void EmvDeviceController::sendPrintData_Internal(const fnd::Dictionary& input) {
    if (!isAllowToSendCommand(kSendPrintData, "sendPrintData_Internal:", input)) return;
    const fnd::Bytes* piece = input[kKey_Wrapper_NSDataData].bytes();
    const fnd::Bytes pieceBytes = piece ? *piece : fnd::Bytes();
    switch (getApiCoreFormat()) {
        case ApiCoreFormat_ChipSwipe0:
            reportError(GlobalEmvEnum::ErrorType_CommandNotAvailable,
                        "ErrorType_CommandNotAvailable: ChipSwipe do not support printer function.");
            break;
        case ApiCoreFormat_ZazuDad0:
            if (auto core = zazuDad0Controller()) core->sendPrintData(pieceBytes);
            break;
        case ApiCoreFormat_TlvCommandFormat: {
            EmvDevice_TlvPayload payload;
            payload.addHex("DF8222", hexByte(input[kKey_Wrapper_IntValue1].intValue()));
            payload.addHex("DF8223", hexByte(input[kKey_Wrapper_IntValue2].intValue()));
            payload.add("DF1C", pieceBytes);
            sendTlvCommand(kSendPrintData, payload.take());
            break;
        }
        default:
            break;
    }
}

void EmvDeviceController::startPrintModeTimeoutTimer() {
    const double seconds = cmdTempData()->printModeData("printNextDataTimeout").doubleValue() + 3;
    startNewTimer(seconds, 0, false, "DeviceCmd_PrintResult_0x010C");
}

// --- Printer command builders ---

namespace {
// A builder's error text is reported as input error 46 and gives the empty text.
std::string checkedPrinterCommand(EmvDeviceController& core, std::string command) {
    if (command.find("Error") == std::string::npos) return command;
    core.PS_onError(makeErrorRecord(GlobalEmvEnum::ErrorType_InvalidInput, command));
    return {};
}
}  // namespace

std::string EmvDeviceController::getBarcodeCommand(const fnd::Dictionary& barcode) {
    return checkedPrinterCommand(*this, EmvDevice_PrinterUtility::getBarcodeCommand(barcode));
}

std::string EmvDeviceController::getImageCommand(const media::Bitmap& image) {
    return getImageCommand(image, kDefaultImageThreshold);
}

std::string EmvDeviceController::getImageCommand(const media::Bitmap& image, int threshold) {
    return checkedPrinterCommand(*this, EmvDevice_PrinterUtility::getImageCommand(image, threshold));
}

std::string EmvDeviceController::getUnicodeCommand(const std::string& text) {
    return EmvDevice_PrinterUtility::getUnicodeCommand(text);
}

}  // namespace zenta
