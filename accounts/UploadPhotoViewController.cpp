/*
 * Collects three camera photos and sends them in one request. A photo button's tag becomes
 * currentType, which picks the camera and later decides which slot and which button receive the
 * finished picture. The three optional byte slots are the state shared between shooting and
 * uploading. Submitting checks them inside the request's fill step, and the reply either leaves
 * the screen or keeps it open for another try.
 */
#include "accounts/UploadPhotoViewController.h"

#include "app/road/Request.h"
#include "common/ImageCategories.h"
#include "common/PhotoEncoding.h"
#include "common/ZkBarButtonItem.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Registry.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "protocol/AppDelegateServices.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelTradeControl.h"
#include "protocol/ModelUserInfo.h"
#include "protocol/PyConn.h"
#include "protocol/ZkAddressBook.h"

namespace {

constexpr const char* kUpload = "UserIdentityPicUpload";

ui::ViewPtr uploadPhotoLayout(fnd::Object& owner) {
    auto* screen = dynamic_cast<UploadPhotoViewController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setBackgroundColor(ui::Color::white());
    const char* titles[] = {"拍摄头像", "拍摄身份证正面", "拍摄身份证反面"};
    // Tags run from 1 because they double as the photo constants, while the buttons array counts
    // from 0. The front of the ID card is i = 1: tag 2, buttons[1], y = 105.
    for (int i = 0; i < 3; ++i) {
        auto button = ui::makeView<ui::Button>(ui::Rect(15, 15 + 90.0 * i, 290, 80));
        button->setTitle(titles[i]);
        button->setTag(i + 1);
        root->addSubview(button);
        if (screen) {
            button->addTarget(owner.shared_from_this(), "addPhoto:", ui::ControlEventTouchUpInside);
            screen->buttons[size_t(i)] = button;
        }
    }
    auto submit = ui::makeView<ui::Button>(ui::Rect(15, 290, 290, 40));
    submit->setTitle("提交");
    root->addSubview(submit);
    if (screen) {
        submit->addTarget(owner.shared_from_this(), "submitBtnTapped:", ui::ControlEventTouchUpInside);
        screen->nextBtn = submit;
    }
    return root;
}

}  // namespace

void UploadPhotoViewController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<UploadPhotoViewController>("UploadPhotoViewController")
        .method("addPhoto:", [](UploadPhotoViewController& s, const fnd::Arguments& a) { s.addPhoto(a.empty() ? nullptr : a.at(0).handle()); })
        .method("submitBtnTapped:", [](UploadPhotoViewController& s, const fnd::Arguments&) { s.submitBtnTapped(); })
        .method("showExampleView", [](UploadPhotoViewController& s, const fnd::Arguments&) { s.showExampleView(); })
        .method("setIsFromUserDetailInfo:",
                [](UploadPhotoViewController& s, const fnd::Arguments& a) { s.isFromUserDetailInfo = a.at(0).boolValue(); });
    ui::LayoutRegistry::add("UploadPhotoViewController", uploadPhotoLayout);
}

void UploadPhotoViewController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setFor7();
    setTitle("实名认证");
    initBackTitle("back");
    auto example = fnd::make<ZkBarButtonItem>("示例", ui::BarButtonItemStyle::Bordered, sharedSelf(), "showExampleView");
    example->setTintColor(ui::Color::white());
    navigationItem()->setRightBarButtonItem(example);
    // The layout must have set nextBtn by now, since it is used here without a check.
    nextBtn->setBackgroundImage(imageWithColor(ui::Color::rgb(230, 66, 57)));
    setCornerRadius(*nextBtn, 2.0);
    // The contact count the upload sends is taken once access has been answered.
    ZkAddressBook::sharedZkAddressBook();
    // The block holds the screen weakly, so a screen destroyed within the 0.8 s is not kept alive
    // just to open the example.
    std::weak_ptr<UploadPhotoViewController> weak = weakSelf<UploadPhotoViewController>();
    fnd::DispatchQueue::main().after(fnd::fromSeconds(0.8), [weak] {
        if (auto self = weak.lock()) self->showExampleView();
    });
}

void UploadPhotoViewController::viewDidUnload() {
    // Drops the view references only; photos already taken stay in their slots.
    VarnelViewController::viewDidUnload();
    for (auto& button : buttons) button.reset();
    nextBtn.reset();
}

void UploadPhotoViewController::addPhoto(const std::shared_ptr<fnd::Object>& sender) {
    // A null sender, which the registered call passes when it has no argument, or one that is not
    // a view ends here, and currentType keeps its last value.
    auto button = std::dynamic_pointer_cast<ui::View>(sender);
    if (!button) return;
    // Set before the picker opens, because the delegate call that brings the picture does not say
    // which photo was asked for.
    currentType = button->tag();
    showImagePicker(ui::ImagePickerSourceType::Camera);
}

