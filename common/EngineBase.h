#pragma once
// What the sharing engines have in common: picture data fitted under a size, thumbnails drawn to a size,
// and the one-button notice.
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

class EngineBase {
public:
    // An alert titled "提示" with the message and the button "知道了".
    static void showAlert(const std::string& message);
    // The data unchanged when within the limit; otherwise its picture redrawn at 320 × 240 (when larger) at
    // JPEG quality 0.1 until it fits or a pass no longer shrinks it. No data when the data is no picture.
    static fnd::Bytes fitImage(const fnd::Bytes& data, double maxData);
    // The image drawn into exactly that size at scale 1 (aspect not kept); nullptr for no image.
    static ui::ImagePtr thumbnailWithImage(const ui::ImagePtr& image, ui::Size size);
};
