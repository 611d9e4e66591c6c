#include "platform/media/QrCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The grey frame of a picture (white where transparent), placed at (left, top) of a larger white frame.
std::vector<uint8_t> frameWith(const media::Bitmap& picture, int width, int height, int left, int top) {
    std::vector<uint8_t> frame(size_t(width) * size_t(height), 255);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const media::Rgba p = picture.pixel(x, y);
            frame[size_t(top + y) * size_t(width) + size_t(left + x)] = uint8_t(p.r + (255 - p.a));
        }
    return frame;
}

// The picture shrunk by whole pixels (every n-th pixel), as a camera sees a code from afar.
media::Bitmap everyNth(const media::Bitmap& picture, int n) {
    media::Bitmap small(picture.width() / n, picture.height() / n);
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) small.setPixel(x, y, picture.pixel(x * n, y * n));
    return small;
}

TEST(QrCode, TextsRoundTripThroughAnEightHundredPixelPicture) {
    const std::string kCases[] = {
        "https://download.example.com/app/latest?channel=7&os=ios",
        "中文二维码：扫码下载客户端",
        "1",
        std::string(1000, 'x'),  // a large version: modules of 4 pixels
    };
    for (const std::string& text : kCases) {
        const media::QrEncoding encoding = media::encodeQr(text);
        ASSERT_TRUE(encoding.image) << text << ": " << encoding.error;
        const media::Bitmap& image = *encoding.image;
        EXPECT_EQ(image.width(), 800);
        EXPECT_EQ(image.height(), 800);
        EXPECT_EQ(image.scale(), 1);
        const auto symbol = media::decodeQrImage(image);
        ASSERT_TRUE(symbol) << text;
        EXPECT_EQ(symbol->text, text);
        EXPECT_EQ(symbol->type, "QR-Code");
    }
}

TEST(QrCode, ModulesAreWholePixelsBlackOnWhiteCentredInsideAFourModuleQuietZone) {
    const auto encoding = media::encodeQr("https://download.example.com/app");
    ASSERT_TRUE(encoding.image);
    const media::Bitmap& image = *encoding.image;
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 800; ++x) {
            const media::Rgba p = image.pixel(x, y);
            ASSERT_TRUE(p == (media::Rgba{0, 0, 0, 255}) || p == (media::Rgba{255, 255, 255, 255}));
        }
    // The top-left finder pattern starts the code: its first dark pixel lies on the diagonal.
    int origin = 0;
    while (image.pixel(origin, origin).r != 0) ++origin;
    // Count the top finder's width in pixels: 7 modules.
    int finder = 0;
    while (image.pixel(origin + finder, origin).r == 0) ++finder;
    ASSERT_EQ(finder % 7, 0);
    const int module = finder / 7;
    // The top-right finder ends the code's top row.
    int end = 799;
    while (image.pixel(end, origin).r != 0) --end;
    const int modules = (end - origin + 1) / module;  // the code's side, in modules
    EXPECT_EQ(image.pixel(origin, end).r, 0);          // the bottom-left finder
    EXPECT_EQ(image.pixel(end, end).r, 255);           // no finder at the bottom right
    EXPECT_EQ((modules - 17) % 4, 0) << "a QR version's side is 17 + 4 × version modules";
    EXPECT_EQ(module, 800 / (modules + 8)) << "the largest whole-pixel module";
    EXPECT_EQ(origin, (800 - modules * module) / 2);
    EXPECT_GE(origin, 4 * module);
}

TEST(QrCode, EmptyAndOverlongTextsGiveTheErrorAndNoPicture) {
    const std::string kCases[] = {"", std::string(3000, 'a')};
    for (const std::string& text : kCases) {
        const auto encoding = media::encodeQr(text);
        EXPECT_FALSE(encoding.image) << text.size();
        EXPECT_FALSE(encoding.error.empty()) << text.size();
    }
}

TEST(QrCode, GreyFramesWithAndWithoutRowPaddingDecode) {
    const auto encoding = media::encodeQr("付款码 6222 0000");
    ASSERT_TRUE(encoding.image);
    const media::Bitmap small = everyNth(*encoding.image, 2);  // 400 × 400
    const int width = 640, height = 480;
    const std::vector<uint8_t> frame = frameWith(small, width, height, 120, 40);
    media::QrFrameDecoder decoder;
    for (int pass = 0; pass < 2; ++pass) {  // the decoder is reused frame after frame
        const auto symbol = decoder.decode(frame, width, height);
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->text, "付款码 6222 0000");
    }
    // The same frame inside rows of 704 bytes.
    const int stride = 704;
    std::vector<uint8_t> padded(size_t(stride) * height, 0);
    for (int y = 0; y < height; ++y)
        std::copy_n(frame.begin() + ptrdiff_t(y) * width, width, padded.begin() + ptrdiff_t(y) * stride);
    const auto symbol = decoder.decode(padded, width, height, stride);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->text, "付款码 6222 0000");
}

TEST(QrCode, FramesThatHoldNoCodeOrDoNotFitTheirBytesGiveNothing) {
    std::vector<uint8_t> blank(640 * 480, 200), noise(640 * 480);
    uint32_t state = 12345;
    for (auto& b : noise) b = uint8_t((state = state * 1103515245u + 12345u) >> 24);
    struct Case {
        const char* what;
        const std::vector<uint8_t>* bytes;
        int width, height, stride;
    };
    const Case kCases[] = {
        {"blank", &blank, 640, 480, 0},
        {"noise", &noise, 640, 480, 0},
        {"one byte short", &blank, 640, 481, 0},
        {"stride short of the width", &blank, 640, 480, 639},
        {"padded rows beyond the bytes", &blank, 640, 480, 700},
        {"zero width", &blank, 0, 480, 0},
        {"negative height", &blank, 640, -1, 0},
        {"beyond the picture limits", &blank, 100000, 1, 0},
    };
    media::QrFrameDecoder decoder;
    for (const Case& c : kCases) EXPECT_FALSE(decoder.decode(*c.bytes, c.width, c.height, c.stride)) << c.what;
    EXPECT_FALSE(media::decodeQrImage(media::Bitmap()));
}

TEST(QrCode, ATransparentBackgroundReadsAsWhite) {
    const auto encoding = media::encodeQr("透明");
    ASSERT_TRUE(encoding.image);
    media::Bitmap image = *encoding.image;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y).r == 255) image.setPixel(x, y, {0, 0, 0, 0});
    const auto symbol = media::decodeQrImage(image);
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->text, "透明");
}

}  // namespace
