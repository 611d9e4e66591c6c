/*
 * Exercises GIF playback in SvGifView and the free image helpers: bundle lookup by name and scale,
 * grey-scale and tint, solid colours and thumbnails, and JPEG data fitted under a byte limit. The
 * Pictures tests write their own encoded files into a bundle folder and read them back by path or
 * name, while the ImageUtilities tests build bitmaps in memory. The lookup and tint tests set the
 * screen scale through DeviceInfo before the calls whose results depend on it.
 */
#include "common/ImageCategories.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "common/SvGifView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/World.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/media/ImageCodec.h"

namespace {

// The colour comes in straight and is stored premultiplied: {255, 0, 0, 128} is kept as red 128,
// alpha 128.
media::Bitmap solid(int w, int h, media::Rgba straight) {
    media::Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.setPixel(x, y, media::premultiplied(straight));
    return b;
}

// A picture with detail everywhere, so that JPEG cannot make it small.
media::Bitmap noiseBitmap(int w, int h) {
    media::Bitmap b(w, h);
    // The fixed seed gives the same picture on each run. Bits 16 to 23 are taken because the low
    // bits of such a generator repeat after few steps.
    uint32_t state = 12345;
    for (auto& byte : b.bytes()) {
        state = state * 1103515245u + 12345u;
        byte = uint8_t(state >> 16);
    }
    // Each fourth byte is alpha. Making it 255 keeps the noise valid as premultiplied data, where
    // no colour may exceed its alpha.
    for (size_t i = 3; i < b.bytes().size(); i += 4) b.bytes()[i] = 255;
    return b;
}

struct Pictures : ::testing::Test {
    std::string root = fnd::testing::testDirectory() + "/bundle";
    void SetUp() override {
        std::filesystem::create_directories(root);
        fnd::Bundle::setRoot(root);
    }
    // A second call with the same name replaces the file, which the GIF test relies on. The check
    // is EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string write(const std::string& name, const fnd::Bytes& bytes) {
        const std::string path = root + "/" + name;
        EXPECT_TRUE(fnd::Sandbox::writeFile(path, bytes));
        return path;
    }
};

TEST_F(Pictures, GifViewShowsAtSixtyPercentWithKeyTimesFromTheDelays) {
    const std::string path = write("cardSwipe.gif", media::encodeGif({{solid(200, 100, {255, 0, 0, 255}), 10},
                                                                      {solid(200, 100, {0, 255, 0, 255}), 20},
                                                                      {solid(200, 100, {0, 0, 255, 255}), 30}}));
    auto view = fnd::make<SvGifView>(ui::Point{160, 240}, path);
    // 60% of 200 by 100 is 120 by 60. Centred on (160, 240), the corner is at 160 - 60 = 100 and
    // 240 - 30 = 210.
    EXPECT_EQ(view->frame(), ui::Rect(100, 210, 120, 60));
    EXPECT_EQ(view->pixelWidth(), 200);
    // Delays are given in hundredths of a second: 10 + 20 + 30 makes 0.6 s.
    EXPECT_NEAR(view->totalTime(), 0.6, 1e-9);
    EXPECT_EQ(SvGifView::framesInGif(path).size(), 3u);
    // The frames are the file's as it stands: rewritten, it shows its new frames.
    write("cardSwipe.gif", media::encodeGif({{solid(40, 20, {0, 0, 0, 255}), 5}, {solid(40, 20, {9, 9, 9, 255}), 5}}));
    const auto rewritten = SvGifView::framesInGif(path);
    ASSERT_EQ(rewritten.size(), 2u);
    EXPECT_EQ(rewritten[0]->size().width, 40);

    view->startGif();
    auto animation = std::dynamic_pointer_cast<ui::KeyframeAnimation>(view->layer().animation("gifAnimation"));
    ASSERT_TRUE(animation);
    // The view was made before the rewrite and still plays its three frames. A key time is the
    // frame's start as a share of the whole: 0, 0.1 / 0.6 and 0.3 / 0.6.
    ASSERT_EQ(animation->keyTimes.size(), 3u);
    EXPECT_EQ(animation->keyTimes[0], 0);
    EXPECT_NEAR(animation->keyTimes[1], 1.0 / 6, 1e-9);
    EXPECT_NEAR(animation->keyTimes[2], 0.5, 1e-9);
    EXPECT_NEAR(animation->duration, 0.6, 1e-9);
    EXPECT_TRUE(std::isinf(animation->repeatCount));
    fnd::World::current()->advance(fnd::fromSeconds(60));
    EXPECT_TRUE(animation->isRunning());
    EXPECT_TRUE(view->contents());
    view->stopGif();
    EXPECT_FALSE(view->contents());
}

TEST_F(Pictures, GifFramesWithoutADelayShowForATenthOfASecond) {
    const std::string path = write("still.gif", media::encodeGif({{solid(10, 10, {1, 2, 3, 255}), std::nullopt},
                                                                  {solid(10, 10, {4, 5, 6, 255}), 40}}));
    auto view = fnd::make<SvGifView>(ui::Point{0, 0}, path);
    EXPECT_EQ(view->frameDelayTimes(), (std::vector<double>{0.1, 0.4}));

    auto none = fnd::make<SvGifView>(ui::Point{50, 50}, root + "/missing.gif");
    EXPECT_TRUE(none->frames().empty());
    // With no picture the size is zero, so the frame's corner falls on the centre that was passed
    // in.
    EXPECT_EQ(none->frame(), ui::Rect(50, 50, 0, 0));
    none->startGif();  // nothing to play, and nothing breaks
}

