#include <gtest/gtest.h>

#include "platform/media/BitmapContext.h"

namespace {

// A picture whose pixels tell where they came from: red = x, green = y.
media::Bitmap gradient(int width, int height) {
    media::Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b.setPixel(x, y, {uint8_t(x), uint8_t(y), 0, 255});
    return b;
}

TEST(BitmapContextClip, APictureDrawnPartlyOutsideIsClippedNotSqueezed) {
    struct Case {
        media::Rect rect;
        int firstX, firstY;  // the source pixel that lands on (0, 0)
    };
    const Case kCases[] = {
        {{-2, -3, 10, 10}, 2, 3},  // larger than the context, centred at a negative offset
        {{0, 0, 10, 10}, 0, 0},
        {{-9, 0, 10, 10}, 9, 0},
    };
    for (const Case& c : kCases) {
        media::BitmapContext context(6, 4, 1);
        context.draw(gradient(10, 10), c.rect);
        EXPECT_EQ(context.pixel(0, 0), (media::Rgba{uint8_t(c.firstX), uint8_t(c.firstY), 0, 255})) << c.rect.x;
        if (c.rect.x + 10 >= 6) {
            EXPECT_EQ(context.pixel(5, 3), (media::Rgba{uint8_t(c.firstX + 5), uint8_t(c.firstY + 3), 0, 255}))
                << c.rect.x;
        } else {
            EXPECT_EQ(context.pixel(5, 3).a, 0) << "outside the drawn rectangle";
        }
    }
}

}  // namespace
