#pragma once
// "实名认证" photos: the head photo and both sides of the ID card taken with the camera, each shrunk (only when
// both sides exceed 1000 points) and sent as JPEG with its digest in "UserIdentityPicUpload".
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/foundation/Bytes.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePickerController.h"

namespace road {
struct Reply;
}

class UploadPhotoViewController : public VarnelViewController, public ui::ImagePickerControllerDelegate {
public:
    static constexpr int kHeadPhoto = 1, kFrontPhoto = 2, kBackPhoto = 3;

    UploadPhotoViewController() : VarnelViewController("UploadPhotoViewController") {}
    const char* className() const override { return "UploadPhotoViewController"; }

    static void registerClass();

    void viewDidLoad() override;
    void viewDidUnload() override;

    void addPhoto(const std::shared_ptr<fnd::Object>& sender);
    // Presents the camera from the window's root screen; nothing when the device has no camera. The head
    // photo is taken with the front camera when there is one.
    void showImagePicker(ui::ImagePickerSourceType source);
    void submitBtnTapped() { upload(); }
    // The checks in order (the business switch, the three photos, address-book access), then the request.
    void upload();
    void showExampleView();
    // The upload's reply: success goes back to the first screen; a refusal that names another real-name
    // state than "under review" stores it and goes back; an unusable reply goes back after 2 s.
    void uploaded(const road::Reply& reply);

    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                            const ui::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;

    int currentType = 0;
    std::optional<fnd::Bytes> headerPic;
    std::optional<fnd::Bytes> pidPic;
    std::optional<fnd::Bytes> pidAntPic;
    bool isFromUserDetailInfo = false;

    std::array<std::shared_ptr<ui::Button>, 3> buttons;
    std::shared_ptr<ui::Button> nextBtn;
    std::shared_ptr<ui::ImagePickerController> imagePickerController;
};
