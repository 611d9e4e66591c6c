#pragma once
// Printer command data for readers with a printer, as upper-case hex text: bar codes (code 39 and 128),
// raster images in bands of eight pixel rows, and Unicode text. An input the printer cannot take gives a
// text that contains "Error".
#include <string>

#include "platform/foundation/Value.h"
#include "platform/media/Bitmap.h"

namespace zenta {

class EmvDevice_PrinterUtility {
public:
    // {"barcodeDataString", "barcodeType" 39 or 128, "barcodeHeight"} → "1D6B21" + type + height + length +
    // bars + "0A".
    static std::string getBarcodeCommand(const fnd::Dictionary& barcode);
    // Bands of 8 rows, each "1B2A" + mode + width (low, high) + one byte per column + "0A"; a pixel is dark
    // when its alpha is above 49 and the mean of its colours below the threshold.
    static std::string getImageCommand(const media::Bitmap& image, int threshold);
    static std::string getImageCommandWithCompression(const media::Bitmap& image, int threshold);
    static std::string getImageCommand(const media::Bitmap& image);
    // "1C55" + length + characters.
    static std::string getUnicodeCommand(const std::string& text);

    static std::string asciiStringToBitString_Code39(const std::string& text);
    static std::string asciiStringToBitString_Code128(const std::string& text, const std::string& codeSet);
    static std::string bitStringToByteString(const std::string& bits);
    static fnd::Dictionary getCode39_BitMap();
    static fnd::Dictionary getCode128_BitMap_SetB();
    static fnd::Dictionary getCode128_Value_SetB();
};

}  // namespace zenta
