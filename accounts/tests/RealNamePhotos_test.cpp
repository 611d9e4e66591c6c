// The real-name status screen and the identity photo upload, driven as a person would against the back-end
// simulator: the state texts, the upload's check order, the photos as the server receives them, the reply.
#include <gtest/gtest.h>

#include "accounts/CheckRealNameController.h"
#include "accounts/UploadPhotoViewController.h"
#include "accounts/tests/AccountsWorld.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Driver.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/ProgressHUD.h"
#include "protocol/ModelUserInfo.h"

namespace {

constexpr const char* kMobileNo = "13800138000";

// Checks the mapping from flag to state without any screen. "2" and "3" disable the button and "3"
// alone shows the frame; "4" appends the remark, or nothing when there is none. Unknown and unset
// flags fall back to 未认证, and the integer 2 counts the same as the text "2".
TEST(CheckRealNameController, TheStateOfEachFlag) {
    struct Case {
        fnd::Value flag, remark;
        const char* text;
        bool disables, frame;
    } const cases[] = {
        {"2", {}, "待审核", true, false},
        {"3", {}, "已认证", true, true},
        {"4", "照片不清晰", "驳回:照片不清晰", false, false},
        {"4", {}, "驳回:", false, false},
        {"0", {}, "未认证", false, false},
        {"1", {}, "未认证", false, false},
        {"7", {}, "未认证", false, false},
        {{}, {}, "未认证", false, false},
        {int64_t(2), {}, "待审核", true, false},
    };
    // EXPECT lets the remaining rows run after a failure, and the flag's description tells which
    // row it was.
    for (const Case& c : cases) {
        const auto state = CheckRealNameController::cerStateFor(c.flag, c.remark);
        EXPECT_EQ(state.text, c.text) << c.flag.description();
        EXPECT_EQ(state.disablesNext, c.disables) << c.flag.description();
        EXPECT_EQ(state.showsFrame, c.frame) << c.flag.description();
    }
}

// Fixture for the status and upload tests. It skips the login screen: the user is added to the
// simulator and the same data is stored as the session, after which the status screen is shown as
// the root of the navigation stack.
class RealNamePhotos : public AccountsWorld {
protected:
    void SetUp() override {
        AccountsWorld::SetUp();
        sim::SimulatedUser user;
        user.mobileNo = kMobileNo;
        user.password = "pay2468";
        user.realName = "测试用户";
        user.authenFlag = "1";
        // Must come before openSession below, which opens the session for this user. Server and
        // session both start with flag "1", so a later "2" or "4" can only come from the test or a
        // reply.
        backend->addUser(user);
        ModelUserInfo::userDidLogin(fnd::Dictionary{{"mobileNo", kMobileNo},
                                                    {"realName", "测试用户"},
                                                    {"certPid", "110101199001011234"},
                                                    {"authenFlag", "1"},
                                                    {"token", backend->openSession(kMobileNo)}});
        // Two people, even without details, are what the upload later reports as contacts "2".
        dev::AddressBookSimulator::setPeople({dev::Person{}, dev::Person{}});
        show(ui::LayoutRegistry::createScreen("CheckRealNameController"));
        status = std::dynamic_pointer_cast<CheckRealNameController>(navigation->topViewController());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use status
        // without checking it.
        ASSERT_TRUE(status);
    }

    // The camera takes a picture of that size; the button of the photo is tapped and the picture chosen.
    void takePhoto(const std::string& button, int width, int height) {
        // The picture is set before the button is tapped, so it is in place when the picker opens.
        // Its size is what the upload test later compares with the photo received.
        ui::ImagePickerSimulator::setCameraPicture(ui::Image::withBitmap(media::Bitmap(width, height), "photo"));
        ASSERT_TRUE(driver.tap(button)) << driver.lastError() << driver.screenText();
        fnd::World::current()->runUntilIdle();
        ASSERT_TRUE(driver.selectRow("photo")) << driver.lastError() << driver.screenText();
        advance(1);
    }
    // The last short message shown (loading overlays aside).
    std::string message() const {
        // A later message overwrites an earlier one in the loop. The text stays empty when nothing
        // but the loading overlay is up.
        std::string text;
        for (const auto& hud : driver.overlays())
            if (hud->labelText != "发送请求中,请稍候...") text = hud->labelText;
        return text;
    }
    // Gives null when the screen on top is not the upload screen, so callers assert the result
    // before going on.
    std::shared_ptr<UploadPhotoViewController> openUpload() {
        EXPECT_TRUE(driver.tap("上传证件照片")) << driver.lastError();
        advance(1);
        return std::dynamic_pointer_cast<UploadPhotoViewController>(navigation->topViewController());
    }
    // The size of the JPEG a photo field carries, when it is one and its sign matches.
    static std::optional<std::pair<int, int>> sentPhoto(const sim::BackendRequest& request, const char* field,
                                                        const char* sign) {
        // A missing field is read as empty text, which holds no JPEG, so it ends as nullopt. The
        // sign is compared with the MD5 of the decoded bytes, not of the base64 text, and a
        // missing sign matches nothing.
        const auto bytes = fnd::text::base64Decode(request.field(field).value_or(""));
        if (!bytes || fnd::crypto::md5Hex(*bytes, true) != request.field(sign)) return std::nullopt;
        const auto picture = media::decodeJpeg(*bytes);
        if (!picture) return std::nullopt;
        return std::pair{picture->width(), picture->height()};
    }

