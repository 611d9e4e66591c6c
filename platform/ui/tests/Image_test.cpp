/*
 * Follows one small picture from a file in a temporary bundle to its pixels, checking sizes in
 * points, the scale and when decoding happens. Bundle images are handed out before their data is
 * decoded, so a damaged one is noticed only when its bitmap is asked for, while images made
 * straight from data are refused at once.
 */
#include "platform/ui/Image.h"

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestHooks.h"
#include "platform/media/ImageCodec.h"

namespace ui {
namespace {

TEST(Image, BundleImagesDecodeTheirPixelsOnFirstUse) {
    const std::string root = fnd::testing::testDirectory() + "/images";
    // 6 by 4 pixels in a file marked @2x make an image of 3 by 2 points.
    media::Bitmap picture(6, 4);
    // The marked pixel is in the last column and row, so a picture cut short or turned over in
    // decoding would fail the check.
    picture.setPixel(5, 3, {1, 2, 3, 255});
    ASSERT_TRUE(fnd::Sandbox::writeFile(root + "/tile@2x.png", media::encodePng(picture)));
    ASSERT_TRUE(fnd::Sandbox::writeFile(root + "/broken.png", fnd::bytesOf("\x89PNG\r\n\x1a\n but no more")));
    fnd::Bundle::setRoot(root);
    fnd::DeviceInfo::setScreenScale(2);

    auto tile = Image::named("tile");
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->size(), (Size{3, 2}));
    EXPECT_EQ(tile->scale(), 2);
    auto stretched = tile->stretchable(1, 1);
    auto pixels = stretched->bitmap();  // a copy decodes for both
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->pixel(5, 3), (media::Rgba{1, 2, 3, 255}));
    EXPECT_EQ(pixels->scale(), 2);
    // The same bitmap, not an equal one: the stretchable copy decoded it, and the original now
    // returns that result.
    EXPECT_EQ(tile->bitmap(), pixels);

    auto broken = Image::named("broken");
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->bitmap());
    EXPECT_FALSE(Image::make("code", {1, 1})->bitmap());
    EXPECT_FALSE(Image::withData(fnd::bytesOf("not a picture")));
    EXPECT_FALSE(Image::withContentsOfFile(root + "/missing@2x.png"));

    auto file = Image::withContentsOfFile(root + "/tile@2x.png");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), (Size{3, 2}));
    // At scale 3 the 6 by 4 pixels become 2 by 4/3 points; the size is not rounded to whole
    // points.
    auto fromBytes = Image::withData(media::encodePng(picture), 3);
    EXPECT_EQ(fromBytes->size(), (Size{2, 4 / 3.0}));

    auto tinted = tile->withRenderingMode(ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(tinted->renderingMode(), ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(tile->renderingMode(), ImageRenderingMode::Automatic);
    EXPECT_EQ(tinted->bitmap(), pixels);
}

}  // namespace
}  // namespace ui
