// Photos for request fields: the two resize rules, the JPEG they are sent as, and the Base64 and MD5 texts
// that carry them.
#include <gtest/gtest.h>

#include <string>

#include "common/PhotoEncoding.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImagePickerController.h"

namespace {

// Draws a mark on every seventh pixel of the middle row, so the encoder gets a picture that is not
// one flat colour. The same size gives the same pixels each time, which the comparison of two
// encodings below depends on.
ui::ImagePtr photoOfSize(int width, int height) {
    media::Bitmap bitmap(width, height);
    for (int x = 0; x < width; x += 7) bitmap.setPixel(x, height / 2, {200, 40, 40, 255});
    return ui::Image::withBitmap(std::move(bitmap), "photo");
}

TEST(PhotoEncoding, TheResizeRulesOfIdentityAndCardPhotos) {
    // The identity rule shrinks only when both sides exceed 1000, and then brings the shorter one
    // to 1000: 4000x3000 is scaled by 1000/3000, which gives 1333.33 by 1000. The card rule brings
    // the width to 1000 whatever it was, so 3000x4500 becomes 1000x1500 and 640x480 grows to
    // 1000x750.
    struct Case {
        const char* rule;
        ui::Size in, out;
    } const cases[] = {
        {"identity", {800, 600}, {800, 600}},
        {"identity", {1500, 900}, {1500, 900}},  // one side within 1000: kept
        {"identity", {1200, 800}, {1200, 800}},
        {"identity", {4000, 3000}, {4000 / 3.0, 1000}},
        {"identity", {3264, 2448}, {3264 * 1000 / 2448.0, 1000}},
        {"card", {3000, 4500}, {1000, 1500}},
        {"card", {640, 480}, {1000, 750}},  // enlarged
    };
    for (const Case& c : cases) {
        const ui::Size got = std::string(c.rule) == "card" ? cardPhotoSize(c.in) : identityPhotoSize(c.in);
        // The rules return fractions such as 4000/3 without rounding, hence a tolerance and not an
        // exact comparison.
        EXPECT_NEAR(got.width, c.out.width, 1e-9) << c.rule << " " << c.in.width << "x" << c.in.height;
        EXPECT_NEAR(got.height, c.out.height, 1e-9) << c.rule << " " << c.in.width << "x" << c.in.height;
    }
}

TEST(PhotoEncoding, APhotoIsAJpegOfTheRulesSizeWithItsUpperCaseDigest) {
    // Pixels are whole, so the 1333.33 that the identity rule gives for 4000x3000 is sent as 1334:
    // the fraction is rounded up.
    struct Case {
        int width, height;
        bool card;
        int sentWidth, sentHeight;
    } const cases[] = {{800, 600, false, 800, 600}, {4000, 3000, false, 1334, 1000}, {640, 480, true, 1000, 750}};
    for (const Case& c : cases) {
        const auto jpeg = encodePhoto(photoOfSize(c.width, c.height), c.card ? PhotoSizeRule(cardPhotoSize)
                                                                          : PhotoSizeRule(identityPhotoSize));
        ASSERT_TRUE(jpeg);
        // Decoding shows the size the JPEG really has, not the size that was asked for.
        const auto decoded = media::decodeJpeg(*jpeg);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width(), c.sentWidth);
        EXPECT_EQ(decoded->height(), c.sentHeight);
        const std::string sign = photoSign(*jpeg);
        // An MD5 digest has 16 bytes, written as two hexadecimal digits each.
        EXPECT_EQ(sign.size(), 32u);
        EXPECT_EQ(sign.find_first_not_of("0123456789ABCDEF"), std::string::npos) << sign;
        EXPECT_EQ(fnd::text::base64Decode(photoBase64(*jpeg)), *jpeg);
        // The same picture always gives the same bytes and sign.
        EXPECT_EQ(photoSign(*encodePhoto(photoOfSize(c.width, c.height), c.card ? PhotoSizeRule(cardPhotoSize)
                                                                              : PhotoSizeRule(identityPhotoSize))),
                  sign);
    }
    // A screen may ask for another quality; full quality keeps more of the picture.
    const auto full = encodePhoto(photoOfSize(640, 480), identityPhotoSize, 1.0);
    ASSERT_TRUE(full);
    // The identity rule keeps 640x480 as it is, so both pictures have equal pixels and only the
    // quality can make the sizes differ.
    EXPECT_GT(full->size(), encodePhoto(photoOfSize(640, 480), identityPhotoSize)->size());
    // A missing photo and a rule that answers an empty size both give an empty result, so callers
    // must test it before reading the bytes.
    EXPECT_FALSE(encodePhoto(nullptr, identityPhotoSize));
    EXPECT_FALSE(encodePhoto(photoOfSize(10, 10), [](ui::Size) { return ui::Size{0, 0}; }));
}

TEST(PhotoEncoding, KnownAnswersOfTheFieldTexts) {
    // RFC 4648, section 10; RFC 1321, appendix A.5.
    EXPECT_EQ(photoBase64(fnd::Bytes{'f', 'o', 'o', 'b', 'a', 'r'}), "Zm9vYmFy");
    // Two bytes fill only three of the four characters of a group, so one "=" completes it; the
    // six bytes above need none.
    EXPECT_EQ(photoBase64(fnd::Bytes{'f', 'o'}), "Zm8=");
    EXPECT_EQ(photoSign(fnd::Bytes{'a', 'b', 'c'}), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(PhotoEncoding, TheCameraPickerKnowsWhichCamerasTheDeviceHas) {
    using ui::ImagePickerCameraDevice;
    using ui::ImagePickerController;
    EXPECT_TRUE(ImagePickerController::isCameraDeviceAvailable(ImagePickerCameraDevice::Front));
    // The second argument stands for the front camera: it is gone after this call, while the
    // camera as a source stays available until both are false.
    ui::ImagePickerSimulator::setCameras(true, false);
    EXPECT_FALSE(ImagePickerController::isCameraDeviceAvailable(ImagePickerCameraDevice::Front));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera));
    ui::ImagePickerSimulator::setCameras(false, false);
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera));
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::PhotoLibrary));
    // A picker for the camera can be made even with no camera present, and it starts on the rear
    // one.
    auto picker = fnd::make<ImagePickerController>(ui::ImagePickerSourceType::Camera, false);
    EXPECT_EQ(picker->cameraDevice(), ImagePickerCameraDevice::Rear);
}

}  // namespace
