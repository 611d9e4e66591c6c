#include "platform/media/QrCode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count of the bytes it holds allocated (its runtime's interface).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/media/ImageCodec.h"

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

// Bytes the process's allocator holds for the program at the moment; nothing where it cannot tell.
std::optional<size_t> liveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    return mallinfo2().uordblks;
#else
    return std::nullopt;
#endif
}

// A small JPEG picture (found by fuzzing) on which the library's SQ-code finder lost three blocks, 144 bytes,
// every time it was scanned.
constexpr uint8_t kSqFinderPicture[] = {
    0xff, 0xd8, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x06, 0x04, 0x05, 0x06, 0x05,
    0x04, 0x06, 0x06, 0x05, 0x06, 0x07, 0x07, 0x06, 0x08, 0x0a, 0x10, 0x0a,
    0x0a, 0x09, 0x09, 0x47, 0x49, 0x46, 0x38, 0x0c, 0x10, 0x17, 0x14, 0x18,
    0x18, 0x17, 0x14, 0x0c, 0x00, 0x00, 0x00, 0x25, 0x1f, 0xf7, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x0a, 0x26, 0x27, 0x29, 0x2a, 0x29,
    0x19, 0x1f, 0x2d, 0x30, 0x2d, 0x28, 0x30, 0x25, 0x28, 0x29, 0x28, 0xff,
    0xdb, 0x00, 0x43, 0x01, 0x07, 0x07, 0x07, 0x0a, 0x08, 0x0a, 0x13, 0x0a,
    0x0a, 0x13, 0x28, 0x1a, 0x16, 0x1a, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28,
    0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28,
    0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28,
    0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28,
    0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0xff, 0xc0, 0x00, 0x11,
    0x08, 0x00, 0x78, 0x00, 0x78, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01,
    0x03, 0x11, 0x01, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11,
    0x03, 0x11, 0x00, 0x3f, 0x00, 0xfa, 0xa6, 0x3b, 0xba, 0x71, 0xfc, 0x2c,
    0x1f, 0x13, 0xff, 0x00, 0xc3, 0x58, 0xff, 0x00, 0xc2, 0x1b, 0xfd, 0xa7,
    0xff, 0x00, 0x14, 0xdf, 0xfc, 0xf9, 0xfd, 0x9e, 0x2f, 0xf9, 0x00, 0x7f,
    0x9f, 0xed, 0xd3
};

// The scan screens keep one decoder and hand it a camera frame every few milliseconds: what it holds does
// not grow with the frames it has read, whether they hold a code or not.
TEST(QrCode, ALongLivedDecoderDoesNotGrowOverManyFrames) {
    const auto picture = media::decodeImage(kSqFinderPicture);
    ASSERT_TRUE(picture);
    const auto code = media::encodeQr("https://pay.example.com/o/12345", 200);
    ASSERT_TRUE(code.image);
    media::QrFrameDecoder decoder;
    const auto scan = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            EXPECT_FALSE(decoder.decode(*picture));
            EXPECT_TRUE(decoder.decode(*code.image));
        }
    };
    scan(5);
    const auto before = liveHeapBytes();
    if (!before) GTEST_SKIP() << "the allocator does not say what it holds";
    scan(300);
    const auto after = liveHeapBytes();
    ASSERT_TRUE(after);
    EXPECT_LT(*after, *before + 1024) << "grew by " << (*after - *before) << " bytes over 300 frames";
}

}  // namespace

