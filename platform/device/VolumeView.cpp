/*
 * Connects an off-screen view and its slider to the shared system volume. Moving the slider only
 * stores a value; the touch event applies it. The destructor removes the view, so its installation
 * does not outlive it.
 */
#include "platform/device/VolumeView.h"

#include "platform/device/SystemVolume.h"

namespace dev {

void VolumeView::Slider::setValue(float value, bool) { value_.store(value); }

void VolumeView::Slider::sendTouchUpInside() { volume_->setVolume(value_.load()); }

VolumeView::VolumeView(Frame frame, double alpha, bool userInteractionEnabled)
    : frame_(frame), alpha_(alpha), userInteractionEnabled_(userInteractionEnabled), volume_(SystemVolume::shared()) {
    slider_.volume_ = volume_;
}

VolumeView::~VolumeView() { removeFromSuperview(); }

void VolumeView::addToFirstWindow() {
    // The exchange lets one caller win, so repeated or concurrent adds count once.
    if (!inWindow_.exchange(true)) volume_->volumeViewInstalled(true);
}

void VolumeView::removeFromSuperview() {
    if (inWindow_.exchange(false)) volume_->volumeViewInstalled(false);
}

VolumeView::Slider* VolumeView::subviewNamed(const std::string& className) {
    return className == kVolumeSliderClassName ? &slider_ : nullptr;
}

}  // namespace dev