    std::shared_ptr<CheckRealNameController> status;
    ui::Driver driver;
};

TEST_F(RealNamePhotos, TheStatusScreenShowsTheSessionUserAndItsState) {
    EXPECT_TRUE(driver.isVisible("测试用户"));
    EXPECT_TRUE(driver.isVisible("身份证"));
    EXPECT_FALSE(driver.isVisible("110101199001011234")) << "the ID number is masked";
    EXPECT_EQ(status->stateLabel->text(), "未认证");
    EXPECT_TRUE(status->nextBtn->isEnabled());
    // A state stored meanwhile shows when the screen comes back; a disabled button stays disabled.
    ModelUserInfo::setValueOfUserInfo(fnd::Value("2"), "authenFlag");
    // Called directly to stand for the screen coming back; this is the moment at which it reads
    // the stored state again.
    status->viewWillAppear(false);
    EXPECT_EQ(status->stateLabel->text(), "待审核");
    EXPECT_FALSE(status->nextBtn->isEnabled());
    ModelUserInfo::setValueOfUserInfo(fnd::Value("4"), "authenFlag");
    ModelUserInfo::setValueOfUserInfo(fnd::Value("照片不清晰"), "remark");
    status->viewWillAppear(false);
    EXPECT_EQ(status->stateLabel->text(), "驳回:照片不清晰");
    // Flag "4" does not itself disable the button, as the table test shows. It is still off from
    // the earlier "2", because a refresh can turn the button off but does not turn it on again.
    EXPECT_FALSE(status->nextBtn->isEnabled());
}

TEST_F(RealNamePhotos, TheUploadChecksThePhotosInOrderThenSendsThemAsTheyWereShrunk) {
    auto upload = openUpload();
    ASSERT_TRUE(upload) << driver.screenText();
    advance(1);  // the example screen's turn (not available yet)
    EXPECT_EQ(message(), "即将推出");
    advance(3);

    // Each step adds one photo and submits, and the message must name the next one missing: head,
    // then ID front, then ID back. The first step submits with none at all.
    struct Step {
        const char* button;  // nullptr: submit only
        int width, height;
        const char* message;
    } const steps[] = {{nullptr, 0, 0, "请选择头像"},
                       {"拍摄头像", 800, 600, "请选择身份证正面图片"},
                       {"拍摄身份证正面", 4000, 3000, "请选择身份证反面图片"}};
    for (const Step& s : steps) {
        if (s.button) takePhoto(s.button, s.width, s.height);
        ASSERT_TRUE(driver.tap("提交")) << driver.lastError();
        fnd::World::current()->runUntilIdle();
        EXPECT_EQ(message(), s.message);
        EXPECT_EQ(sent("UserIdentityPicUpload"), 0u);
        // Lets the message go, so that the next step cannot pass on an old text.
        advance(3);
    }
    takePhoto("拍摄身份证反面", 1500, 900);
    ASSERT_TRUE(driver.tap("提交")) << driver.lastError();
    ASSERT_TRUE(waitFor([&] { return sent("UserIdentityPicUpload") == 1 && driver.overlays().size() <= 1; }));
    const auto request = last("UserIdentityPicUpload");
    ASSERT_TRUE(request && request->problem.empty());
    EXPECT_EQ(request->field("mobileNo"), kMobileNo);
    EXPECT_EQ(request->field("contacts"), "2");
    EXPECT_EQ(sentPhoto(*request, "pic", "picSign"), (std::pair{800, 600}));
    // 4000x3000 is divided by 3, and the width of 1333.3 becomes 1334. The other two keep their
    // size, even 1500x900, which is wider than 1334, so width alone does not decide the shrinking.
    EXPECT_EQ(sentPhoto(*request, "pidImg", "pidImgSign"), (std::pair{1334, 1000}));
    EXPECT_EQ(sentPhoto(*request, "pidAntiImg", "pidAntiImgSign"), (std::pair{1500, 900}));
    // Success: the state the server stored is the session's, and the stack is back at its root.
    advance(0.5);
    EXPECT_EQ(message(), "上传成功");
    // Checked on both sides: the session has taken over the flag, and the server's own record has
    // moved from "1" to "2".
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("authenFlag").stringValue(), "2");
    EXPECT_EQ(backend->user(kMobileNo)->authenFlag, "2");
    EXPECT_EQ(navigation->topViewController(), status);
    status->viewWillAppear(false);
    EXPECT_EQ(status->stateLabel->text(), "待审核");
}

