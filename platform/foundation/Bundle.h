#pragma once
// The application bundle: a directory of resources (resources/ in the application, a fixture directory in
// tests), its Info.plist values, resource lookup by name and type, and image lookup by screen scale.
// Resources are found at the root or in any folder below it (the first match in name order), as the
// platform's bundle flattens its resources.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

namespace fnd {

class Bundle {
public:
    static void setRoot(std::string directory);
    static std::string root();

    // The file of a resource: "name.type" (or "name" when the type is empty). Names are relative to the
    // bundle; a name that leaves it ("..", absolute paths) finds nothing.
    static std::optional<std::string> pathForResource(std::string_view name, std::string_view type);
    static std::optional<Bytes> dataForResource(std::string_view name, std::string_view type);

    // The PNG of an image name in the variant for the screen scale, trying the others when it is missing:
    // on scale 1 "name", "name@2x", "name@3x"; on scale 2 "name@2x", "name@3x", "name"; otherwise "name@3x",
    // "name@2x", "name". A trailing ".png" in the name is ignored.
    static std::optional<std::string> imagePath(std::string_view name);

    // The Info.plist of the bundle root (an empty dictionary when it is missing or unreadable).
    static Value infoDictionary();
    static Value infoValue(std::string_view key);
    // CFBundleIdentifier, or "app" when there is none.
    static std::string identifier();

    // Back to the default root (the application's resources) with caches dropped.
    static void reset();
};

}  // namespace fnd
