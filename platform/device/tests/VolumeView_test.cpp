/*
 * Checks that volume changes made while a VolumeView is in the window are recorded without the
 * indicator, and changes before or after with it.
 */
#include "platform/device/VolumeView.h"

#include <gtest/gtest.h>

#include "platform/device/SystemVolume.h"

namespace dev {
namespace {

TEST(VolumeView, SetsMadeWhileItIsInAWindowShowNoIndicator) {
    auto volume = SystemVolume::shared();
    VolumeView view({-2000, -2000, 0, 0}, 0.1, false);
    VolumeView::Slider* slider = view.subviewNamed(kVolumeSliderClassName);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(view.subviewNamed("UIButton"), nullptr);

    volume->setVolume(0.3f);
    // Added twice but removed once before the next change: adds are not counted, so one removal
    // brings the indicator back.
    view.addToFirstWindow();
    view.addToFirstWindow();
    slider->setValue(0.8f, false);
    EXPECT_FLOAT_EQ(volume->volume(), 0.3f) << "the value moves on touch-up only";
    slider->sendTouchUpInside();
    view.removeFromSuperview();
    volume->setVolume(0.4f);
    view.removeFromSuperview();

    const auto changes = volume->changes();
    // The values 0.3, 0.8 and 0.4; setValue alone recorded nothing.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_TRUE(changes[0].indicatorShown);
    EXPECT_FLOAT_EQ(changes[1].volume, 0.8f);
    EXPECT_FALSE(changes[1].indicatorShown) << "set while the view is in the window";
    EXPECT_TRUE(changes[2].indicatorShown);
    EXPECT_FALSE(view.isInFirstWindow());
}

}  // namespace
}  // namespace dev
