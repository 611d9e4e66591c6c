/*
 * Checks a picture cache with two levels, memory and PNG files under Documents. An address is
 * escaped into a key, the key names the file, and a lookup falls back to that file when memory has
 * been cleared. Keys that could name a directory or a place outside the folder are refused at both
 * saving and reading.
 */
#include "common/ITTImageCacheManager.h"

#include <gtest/gtest.h>

#include "platform/foundation/Sandbox.h"
#include "platform/media/ImageCodec.h"

namespace {

// The red value makes pictures distinguishable, and the whole picture is opaque, so its pixels
// survive the trip through PNG unchanged.
ui::ImagePtr tintedPicture(uint8_t red) {
    media::Bitmap b(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) b.setPixel(x, y, {red, 10, 20, 255});
    return ui::Image::withBitmap(std::move(b));
}

TEST(ITTImageCacheManager, KeysEscapeEveryReservedCharacterSoEachAddressHasItsOwnFile) {
    struct Case {
        const char* url;
        const char* key;
    };
    // Letters, digits, "-", "_" and "." stay as they are. Other bytes are escaped one by one, so a
    // Chinese character takes three escapes, "图" becoming %E5%9B%BE. Input that is not valid UTF-8
    // gives an empty key.
    const Case kCases[] = {
        {"http://img.example.com/a/b.png?x=1&y=2", "http%3A%2F%2Fimg.example.com%2Fa%2Fb.png%3Fx%3D1%26y%3D2"},
        {"a:/?#[]@!$ '()*+,;=\"<>%{}|\\^~`", "a%3A%2F%3F%23%5B%5D%40%21%24%20%27%28%29%2A%2B%2C%3B%3D%22%3C%3E%25%7B%7D%7C%5C%5E%7E%60"},
        {"图片-1_2.png", "%E5%9B%BE%E7%89%87-1_2.png"},
        {"\xff", ""},
    };
    for (const Case& c : kCases) EXPECT_EQ(ITTImageCacheManager::getKeyFromUrl(c.url), c.key) << c.url;

    // Two addresses one reserved character apart: two keys, two files.
    auto cache = ITTImageCacheManager::sharedManager();
    cache->saveImageWithUrl(tintedPicture(1), "http://img.example.com/p?id=1");
    cache->saveImageWithUrl(tintedPicture(2), "http://img.example.com/p#id=1");
    const auto first = ITTImageCacheManager::getPathByFileName(ITTImageCacheManager::encodeURL("http://img.example.com/p?id=1"));
    const auto second = ITTImageCacheManager::getPathByFileName(ITTImageCacheManager::encodeURL("http://img.example.com/p#id=1"));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(fnd::Sandbox::readFile(*first));
    EXPECT_TRUE(fnd::Sandbox::readFile(*second));
}

TEST(ITTImageCacheManager, PicturesComeBackFromTheirPngFileOnceMemoryIsCleared) {
    auto cache = ITTImageCacheManager::sharedManager();
    const std::string url = "https://img.example.com/ad/1.jpg";
    EXPECT_FALSE(cache->getImageFromCacheWithUrl(url));
    auto image = tintedPicture(200);
    cache->saveImageWithUrl(image, url);
    EXPECT_TRUE(cache->isImageInMemoryCacheWithUrl(url));
    // The same object comes back while it is in memory, not a decoded copy.
    EXPECT_EQ(cache->getImageFromCacheWithUrl(url), image);

    cache->clearMemoryCache();
    EXPECT_FALSE(cache->isImageInMemoryCacheWithUrl(url));
    auto read = cache->getImageFromCacheWithUrl(url);
    ASSERT_TRUE(read);
    // After clearing, the picture is a new object read from the file, so the pixels are compared
    // and not the pointers.
    EXPECT_EQ(*read->bitmap(), *image->bitmap());
    EXPECT_TRUE(cache->isImageInMemoryCacheWithUrl(url)) << "a picture read from its file is kept in memory";
    const auto path = ITTImageCacheManager::getPathByFileName(ITTImageCacheManager::encodeURL(url));
    // The address ends in .jpg, yet the file holds PNG: the format does not follow the name.
    EXPECT_EQ(media::sniffFormat(*fnd::Sandbox::readFile(*path)), media::ImageFormat::Png);
    EXPECT_EQ(*path, fnd::Sandbox::home() + "/Documents/" + ITTImageCacheManager::encodeURL(url));
}

TEST(ITTImageCacheManager, KeysThatNameNoFileOfTheirOwnAreRefused) {
    auto cache = ITTImageCacheManager::sharedManager();
    // These would name the folder itself, its parent, a sibling or a nested path. Saving under
    // them must quietly do nothing, in memory too, since the lookup that follows finds no picture.
    const char* kKeys[] = {"", ".", "..", "../Library", "a/b"};
    for (const char* key : kKeys) {
        EXPECT_FALSE(ITTImageCacheManager::getPathByFileName(key)) << key;
        cache->saveImageWithKey(tintedPicture(3), key);
        EXPECT_FALSE(cache->getImageFromCacheWithKey(key)) << key;
    }
    EXPECT_FALSE(fnd::Sandbox::readFile(fnd::Sandbox::home() + "/Library"));
    // A null picture is ignored even under a valid key, so no entry is left behind.
    cache->saveImageWithKey(nullptr, "nothing");
    EXPECT_FALSE(cache->getImageFromCacheWithKey("nothing"));
}

}  // namespace
