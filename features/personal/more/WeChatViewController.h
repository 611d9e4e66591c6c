#pragma once
// The official account's page: how to follow the account, its id (copied to the pasteboard) and its QR
// picture (saved to the photo album after a confirming sheet).
#include <memory>
#include <optional>
#include <string>

#include "app/VarnelViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"

class WeChatViewController : public VarnelViewController, public ui::ActionSheetDelegate {
public:
    static constexpr const char* kInstructions =
        "方法一：\n微信-通讯录-添加朋友-公众号，输入微信公众号到搜索框，关注即可。\n\n方法二：\n"
        "保存二维码至相册，进入微信-扫一扫功能，选择相册中该图片，识别二维码后关注即可。";
    static constexpr const char* kCopied = "公众号复制成功";
    static constexpr const char* kSaved = "保存图片成功";
    static constexpr const char* kSaveFailed = "保存图片失败";

    const char* className() const override { return "WeChatViewController"; }
    // The class with its actions, and its layout.
    static void registerClass();

    void viewDidLoad() override;

    void copyWechatPublicNO();
    void savePicture();
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;
    // Writes the shown picture to the photo album; nothing without a picture.
    void saveClick();
    // The album's answer: its error, or nothing when the picture was saved.
    void imageDidFinishSaving(const std::optional<std::string>& error);
    // A thin opaque red border, clipped.
    static void layOutButtonLayer(ui::Button& button);

    std::shared_ptr<ui::Button> publicNOCopy, saveToAlbum, shareBtn;
    std::shared_ptr<ui::TextView> textView;
    std::shared_ptr<ui::ImageView> imageView;
};
