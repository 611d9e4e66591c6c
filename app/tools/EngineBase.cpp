/*
 * Forwards alerts and thumbnails to their helpers, and shrinks picture data only when it exceeds a
 * limit.
 */
#include "app/tools/EngineBase.h"

#include "app/tools/ImageCategories.h"
#include "app/tools/MsgHelp.h"

void EngineBase::showAlert(const std::string& message) { MsgHelp::alertTitle("提示", message); }

fnd::Bytes EngineBase::fitImage(const fnd::Bytes& data, double maxData) {
    // The limit is inclusive, and data within it returns undecoded.
    if (double(data.size()) <= maxData) return data;
    const ui::ImagePtr image = ui::Image::withData(data);
    // Data that does not decode as an image gives empty bytes.
    return image ? fitImageMaxData(*image, maxData) : fnd::Bytes();
}

ui::ImagePtr EngineBase::thumbnailWithImage(const ui::ImagePtr& image, ui::Size size) {
    return thumbImage(image, size);
}
