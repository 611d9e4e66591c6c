// Printer commands: bar codes with their widening to the 384-dot paper, raster images in bands and as run
// lengths, and UTF-16 text. Known answers computed independently from the code 39 and code 128 symbol
// tables (ISO/IEC 16388, ISO/IEC 15417).
#include <gtest/gtest.h>

#include "platform/media/Bitmap.h"
#include "reader/zenta/emvdevice/EmvDevice_PrinterUtility.h"

namespace zenta {
namespace {

using P = EmvDevice_PrinterUtility;

std::string modules(size_t n, char c = '1') { return std::string(n, c); }

TEST(EmvDevice_PrinterUtility, BarcodeKnownAnswers) {
    // Code 39 "A1": start, A, 1, stop with gaps: 54 modules, three dots each, padded to 168 dots.
    const std::string a1 = P::getBarcodeCommand({{"barcodeDataString", "A1"}, {"barcodeType", "39"}});
    EXPECT_EQ(a1.substr(0, 14), "1D6B2128A800E0");
    EXPECT_EQ(a1.size(), 14u - 2 + 21 * 2 + 2);
    EXPECT_EQ(a1.substr(a1.size() - 2), "0A");
    // Lower case is not in the set: only start and stop (26 modules → 80 dots).
    EXPECT_EQ(P::asciiStringToBitString_Code39("ab"), "100101101101" "00" "100101101101");
    EXPECT_EQ(P::getBarcodeCommand({{"barcodeDataString", "ab"}, {"barcodeType", 39}}).substr(0, 12), "1D6B21285000");

    // Code 128 set B "A": 104 + 33 × 1 = 137, check value 34.
    EXPECT_EQ(P::asciiStringToBitString_Code128("A", "B"),
              "11010010000" "10100011000" "10001011000" "1100011101011");
    const std::string a = P::getBarcodeCommand({{"barcodeDataString", "A"}, {"barcodeType", "128"}, {"barcodeHeight", 300}});
    EXPECT_EQ(a.substr(0, 12), "1D6B212C9000");  // height 300 → 2C; 144 dots
    EXPECT_EQ(a.size(), 12u + 18 * 2 + 2);
    // An empty text: start, the check value 1, stop.
    EXPECT_EQ(P::asciiStringToBitString_Code128("", "B"), "11010010000" "11001101100" "1100011101011");
    // A character outside set B is dropped but keeps its position in the checksum: "é" is position 1, "A" 2.
    EXPECT_EQ(P::asciiStringToBitString_Code128("\xC3\xA9" "A", "B"),
              "11010010000" "10100011000" "10000101100" "1100011101011");  // (104 + 66) % 103 = 67

    EXPECT_EQ(P::getBarcodeCommand({{"barcodeDataString", "A"}, {"barcodeType", "93"}}),
              "ErrorType_InvalidInput - Support barcode code type 39 and 128 only.");
    EXPECT_EQ(P::getBarcodeCommand({{"barcodeDataString", std::string(40, 'A')}, {"barcodeType", "128"}}),
              "ErrorType_InvalidInput - Invalid length.");
}

TEST(EmvDevice_PrinterUtility, ModulesAreWidenedToFillThePaper) {
    struct Case {
        size_t modules;
        size_t bytes;  // 0: refused
    };
    const Case cases[] = {{128, 48}, {129, 33}, {189, 48}, {190, 24}, {384, 48}, {385, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.modules);
        EXPECT_EQ(P::bitStringToByteString(modules(c.modules)).size(), c.bytes * 2);
    }
    // First dot in bit 7; padding is light; spaces are ignored.
    EXPECT_EQ(P::bitStringToByteString("1 0"), "E0");
    EXPECT_EQ(P::bitStringToByteString(modules(190, '0') + "1" + modules(9, '0')).substr(46, 4), "0200");
}

media::Bitmap rows(std::initializer_list<std::string> pattern) {
    const int w = int(pattern.begin()->size());
    media::Bitmap image(w, int(pattern.size()));
    int y = 0;
    for (const auto& row : pattern) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, row[size_t(x)] == '#' ? media::Rgba{0, 0, 0, 255} : media::Rgba{255, 255, 255, 255});
        ++y;
    }
    return image;
}

