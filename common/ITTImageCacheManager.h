#pragma once
// A two-level cache of pictures keyed by their web address: in memory without a limit, and as PNG files in
// the Documents folder named by the address's key (the address percent-escaped down to letters, digits,
// "-", "." and "_", so that it is usable as a file name).
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Object.h"
#include "platform/ui/Image.h"

class ITTImageCacheManager : public fnd::Object {
public:
    static std::shared_ptr<ITTImageCacheManager> sharedManager();

    // A new, empty memory cache.
    void restore();
    // Forgets the pictures in memory; the files stay.
    void clearMemoryCache();

    // The key of an address; empty when the address is not valid UTF-8.
    static std::string encodeURL(std::string_view url);
    static std::string getKeyFromUrl(std::string_view url) { return encodeURL(url); }
    // The file of a key in Documents; nothing for a key that names no file of its own ("", ".", "..", or
    // one holding a slash).
    static std::optional<std::string> getPathByFileName(std::string_view key);

    void saveToMemory(const ui::ImagePtr& image, const std::string& key);
    ui::ImagePtr getImageFromMemoryCache(const std::string& key) const;
    bool isImageInMemoryCache(const std::string& key) const { return getImageFromMemoryCache(key) != nullptr; }
    bool isImageInMemoryCacheWithUrl(std::string_view url) const { return isImageInMemoryCache(encodeURL(url)); }

    // Writes the picture's PNG to the key's file atomically and keeps it in memory.
    void saveImageWithUrl(const ui::ImagePtr& image, std::string_view url) { saveImageWithKey(image, encodeURL(url)); }
    void saveImageWithKey(const ui::ImagePtr& image, const std::string& key);
    // From memory, else from the key's file (then kept in memory); nullptr when neither has it.
    ui::ImagePtr getImageFromCacheWithUrl(std::string_view url) { return getImageFromCacheWithKey(encodeURL(url)); }
    ui::ImagePtr getImageFromCacheWithKey(const std::string& key);

private:
    mutable std::mutex m_;
    std::map<std::string, ui::ImagePtr, std::less<>> memoryCache_;
};
