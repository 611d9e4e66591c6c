/*
 * Opens the image picker on a screen, chooses or cancels through the UI driver, and checks what
 * reaches the delegate and how long the picker object lives. The pictures come from a simulated
 * library that is filled before each test. Opening and closing go through the run loop, so the
 * tests let it run until idle after each step before they look at the screen.
 */
#include "common/ZkImagePicker.h"

#include <gtest/gtest.h>

#include "platform/foundation/testing/TestWorld.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace {

// Serves as both the presenting screen and the delegate, and keeps each delivery so that the tests
// can count them.
struct PhotoScreen : ui::ViewController, ZkImagePickerDelegate {
    std::vector<ui::ImagePickerInfo> picked;
    void zKImagePicker(ZkImagePicker&, const ui::ImagePickerInfo& info) override { picked.push_back(info); }
};

class ImagePicking : public ::testing::Test {
protected:
    void SetUp() override {
        // The names double as the row titles that the driver selects, and one picture is wide
        // while the other is tall.
        ui::ImagePickerSimulator::setLibrary(
            {ui::Image::make("IMG_0001", {640, 480}), ui::Image::make("IMG_0002", {480, 640})});
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
    }
    // Null when nothing is presented, and also when the presented controller is not an image
    // picker.
    std::shared_ptr<ui::ImagePickerController> shownPicker() const {
        return std::dynamic_pointer_cast<ui::ImagePickerController>(screen->presentedViewController());
    }
    std::shared_ptr<ui::Window> window = fnd::make<ui::Window>();
    std::shared_ptr<PhotoScreen> screen = fnd::make<PhotoScreen>();
    ui::Driver driver;
};

TEST_F(ImagePicking, ThePickerOpensWithEditingAllowedAndHandsOverTheChosenPicture) {
    // Held weakly, so the test does not keep the object alive itself and the two expiry checks
    // show its real lifetime.
    std::weak_ptr<ZkImagePicker> weakPicker =
        ZkImagePicker::showImagePicker(screen, ui::ImagePickerSourceType::PhotoLibrary);
    fnd::testing::world().runUntilIdle();
    auto shown = shownPicker();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->allowsEditing());
    EXPECT_EQ(shown->sourceType(), ui::ImagePickerSourceType::PhotoLibrary);
    EXPECT_FALSE(weakPicker.expired()) << "the picker object lives while its picker is up";

    ASSERT_TRUE(driver.selectRow("IMG_0001")) << driver.lastError();
    fnd::testing::world().runUntilIdle();
    ASSERT_EQ(screen->picked.size(), 1u);
    EXPECT_EQ(screen->picked[0].originalImage->name(), "IMG_0001");
    ASSERT_TRUE(screen->picked[0].editedImage);
    // The edited picture is a square on the shorter side: 640 x 480 becomes 480 x 480, while the
    // original is handed over beside it.
    EXPECT_EQ(screen->picked[0].editedImage->size(), (ui::Size{480, 480}));
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(weakPicker.expired()) << "and lets itself go when it closes";
}

TEST_F(ImagePicking, CancelAndADelegateWithoutTheCallDeliverNothing) {
    // The last argument turns editing off; left out, as in the test above, it is on.
    std::weak_ptr<ZkImagePicker> weakPicker =
        ZkImagePicker::showImagePicker(screen, ui::ImagePickerSourceType::SavedPhotosAlbum, false);
    fnd::testing::world().runUntilIdle();
    ASSERT_TRUE(shownPicker());
    EXPECT_FALSE(shownPicker()->allowsEditing());
    ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
    fnd::testing::world().runUntilIdle();
    EXPECT_FALSE(screen->presentedViewController());
    EXPECT_TRUE(weakPicker.expired());

    // A plain object has no delegate method to call. The picker must still open, accept a choice
    // and close.
    auto stranger = fnd::make<fnd::Object>();
    ZkImagePicker::showImagePicker(stranger, ui::ImagePickerSourceType::PhotoLibrary);
    fnd::testing::world().runUntilIdle();
    ASSERT_TRUE(driver.selectRow("IMG_0002")) << driver.lastError();
    fnd::testing::world().runUntilIdle();
    EXPECT_FALSE(screen->presentedViewController()) << "the picker closes all the same";
    // Covers both halves of the test: neither the cancel nor the choice made for the other object
    // reached this screen.
    EXPECT_TRUE(screen->picked.empty());
}

}  // namespace
