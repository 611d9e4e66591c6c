#pragma once
// The system's image picker: the photo library, the saved-photos album or the camera, presented modally.
// The delegate hears the chosen picture (the original and, when editing is allowed, the edited one) or the
// cancel. The pictures come from the simulated device (ImagePickerSimulator).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

namespace ui {

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };
enum class ImagePickerCameraDevice { Rear = 0, Front = 1 };

// What the picker hands back for a chosen picture.
struct ImagePickerInfo {
    ImagePtr originalImage;
    ImagePtr editedImage;  // only when editing was allowed
    std::string mediaType = "public.image";
};

class ImagePickerController;

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickerInfo&) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController&) {}
};

class ImagePickerController : public NavigationController {
public:
    ImagePickerController(ImagePickerSourceType sourceType, bool allowsEditing)
        : sourceType_(sourceType), allowsEditing_(allowsEditing) {}
    const char* className() const override { return "ImagePickerController"; }

    ImagePickerSourceType sourceType() const { return sourceType_; }
    bool allowsEditing() const { return allowsEditing_; }
    // Whether the device has the source (the camera may be missing) and which of its cameras it has.
    static bool isSourceTypeAvailable(ImagePickerSourceType source);
    static bool isCameraDeviceAvailable(ImagePickerCameraDevice device);
    // The camera that takes the picture (the rear one unless set).
    ImagePickerCameraDevice cameraDevice() const { return cameraDevice_; }
    void setCameraDevice(ImagePickerCameraDevice device) { cameraDevice_ = device; }
    void setPickerDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

protected:
    void init() override;

private:
    void chosen(size_t index);
    void cancelled();

    ImagePickerSourceType sourceType_;
    bool allowsEditing_;
    ImagePickerCameraDevice cameraDevice_ = ImagePickerCameraDevice::Rear;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::vector<ImagePtr> pictures_;
};

// The simulated device's pictures: the library (also the saved-photos album) and what the camera takes.
// Reset with each test world.
class ImagePickerSimulator {
public:
    static void setLibrary(std::vector<ImagePtr> pictures);
    static void setCameraPicture(ImagePtr picture);
    // The cameras the device has (both unless set).
    static void setCameras(bool rear, bool front);
    static bool hasCamera(ImagePickerCameraDevice device);
    static std::vector<ImagePtr> pictures(ImagePickerSourceType source);
    // The album refuses pictures written to it (no permission) with the error text; nothing lets it take them.
    static void setAlbumRefusal(std::optional<std::string> error);
};

// Writes the picture to the saved-photos album (the library's end); the completion hears, on the main
// queue after the call has returned, the album's error, or nothing when the picture was saved.
void writeImageToSavedPhotosAlbum(ImagePtr image, std::function<void(const std::optional<std::string>& error)> done);

}  // namespace ui
