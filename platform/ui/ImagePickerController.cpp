/*
 * Simulates the photo library, album and cameras, and runs a picker over them. The simulator's
 * setters fill one shared, mutex-guarded store, which init() reads once to build a list of picture
 * names. A tapped row or a cancel comes back through the list's callbacks and goes on to the
 * delegate; nothing here dismisses the picker. Saving to the album appends to the same library
 * that later pickers show.
 */
#include "platform/ui/ImagePickerController.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Shared.h"
#include "platform/ui/SystemPickerList.h"

namespace ui {

namespace {

// Every access to the other fields holds m, which is not recursive: a function holding it must not
// call another that locks it.
struct Pictures {
    std::mutex m;
    std::vector<ImagePtr> library;
    ImagePtr camera;
    bool rear = true;
    bool front = true;
    std::optional<std::string> albumRefusal;
};

std::shared_ptr<Pictures> store() { return fnd::Shared<Pictures>::instance(); }

// The square the editor crops to, centred in the picture.
ImagePtr edited(const ImagePtr& original) {
    // A 300 by 200 picture gives a 200 by 200 result. It has only a name and a size, so its
    // bitmap() is null.
    const Size size = original->size();
    const double side = std::min(size.width, size.height);
    return Image::make(original->name() + "-edited", Size{side, side});
}

}  // namespace

void ImagePickerSimulator::setLibrary(std::vector<ImagePtr> list) {
    auto p = store();
    std::lock_guard lock(p->m);
    p->library = std::move(list);
}

void ImagePickerSimulator::setCameraPicture(ImagePtr picture) {
    auto p = store();
    std::lock_guard lock(p->m);
    p->camera = std::move(picture);
}

void ImagePickerSimulator::setCameras(bool rear, bool front) {
    auto p = store();
    std::lock_guard lock(p->m);
    p->rear = rear;
    p->front = front;
}

bool ImagePickerSimulator::hasCamera(ImagePickerCameraDevice device) {
    auto p = store();
    std::lock_guard lock(p->m);
    return device == ImagePickerCameraDevice::Front ? p->front : p->rear;
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType source) {
    if (source != ImagePickerSourceType::Camera) return true;
    // Each call takes and releases the lock by itself, so no lock may be held here.
    return ImagePickerSimulator::hasCamera(ImagePickerCameraDevice::Rear) ||
           ImagePickerSimulator::hasCamera(ImagePickerCameraDevice::Front);
}

bool ImagePickerController::isCameraDeviceAvailable(ImagePickerCameraDevice device) {
    return ImagePickerSimulator::hasCamera(device);
}

std::vector<ImagePtr> ImagePickerSimulator::pictures(ImagePickerSourceType source) {
    auto p = store();
    std::lock_guard lock(p->m);
    // The photo library and the saved-photos album share one list, returned as a copy that later
    // changes don't touch.
    if (source != ImagePickerSourceType::Camera) return p->library;
    return p->camera ? std::vector<ImagePtr>{p->camera} : std::vector<ImagePtr>{};
}

void ImagePickerSimulator::setAlbumRefusal(std::optional<std::string> error) {
    auto p = store();
    std::lock_guard lock(p->m);
    // An empty optional lets the album accept pictures again.
    p->albumRefusal = std::move(error);
}

void writeImageToSavedPhotosAlbum(ImagePtr image, std::function<void(const std::optional<std::string>& error)> done) {
    std::optional<std::string> error;
    {
        // The inner scope releases the lock before the completion is queued.
        auto p = store();
        std::lock_guard lock(p->m);
        // A null picture is reported ahead of any refusal, and neither case changes the library.
        if (!image) error = "no picture";
        else if (p->albumRefusal) error = p->albumRefusal;
        else p->library.push_back(std::move(image));
    }
    if (!done) return;
    fnd::DispatchQueue::main().async([done = std::move(done), error] { done(error); });
}

void ImagePickerController::init() {
    NavigationController::init();
    // Row numbers index this snapshot, so a library changed while the picker is open can't shift
    // the choice.
    pictures_ = ImagePickerSimulator::pictures(sourceType_);
    std::vector<std::string> rows;
    // One row per picture in the same order; entries must not be null.
    for (const auto& picture : pictures_) rows.push_back(picture->name());
    const char* title = sourceType_ == ImagePickerSourceType::Camera ? "拍照"
                        : sourceType_ == ImagePickerSourceType::SavedPhotosAlbum ? "相机胶卷"
                                                                                   : "照片";
    // The controller is given the list and the list holds these callbacks, so a strong pointer
    // would keep both alive in a cycle.
    std::weak_ptr<ImagePickerController> self = weakSelf<ImagePickerController>();
    auto list = fnd::make<SystemPickerList>(
        title, std::move(rows),
        [self](size_t index) {
            if (auto picker = self.lock()) picker->chosen(index);
        },
        [self] {
            if (auto picker = self.lock()) picker->cancelled();
        });
    setViewControllers({list}, false);
}

void ImagePickerController::chosen(size_t index) {
    // Ignores a row with no picture, such as any index when the list is empty.
    if (index >= pictures_.size()) return;
    ImagePickerInfo info;
    info.originalImage = pictures_[index];
    if (allowsEditing_) info.editedImage = edited(info.originalImage);
    // Keeps the picker alive through the call, as the delegate may release its last owner while
    // still using the reference.
    auto keep = sharedSelf<ImagePickerController>();
    if (auto delegate = delegate_.lock()) delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

void ImagePickerController::cancelled() {
    // Held for the same reason as in chosen(); with the delegate gone, a cancel does nothing.
    auto keep = sharedSelf<ImagePickerController>();
    if (auto delegate = delegate_.lock()) delegate->imagePickerControllerDidCancel(*this);
}

}  // namespace ui