TEST_F(Pictures, BundlePicturesAreFoundForTheScreenScaleOrTheNextBest) {
    // 6 pixels at @3x and 4 pixels at @2x both make 2 points, so one size check serves both files
    // and fails if the screen's scale is used in place of the file's.
    write("only3@3x.png", media::encodePng(solid(6, 6, {9, 9, 9, 255})));
    write("only2@2x.png", media::encodePng(solid(4, 4, {9, 9, 9, 255})));
    struct Case {
        double screen;
        const char* name;
        double scale;  // 0: none
    };
    // The search goes both ways: screen 2 takes the @3x file, and screen 3 goes down to the @2x
    // one.
    const Case kCases[] = {{2, "only3", 3}, {1, "only2", 2}, {3, "only2", 2}, {2, "missing", 0}};
    for (const Case& c : kCases) {
        fnd::DeviceInfo::setScreenScale(c.screen);
        auto image = imageName(c.name);
        if (c.scale == 0) {
            EXPECT_FALSE(image) << c.name;
            continue;
        }
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->scale(), c.scale) << c.name;
        EXPECT_EQ(image->size(), (ui::Size{2, 2})) << c.name;
    }
    // A scale named by the caller has no fallback, though the @3x file is there.
    EXPECT_FALSE(imageNamed("only3", 2));
}

TEST(ImageUtilities, GreyScaleKeepsAlphaAndTintKeepsTheShape) {
    auto red = ui::Image::withBitmap(solid(1, 1, {255, 0, 0, 128}));
    auto gray = convertToGrayscale(*red)->bitmap();
    const media::Rgba p = gray->pixel(0, 0);
    EXPECT_EQ(p.a, 128);
    EXPECT_EQ(p.r, p.g);
    EXPECT_EQ(p.g, p.b);
    // Premultiplied red is 128, and 0.3 * 128 = 38.4 is cut to 38. Working from the straight 255
    // would give about 76.
    EXPECT_EQ(p.r, uint8_t(0.3 * 128));  // computed independently from the premultiplied red

    media::Bitmap icon(2, 1);
    icon.setPixel(0, 0, media::premultiplied({10, 20, 30, 128}));
    fnd::DeviceInfo::setScreenScale(2);
    auto tinted = imageWithTintColor(*ui::Image::withBitmap(icon), ui::Color::white())->bitmap();
    // The icon is 2 points wide, drawn at screen scale 2, so it gets 4 pixels. Pixel 3 lies in the
    // half that was left clear.
    EXPECT_EQ(tinted->width(), 4);
    EXPECT_EQ(tinted->scale(), 2);
    EXPECT_EQ(tinted->straightPixel(0, 0), (media::Rgba{255, 255, 255, 128}));
    EXPECT_EQ(tinted->pixel(3, 0).a, 0);
}

TEST(ImageUtilities, SizesAndColours) {
    auto dot = imageWithColor(ui::Color::rgb(230, 66, 57));
    EXPECT_EQ(dot->size(), (ui::Size{1, 1}));
    EXPECT_EQ(dot->bitmap()->pixel(0, 0), (media::Rgba{230, 66, 57, 255}));

    media::Bitmap checker(2, 2);
    // Just the top right pixel is opaque, so the two corners checked below would catch a mirrored
    // thumbnail.
    checker.setPixel(1, 0, {255, 255, 255, 255});
    auto thumb = thumbImage(ui::Image::withBitmap(checker), {4, 3});
    EXPECT_EQ(thumb->size(), (ui::Size{4, 3}));
    EXPECT_EQ(thumb->bitmap()->pixel(3, 0).a, 255);
    EXPECT_EQ(thumb->bitmap()->pixel(0, 0).a, 0);
    EXPECT_FALSE(thumbImage(nullptr, {4, 3}));

    ui::View view;
    setCornerRadius(view, 6);
    EXPECT_EQ(view.layer().cornerRadius, 6);
    EXPECT_TRUE(view.layer().masksToBounds);
}

TEST(ImageUtilities, FittingJpegDataUnderALimitEnds) {
    auto photo = ui::Image::withBitmap(noiseBitmap(640, 480));
    const fnd::Bytes full = media::encodeJpeg(*photo->bitmap(), 1.0);
    // One byte of room above the full-quality size means the data comes back as first encoded.
    EXPECT_EQ(fitImageMaxData(*photo, double(full.size()) + 1), full);

    // No pass can reach one byte: the smallest data comes back.
    const fnd::Bytes fitted = fitImageMaxData(*photo, 1);
    EXPECT_LT(fitted.size(), full.size());
    auto decoded = media::decodeJpeg(fitted);
    ASSERT_TRUE(decoded);
    // Each side is half the original, so fitting also shrinks the picture, and it ends even when
    // the limit is out of reach.
    EXPECT_EQ(decoded->width(), 320);
    EXPECT_EQ(decoded->height(), 240);
}

}  // namespace
