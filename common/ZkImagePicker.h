#pragma once
// Shows the system's camera or photo-album picker and hands the chosen picture to its delegate. The picker
// object keeps itself alive from the moment it is shown until the system picker closes.
#include <memory>

#include "platform/foundation/Object.h"
#include "platform/ui/ImagePickerController.h"

class ZkImagePicker;

class ZkImagePickerDelegate {
public:
    virtual ~ZkImagePickerDelegate() = default;
    virtual void zKImagePicker(ZkImagePicker& picker, const ui::ImagePickerInfo& didSelectImageInfo) = 0;
};

class ZkImagePicker : public fnd::Object, public ui::ImagePickerControllerDelegate {
public:
    // Editing allowed.
    static std::shared_ptr<ZkImagePicker> showImagePicker(std::weak_ptr<fnd::Object> delegate,
                                                          ui::ImagePickerSourceType pickType);
    static std::shared_ptr<ZkImagePicker> showImagePicker(std::weak_ptr<fnd::Object> delegate,
                                                          ui::ImagePickerSourceType pickType, bool allowsEditing);
    // The instance form: remembers the delegate and presents the picker from the key window's root.
    void showImagePickerInstance(std::weak_ptr<fnd::Object> delegate, ui::ImagePickerSourceType pickType,
                                 bool allowsEditing);

    // An object that is no ZkImagePickerDelegate hears nothing.
    std::shared_ptr<fnd::Object> delegate() const { return delegate_.lock(); }

    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override;
    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                            const ui::ImagePickerInfo& info) override;

private:
    void close(ui::ImagePickerController& picker);

    std::weak_ptr<fnd::Object> delegate_;
};
