#pragma once
// An image of the application bundle, known by name. Only what layout needs is kept: the name, the size in
// points (read from the PNG header of the variant for the screen scale) and the stretch caps.
#include <memory>
#include <string>

#include "platform/ui/Geometry.h"

namespace ui {

class Image {
public:
    // The bundle image of that name (".png" optional), or nullptr when the bundle has none.
    static std::shared_ptr<Image> named(const std::string& name);
    // An image that is only a name and a size (for images made in code).
    static std::shared_ptr<Image> make(std::string name, Size size);

    const std::string& name() const { return name_; }
    Size size() const { return size_; }
    double leftCapWidth() const { return leftCap_; }
    double topCapHeight() const { return topCap_; }
    // A copy that stretches its middle, keeping the caps.
    std::shared_ptr<Image> stretchable(double leftCapWidth, double topCapHeight) const;

private:
    std::string name_;
    Size size_;
    double leftCap_ = 0, topCap_ = 0;
};

using ImagePtr = std::shared_ptr<Image>;

}  // namespace ui