void UploadPhotoViewController::showImagePicker(ui::ImagePickerSourceType source) {
    if (!ui::ImagePickerController::isSourceTypeAvailable(source)) return;
    // The simulated camera hands over the picture it holds when its picker is made, so one is made per shot.
    imagePickerController = fnd::make<ui::ImagePickerController>(source, false);
    // The screen owns the picker through imagePickerController, so it hands itself over as a weak
    // reference to avoid an ownership cycle.
    imagePickerController->setPickerDelegate(weakSelf<UploadPhotoViewController>());
    const bool front = currentType == kHeadPhoto &&
                       ui::ImagePickerController::isCameraDeviceAvailable(ui::ImagePickerCameraDevice::Front);
    imagePickerController->setCameraDevice(front ? ui::ImagePickerCameraDevice::Front : ui::ImagePickerCameraDevice::Rear);
    auto window = ui::Application::shared()->keyWindow();
    auto root = window ? window->rootViewController() : nullptr;
    if (root) root->presentViewController(imagePickerController, true);
}

void UploadPhotoViewController::imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker,
                                                                                   const ui::ImagePickerInfo& info) {
    // The order must match the photo constants: currentType 3 is index 2, the back of the card,
    // and the button at the same index. The range check below is needed because currentType is 0
    // until a photo button has been tapped.
    std::optional<fnd::Bytes>* slots[] = {&headerPic, &pidPic, &pidAntPic};
    if (currentType >= kHeadPhoto && currentType <= kBackPhoto) {
        // If the picture cannot be encoded, an earlier photo and its button image stay as they
        // were. The picker closes either way.
        if (auto jpeg = encodePhoto(info.originalImage, identityPhotoSize)) {
            *slots[currentType - 1] = std::move(*jpeg);
            buttons[size_t(currentType - 1)]->setBackgroundImage(info.originalImage);
        }
    }
    picker.dismissViewController(true);
}

void UploadPhotoViewController::imagePickerControllerDidCancel(ui::ImagePickerController& picker) {
    picker.dismissViewController(true);
}

void UploadPhotoViewController::upload() {
    // The photos are asked for once the server's switch lets the upload through.
    auto fill = [this]() -> std::optional<fnd::Dictionary> {
        const std::pair<const std::optional<fnd::Bytes>*, const char*> needed[] = {
            {&headerPic, "请选择头像"}, {&pidPic, "请选择身份证正面图片"}, {&pidAntPic, "请选择身份证反面图片"}};
        // Stops at the first gap, so one message appears at a time: with the head photo taken and
        // both card sides missing, only the front side is asked for.
        for (const auto& photo : needed) {
            if (!*photo.first) {
                showInfo(photo.second);
                return std::nullopt;
            }
        }
        if (!ZkAddressBook::checkAuthorizationStatus()) return std::nullopt;
        // The loop above has established that all three optionals hold bytes, which the
        // dereferences here depend on. Each picture and its sign are made from the same stored
        // bytes.
        return fnd::Dictionary{{"contacts", std::to_string(ZkAddressBook::sharedZkAddressBook()->peopleCount())},
                               {"mobileNo", ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").stringValue()},
                               {"pidImg", photoBase64(*pidPic)},
                               {"pidAntiImg", photoBase64(*pidAntPic)},
                               {"pic", photoBase64(*headerPic)},
                               {"pidImgSign", photoSign(*pidPic)},
                               {"pidAntiImgSign", photoSign(*pidAntPic)},
                               {"picSign", photoSign(*headerPic)},
                               {"obj_loading", "发送请求中,请稍候..."}};
    };
    road::send(*this, road::Request(kUpload).fill(fill), road::OnReply([this](const road::Reply& reply) { uploaded(reply); }));
}

void UploadPhotoViewController::showExampleView() {
    // The example screen is found by its class name. If the class is not registered, or what it
    // creates is not a view controller, the pointer is null and a message is shown instead of a
    // push.
    auto example = fnd::Registry::hasClass("PhotoExampleViewController")
                       ? std::dynamic_pointer_cast<ui::ViewController>(fnd::Registry::create("PhotoExampleViewController"))
                       : nullptr;
    if (!example) {
        showErrorMsg("即将推出");
        return;
    }
    if (auto navigation = navigationController()) navigation->pushViewController(example, true);
}

void UploadPhotoViewController::uploaded(const road::Reply& reply) {
    // The tests go from the least usable reply to the most usable, and the order matters:
    // everything after this block reads the dictionary through its pointer.
    if (!reply.dictionary) {
        reply.show();
        std::weak_ptr<UploadPhotoViewController> weak = weakSelf<UploadPhotoViewController>();
        fnd::DispatchQueue::main().after(fnd::fromSeconds(2), [weak] {
            if (auto self = weak.lock()) self->goBack();
        });
        return;
    }
    if (!reply.answers()) {
        reply.show();
        return;
    }
    // Null when the reply does not carry the key, so both uses below test the pointer first.
    const fnd::Value* authenFlag = reply.dictionary->find("authenFlag");
    if (reply.passed()) {
        // Shown over the window: this screen leaves at once.
        showErrorMsg("上传成功");
        // Stored before the pop, so the screens underneath can read the new state as soon as they
        // show.
        if (authenFlag) ModelUserInfo::setValueOfUserInfo(*authenFlag, "authenFlag");
        if (auto navigation = navigationController()) navigation->popToRootViewControllerAnimated(false);
        return;
    }
    reply.show();
    // A refusal without the flag, or with "1", leaves the session and this screen as they are,
    // photos included, so the user can submit again. With another value the state is stored first
    // and then the screen closes.
    if (authenFlag && authenFlag->stringValue() != "1") {
        ModelUserInfo::setValueOfUserInfo(*authenFlag, "authenFlag");
        goBack();
    }
}
