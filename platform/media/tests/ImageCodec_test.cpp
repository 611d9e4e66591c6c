/*
 * Checks the picture codecs and the drawing context by building small bitmaps in memory, encoding
 * them and comparing what the decoders give back. Two helpers make the inputs: one varies colour
 * and alpha from pixel to pixel, the other fills a single colour, and both store premultiplied
 * values. Round trips come first, then GIF composition, then input that must be refused, and last
 * blending and scaling. The tests share no state, so each one can run alone.
 */
#include "platform/media/ImageCodec.h"

#include <gtest/gtest.h>

#include "platform/media/BitmapContext.h"

namespace media {
namespace {

// A picture with a gradient, a half-transparent band and a transparent corner.
Bitmap sample(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The half-transparent band is the top quarter by integer division: for a height of 21
            // that is 21 / 4 = 5, rows 0 to 4.
            uint8_t a = y < h / 4 ? 128 : 255;
            // Runs after the band is chosen, so the 2 × 2 corner ends up fully transparent even
            // where it lies inside the band.
            if (x < 2 && y < 2) a = 0;
            // The gradient is scaled to the size, so red at x = 40 of 64 is 40 * 255 / 64 = 159.
            // The mask wraps blue at 256 instead of limiting the size of the picture.
            b.setPixel(x, y, premultiplied({uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t((x + y) & 0xFF), a}));
        }
    return b;
}

// Takes the colour with straight alpha and premultiplies it, so opaque colours are stored exactly
// as given.
Bitmap solid(int w, int h, Rgba straight) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, premultiplied(straight));
    return b;
}

TEST(ImageCodec, PngRoundTripIsExact) {
    const Bitmap original = sample(37, 21);
    const fnd::Bytes png = encodePng(original);
    ASSERT_FALSE(png.empty());
    EXPECT_EQ(sniffFormat(png), ImageFormat::Png);
    auto decoded = decodePng(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width(), 37);
    EXPECT_EQ(decoded->height(), 21);
    // Compares the stored bytes, so the half-transparent band and the clear corner have to survive
    // as exactly as the opaque pixels.
    EXPECT_EQ(decoded->bytes(), original.bytes());
}

TEST(ImageCodec, JpegIsCloseAndSmallerAtLowerQuality) {
    const Bitmap original = sample(64, 48);
    const fnd::Bytes best = encodeJpeg(original, 1.0), worst = encodeJpeg(original, 0.1);
    ASSERT_FALSE(best.empty());
    ASSERT_FALSE(worst.empty());
    EXPECT_LT(worst.size(), best.size());
    EXPECT_EQ(sniffFormat(best), ImageFormat::Jpeg);
    auto decoded = decodeJpeg(best);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width(), 64);
    ASSERT_EQ(decoded->height(), 48);
    // This pixel is in the opaque part, since row 30 is below the band of 48 / 4 = 12 rows. Both
    // red and green are 159 there, and the tolerance of 8 allows for lossy compression.
    const Rgba in = original.pixel(40, 30), out = decoded->pixel(40, 30);
    EXPECT_NEAR(out.r, in.r, 8);
    EXPECT_NEAR(out.g, in.g, 8);
    EXPECT_EQ(out.a, 255);  // JPEG has no transparency
}

TEST(ImageCodec, GifFramesComeBackWithTheirDelays) {
    // The last frame has no delay on purpose: it must come back as nullopt, not as zero.
    const std::vector<GifFrame> frames = {{solid(20, 10, {255, 0, 0, 255}), 10},
                                          {solid(20, 10, {0, 255, 0, 255}), 20},
                                          {solid(20, 10, {0, 0, 255, 255}), std::nullopt}};
    const fnd::Bytes gif = encodeGif(frames);
    ASSERT_FALSE(gif.empty());
    EXPECT_EQ(sniffFormat(gif), ImageFormat::Gif);
    auto decoded = decodeGif(gif);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 3u);
    EXPECT_EQ((*decoded)[0].delayCentiseconds, 10);
    EXPECT_EQ((*decoded)[1].delayCentiseconds, 20);
    EXPECT_EQ((*decoded)[2].delayCentiseconds, std::nullopt);
    EXPECT_EQ((*decoded)[1].image.pixel(5, 5), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ((*decoded)[2].image.width(), 20);
    // A still decode of an animation gives its first frame, here the red one.
    EXPECT_EQ(decodeImage(gif)->pixel(0, 0), (Rgba{255, 0, 0, 255}));
}

TEST(ImageCodec, GifTransparencyShowsTheEarlierFrame) {
    Bitmap second(4, 4);  // transparent but one pixel
    second.setPixel(1, 1, {0, 0, 255, 255});
    auto decoded = decodeGif(encodeGif({{solid(4, 4, {255, 0, 0, 255}), 5}, {second, 5}}));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 2u);
    EXPECT_EQ((*decoded)[1].image.pixel(1, 1), (Rgba{0, 0, 255, 255}));
    // The second bitmap is clear at (2, 2), so red can only come from the first frame: each
    // decoded frame is the composed canvas, not just the pixels its own block holds.
    EXPECT_EQ((*decoded)[1].image.pixel(2, 2), (Rgba{255, 0, 0, 255}));
}

