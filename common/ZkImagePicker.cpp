/*
 * Presents the system picker over the key window's root controller and passes a pick on to the
 * delegate. The static forms make an object and call the instance form, which registers that
 * object for the picker's callbacks. Cancelling and picking both end in close, where workDone
 * balances retainUntilDone.
 */
#include "common/ZkImagePicker.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

std::shared_ptr<ZkImagePicker> ZkImagePicker::showImagePicker(std::weak_ptr<fnd::Object> delegate,
                                                              ui::ImagePickerSourceType pickType) {
    return showImagePicker(std::move(delegate), pickType, true);
}

std::shared_ptr<ZkImagePicker> ZkImagePicker::showImagePicker(std::weak_ptr<fnd::Object> delegate,
                                                              ui::ImagePickerSourceType pickType, bool allowsEditing) {
    auto picker = fnd::make<ZkImagePicker>();
    picker->showImagePickerInstance(std::move(delegate), pickType, allowsEditing);
    return picker;
}

void ZkImagePicker::showImagePickerInstance(std::weak_ptr<fnd::Object> delegate, ui::ImagePickerSourceType pickType,
                                            bool allowsEditing) {
    delegate_ = std::move(delegate);
    auto window = ui::Application::shared()->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    // Nothing is shown without a root; the static forms still return the object, which then has no
    // retention of its own.
    if (!root) return;
    auto controller = fnd::make<ui::ImagePickerController>(pickType, allowsEditing);
    controller->setPickerDelegate(
        std::dynamic_pointer_cast<ui::ImagePickerControllerDelegate>(sharedSelf<fnd::Object>()));
    // Retained only when presentation succeeds, because workDone is reached only through the
    // callbacks of a shown picker.
    if (root->presentViewController(controller, true)) retainUntilDone();
}

void ZkImagePicker::close(ui::ImagePickerController& picker) {
    picker.dismissViewController(true);
    workDone();
}

void ZkImagePicker::imagePickerControllerDidCancel(ui::ImagePickerController& picker) { close(picker); }

void ZkImagePicker::imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                                       const ui::ImagePickerInfo& info) {
    // Keeps the object valid to the end of the method, as workDone may drop the last other
    // reference.
    auto keep = sharedSelf<ZkImagePicker>();
    if (auto delegate = std::dynamic_pointer_cast<ZkImagePickerDelegate>(delegate_.lock()))
        delegate->zKImagePicker(*this, info);
    close(picker);
}