// The photos are taken once and submitted three times. A further request going out after a refusal
// shows that they were kept, since a missing photo would stop the upload before anything is sent.
TEST_F(RealNamePhotos, ARefusalWithANewStateStoresItAndClosesOtherwiseThePhotosStay) {
    auto upload = openUpload();
    ASSERT_TRUE(upload);
    advance(3);
    takePhoto("拍摄头像", 640, 480);
    takePhoto("拍摄身份证正面", 640, 480);
    takePhoto("拍摄身份证反面", 640, 480);
    struct Case {
        const char* flag;  // nullptr: no flag in the reply
        bool closes;
    } const cases[] = {{nullptr, false}, {"1", false}, {"4", true}};
    for (const Case& c : cases) {
        sim::BackendReply refusal = sim::BackendReply::failure("UserIdentityPicUpload", "0033", "照片校验失败");
        if (c.flag) refusal.field("authenFlag", c.flag);
        // Removes the previous round's script, so this round's refusal is the one that answers.
        backend->clearScripts();
        backend->script("UserIdentityPicUpload", sim::ScriptedReply::of(refusal));
        const size_t before = sent("UserIdentityPicUpload");
        ASSERT_TRUE(driver.tap("提交")) << driver.lastError();
        ASSERT_TRUE(waitFor([&] { return sent("UserIdentityPicUpload") > before; }));
        advance(1);
        EXPECT_EQ(message(), "照片校验失败");
        // True on both sides when the screen should stay, false on both when it should have
        // closed.
        EXPECT_EQ(navigation->topViewController() == upload, !c.closes) << (c.flag ? c.flag : "none");
        // Every round expects the same text, so the old message must be gone before the next
        // submit.
        advance(3);
    }
    EXPECT_EQ(ModelUserInfo::valueOfUserInfoDicForKey("authenFlag").stringValue(), "4");
}

// The head photo prefers the front camera and falls back to the rear one, while the ID photo uses
// the rear. With neither camera, the tap must present no picker.
TEST_F(RealNamePhotos, TheHeadPhotoUsesTheFrontCameraAndWithoutACameraNothingOpens) {
    auto upload = openUpload();
    ASSERT_TRUE(upload);
    advance(3);
    struct Case {
        bool rear, front;
        const char* button;
        std::optional<ui::ImagePickerCameraDevice> camera;  // nothing: no picker
    } const cases[] = {
        {true, true, "拍摄头像", ui::ImagePickerCameraDevice::Front},
        {true, true, "拍摄身份证正面", ui::ImagePickerCameraDevice::Rear},
        {true, false, "拍摄头像", ui::ImagePickerCameraDevice::Rear},
        {false, false, "拍摄头像", std::nullopt},
    };
    for (const Case& c : cases) {
        ui::ImagePickerSimulator::setCameras(c.rear, c.front);
        ASSERT_TRUE(driver.tap(c.button)) << driver.lastError();
        fnd::World::current()->runUntilIdle();
        auto picker = std::dynamic_pointer_cast<ui::ImagePickerController>(window->rootViewController()->presentedViewController());
        // Asserted rather than expected, because the camera is dereferenced below and must have a
        // value whenever a picker exists.
        ASSERT_EQ(bool(picker), bool(c.camera)) << c.button;
        if (!picker) continue;
        EXPECT_EQ(picker->cameraDevice(), *c.camera) << c.button;
        // Cancelling closes the picker, so the next case finds the upload screen's buttons again
        // and no picker left over from this one.
        ASSERT_TRUE(driver.tap("取消")) << driver.lastError();
        advance(1);
    }
    // Every picker was cancelled, so neither photo may have been set.
    EXPECT_FALSE(upload->headerPic);
    EXPECT_FALSE(upload->pidPic);
}

}  // namespace