TEST(ImageCodec, GifInterlacedRowsGlobalColoursAndDisposal) {
    // Written by hand: a 4 × 4 canvas with a global table (black, red, green, blue); an interlaced frame whose
    // rows in file order are red, green, blue and transparent (index 0), disposed to the background; then a
    // 2 × 2 blue frame at (1, 1) without a control block.
    const fnd::Bytes gif = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x04, 0x00, 0x04, 0x00, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00,
        0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x21, 0xF9, 0x04, 0x09, 0x05, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
        0x00, 0x00, 0x04, 0x00, 0x04, 0x00, 0x40, 0x02, 0x0D, 0x0C, 0xC3, 0x30, 0x14, 0x45, 0x51, 0x1C, 0xC7, 0x71,
        0x04, 0x41, 0x10, 0x05, 0x00, 0x2C, 0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x02, 0x04, 0x1C,
        0xC7, 0x71, 0x05, 0x00, 0x3B};
    auto frames = decodeGif(gif);
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 2u);
    const Bitmap& first = (*frames)[0].image;
    EXPECT_EQ((*frames)[0].delayCentiseconds, 5);
    // Interlaced file rows 0, 1, 2, 3 are image rows 0, 2, 1, 3.
    EXPECT_EQ(first.pixel(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(first.pixel(0, 2), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(first.pixel(0, 1), (Rgba{0, 0, 255, 255}));
    // The transparent row has no earlier frame beneath it, so the canvas stays clear.
    EXPECT_EQ(first.pixel(0, 3), (Rgba{}));
    const Bitmap& second = (*frames)[1].image;
    // Without a control block there is no delay to report, and the 5 of the first frame must not
    // carry over.
    EXPECT_EQ((*frames)[1].delayCentiseconds, std::nullopt);
    EXPECT_EQ(second.pixel(0, 0), (Rgba{}));  // the first frame was cleared
    EXPECT_EQ(second.pixel(1, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(second.pixel(2, 2), (Rgba{0, 0, 255, 255}));
    // The 2 × 2 frame at (1, 1) covers columns and rows 1 to 2, so (3, 3) is outside it and shows
    // the cleared canvas.
    EXPECT_EQ(second.pixel(3, 3), (Rgba{}));
}

TEST(ImageCodec, BrokenOrForeignBytesGiveNothing) {
    const fnd::Bytes png = encodePng(sample(8, 8));
    const fnd::Bytes jpeg = encodeJpeg(sample(8, 8), 0.5);
    const fnd::Bytes gif = encodeGif({{solid(8, 8, {1, 2, 3, 255}), 1}});
    struct Case {
        const char* what;
        fnd::Bytes bytes;
    };
    const Case kCases[] = {
        {"empty", {}},
        {"text", fnd::bytesOf("not a picture")},
        {"png cut short", fnd::Bytes(png.begin(), png.begin() + long(png.size() / 2))},
        {"jpeg header only", fnd::Bytes(jpeg.begin(), jpeg.begin() + 20)},
        {"gif header only", fnd::Bytes(gif.begin(), gif.begin() + 13)},
    };
    // Every input goes through all four decoders, so the cut PNG is also foreign bytes to the JPEG
    // and GIF decoders, and the other way round.
    for (const auto& c : kCases) {
        EXPECT_FALSE(decodeImage(c.bytes)) << c.what;
        EXPECT_FALSE(decodePng(c.bytes)) << c.what;
        EXPECT_FALSE(decodeJpeg(c.bytes)) << c.what;
        EXPECT_FALSE(decodeGif(c.bytes)) << c.what;
    }
}

TEST(ImageCodec, PicturesBeyondTheLimitsAreRefused) {
    // A GIF header that claims a 65535 × 65535 canvas.
    fnd::Bytes gif = fnd::bytesOf("GIF89a");
    gif.insert(gif.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x3B});
    EXPECT_FALSE(decodeGif(gif));
    // A side one past the limit gives an empty bitmap, which callers can detect with empty().
    EXPECT_TRUE(Bitmap(Bitmap::kMaxSide + 1, 1).empty());
}

TEST(BitmapContext, FillDrawAndBlend) {
    // Destination-in over a red fill keeps the drawn shape's alpha: the tint of a half-transparent icon.
    Bitmap icon(2, 1);
    icon.setPixel(0, 0, premultiplied({10, 20, 30, 128}));
    BitmapContext tint(2, 1, 1);
    tint.fill({1, 0, 0, 1}, {0, 0, 2, 1});
    tint.draw(icon, {0, 0, 2, 1}, BlendMode::DestinationIn);
    // Destination-in multiplies the fill by the icon's alpha and ignores the icon's own colour:
    // opaque red times 128 / 255 is premultiplied red 128 with alpha 128.
    EXPECT_EQ(tint.pixel(0, 0), premultiplied({255, 0, 0, 128}));
    // The icon's second pixel was never set, so its zero alpha wipes the red fill there.
    EXPECT_EQ(tint.pixel(1, 0), (Rgba{0, 0, 0, 0}));

    // A 2 × 2 source stretched over 4 × 4 at scale 2 (2 × 2 points).
    Bitmap checker(2, 2);
    checker.setPixel(0, 0, {255, 255, 255, 255});
    checker.setPixel(1, 1, {255, 255, 255, 255});
    // The size is in points and the scale is 2, so the context has 4 × 4 pixels; pixel() below
    // counts pixels while the rectangles count points.
    BitmapContext ctx(2, 2, 2);
    ctx.fill({0, 0, 1, 1}, {0, 0, 2, 2});
    ctx.draw(checker, {0, 0, 2, 2});
    EXPECT_EQ(ctx.image().width(), 4);
    EXPECT_EQ(ctx.image().scale(), 2);
    // Each source pixel covers a 2 × 2 block: (1, 1) falls in source (0, 0), (2, 1) in source (1,
    // 0) and (3, 3) in source (1, 1). The exact values also show that neighbours are not mixed at
    // the block edges.
    EXPECT_EQ(ctx.pixel(1, 1), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(ctx.pixel(2, 1), (Rgba{0, 0, 255, 255}));  // transparent source leaves the blue
    EXPECT_EQ(ctx.pixel(3, 3), (Rgba{255, 255, 255, 255}));
}

}  // namespace
}  // namespace media