TEST(EmvDevice_PrinterUtility, RasterBandsAndRunLengths) {
    EXPECT_EQ(P::getImageCommand(media::Bitmap(385, 1), 150), "ErrorType_InvalidInput - Maximum image width is 384 pixel.");
    EXPECT_EQ(P::getImageCommandWithCompression(media::Bitmap(385, 1), 150),
              "ErrorType_InvalidInput - Maximum image width is 384 pixel.");

    // 384 × 1: one band, rows 1 to 7 light.
    media::Bitmap line(384, 1);
    line.setPixel(0, 0, {0, 0, 0, 255});
    const std::string band = P::getImageCommand(line, 150);
    EXPECT_EQ(band.substr(0, 12), "1B2A00800180");
    EXPECT_EQ(band.size(), 10u + 384 * 2 + 2);
    EXPECT_EQ(band.substr(12, 4), "0000");

    // Nine rows make two bands; bit 7 is the band's top row.
    const media::Bitmap tall = rows({"#.", ".#", "..", "..", "..", "..", "..", "#.", "##"});
    EXPECT_EQ(P::getImageCommand(tall, 150), "1B2A000200" "8140" "0A" "1B2A000200" "8080" "0A");
    EXPECT_EQ(P::getImageCommand(media::Bitmap(4, 0), 150), "");

    // Run lengths, light first.
    EXPECT_EQ(P::getImageCommandWithCompression(rows({"..###."}), 150), "1B2A430600" "020301" "0A");
    EXPECT_EQ(P::getImageCommandWithCompression(rows({"##."}), 150), "1B2A430300" "000201" "0A");
    EXPECT_EQ(P::getImageCommandWithCompression(media::Bitmap(300, 1), 150), "1B2A432C01" "FF002D" "0A");
    EXPECT_EQ(P::getImageCommand(rows({"..###."})), P::getImageCommandWithCompression(rows({"..###."}), 150));
}

TEST(EmvDevice_PrinterUtility, PixelRule) {
    struct Case {
        media::Rgba pixel;
        int threshold;
        bool dark;
    };
    const Case cases[] = {
        {{0, 0, 0, 50}, 150, true},        {{0, 0, 0, 49}, 150, false},     {{149, 149, 149, 255}, 150, true},
        {{150, 150, 150, 255}, 150, false}, {{150, 150, 148, 255}, 150, true}, {{100, 100, 100, 255}, 100, false},
    };
    for (const auto& c : cases) {
        media::Bitmap image(1, 1);
        image.bytes() = {c.pixel.r, c.pixel.g, c.pixel.b, c.pixel.a};
        EXPECT_EQ(P::getImageCommand(image, c.threshold), std::string("1B2A000100") + (c.dark ? "80" : "00") + "0A");
    }
    // Pixel data shorter than the size is refused instead of read.
    media::Bitmap broken(2, 2);
    broken.bytes().resize(12);
    EXPECT_NE(P::getImageCommand(broken, 150).find("Error"), std::string::npos);
    EXPECT_NE(P::getImageCommandWithCompression(broken, 150).find("Error"), std::string::npos);
}

TEST(EmvDevice_PrinterUtility, UnicodeText) {
    EXPECT_EQ(P::getUnicodeCommand("A\xE4\xB8\xAD"), "1C55040000414E2D");
    EXPECT_EQ(P::getUnicodeCommand(""), "1C550000");
    EXPECT_EQ(P::getUnicodeCommand("\\"), "1C550200005C");
    // Outside the basic plane: a surrogate pair.
    EXPECT_EQ(P::getUnicodeCommand("\xF0\x9F\x98\x80"), "1C550400D83DDE00");
}

TEST(EmvDevice_PrinterUtility, Tables) {
    EXPECT_EQ(P::getCode39_BitMap().size(), 44u);
    EXPECT_EQ(P::getCode39_BitMap()["*"].stringValue(), "100101101101");
    EXPECT_EQ(P::getCode128_BitMap_SetB()["~"].stringValue(), "10001011110");
    EXPECT_EQ(P::getCode128_Value_SetB()[" "].intValue(), 0);
    EXPECT_EQ(P::getCode128_Value_SetB()["B"].intValue(), 34);
}

}  // namespace
}  // namespace zenta
