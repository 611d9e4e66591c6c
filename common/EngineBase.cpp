/*
 * Thin forwarding to the shared alert and image helpers: it keeps no state and passes its
 * arguments on unchanged.
 */
#include "common/EngineBase.h"

#include "common/ImageCategories.h"
#include "common/MsgHelp.h"

void EngineBase::showAlert(const std::string& message) { MsgHelp::alertTitle("提示", message); }

fnd::Bytes EngineBase::fitImage(const fnd::Bytes& data, double maxData) {
    return fitDataMaxData(data, maxData);
}

ui::ImagePtr EngineBase::thumbnailWithImage(const ui::ImagePtr& image, ui::Size size) {
    return thumbImage(image, size);
}
