// The map view's regions, the picture of a view, and the photo album that takes or refuses a picture.
#include <gtest/gtest.h>

#include "platform/foundation/World.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MapView.h"
#include "platform/ui/ViewSnapshot.h"

namespace ui {
namespace {

TEST(MapView, RegionsFromDistancesFitTheViewsAspect) {
    // 111.32 km is one degree of latitude; a degree of longitude shrinks with the cosine of the latitude.
    const auto equator = coordinateRegionWithDistance({0, 10}, 111319.49, 111319.49);
    EXPECT_NEAR(equator.span.latitudeDelta, 1.0, 1e-6);
    EXPECT_NEAR(equator.span.longitudeDelta, 1.0, 1e-6);
    // The cosine of 60 degrees is one half, so the same distance spans twice as many degrees of
    // longitude as of latitude.
    const auto sixty = coordinateRegionWithDistance({60, 10}, 1000, 1000);
    EXPECT_NEAR(sixty.span.longitudeDelta, 2 * sixty.span.latitudeDelta, 1e-9);

    struct Case {
        Size view;
        CoordinateRegion asked;
        CoordinateRegion fitted;
    };
    // A region is fitted by widening, never by cropping. The view of 200 by 100 is twice as wide
    // as high, so 0.01 by 0.01 becomes 0.01 of latitude by 0.02 of longitude, and the tall view
    // does the reverse. A view without a size has no aspect and leaves the region alone. In the
    // last case latitude 95 is brought back to 90, and the spans come out as 180 and 360.
    const Case cases[] = {
        {{200, 100}, {{31, 121}, {0.01, 0.01}}, {{31, 121}, {0.01, 0.02}}},
        {{100, 200}, {{31, 121}, {0.01, 0.01}}, {{31, 121}, {0.02, 0.01}}},
        {{0, 0}, {{31, 121}, {0.01, 0.03}}, {{31, 121}, {0.01, 0.03}}},
        {{100, 100}, {{95, 0}, {-200, 400}}, {{90, 0}, {180, 360}}},
    };
    for (const Case& c : cases) {
        auto map = makeView<MapView>(Rect({0, 0}, c.view));
        const auto fitted = map->regionThatFits(c.asked);
        EXPECT_NEAR(fitted.center.latitude, c.fitted.center.latitude, 1e-9);
        EXPECT_NEAR(fitted.span.latitudeDelta, c.fitted.span.latitudeDelta, 1e-9);
        EXPECT_NEAR(fitted.span.longitudeDelta, c.fitted.span.longitudeDelta, 1e-9);
        map->setRegion(c.asked, true);
        // Setting a region must store the fitted one, equal to the last digit to what the view
        // answered when asked.
        EXPECT_EQ(map->region(), fitted);
    }
}

TEST(ViewSnapshot, PaintsTheBackgroundAndThePicturesOfTheImageViews) {
    auto root = makeView<View>(Rect(0, 0, 8, 6));
    root->setBackgroundColor(Color::rgb(255, 0, 0));
    media::Bitmap ink(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) ink.setPixel(x, y, {0, 0, 255, 255});
    // The picture covers columns 4 and 5 and rows 2 and 3 of the red root, so pixel (5, 3), read
    // below, is its far corner.
    auto picture = makeView<ImageView>(Rect(4, 2, 2, 2));
    picture->setImage(Image::withBitmap(ink));
    root->addSubview(picture);
    // Hidden, and placed over the corner: if it were painted, pixel (0, 0) would be blue instead
    // of red.
    auto hidden = makeView<ImageView>(Rect(0, 0, 2, 2));
    hidden->setImage(Image::withBitmap(ink));
    hidden->setHidden(true);
    root->addSubview(hidden);
    const auto shot = snapshotImage(*root);
    ASSERT_TRUE(shot && shot->bitmap());
    EXPECT_EQ(shot->size(), (Size{8, 6}));
    EXPECT_EQ(shot->bitmap()->pixel(0, 0), (media::Rgba{255, 0, 0, 255}));
    EXPECT_EQ(shot->bitmap()->pixel(5, 3), (media::Rgba{0, 0, 255, 255}));
    // A view with no area has no picture, and the result is null rather than an empty image.
    EXPECT_EQ(snapshotImage(*makeView<View>(Rect())), nullptr);
}

TEST(PhotoAlbum, SavesAfterTheCallReturnsOrRefuses) {
    auto world = fnd::World::current();
    // The simulator's library and refusal are static and outlive a test, so the library is emptied
    // first and the refusal is lifted at the end.
    ImagePickerSimulator::setLibrary({});
    std::vector<std::optional<std::string>> heard;
    auto picture = Image::withBitmap(media::Bitmap(2, 2), "receipt");
    // The callback holds the local list by reference, so the world must be run until idle before
    // the test returns.
    writeImageToSavedPhotosAlbum(picture, [&](const std::optional<std::string>& error) { heard.push_back(error); });
    EXPECT_TRUE(heard.empty()) << "the album answers later";
    world->runUntilIdle();
    ImagePickerSimulator::setAlbumRefusal("denied");
    writeImageToSavedPhotosAlbum(picture, [&](const std::optional<std::string>& error) { heard.push_back(error); });
    world->runUntilIdle();
    // An answer without a value means the picture was saved; a refusal passes its reason on
    // unchanged.
    EXPECT_EQ(heard, (std::vector<std::optional<std::string>>{std::nullopt, std::string("denied")}));
    // The album holds the picture once, from the first call; the refused call added nothing.
    EXPECT_EQ(ImagePickerSimulator::pictures(ImagePickerSourceType::SavedPhotosAlbum), std::vector<ImagePtr>{picture});
    ImagePickerSimulator::setAlbumRefusal(std::nullopt);
}

}  // namespace
}  // namespace ui
