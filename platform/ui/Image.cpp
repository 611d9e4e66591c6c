#include "platform/ui/Image.h"

#include <fstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceInfo.h"

namespace ui {

namespace {
// Width and height from a PNG's IHDR chunk; nothing for a file that is not a PNG.
bool pngSize(const std::string& path, uint32_t& w, uint32_t& h) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[24];
    if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (int i = 0; i < 8; ++i)
        if (head[i] != sig[i]) return false;
    auto be = [&](int at) { return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3]; };
    w = be(16);
    h = be(20);
    return true;
}

double scaleOfPath(const std::string& path) {
    if (path.find("@3x.") != std::string::npos) return 3;
    if (path.find("@2x.") != std::string::npos) return 2;
    return 1;
}
}  // namespace

std::shared_ptr<Image> Image::named(const std::string& name) {
    if (name.empty()) return nullptr;
    auto path = fnd::Bundle::imagePath(name);
    if (!path) return nullptr;
    auto image = std::make_shared<Image>();
    image->name_ = name;
    uint32_t w = 0, h = 0;
    if (pngSize(*path, w, h)) {
        double scale = scaleOfPath(*path);
        image->size_ = {w / scale, h / scale};
    }
    return image;
}

std::shared_ptr<Image> Image::make(std::string name, Size size) {
    auto image = std::make_shared<Image>();
    image->name_ = std::move(name);
    image->size_ = size;
    return image;
}

std::shared_ptr<Image> Image::stretchable(double leftCapWidth, double topCapHeight) const {
    auto copy = std::make_shared<Image>(*this);
    copy->leftCap_ = leftCapWidth;
    copy->topCap_ = topCapHeight;
    return copy;
}

}  // namespace ui
