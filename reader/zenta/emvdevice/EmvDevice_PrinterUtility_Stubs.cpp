// Placeholder bodies of the printer command builders; replaced whole by their own file.
#include "reader/zenta/emvdevice/EmvDevice_PrinterUtility.h"

namespace zenta {

std::string EmvDevice_PrinterUtility::getBarcodeCommand(const fnd::Dictionary& /*barcode*/) { return {}; }
std::string EmvDevice_PrinterUtility::getImageCommand(const media::Bitmap& /*image*/, int /*threshold*/) { return {}; }
std::string EmvDevice_PrinterUtility::getImageCommandWithCompression(const media::Bitmap& /*image*/, int /*threshold*/) {
    return {};
}
std::string EmvDevice_PrinterUtility::getImageCommand(const media::Bitmap& /*image*/) { return {}; }
std::string EmvDevice_PrinterUtility::getUnicodeCommand(const std::string& /*text*/) { return {}; }
std::string EmvDevice_PrinterUtility::asciiStringToBitString_Code39(const std::string& /*text*/) { return {}; }
std::string EmvDevice_PrinterUtility::asciiStringToBitString_Code128(const std::string& /*text*/,
                                                                     const std::string& /*codeSet*/) {
    return {};
}
std::string EmvDevice_PrinterUtility::bitStringToByteString(const std::string& /*bits*/) { return {}; }
fnd::Dictionary EmvDevice_PrinterUtility::getCode39_BitMap() { return {}; }
fnd::Dictionary EmvDevice_PrinterUtility::getCode128_BitMap_SetB() { return {}; }
fnd::Dictionary EmvDevice_PrinterUtility::getCode128_Value_SetB() { return {}; }

}  // namespace zenta
