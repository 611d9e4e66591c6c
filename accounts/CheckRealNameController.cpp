/*
 * Shows the session user's name, masked certificate number and verification state, and leads on to
 * the photo upload. viewDidLoad fills in the name and number once, while viewWillAppear reads the
 * state again each time, so a change made while another screen lay on top shows on return.
 * cerStateFor only maps a flag and remark to a text and two switches; getCerTypeString applies the
 * switches to the views.
 */
#include "accounts/CheckRealNameController.h"

#include "platform/foundation/Registry.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationController.h"
#include "protocol/GlobalInfo.h"
#include "protocol/ModelUserInfo.h"

namespace {

ui::ViewPtr checkRealNameLayout(fnd::Object& owner) {
    auto* screen = dynamic_cast<CheckRealNameController*>(&owner);
    auto root = ui::makeView<ui::View>(ui::Rect(0, 0, 320, 416));
    root->setBackgroundColor(ui::Color::white());
    auto frame = ui::makeView<ui::ImageView>(ui::Rect(10, 10, 300, 170));
    root->addSubview(frame);
    double y = 20;
    // Captures y by reference, so each call moves the next row down 38 points: the four rows start
    // at 20, 58, 96 and 134. The last ends at 164, inside the frame picture, which reaches down to
    // 180.
    auto row = [&](const char* caption) {
        auto title = ui::makeView<ui::Label>(ui::Rect(20, y, 90, 30));
        title->setText(caption);
        root->addSubview(title);
        auto value = ui::makeView<ui::Label>(ui::Rect(110, y, 190, 30));
        root->addSubview(value);
        y += 38;
        return value;
    };
    auto nameValue = row("姓名：");
    auto numberValue = row("证件号码：");
    auto typeValue = row("证件类型：");
    auto stateValue = row("认证状态：");
    auto next = ui::makeView<ui::Button>(ui::Rect(15, 200, 290, 40));
    next->setTitle("上传证件照片");
    root->addSubview(next);
    // Lies over the right end of the button and is centred on its height: 12 points are left above
    // and below the 16-point arrow in the 40-point button.
    auto arrow = ui::makeView<ui::ImageView>(ui::Rect(280, 212, 16, 16));
    root->addSubview(arrow);
    if (screen) {
        // The action is found by name, so it has to match the method name in registerClass, colon
        // included.
        next->addTarget(owner.shared_from_this(), "next:", ui::ControlEventTouchUpInside);
        screen->startBgView = frame;
        screen->nameLabel = nameValue;
        screen->carNoLabel = numberValue;
        screen->userCardTypeLabel = typeValue;
        screen->stateLabel = stateValue;
        screen->nextBtn = next;
        screen->nextArrow = arrow;
    }
    return root;
}

}  // namespace

void CheckRealNameController::registerClass() {
    VarnelViewController::registerClass();
    fnd::Registry::define<CheckRealNameController>("CheckRealNameController")
        .method("next:", [](CheckRealNameController& s, const fnd::Arguments&) { s.next(); })
        .method("setName:", [](CheckRealNameController& s, const fnd::Arguments& a) { s.name = a.at(0).stringValue(); })
        .method("setCardNO:", [](CheckRealNameController& s, const fnd::Arguments& a) { s.cardNO = a.at(0).stringValue(); });
    ui::LayoutRegistry::add("CheckRealNameController", checkRealNameLayout);
}

// Flag 3, for example, gives the text "已认证", turns the button off and shows the frame. Flags
// without a case of their own, such as 0 or 1, count as not verified and leave the button alone.
CheckRealNameController::CerState CheckRealNameController::cerStateFor(const fnd::Value& authenFlag,
                                                                      const fnd::Value& remark) {
    switch (authenFlag.intValue()) {
        case 2:
            return {"待审核", true, false};
        case 3:
            return {"已认证", true, true};
        case 4:
            // A nil remark leaves just the "驳回:" prefix. The button is not turned off, so a
            // rejected user can send photos again.
            return {"驳回:" + (remark.isNil() ? std::string() : remark.stringValue()), false, false};
        default:
            return {"未认证", false, false};
    }
}

void CheckRealNameController::viewDidLoad() {
    VarnelViewController::viewDidLoad();
    setTitle("实名认证");
    initBackTitle("back");
    nameLabel->setText(ModelUserInfo::valueOfUserInfoDicForKey("realName").stringValue());
    carNoLabel->setText(GlobalInfo::mosaic(ModelUserInfo::valueOfUserInfoDicForKey("certPid").stringValue()));
    userCardTypeLabel->setText("身份证");
    setFor7();
}

void CheckRealNameController::viewWillAppear(bool animated) {
    VarnelViewController::viewWillAppear(animated);
    stateLabel->setText(getCerTypeString());
}

void CheckRealNameController::viewDidUnload() {
    VarnelViewController::viewDidUnload();
    nameLabel.reset();
    carNoLabel.reset();
    userCardTypeLabel.reset();
    stateLabel.reset();
    startBgView.reset();
    nextBtn.reset();
    nextArrow.reset();
}

// Reads the flag and the remark from the user information at each call. It also changes the button
// and the frame, so it can run only once the layout has supplied both.
std::string CheckRealNameController::getCerTypeString() {
    const CerState state = cerStateFor(ModelUserInfo::valueOfUserInfoDicForKey("authenFlag"),
                                       ModelUserInfo::valueOfUserInfoDicForKey("remark"));
    if (state.disablesNext) nextBtn->setEnabled(false);
    if (state.showsFrame) startBgView->setImage(ui::Image::named("frame"));
    return state.text;
}

// Does nothing when the screen is in no navigation controller or the upload screen cannot be
// created.
void CheckRealNameController::next() {
    auto upload = ui::LayoutRegistry::createScreen("UploadPhotoViewController");
    if (auto navigation = navigationController(); navigation && upload) navigation->pushViewController(upload, true);
}
