/*
 * Caches images in memory and as PNG files in the documents folder, both under the same key. A
 * lookup tries memory first, then the file, and keeps a decoded file in memory for next time. The
 * mutex guards only the map and is not held during file access or decoding. Clearing affects
 * memory alone, so saved files can still be loaded.
 */
#include "common/ITTImageCacheManager.h"

#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Shared.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"

namespace {
// Every character an address may hold is escaped except these.
constexpr std::string_view kKeptInKeys = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._";
}  // namespace

std::shared_ptr<ITTImageCacheManager> ITTImageCacheManager::sharedManager() {
    return fnd::Shared<ITTImageCacheManager>::instance();
}

void ITTImageCacheManager::restore() {
    std::lock_guard lock(m_);
    memoryCache_.clear();
}

void ITTImageCacheManager::clearMemoryCache() { restore(); }

std::string ITTImageCacheManager::encodeURL(std::string_view url) {
    // Text that is not valid UTF-8 gives an empty key, which getPathByFileName then refuses.
    if (!fnd::text::isValidUtf8(url)) return {};
    // Slashes are escaped, so "a/b" becomes "a%2Fb" and is a single file name. Dots are kept,
    // which is why "." and ".." need their own test in getPathByFileName.
    return fnd::text::percentEncode(url, kKeptInKeys);
}

std::optional<std::string> ITTImageCacheManager::getPathByFileName(std::string_view key) {
    // Such keys would name the folder itself, its parent or another folder, not a file of the cache.
    if (key.empty() || key == "." || key == ".." || key.find('/') != std::string_view::npos ||
        key.find('\0') != std::string_view::npos)
        return std::nullopt;
    return fnd::Sandbox::documents() + "/" + std::string(key);
}

void ITTImageCacheManager::saveToMemory(const ui::ImagePtr& image, const std::string& key) {
    if (!image) return;
    std::lock_guard lock(m_);
    memoryCache_[key] = image;
}

ui::ImagePtr ITTImageCacheManager::getImageFromMemoryCache(const std::string& key) const {
    std::lock_guard lock(m_);
    auto it = memoryCache_.find(key);
    return it == memoryCache_.end() ? nullptr : it->second;
}

void ITTImageCacheManager::saveImageWithKey(const ui::ImagePtr& image, const std::string& key) {
    const auto path = getPathByFileName(key);
    auto bitmap = image ? image->bitmap() : nullptr;
    // With an unusable key or no bitmap nothing is stored at all, not even in memory.
    if (!path || !bitmap) return;
    fnd::Sandbox::writeFile(*path, media::encodePng(*bitmap));
    saveToMemory(image, key);
}

ui::ImagePtr ITTImageCacheManager::getImageFromCacheWithKey(const std::string& key) {
    if (auto image = getImageFromMemoryCache(key)) return image;
    const auto path = getPathByFileName(key);
    if (!path) return nullptr;
    const auto data = fnd::Sandbox::readFile(*path);
    ui::ImagePtr image = data ? ui::Image::withData(*data) : nullptr;
    // A failed load passes null, which saveToMemory ignores, so the next request tries the file
    // again.
    saveToMemory(image, key);
    return image;
}
